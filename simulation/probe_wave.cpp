// SPDX-License-Identifier: GPL-3.0-or-later
// The probe wave in reciprocal space: aperture, aberration phase, position ramp and normalisation.
// A scan rebuilds the wave at every position with the same optics, so exp(-i chi) is kept per sample.
#include "simulation/probe_wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/number_utils.h"

namespace {
constexpr double kTwoPi = 6.2831854;
constexpr double kTwoPiExact = 6.283185307179586;
}  // namespace

void probe_wave_builder::prepare(const probe_wave_optics& o, const probe_wave_axes& a) {
  optics_ = o;
  axes_ = a;
  index_.clear();
  aber_re_.clear();
  aber_im_.clear();
  row_start_.assign(a.npx + 1, 0);
  const size_t samples = static_cast<size_t>(a.npx > 0 ? a.npx : 0) * static_cast<size_t>(a.npy > 0 ? a.npy : 0);
  index_.reserve(samples);
  aber_re_.reserve(samples);
  aber_im_.reserve(samples);

  const double k_inner = o.inner_mrad * 0.001 / o.lambda, k_outer = o.outer_mrad * 0.001 / o.lambda;
  const double k2_inner = k_inner * k_inner, k2_outer = k_outer * k_outer;
  const double sh2 = double(o.shx) * o.shx + double(o.shy) * o.shy;
  const double to_phase = kTwoPiExact / o.lambda;
  const lens_path_evaluator path(o.lens);

  for (int i = 0; i < a.npx; i++) {
    row_start_[i] = static_cast<int>(index_.size());
    for (int j = 0; j < a.npy; j++) {
      const double k2 = double(a.kx2[i]) + a.ky2[j];
      const double s = sh2 == 0.0 ? k2 : k2 + sh2 - 2.0 * a.kx[i] * o.shx - 2.0 * a.ky[j] * o.shy;
      if (s < k2_inner || s > k2_outer) continue;
      double chi = to_phase * path(o.lambda * a.kxf[i], o.lambda * a.kyf[j]);
      if (o.q != 0) chi += o.q * atan2_safe(a.kyf[j], a.kxf[i]);
      // Reduced to one period in double precision, the phase keeps its accuracy in single precision.
      const float reduced = static_cast<float>(chi - kTwoPiExact * std::nearbyint(chi / kTwoPiExact));
      float sin_chi, cos_chi;
      sincosf(reduced, &sin_chi, &cos_chi);
      index_.push_back(j);
      aber_re_.push_back(cos_chi);
      aber_im_.push_back(-sin_chi);
    }
  }
  row_start_[a.npx] = static_cast<int>(index_.size());
  valid_ = true;
}

probe_wave_extremes probe_wave_builder::build(const probe_wave_optics& optics, const probe_wave_axes& axes,
                                              double dx, double dy, float** re, float** im) {
  if (!valid_ || !(optics == optics_) || !(axes == axes_)) prepare(optics, axes);
  const int npx = axes.npx, npy = axes.npy;

  // The position ramp exp(i 2 pi (dx kx + dy ky)) factorises into one factor per axis.
  ramp_x_re_.resize(npx);
  ramp_x_im_.resize(npx);
  ramp_y_re_.resize(npy);
  ramp_y_im_.resize(npy);
  for (int i = 0; i < npx; i++) {
    const double r = kTwoPi * dx * axes.kx[i];
    ramp_x_re_[i] = static_cast<float>(std::cos(r));
    ramp_x_im_[i] = static_cast<float>(std::sin(r));
  }
  for (int j = 0; j < npy; j++) {
    const double r = kTwoPi * dy * axes.ky[j];
    ramp_y_re_[j] = static_cast<float>(std::cos(r));
    ramp_y_im_[j] = static_cast<float>(std::sin(r));
  }

  double sum = 0.0;
  for (int i = 0; i < npx; i++) {
    float* __restrict r_row = re[i];
    float* __restrict i_row = im[i];
    std::memset(r_row, 0, sizeof(float) * npy);
    std::memset(i_row, 0, sizeof(float) * npy);
    const float xr = ramp_x_re_[i], xi = ramp_x_im_[i];
    for (int n = row_start_[i]; n < row_start_[i + 1]; n++) {
      const int j = index_[n];
      // (ramp x) (ramp y) exp(-i chi)
      const float pr = xr * ramp_y_re_[j] - xi * ramp_y_im_[j];
      const float pi = xr * ramp_y_im_[j] + xi * ramp_y_re_[j];
      const float vr = pr * aber_re_[n] - pi * aber_im_[n];
      const float vi = pr * aber_im_[n] + pi * aber_re_[n];
      r_row[j] = vr;
      i_row[j] = vi;
      sum += double(vr) * vr + double(vi) * vi;
    }
  }

  const float factor = sum == 0.0 ? 1.f : static_cast<float>(1.0 / std::sqrt(sum));
  probe_wave_extremes e{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  for (int i = 0; i < npx; i++) {
    float* r_row = re[i];
    float* i_row = im[i];
    for (int n = row_start_[i]; n < row_start_[i + 1]; n++) {
      const int j = index_[n];
      const float vr = r_row[j] *= factor;
      const float vi = i_row[j] *= factor;
      e.max_re = std::max(e.max_re, vr);
      e.min_re = std::min(e.min_re, vr);
      e.max_im = std::max(e.max_im, vi);
      e.min_im = std::min(e.min_im, vi);
    }
  }
  // Samples outside the aperture are 0 and take part in the extremes too.
  if (index_.size() < static_cast<size_t>(npx) * npy) {
    e.max_re = std::max(e.max_re, 0.f);
    e.min_re = std::min(e.min_re, 0.f);
    e.max_im = std::max(e.max_im, 0.f);
    e.min_im = std::min(e.min_im, 0.f);
  }
  if (npx <= 0 || npy <= 0) e = {0.f, 0.f, 0.f, 0.f};
  return e;
}
