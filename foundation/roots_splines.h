// SPDX-License-Identifier: GPL-3.0-or-later
// Root bracketing, bisection and Brent's root search; cubic splines in one and two dimensions.
// Arrays are 1-based doubles.
#pragma once

#include <functional>

using root_function = std::function<double(double x)>;

// A root between x1 and x2 by bisection to accuracy xacc (0 after 40 halvings without one).
double rtbis(const root_function& f, double x1, double x2, double xacc);
// Walks n equal subintervals of [x1, x2] and records up to nb sign changes in xb1[1..], xb2[1..];
// nb becomes the number found.
void bracket_roots(const root_function& f, double x1, double x2, int n, double* xb1, double* xb2, int& nb);
// A root between x1 and x2 by Brent's method (bisection, secant and inverse quadratic steps).
double brent_root(const root_function& f, double x1, double x2, double tol);

// Second derivatives y2[1..n] of the cubic spline through (x, y); an end slope above 9.9e29
// (callers pass 1e30) gives a natural end.
void cubic_spline(const double* x, const double* y, int n, double yp1, double ypn, double* y2);
// The spline value at x in y; returns the upper index of the bracketing interval.
int splint(const double* xa, const double* ya, const double* y2a, int n, double x, double& y);
// Natural splines along every row of ya[1..m][1..n] over x2a.
void spline_rows(const double* x1a, const double* x2a, double** ya, int m, int n, double** y2a);
// Bicubic-spline value at (x1, x2) from the tables of spline_rows.
void spline_2d_eval(const double* x1a, const double* x2a, double** ya, double** y2a, int m, int n, double x1,
                    double x2, double& y);
