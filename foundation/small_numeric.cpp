// SPDX-License-Identifier: GPL-3.0-or-later
// Factorials, binomial coefficient, Poisson probability and radial weights.
#include "foundation/small_numeric.h"

#include <cmath>
#include <cstdio>

double factorial(double n) {
  if (n > 170) {
    std::printf("factorial overflow error\n");
    return 1e306;
  }
  double f = 1;
  for (double i = 2; i <= n; i += 1) f *= i;
  return f;
}

long double lfactorial(double n) {
  if (n > 2000) {
    std::printf("lfactorial overflow error\n");
    return 1e306L;
  }
  long double f = 1;
  for (double i = 2; i <= n; i += 1) f *= i;
  // The extended range ends near 1754!; beyond it the product is infinite.
  if (std::isinf(f)) {
    std::printf("lfactorial overflow error\n");
    return 1e306L;
  }
  return f;
}

long double binomial(double n, double k) {
  // Where n! leaves the extended range the quotient of factorials is meaningless;
  // the logarithms of the gamma function give the same coefficient.
  if (n >= 1755) {
    const long double ln = std::lgamma(static_cast<long double>(std::floor(n)) + 1) -
                           std::lgamma(static_cast<long double>(std::floor(k)) + 1) -
                           std::lgamma(static_cast<long double>(std::floor(n - k)) + 1);
    return std::exp(ln);
  }
  return lfactorial(n) / (lfactorial(k) * lfactorial(n - k));
}

double poisson_prob(float k, float mean) {
  // Exact probability m^k e^-m / k!, through logarithms so that no factorial overflows at large k.
  if (k < 0 || !(mean >= 0)) return 0;  // no count is negative
  const double n = std::floor(static_cast<double>(k)), m = mean;
  if (m == 0) return n == 0 ? 1.0 : 0.0;
  return std::exp(n * std::log(m) - m - std::lgamma(n + 1));
}

float gauss_weight(float r, float w) { return std::exp(-(r * r) / (w * w)); }

float gauss4_weight(float r, float w) {
  const float r2 = r * r, w2 = w * w;
  return std::exp(-(r2 * r2) / (w2 * w2));
}

float step_weight(float r, float w) { return r >= w ? 0.0f : 1.0f; }
