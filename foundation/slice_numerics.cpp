// SPDX-License-Identifier: GPL-3.0-or-later
// Wavelength, interaction constant, spline evaluation, Akima coefficients, propagator step,
// processor clock and line reader.
#include "foundation/slice_numerics.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

// The product under the root grows as kev squared plus a linear term; for example 100 keV gives
// sqrt(112199.812) ≈ 334.96 and a wavelength near 0.0370 A.
double wavelength(double kev) { return 12.3984244 / std::sqrt(kev * (kev + 1021.99812)); }

double interaction_sigma(double kev) {
  // Two pi comes from 8 atan(1) rather than a typed constant.
  const double two_pi = 8.0 * std::atan(1.0);
  return two_pi * (kev + 510.99906) / (kev + 1021.99812) / (kev * wavelength(kev));
}

// The interval index i is found so that x[i] <= x0 < x[i+1]; points below x[0] use the first
// interval and points at or above x[n-2] use the last one, so values outside the knots extrapolate
// the end cubics. Needs n >= 2.
double spline_eval(const double* x, const double* y, const double* b, const double* c, const double* d, int n,
                   double x0) {
  int i;
  if (x0 <= x[0]) {
    i = 0;
  } else if (x0 >= x[n - 2]) {
    i = n - 2;
  } else {
    i = 0;
    // Bisection keeps x[i] <= x0 < x[j]; starting j at n is only an upper bound, since this branch
    // already has x0 < x[n-2].
    int j = n;
    do {
      const int k = (i + j) / 2;
      if (x0 < x[k])
        j = k;
      else
        i = k;
    } while (j - i > 1);
  }
  const double dx = x0 - x[i];
  // Horner form of y + b dx + c dx^2 + d dx^3.
  return y[i] + dx * (b[i] + dx * (c[i] + dx * d[i]));
}

void akima_coeffs(const double* x, const double* y, double* b, double* c, double* d, int n) {
  if (n < 4) return;
  // s[k + 2] holds the slope of segment k, for k = -2 .. n
  std::vector<double> s(n + 3);
  for (int k = 0; k <= n - 2; k++) s[k + 2] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
  // Two extra slopes are extrapolated linearly at each end, so every knot, end knots included, has
  // the two segments on each side that its weights need.
  s[1] = 2 * s[2] - s[3];
  s[0] = 2 * s[1] - s[2];
  s[n + 1] = 2 * s[n] - s[n - 1];
  s[n + 2] = 2 * s[n + 1] - s[n];
  auto slope = [&](int k) { return s[k + 2]; };
  std::vector<double> t(n);
  for (int k = 0; k < n; k++) {
    const double w1 = std::fabs(slope(k + 1) - slope(k));
    const double w2 = std::fabs(slope(k - 1) - slope(k - 2));
    const double den = w1 + w2;
    // Each knot's slope weighs its two neighbouring segment slopes by how much the slopes on the
    // far side change. For slopes 0, 1, 1, 1 around knot k, w1 = 0 and w2 = 1, so t = 1. When both
    // weights vanish, the mean of the two slopes is used.
    t[k] = den > 1e-25 ? (w1 * slope(k - 1) + w2 * slope(k)) / den : 0.5 * (slope(k - 1) + slope(k));
  }
  for (int k = 0; k <= n - 2; k++) {
    const double h = x[k + 1] - x[k];
    b[k] = t[k];
    // c and d give the cubic on segment k its end values and the end slopes t[k] and t[k+1]; only
    // the n - 1 segment entries are written.
    c[k] = (3 * slope(k) - 2 * t[k] - t[k + 1]) / h;
    d[k] = (t[k] + t[k + 1] - 2 * slope(k)) / (h * h);
  }
}

void freq_axis(float* k, float* k2, float* xpos, int n, float length) {
  for (int i = 0; i < n; i++) {
    // Positions span 0 to length inclusive, dividing by n - 1.
    xpos[i] = length * static_cast<float>(i) / static_cast<float>(n - 1);
    // For n = 4 and length 2, k is 0, 0.5, 1, -0.5: index n/2 stays positive.
    k[i] = i > n / 2 ? static_cast<float>(i - n) / length : static_cast<float>(i) / length;
    k2[i] = k[i] * k[i];
  }
}

namespace {

// One row of the propagator step: the samples inside the band limit times the y and then the x
// factor, the rest cleared. Written without branches so that it runs on vector lanes; products
// are not fused, so every machine gives the same numbers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "fp-contract=off", "no-trapping-math")
#endif
__attribute__((target_clones("arch=x86-64-v3", "default"))) void propagate_row(
    float* __restrict wr, float* __restrict wi, float pr, float pi, const float* __restrict qr,
    const float* __restrict qi, float kx2, const float* __restrict ky2, float k2max, int ny) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  for (int j = 0; j < ny; j++) {
    const float a = wr[j], b = wi[j];
    const float tr = a * qr[j] - b * qi[j];
    const float ti = a * qi[j] + b * qr[j];
    // The comparison is strict, so samples exactly on the limit are cleared. Both products are
    // computed for every sample and then one is selected.
    const bool inside = kx2 + ky2[j] < k2max;
    wr[j] = inside ? tr * pr - ti * pi : 0.0f;
    wi[j] = inside ? tr * pi + ti * pr : 0.0f;
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

}  // namespace

void propagate(float** wave_re, float** wave_im, const float* px_re, const float* px_im, const float* py_re,
               const float* py_im, const float* kx2, const float* ky2, float k2max, int nx, int ny) {
  for (int i = 0; i < nx; i++) {
    // A row whose kx2 alone reaches the limit is cleared whole without its products.
    if (kx2[i] >= k2max) {
      std::memset(wave_re[i], 0, sizeof(float) * ny);
      std::memset(wave_im[i], 0, sizeof(float) * ny);
      continue;
    }
    propagate_row(wave_re[i], wave_im[i], px_re[i], px_im[i], py_re, py_im, kx2[i], ky2, k2max, ny);
  }
}

// std::clock counts processor time, not elapsed wall time.
double cpu_time() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

