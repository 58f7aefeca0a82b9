// SPDX-License-Identifier: GPL-3.0-or-later
// Root searches (bisection, sign-change bracketing, Brent's method) and cubic splines.
// Brent's method as in R. P. Brent, Algorithms for Minimization without Derivatives, ch. 4.
#include "foundation/roots_splines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/least_squares.h"

double rtbis(const root_function& f, double x1, double x2, double xacc) {
  const double f1 = f(x1), f2 = f(x2);
  // Without a sign change, the message is shown and the search still runs.
  if (f1 * f2 >= 0.0) numerical_error("Root must be bracketed for bisection in rtbis");
  // Start from the end where f is negative and move towards the sign change.
  double dx, root;
  // root always holds a point where f <= 0, and dx halves each pass. After 40 passes, dx is 2^-40
  // of the interval.
  if (f1 < 0.0) {
    dx = x2 - x1;
    root = x1;
  } else {
    dx = x1 - x2;
    root = x2;
  }
  for (int j = 1; j <= 40; ++j) {
    dx *= 0.5;
    const double xmid = root + dx;
    const double fmid = f(xmid);
    if (fmid <= 0.0) root = xmid;
    if (std::fabs(dx) < xacc || fmid == 0.0) return root;
  }
  numerical_error("Too many bisections in rtbis");
  // Returns 0, not the last midpoint, when xacc was not met in 40 halvings.
  return 0.0;
}

void bracket_roots(const root_function& f, double x1, double x2, int n, double* xb1, double* xb2, int& nb) {
  // On entry nb is the most intervals wanted; on return it is the number found, stored 1-based.
  // For x1 = 0, x2 = 1 and n = 4, f is sampled at 0, 0.25, ..., 1. A sample with f exactly 0 gives
  // no interval.
  const int wanted = nb;
  nb = 0;
  if (n < 1) return;
  const double dx = (x2 - x1) / n;
  double x = x1, fp = f(x);
  for (int i = 1; i <= n; ++i) {
    x += dx;
    const double fc = f(x);
    if (fc * fp < 0.0) {
      ++nb;
      xb1[nb] = x - dx;
      xb2[nb] = x;
      if (nb == wanted) return;
    }
    fp = fc;
  }
}

double brent_root(const root_function& f, double x1, double x2, double tol) {
  // b is the best estimate, a the previous one, and c the point where f has the opposite sign to
  // fb.
  double a = x1, b = x2, c = x2;
  double fa = f(a), fb = f(b), fc = fb;
  double d = 0.0, e = 0.0;
  for (int iter = 0; iter < 100; ++iter) {
    if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
      // Keep the root between b and c.
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    // The tolerance is half of tol plus a rounding term proportional to |b|.
    const double tol1 = 2.0 * 3e-16 * std::fabs(b) + 0.5 * tol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      // Secant (two points) or inverse quadratic interpolation (three points).
      const double s = fb / fa;
      double p, q;
      if (a == c) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        const double qa = fa / fc, r = fb / fc;
        p = s * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
        q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      // Interpolation is accepted if it stays within three quarters of the way to c and falls
      // faster than half the step before last. Otherwise the step bisects.
      if (2.0 * p < std::min(3.0 * xm * q - std::fabs(tol1 * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    // Each step moves b by at least tol1.
    b += std::fabs(d) > tol1 ? d : (xm >= 0.0 ? tol1 : -tol1);
    fb = f(b);
  }
  return b;  // best point after 100 iterations (only without a sign change in [x1, x2])
}

void cubic_spline(const double* x, const double* y, int n, double yp1, double ypn, double* y2) {
  if (n < 2) {
    if (n == 1) y2[1] = 0.0;
    return;
  }
  // Tridiagonal system for the second derivatives, solved by forward elimination (u holds the
  // reduced right-hand sides) and back substitution.
  std::vector<double> u(n + 1, 0.0);
  // A boundary slope above 9.9e29 (1e30 is passed) gives a natural end, where the second
  // derivative is 0. x must be strictly increasing, because each gap divides.
  if (yp1 > 9.9e29) {
    y2[1] = u[1] = 0.0;
  } else {
    y2[1] = -0.5;
    u[1] = (3.0 / (x[2] - x[1])) * ((y[2] - y[1]) / (x[2] - x[1]) - yp1);
  }
  for (int i = 2; i < n; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    const double slope_diff = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0 * slope_diff / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  double qn = 0.0, un = 0.0;
  if (ypn <= 9.9e29) {
    qn = 0.5;
    un = (3.0 / (x[n] - x[n - 1])) * (ypn - (y[n] - y[n - 1]) / (x[n] - x[n - 1]));
  }
  // At a natural end qn = un = 0, so y2[n] = 0.
  y2[n] = (un - qn * u[n - 1]) / (qn * y2[n - 1] + 1.0);
  for (int k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

int splint(const double* xa, const double* ya, const double* y2a, int n, double x, double& y) {
  int klo = 1, khi = n;
  // Bisection leaves xa[klo] <= x < xa[khi] for x inside the table. Outside it, the end interval
  // is extrapolated.
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    if (xa[k] > x)
      khi = k;
    else
      klo = k;
  }
  const double h = xa[khi] - xa[klo];
  if (h == 0.0) numerical_error("Bad xa input to routine splint");
  const double a = (xa[khi] - x) / h, b = 1.0 - a;
  // a and b are the linear weights. The cubic terms vanish at both nodes, so the spline passes
  // through ya.
  y = a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0;
  return khi;
}

void spline_rows(const double* /*x1a*/, const double* x2a, double** ya, int m, int n, double** y2a) {
  // Natural splines are built along the second coordinate for each row j; x1a is not read.
  for (int j = 1; j <= m; ++j) cubic_spline(x2a, ya[j], n, 1e30, 1e30, y2a[j]);
}

void spline_2d_eval(const double* x1a, const double* x2a, double** ya, double** y2a, int m, int n, double x1,
                    double x2, double& y) {
  std::vector<double> column(m + 1), column2(m + 1);
  // Every row is evaluated at x2. Then a natural spline through these values over x1a is built and
  // evaluated at x1, at the cost of m evaluations and one spline per call.
  for (int j = 1; j <= m; ++j) splint(x2a, ya[j], y2a[j], n, x2, column[j]);
  cubic_spline(x1a, column.data(), m, 1e30, 1e30, column2.data());
  splint(x1a, column.data(), column2.data(), m, x1, y);
}
