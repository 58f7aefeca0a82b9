// SPDX-License-Identifier: GPL-3.0-or-later
// I0 and K0 from the polynomial fits of Abramowitz and Stegun, Handbook of Mathematical Functions,
// formulas 9.8.1, 9.8.2 (I0) and 9.8.5, 9.8.6 (K0), coefficients as tabulated there.
#include "foundation/bessel.h"

#include <cmath>

double bessel_i0(double x) {
  const double ax = std::fabs(x);
  if (ax <= 3.75) {
    // 9.8.1, t = x / 3.75, polynomial in t^2
    const double t = x / 3.75, u = t * t;
    return 1.0 + u * (3.5156229 +
                      u * (3.0899424 + u * (1.2067492 + u * (0.2659732 + u * (0.0360768 + u * 0.0045813)))));
  }
  // 9.8.2, t = 3.75 / |x|: sqrt(|x|) exp(-|x|) I0(x) = polynomial in t
  const double t = 3.75 / ax;
  const double p =
      0.39894228 +
      t * (0.01328592 +
           t * (0.00225319 +
                t * (-0.00157565 +
                     t * (0.00916281 +
                          t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return p * std::exp(ax) / std::sqrt(ax);
}

double bessel_k0(double x) {
  const double ax = std::fabs(x);
  if (!(ax > 0)) return 1e20;  // zero or not a number
  if (ax <= 2.0) {
    // 9.8.5, t = x / 2, polynomial in t^2 plus -ln(x/2) I0(x)
    const double t = ax / 2.0, u = t * t;
    return -std::log(t) * bessel_i0(ax) +
           (-0.57721566 +
            u * (0.42278420 +
                 u * (0.23069756 + u * (0.03488590 + u * (0.00262698 + u * (0.00010750 + u * 0.0000074))))));
  }
  // 9.8.6, t = 2 / x: sqrt(x) exp(x) K0(x) = polynomial in t
  const double t = 2.0 / ax;
  const double p =
      1.25331414 +
      t * (-0.07832358 +
           t * (0.02189568 + t * (-0.01062446 + t * (0.00587872 + t * (-0.00251540 + t * 0.00053208)))));
  return p * std::exp(-ax) / std::sqrt(ax);
}
