// SPDX-License-Identifier: GPL-3.0-or-later
// Small number helpers shared by the readers and the numerical code.
#include "foundation/number_utils.h"

#include <cmath>
#include <cstdio>

int pow2_exponent(int n) {
  if (n <= 0) return -1;
  // floor(ln n / ln 2) can land one below for exact powers, so check the neighbour too.
  const int k = static_cast<int>(std::floor(std::log(static_cast<double>(n)) / std::log(2.0)));
  for (int c = k - 1; c <= k + 1; ++c) {
    if (c >= 0 && c < 31 && (1 << c) == n) return c;
  }
  return -1;
}

double atan2_safe(double y, double x) {
  if (y == 0.0 && x == 0.0) return 0.0;
  return std::atan2(y, x);
}

int centered_index(int n, int b) {
  if (n <= 0) return b;
  const int half = n / 2;
  return (b + half) % n - half;
}

void rotate_about_axis(double* v, double angle, int k) {
  if (k < 0 || k > 2) return;
  const int r = k == 0 ? 1 : 0;
  const int s = 3 - r - k;
  const double c = std::cos(angle), sn = std::sin(angle);
  const double vr = v[r], vs = v[s];
  v[r] = c * vr + sn * vs;
  v[s] = -sn * vr + c * vs;
}

void shift_copy(int* dst, const int* src, int count, int offset) {
  if (offset < 1) {
    for (int i = 0; i < count; ++i) dst[i] = src[i - offset];
  } else {
    for (int i = 0; i < count; ++i) dst[offset + i] = src[i];
  }
}

void sort_ints(int* a, int n) {
  for (int i = 0; i < n; ++i) {
    for (int j = n - 1; j > i; --j) {
      if (a[j] < a[j - 1]) {
        const int t = a[j];
        a[j] = a[j - 1];
        a[j - 1] = t;
      }
    }
  }
}

void unwrap_phase_1d(const float* src, float* dst, int n, float x) {
  // x is half the period. Each step between neighbours of at least x is brought into (-x, x] by
  // whole periods, and the correction carries on to every later value (as numpy.unwrap does).
  if (n < 1) return;
  dst[0] = src[0];
  const double half = x, period = 2.0 * half;
  double correction = 0.0;
  for (int i = 0; i + 1 < n; ++i) {
    const double d = static_cast<double>(src[i + 1]) - src[i];
    if (period > 0.0 && std::fabs(d) >= half) {
      double dd = std::fmod(d + half, period);
      if (dd < 0.0) dd += period;
      dd -= half;
      if (dd == -half && d > 0.0) dd = half;
      const double step = dd - d;
      if (step != 0.0) {
        std::printf("phase unwrap %f %f %i\n", src[i], src[i + 1], i);
        std::printf(step > 0.0 ? "phase unwrap up\n" : "phase unwrap down\n");
        correction += step;
      }
    }
    dst[i + 1] = static_cast<float>(src[i + 1] + correction);
  }
}
