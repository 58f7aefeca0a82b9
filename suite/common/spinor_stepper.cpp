// SPDX-License-Identifier: GPL-3.0-or-later
// Split-step spinor propagation.
#include "suite/common/spinor_stepper.h"

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/slice_numerics.h"
#include "image/fft_plans.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

namespace suite {

// gamma = 1 + E/(m c^2) with the rest energy in keV: 100 keV gives 1.1957.
double lorentz_gamma(double kev) { return 1.0 + kev / spin_si::rest_kev; }

double electron_speed(double kev) {
  const double g = lorentz_gamma(kev);
  // At 100 keV, 1/gamma^2 is 0.6995, so v is 0.548 c, about 1.64e8 m/s.
  return spin_si::light * std::sqrt(1.0 - 1.0 / (g * g));
}

namespace {

// The 2 x 2 operator d [[a, b], [-b*, a*]] of a pixel as (d a, d b, d a*, -d b*), with d the
// diagonal phase and [[a, b], [-b*, a*]] = exp(-i theta . sigma), theta = angle per tesla times B:
// the evolution exp(-i H t / hbar) under the electron's H = +mu_B sigma . B, so that a field along
// +z turns a spin along +x toward +y (Larmor precession of a negative moment).
void pixel_operator(double phase, double bx, double by, double bz, double per_tesla, float* out) {
  // The field times the angle per tesla with its sign reversed; its length t is the turning angle.
  const double tx = -per_tesla * bx, ty = -per_tesla * by, tz = -per_tesla * bz;
  const double t = std::sqrt(tx * tx + ty * ty + tz * tz);
  // sin(t)/t tends to 1 as t goes to 0, so a zero field gives a = 1 and b = 0, and the operator is
  // the pure phase d instead of 0/0.
  const double c = std::cos(t), s = t > 1e-30 ? std::sin(t) / t : 1.0;
  const double ar = c, ai = s * tz, br = s * ty, bi = s * tx;
  const double dr = std::cos(phase), di = std::sin(phase);
  // Each pair is a real and an imaginary part. apply_operator reads 0-3 as the up row (d a, d b)
  // and 6-7 then 4-5 as the down row (-d b*, d a*).
  out[0] = static_cast<float>(dr * ar - di * ai);  // d a
  out[1] = static_cast<float>(dr * ai + di * ar);
  out[2] = static_cast<float>(dr * br - di * bi);  // d b
  out[3] = static_cast<float>(dr * bi + di * br);
  out[4] = static_cast<float>(dr * ar + di * ai);  // d a*
  out[5] = static_cast<float>(-dr * ai + di * ar);
  out[6] = static_cast<float>(-(dr * br + di * bi));  // -d b*
  out[7] = static_cast<float>(-(-dr * bi + di * br));
}

}  // namespace

// Both components start at zero. A failed allocation or plan frees both buffers and throws
// bad_alloc.
spinor_stepper::spinor_stepper(int n, double extent, double kev, int threads)
    : n_(n), extent_(extent), kev_(kev), lambda_(wavelength(kev)), threads_(threads) {
  const size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
  s_[0] = fftwf_alloc_complex(count);
  s_[1] = fftwf_alloc_complex(count);
  if (s_[0] == nullptr || s_[1] == nullptr) {
    fftwf_free(s_[0]);
    fftwf_free(s_[1]);
    throw std::bad_alloc();
  }
  std::memset(s_[0], 0, sizeof(fftwf_complex) * count);
  std::memset(s_[1], 0, sizeof(fftwf_complex) * count);
  in_ = fft_plans::plan_2d(n, n, FFTW_BACKWARD, true, threads);
  out_ = fft_plans::plan_2d(n, n, FFTW_FORWARD, true, threads);
  if (in_ == nullptr || out_ == nullptr) {
    fftwf_free(s_[0]);
    fftwf_free(s_[1]);
    throw std::bad_alloc();
  }
  std::vector<float> k(static_cast<size_t>(n)), pos(static_cast<size_t>(n));
  k2_.resize(static_cast<size_t>(n));
  // Only the k2_ axis is kept. fresnel and aperture add k2_[i] + k2_[j] and compare the sum with a
  // squared frequency limit.
  freq_axis(k.data(), k2_.data(), pos.data(), n, static_cast<float>(extent));
}

spinor_stepper::~spinor_stepper() {
  fftwf_free(s_[0]);
  fftwf_free(s_[1]);
}

double spinor_stepper::intensity(int k) const {
  const size_t count = static_cast<size_t>(n_) * static_cast<size_t>(n_);
  double sum = 0.0;
  // A plain sum of |psi|^2 in double, not weighted by pixel area; the ratio of the two sums gives
  // the spin fractions.
  for (size_t p = 0; p < count; p++) sum += double(s_[k][p][0]) * s_[k][p][0] + double(s_[k][p][1]) * s_[k][p][1];
  return sum;
}

void spinor_stepper::fill_axis(double dz, std::vector<float>& re, std::vector<float>& im) const {
  // The same pi and frequency axis as the in-process propagation, so that free steps agree.
  constexpr double pi = 3.141592;
  re.resize(static_cast<size_t>(n_));
  im.resize(static_cast<size_t>(n_));
  const double scale = 1.0 / n_;  // 1/N per axis: the inverse transform's 1/N^2
  for (size_t i = 0; i < static_cast<size_t>(n_); i++) {
    // Per axis the factor is exp(-i pi dz lambda k2) / n. The product of row and column factors in
    // fresnel gives exp(-i pi dz lambda (k2_i + k2_j)) / n^2, which also takes out the n^2 gained
    // by the unscaled transform pair.
    const double phi = pi * dz * lambda_ * k2_[i];
    re[i] = static_cast<float>(std::cos(phi) * scale);
    im[i] = static_cast<float>(-std::sin(phi) * scale);
  }
}

void spinor_stepper::set_fresnel(double dz, double band) {
  dz_ = dz;
  band_ = band;
  // With dz 0 the axis factors stay as they were; fresnel returns at once while dz_ is 0.
  if (dz != 0.0) fill_axis(dz, ax_re_, ax_im_);
}

void spinor_stepper::transform_in(fftwf_complex* w) { fftwf_execute_dft(in_, w, w); }
void spinor_stepper::transform_out(fftwf_complex* w) { fftwf_execute_dft(out_, w, w); }

void spinor_stepper::fresnel(double fraction) {
  if (dz_ == 0.0 || fraction == 0.0) return;
  const std::vector<float>* xr = &ax_re_;
  const std::vector<float>* xi = &ax_im_;
  // Only whole steps use the stored factors. Any other fraction refills the scratch axes on each
  // call, as the half steps of run_plates do.
  if (fraction != 1.0) {
    fill_axis(dz_ * fraction, fx_re_, fx_im_);
    xr = &fx_re_;
    xi = &fx_im_;
  }
  transform_in(s_[0]);
  transform_in(s_[1]);
  const size_t n = static_cast<size_t>(n_);
  // With n 1024 and a 1e4 A window, Nyquist is 0.0512 1/A, and band 2/3 clears every pixel from
  // about 0.0341 1/A out.
  const double nyquist = n_ / (2.0 * extent_);
  const float k2max = band_ > 0.0 ? static_cast<float>(band_ * band_ * nyquist * nyquist) : 0.0f;
  std::vector<float> fr(n), fi(n);
  for (size_t i = 0; i < n; i++) {
    const float a = (*xr)[i], b = (*xi)[i];
    for (size_t j = 0; j < n; j++) {
      // The separable factor of row i: the complex product of column factor j and row factor i.
      fr[j] = (*xr)[j] * a - (*xi)[j] * b;
      fi[j] = (*xr)[j] * b + (*xi)[j] * a;
    }
    if (band_ > 0.0)
      for (size_t j = 0; j < n; j++)
        if (k2_[i] + k2_[j] >= k2max) fr[j] = fi[j] = 0.0f;
    for (int c = 0; c < 2; c++) {
      // The restrict hints rest on the factor rows living in vectors apart from the wave.
      float* __restrict w = &s_[c][i * n][0];
      const float* __restrict r = fr.data();
      const float* __restrict m = fi.data();
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
      for (size_t j = 0; j < n; j++) {
        const float x = w[2 * j], y = w[2 * j + 1];
        w[2 * j] = x * r[j] - y * m[j];
        w[2 * j + 1] = x * m[j] + y * r[j];
      }
    }
  }
  transform_out(s_[0]);
  transform_out(s_[1]);
}

void spinor_stepper::set_operator(const float* phase, const float* bx, const float* by, const float* bz,
                                  double pauli_per_tesla) {
  uniform_op_ = false;
  const size_t count = static_cast<size_t>(n_) * static_cast<size_t>(n_);
  // The field arrays count only when the Pauli angle per tesla is non-zero; kind 0 makes
  // apply_operator return at once.
  const bool field = pauli_per_tesla != 0.0 && (bx != nullptr || by != nullptr || bz != nullptr);
  if (!field && phase == nullptr) {
    op_kind_ = 0;
    op_.clear();
    return;
  }
  if (!field) {
    op_kind_ = 1;
    // Kind 1 stores exp(i phase) per pixel, applied alike to both components.
    op_.resize(2 * count);
    for (size_t p = 0; p < count; p++) {
      op_[2 * p] = static_cast<float>(std::cos(phase[p]));
      op_[2 * p + 1] = static_cast<float>(std::sin(phase[p]));
    }
    return;
  }
  op_kind_ = 2;
  op_.resize(8 * count);
  // A null array reads as 0 at each pixel. The arrays are read during this call only, as the
  // operator is stored in op_.
  for (size_t p = 0; p < count; p++)
    pixel_operator(phase ? phase[p] : 0.0, bx ? bx[p] : 0.0, by ? by[p] : 0.0, bz ? bz[p] : 0.0, pauli_per_tesla,
                   &op_[8 * p]);
}

void spinor_stepper::set_uniform_operator(double phase, double bx, double by, double bz, double pauli_per_tesla) {
  op_.clear();
  uniform_op_ = true;
  // One 8-float operator that apply_operator reads with stride 0 for every pixel.
  pixel_operator(phase, bx, by, bz, pauli_per_tesla, uniform_);
  op_kind_ = 2;
}

void spinor_stepper::apply_operator() {
  if (op_kind_ == 0) return;
  const size_t count = static_cast<size_t>(n_) * static_cast<size_t>(n_);
  float* __restrict u = &s_[0][0][0];
  float* __restrict d = &s_[1][0][0];
  if (op_kind_ == 1) {
    const float* __restrict o = op_.data();
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (size_t p = 0; p < count; p++) {
      const float cr = o[2 * p], ci = o[2 * p + 1];
      const float ur = u[2 * p], ui = u[2 * p + 1], dr = d[2 * p], di = d[2 * p + 1];
      u[2 * p] = ur * cr - ui * ci;
      u[2 * p + 1] = ur * ci + ui * cr;
      d[2 * p] = dr * cr - di * ci;
      d[2 * p + 1] = dr * ci + di * cr;
    }
    return;
  }
  const float* o = uniform_op_ ? uniform_ : op_.data();
  const size_t stride = uniform_op_ ? 0 : 8;
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
  for (size_t p = 0; p < count; p++) {
    const float* m = o + stride * p;
    const float ur = u[2 * p], ui = u[2 * p + 1], dr = d[2 * p], di = d[2 * p + 1];
    // u' = d a u + d b d and d' = -d b* u + d a* d: the 2 x 2 operator times the spinor.
    u[2 * p] = m[0] * ur - m[1] * ui + m[2] * dr - m[3] * di;
    u[2 * p + 1] = m[0] * ui + m[1] * ur + m[2] * di + m[3] * dr;
    d[2 * p] = m[6] * ur - m[7] * ui + m[4] * dr - m[5] * di;
    d[2 * p + 1] = m[6] * ui + m[7] * ur + m[4] * di + m[5] * dr;
  }
}

void spinor_stepper::step() {
  // Fresnel first, then the operator: the plain splitting of run_plates.
  fresnel(1.0);
  apply_operator();
}

void spinor_stepper::aperture(double k_max) {
  const size_t n = static_cast<size_t>(n_);
  const float limit = static_cast<float>(k_max * k_max);
  transform_in(s_[0]);
  transform_in(s_[1]);
  // Unlike fresnel, no factor here carries the 1/n^2, so kept coefficients are scaled. The strict
  // < also clears a frequency lying exactly at k_max.
  const float scale = 1.0f / static_cast<float>(n * n);
  for (int c = 0; c < 2; c++)
    for (size_t i = 0; i < n; i++)
      for (size_t j = 0; j < n; j++) {
        float* w = s_[c][i * n + j];
        const float f = k2_[i] + k2_[j] < limit ? scale : 0.0f;
        w[0] *= f;
        w[1] *= f;
      }
  transform_out(s_[0]);
  transform_out(s_[1]);
}

void spinor_stepper::far_field(int k, std::vector<float>& re, std::vector<float>& im) const {
  const size_t n = static_cast<size_t>(n_);
  fftwf_complex* w = fftwf_alloc_complex(n * n);
  if (w == nullptr) throw std::bad_alloc();
  // Works on a copy, so the stepper's wave stays in real space; in_ gives the positive exponent.
  std::memcpy(w, s_[k], sizeof(fftwf_complex) * n * n);
  fftwf_execute_dft(in_, w, w);
  re.assign(n * n, 0.0f);
  im.assign(n * n, 0.0f);
  // 1/n for an n x n transform keeps the total intensity.
  const float scale = 1.0f / static_cast<float>(n);
  for (size_t i = 0; i < n; i++)
    for (size_t j = 0; j < n; j++) {
      // Shifts by n/2 so zero frequency lands at (n/2, n/2): with n 4, index 0 goes to 2 and index
      // 2 to 0.
      const size_t to = ((i + n / 2) % n) * n + (j + n / 2) % n;
      re[to] = w[i * n + j][0] * scale;
      im[to] = w[i * n + j][1] * scale;
    }
  fftwf_free(w);
}

}  // namespace suite
