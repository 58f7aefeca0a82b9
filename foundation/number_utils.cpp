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
  for (int i = 0; i < n; ++i) dst[i] = src[i];
  for (int i = 0; i + 1 < n; ++i) {
    if (std::fabs(src[i] - src[i + 1]) <= x) continue;
    std::printf("phase unwrap %f %f %i\n", src[i], src[i + 1], i);
    float step = 0.0f;
    if (src[i] > 0.5f * x) {
      step = 2.0f * x;
      std::printf("phase unwrap up\n");
    } else if (src[i] < -0.5f * x) {
      step = -2.0f * x;
      std::printf("phase unwrap down\n");
    }
    for (int j = i + 1; j < n; ++j) dst[j] += step;
  }
  // The last element keeps its own unwrapped value: overwriting it with the uncorrected
  // previous source value would put a false jump at the end of every curve.
}
