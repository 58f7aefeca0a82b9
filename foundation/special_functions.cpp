// SPDX-License-Identifier: GPL-3.0-or-later
// Special functions: incomplete gamma (series and continued fraction), erf, ln Gamma, Bessel J.
// Series and asymptotic forms from Abramowitz and Stegun 6.5.29, 6.5.31, 9.1.10 and 9.2.5-9.2.10.
#include "foundation/special_functions.h"

#include <cmath>

#include "foundation/least_squares.h"

namespace {
constexpr int ITMAX = 100;
constexpr double EPS = 3e-7;
constexpr double FPMIN = 1e-30;
}  // namespace

double gamma_ln(double x) {
  static const double c[6] = {76.18009172947146,     -86.50532032941678,      24.01409824083091,
                              -1.231739572450155,    0.001208650973866179,    -5.395239384953e-6};
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (int j = 0; j < 6; ++j) ser += c[j] / (x + j + 1);
  return std::log(2.5066282746310005 * ser / x) - tmp;
}

void gser(double& gamser, double a, double x, double& gln) {
  gln = gamma_ln(a);
  if (x <= 0.0) {
    if (x < 0.0) numerical_error("x less than 0 in routine gser");
    gamser = 0.0;
    return;
  }
  // P(a, x) = exp(-x) x^a / Gamma(a) * sum x^k / (a (a+1) ... (a+k)).
  double term = 1.0 / a, sum = term, ak = a;
  for (int k = 1; k <= ITMAX; ++k) {
    ak += 1.0;
    term *= x / ak;
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * EPS) {
      gamser = sum * std::exp(-x + a * std::log(x) - gln);
      return;
    }
  }
  numerical_error("a too large, ITMAX too small in routine gser");
  // The partial sum is the best value there is.
  gamser = sum * std::exp(-x + a * std::log(x) - gln);
}

void gcf(double& gammcf, double a, double x, double& gln) {
  gln = gamma_ln(a);
  // Q(a, x) = exp(-x) x^a / Gamma(a) * 1/(x+1-a- 1(1-a)/(x+3-a- 2(2-a)/(x+5-a- ...))), modified Lentz.
  double b = x + 1.0 - a, c = 1.0 / FPMIN, d = 1.0 / b, h = d;
  bool converged = false;
  for (int i = 1; i <= ITMAX; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < FPMIN) d = FPMIN;
    c = b + an / c;
    if (std::fabs(c) < FPMIN) c = FPMIN;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < EPS) {
      converged = true;
      break;
    }
  }
  if (!converged) numerical_error("a too large, ITMAX too small in gcf");
  gammcf = std::exp(-x + a * std::log(x) - gln) * h;
}

double gammp(double a, double x) {
  if (x < 0.0 || a <= 0.0) numerical_error("Invalid arguments in routine gammp");
  double value = 0.0, gln = 0.0;
  if (x < a + 1.0) {
    gser(value, a, x, gln);
    return value;
  }
  gcf(value, a, x, gln);
  return 1.0 - value;
}

double error_function(double x) { return x < 0.0 ? -gammp(0.5, x * x) : gammp(0.5, x * x); }

namespace {
// Jn(x) for n = 0 or 1 by the power series sum (-1)^k (x/2)^(2k+n) / (k! (k+n)!), for |x| < 8.
double bessel_series(int n, double x) {
  const double h = 0.5 * x, h2 = h * h;
  double term = n == 0 ? 1.0 : h, sum = term;
  for (int k = 1; k < 60; ++k) {
    term *= -h2 / (k * static_cast<double>(k + n));
    sum += term;
    if (std::fabs(term) < 1e-17 * std::fabs(sum)) break;
  }
  return sum;
}

// Jn(x) for n = 0 or 1 and x >= 8 by the Hankel asymptotic form
// sqrt(2 / (pi x)) (P cos(x - phase) - Q sin(x - phase)), summed to its smallest term.
double bessel_asymptotic(int n, double x, double phase) {
  const double mu = 4.0 * n * n, z8 = 8.0 * x;
  double p = 1.0, q = 0.0, term = 1.0, previous = 1e300;
  for (int k = 1; k < 30; ++k) {
    const double odd = 2.0 * k - 1.0;
    term *= (mu - odd * odd) / (k * z8);
    if (std::fabs(term) >= previous) break;
    previous = std::fabs(term);
    switch (k % 4) {
      case 1: q += term; break;
      case 2: p -= term; break;
      case 3: q -= term; break;
      default: p += term; break;
    }
  }
  const double chi = x - phase;
  return std::sqrt(0.636619772 / x) * (p * std::cos(chi) - q * std::sin(chi));
}
}  // namespace

double bessel_j0(double x) {
  const double ax = std::fabs(x);
  return ax < 8.0 ? bessel_series(0, ax) : bessel_asymptotic(0, ax, 0.785398164);
}

double bessel_j1(double x) {
  const double ax = std::fabs(x);
  const double v = ax < 8.0 ? bessel_series(1, ax) : bessel_asymptotic(1, ax, 2.356194491);
  return x < 0.0 ? -v : v;
}

double bessj(int n, double x) {
  if (n < 2) numerical_error("Index n less than 2 in bessj");
  if (x == 0.0) return 0.0;
  const double ax = std::fabs(x), tox = 2.0 / ax;
  double ans;
  if (ax > n) {
    // Upward recurrence J(j+1) = 2j/x J(j) - J(j-1) is stable here.
    double jm = bessel_j0(ax), j = bessel_j1(ax);
    for (int k = 1; k < n; ++k) {
      const double jp = k * tox * j - jm;
      jm = j;
      j = jp;
    }
    ans = j;
  } else {
    // Miller's downward recurrence from an even start, normalised by J0 + 2 (J2 + J4 + ...) = 1.
    // The start index of the double-precision recurrence: a start nearer n leaves errors of 1e-7.
    const int m = 2 * ((n + static_cast<int>(std::sqrt(160.0 * n))) / 2);
    bool even = false;
    double jp = 0.0, j = 1.0, sum = 0.0;
    ans = 0.0;
    for (int k = m; k > 0; --k) {
      const double jm = k * tox * j - jp;
      jp = j;
      j = jm;
      if (std::fabs(j) > 1e10) {
        j *= 1e-10;
        jp *= 1e-10;
        ans *= 1e-10;
        sum *= 1e-10;
      }
      if (even) sum += j;
      even = !even;
      if (k == n) ans = jp;
    }
    sum = 2.0 * sum - j;
    ans /= sum;
  }
  return x < 0.0 && (n & 1) ? -ans : ans;
}
