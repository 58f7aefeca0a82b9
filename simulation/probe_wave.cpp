// SPDX-License-Identifier: GPL-3.0-or-later
// The probe wave in reciprocal space: aperture, aberration phase, position ramp and normalisation.
// A scan rebuilds the wave at every position with the same optics, so exp(-i chi) is kept per sample,
// in runs of adjacent aperture samples of a row.
#include "simulation/probe_wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/number_utils.h"

namespace {
constexpr double kTwoPi = 6.2831854;
constexpr double kTwoPiExact = 6.283185307179586;

typedef float floats8 __attribute__((vector_size(8 * sizeof(float))));

// Internal helpers only: the note about passing wide vectors without AVX concerns no outside caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// One run of the wave: out = (x ramp) (y ramp) exp(-i chi), the x ramp already scaled by the
// normalisation; widens the extremes by the values written.
__attribute__((target_clones("arch=x86-64-v3", "default")))
void write_run(float* __restrict out_re, float* __restrict out_im, const float* __restrict ar,
               const float* __restrict ai, const float* __restrict yr, const float* __restrict yi, float xr, float xi,
               int length, probe_wave_extremes& e) {
  floats8 max_r = floats8{} + e.max_re, min_r = floats8{} + e.min_re;
  floats8 max_i = floats8{} + e.max_im, min_i = floats8{} + e.min_im;
  int k = 0;
  for (; k + 8 <= length; k += 8) {
    floats8 a_r, a_i, y_r, y_i;
    std::memcpy(&a_r, ar + k, sizeof a_r);
    std::memcpy(&a_i, ai + k, sizeof a_i);
    std::memcpy(&y_r, yr + k, sizeof y_r);
    std::memcpy(&y_i, yi + k, sizeof y_i);
    const floats8 pr = xr * y_r - xi * y_i, pi = xr * y_i + xi * y_r;
    const floats8 vr = pr * a_r - pi * a_i, vi = pr * a_i + pi * a_r;
    std::memcpy(out_re + k, &vr, sizeof vr);
    std::memcpy(out_im + k, &vi, sizeof vi);
    max_r = vr > max_r ? vr : max_r;
    min_r = vr < min_r ? vr : min_r;
    max_i = vi > max_i ? vi : max_i;
    min_i = vi < min_i ? vi : min_i;
  }
  for (int l = 0; l < 8; l++) {
    e.max_re = std::max(e.max_re, max_r[l]);
    e.min_re = std::min(e.min_re, min_r[l]);
    e.max_im = std::max(e.max_im, max_i[l]);
    e.min_im = std::min(e.min_im, min_i[l]);
  }
  for (; k < length; k++) {
    const float pr = xr * yr[k] - xi * yi[k], pi = xr * yi[k] + xi * yr[k];
    const float vr = pr * ar[k] - pi * ai[k], vi = pr * ai[k] + pi * ar[k];
    out_re[k] = vr;
    out_im[k] = vi;
    e.max_re = std::max(e.max_re, vr);
    e.min_re = std::min(e.min_re, vr);
    e.max_im = std::max(e.max_im, vi);
    e.min_im = std::min(e.min_im, vi);
  }
}

typedef double doubles4 __attribute__((vector_size(4 * sizeof(double))));
typedef long longs4 __attribute__((vector_size(4 * sizeof(long))));

// inside[j] = 1 where k2_inner <= s_j <= k2_outer, s_j = |k - shift|^2 along one row of the window.
__attribute__((target_clones("arch=x86-64-v3", "default")))
void aperture_row(unsigned char* __restrict inside, const float* __restrict ky, const float* __restrict ky2, int npy,
                  double row_k2, double row_shift, double shy2, double k2_inner, double k2_outer) {
  int j = 0;
  for (; j + 4 <= npy; j += 4) {
    const doubles4 k = {ky[j], ky[j + 1], ky[j + 2], ky[j + 3]};
    const doubles4 k2 = {ky2[j], ky2[j + 1], ky2[j + 2], ky2[j + 3]};
    const doubles4 s = row_k2 + k2 + row_shift - shy2 * k;
    const longs4 in = (s >= k2_inner) & (s <= k2_outer);
    for (int l = 0; l < 4; l++) inside[j + l] = in[l] != 0;
  }
  for (; j < npy; j++) {
    const double s = row_k2 + double(ky2[j]) + row_shift - shy2 * ky[j];
    inside[j] = s >= k2_inner && s <= k2_outer;
  }
}

#pragma GCC diagnostic pop
}  // namespace

void probe_wave_builder::prepare(const probe_wave_optics& o, const probe_wave_axes& a) {
  optics_ = o;
  axes_ = a;
  runs_.clear();
  row_runs_.assign(a.npx + 1, 0);
  const size_t samples = static_cast<size_t>(a.npx > 0 ? a.npx : 0) * static_cast<size_t>(a.npy > 0 ? a.npy : 0);
  if (aber_re_.size() < samples) {
    aber_re_.resize(samples);
    aber_im_.resize(samples);
  }

  const double k_inner = o.inner_mrad * 0.001 / o.lambda, k_outer = o.outer_mrad * 0.001 / o.lambda;
  const double k2_inner = k_inner * k_inner, k2_outer = k_outer * k_outer;
  const double sh2 = double(o.shx) * o.shx + double(o.shy) * o.shy;
  const double to_phase = kTwoPiExact / o.lambda;
  const size_t row_length = a.npy > 0 ? a.npy : 0;
  thy_.resize(row_length);
  extra_.resize(row_length);
  inside_.resize(row_length);
  double norm_sum = 0.0;
  int kept = 0;

  for (int i = 0; i < a.npx; i++) {
    row_runs_[i] = static_cast<int>(runs_.size());
    const int first = kept;
    // s = |k - shift|^2 = kx^2 + ky^2 + shift^2 - 2 kx shx - 2 ky shy
    aperture_row(inside_.data(), a.ky, a.ky2, a.npy, a.kx2[i], sh2 - 2.0 * a.kx[i] * o.shx, 2.0 * o.shy, k2_inner,
                 k2_outer);
    // Runs of adjacent aperture samples, then the beam angles of their samples in order.
    int count = 0;
    for (int j = 0; j < a.npy;) {
      if (!inside_[j]) {
        j++;
        continue;
      }
      int end = j + 1;
      while (end < a.npy && inside_[end]) end++;
      runs_.push_back({j, first + count, end - j});
      double* ty = thy_.data() + count;
      for (int c = j; c < end; c++) ty[c - j] = o.lambda * a.kyf[c];
      if (o.q != 0)
        for (int c = j; c < end; c++) extra_[count + c - j] = o.q * atan2_safe(a.kyf[c], a.kxf[i]);
      count += end - j;
      j = end;
    }
    float* cr = aber_re_.data() + first;
    float* ci = aber_im_.data() + first;
    lens_phase_factors(o.lens, to_phase, o.lambda * a.kxf[i], thy_.data(), o.q != 0 ? extra_.data() : nullptr, count,
                       cr, ci);
    // Four partial sums keep the additions independent of each other.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int n = 0;
    for (; n + 4 <= count; n += 4) {
      s0 += double(cr[n]) * cr[n] + double(ci[n]) * ci[n];
      s1 += double(cr[n + 1]) * cr[n + 1] + double(ci[n + 1]) * ci[n + 1];
      s2 += double(cr[n + 2]) * cr[n + 2] + double(ci[n + 2]) * ci[n + 2];
      s3 += double(cr[n + 3]) * cr[n + 3] + double(ci[n + 3]) * ci[n + 3];
    }
    for (; n < count; n++) s0 += double(cr[n]) * cr[n] + double(ci[n]) * ci[n];
    norm_sum += (s0 + s1) + (s2 + s3);
    kept += count;
  }
  row_runs_[a.npx] = static_cast<int>(runs_.size());
  kept_ = kept;
  norm_ = norm_sum;
  valid_ = true;
}

probe_wave_extremes probe_wave_builder::build(const probe_wave_optics& optics, const probe_wave_axes& axes,
                                              double dx, double dy, float** re, float** im) {
  if (!valid_ || !(optics == optics_) || !(axes == axes_)) prepare(optics, axes);
  const int npx = axes.npx, npy = axes.npy;

  // The position ramp exp(i 2 pi (dx kx + dy ky)) factorises into one factor per axis. Both factors
  // have modulus 1, so the sum of squared moduli is that of the kept aberration factors.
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
  const float factor = norm_ == 0.0 ? 1.f : static_cast<float>(1.0 / std::sqrt(norm_));

  probe_wave_extremes e{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  for (int i = 0; i < npx; i++) {
    float* r_row = re[i];
    float* i_row = im[i];
    int column = 0;  // samples before it are written
    const float xr = factor * ramp_x_re_[i], xi = factor * ramp_x_im_[i];
    for (int k = row_runs_[i]; k < row_runs_[i + 1]; k++) {
      const aperture_run& run = runs_[k];
      std::memset(r_row + column, 0, sizeof(float) * (run.column - column));
      std::memset(i_row + column, 0, sizeof(float) * (run.column - column));
      write_run(r_row + run.column, i_row + run.column, aber_re_.data() + run.first, aber_im_.data() + run.first,
                ramp_y_re_.data() + run.column, ramp_y_im_.data() + run.column, xr, xi, run.length, e);
      column = run.column + run.length;
    }
    std::memset(r_row + column, 0, sizeof(float) * (npy - column));
    std::memset(i_row + column, 0, sizeof(float) * (npy - column));
  }
  // Samples outside the aperture are 0 and take part in the extremes too.
  if (static_cast<size_t>(kept_) < static_cast<size_t>(npx) * npy) {
    e.max_re = std::max(e.max_re, 0.f);
    e.min_re = std::min(e.min_re, 0.f);
    e.max_im = std::max(e.max_im, 0.f);
    e.min_im = std::min(e.min_im, 0.f);
  }
  if (npx <= 0 || npy <= 0) e = {0.f, 0.f, 0.f, 0.f};
  return e;
}
