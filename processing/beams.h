// SPDX-License-Identifier: GPL-3.0-or-later
// Generalised Laguerre and Hermite polynomials by their three-term recurrences, for the mode beams.
#pragma once

// L(k+1) from L(k) and L(k-1) at x for the parameter alpha.
double laguerre_step(double k, double alpha, double x, double lk, double lkm1);
// L_n^alpha(x); n = 0 gives 1, n = 1 gives 1 + alpha - x.
double laguerre_poly(double n, double alpha, double x);
// H(k+1) from H(k) and H(k-1) at x (physicists' convention).
double hermite_step(double k, double x, double hk, double hkm1);
// H_n(x); n = 0 gives 1, n = 1 gives 2x.
double hermite_poly(double n, double x);

// Largest radial order the explicit Laguerre-Gauss synthesis holds coefficients for, plus one.
constexpr int laguerre_coefficient_count = 300;
