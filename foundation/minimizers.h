// SPDX-License-Identifier: GPL-3.0-or-later
// Minimisers on 1-based double arrays: downhill simplex, Powell's direction set with its line
// minimisation, minimum bracketing and Brent's one-dimensional search.
#pragma once

#include <functional>

// A function of p[1..n].
using min_function = std::function<double(double* p)>;
// A function of one variable.
using min_function1 = std::function<double(double x)>;

// The most function evaluations of the downhill simplex.
inline constexpr int simplex_evaluation_limit = 5000;

// Downhill simplex from the ndim + 1 vertices p[1..ndim+1][1..ndim] with values y[1..ndim+1].
// On return p[1] and y[1] hold the best vertex; nfunk counts the function evaluations.
// Stops at rtol < ftol, when both extreme values are 0, or after its message at 5000 evaluations.
void simplex_minimize(double** p, double* y, int ndim, double ftol, const min_function& f, int& nfunk);
// Reflects the worst vertex ihi through the opposite face by fac; replaces it when better.
double simplex_try(double** p, double* y, double* psum, int ndim, const min_function& f, int ihi, double fac);

// Powell's method from p[1..n] along the columns of xi[1..n][1..n]. iter counts the iterations,
// fret receives the minimum. Shows its message once at 200 iterations and gives up at 2000.
void powell(double* p, double** xi, int n, double ftol, int& iter, double& fret, const min_function& f);
// The iterations of Powell's method; after each, go_on(iteration, value before, value after,
// whether the value fell by less than ftol) says whether to go on (a converged search ends anyway).
void powell_iterations(double* p, double** xi, int n, double ftol, const min_function& f,
                       const std::function<bool(int iter, double before, double after, bool converged)>& go_on);
// Minimises f along xi from p: p moves to the minimum, xi becomes the displacement, fret the value.
void line_minimize(double* p, double* xi, int n, double& fret, const min_function& f);
// f at p + t xi of the current line minimisation.
double line_function(double t);

// Finds ax, bx, cx with f(bx) below f(ax) and f(cx), going downhill from ax to bx.
void bracket_minimum(double& ax, double& bx, double& cx, double& fa, double& fb, double& fc,
                     const min_function1& f);
// Brent's minimisation within the bracket (ax, bx, cx) to tolerance tol; returns the minimum value.
double brent(double ax, double bx, double cx, const min_function1& f, double tol, double& xmin);
