// SPDX-License-Identifier: GPL-3.0-or-later
// Special functions: error function through the incomplete gamma function, ln Gamma, and the
// Bessel functions of the first kind J0, J1 and Jn.
#pragma once

// erf(x) = sign(x) P(0.5, x^2).
double error_function(double x);
// Regularised lower incomplete gamma function P(a, x).
double gammp(double a, double x);
// P(a, x) by its series (for x < a + 1); gln receives ln Gamma(a).
void gser(double& gamser, double a, double x, double& gln);
// Q(a, x) = 1 - P(a, x) by its continued fraction (for x >= a + 1); gln receives ln Gamma(a).
void gcf(double& gammcf, double a, double x, double& gln);
// ln Gamma(x) for x > 0 (Lanczos series).
double gamma_ln(double x);

double bessel_j0(double x);
double bessel_j1(double x);
// Jn(x) for n >= 2.
double bessj(int n, double x);
