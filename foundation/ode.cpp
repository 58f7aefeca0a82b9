// SPDX-License-Identifier: GPL-3.0-or-later
// Runge-Kutta integration with the embedded Cash-Karp 5(4) pair and step-size control
// (J. R. Cash and A. H. Karp, ACM TOMS 16 (1990) 201).
#include "foundation/ode.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/least_squares.h"

namespace {
// A 1-based work vector of n + 1 doubles, on the stack for the small systems integrated column by
// column (the steppers run millions of times in an image).
class work_vector {
 public:
  // For n < 16, indices 0..n fit in the inline array; otherwise large is sized to n + 1. The comma
  // expression needs large to be constructed before at, which holds because at is declared after
  // large.
  explicit work_vector(int n) : at(n < small_size ? small : (large.resize(n + 1), large.data())) {}
  double& operator[](int i) { return at[i]; }
  double* data() { return at; }

 private:
  static constexpr int small_size = 16;
  double small[small_size];
  std::vector<double> large;
  double* at;
};
}  // namespace

void cash_karp_step(double* y, double* dydx, int n, double x, double h, double* yout, double* yerr,
                    const ode_derivs& derivs) {
  // These are the Cash-Karp nodes c2..c6 and the stage coefficients b.
  static const double c2 = 0.2, c3 = 0.3, c4 = 0.6, c5 = 1.0, c6 = 0.875;
  static const double b21 = 0.2, b31 = 3.0 / 40.0, b32 = 9.0 / 40.0, b41 = 0.3, b42 = -0.9, b43 = 1.2,
                      b51 = -11.0 / 54.0, b52 = 2.5, b53 = -70.0 / 27.0, b54 = 35.0 / 27.0,
                      b61 = 1631.0 / 55296.0, b62 = 175.0 / 512.0, b63 = 575.0 / 13824.0,
                      b64 = 44275.0 / 110592.0, b65 = 253.0 / 4096.0;
  // Fifth-order weights, and their differences from the fourth-order ones.
  static const double w1 = 37.0 / 378.0, w3 = 250.0 / 621.0, w4 = 125.0 / 594.0, w6 = 512.0 / 1771.0;
  // Each e is the fifth-order weight minus the fourth-order one. The fifth-order weight of k5 is
  // 0, so e5 is just minus its fourth-order weight. k2 has weight 0 in both.
  static const double e1 = w1 - 2825.0 / 27648.0, e3 = w3 - 18575.0 / 48384.0, e4 = w4 - 13525.0 / 55296.0,
                      e5 = -277.0 / 14336.0, e6 = w6 - 0.25;
  // t is reused as the argument of each stage in turn.
  work_vector k2(n), k3(n), k4(n), k5(n), k6(n), t(n);
  for (int i = 1; i <= n; ++i) t[i] = y[i] + h * b21 * dydx[i];
  derivs(x + c2 * h, t.data(), k2.data());
  for (int i = 1; i <= n; ++i) t[i] = y[i] + h * (b31 * dydx[i] + b32 * k2[i]);
  derivs(x + c3 * h, t.data(), k3.data());
  for (int i = 1; i <= n; ++i) t[i] = y[i] + h * (b41 * dydx[i] + b42 * k2[i] + b43 * k3[i]);
  derivs(x + c4 * h, t.data(), k4.data());
  for (int i = 1; i <= n; ++i) t[i] = y[i] + h * (b51 * dydx[i] + b52 * k2[i] + b53 * k3[i] + b54 * k4[i]);
  derivs(x + c5 * h, t.data(), k5.data());
  for (int i = 1; i <= n; ++i)
    t[i] = y[i] + h * (b61 * dydx[i] + b62 * k2[i] + b63 * k3[i] + b64 * k4[i] + b65 * k5[i]);
  derivs(x + c6 * h, t.data(), k6.data());
  for (int i = 1; i <= n; ++i) {
    yout[i] = y[i] + h * (w1 * dydx[i] + w3 * k3[i] + w4 * k4[i] + w6 * k6[i]);
    // yerr is the fifth-order result minus the fourth-order one, scaled by h.
    yerr[i] = h * (e1 * dydx[i] + e3 * k3[i] + e4 * k4[i] + e5 * k5[i] + e6 * k6[i]);
  }
}

void rkqs(double* y, double* dydx, int n, double& x, double htry, double eps, double* yscal, double& hdid,
          double& hnext, const ode_derivs& derivs) {
  constexpr double SAFETY = 0.9, PGROW = -0.2, PSHRNK = -0.25, ERRCON = 1.89e-4;
  work_vector yerr(n), ytemp(n);
  double h = htry, errmax = 0.0;
  for (;;) {
    cash_karp_step(y, dydx, n, x, h, ytemp.data(), yerr.data(), derivs);
    errmax = 0.0;
    // errmax is the largest error relative to yscal, in units of eps; the step is accepted at
    // errmax <= 1.
    for (int i = 1; i <= n; ++i) errmax = std::max(errmax, std::fabs(yerr[i] / yscal[i]));
    errmax /= eps;
    if (errmax <= 1.0) break;
    // The step shrinks by errmax^(-1/4) with safety 0.9, but never below a tenth of h. For
    // example, errmax = 16 gives 0.45 h.
    const double shrunk = SAFETY * h * std::pow(errmax, PSHRNK);
    h = h >= 0.0 ? std::max(shrunk, 0.1 * h) : std::min(shrunk, 0.1 * h);
    // The step is retried with a smaller h until x + h equals x; then the step of that h is taken
    // whatever its error.
    if (x + h == x) {
      // The step can no longer change x: report once and take it as it is.
      numerical_error("stepsize underflow in rkqs");
      cash_karp_step(y, dydx, n, x, h, ytemp.data(), yerr.data(), derivs);
      errmax = 1.0;
      break;
    }
  }
  // ERRCON is (5 / 0.9)^-5, so growth is capped at 5 h. For example, errmax = 1e-3 gives about
  // 3.58 h.
  hnext = errmax > ERRCON ? SAFETY * h * std::pow(errmax, PGROW) : 5.0 * h;
  hdid = h;
  x += h;
  for (int i = 1; i <= n; ++i) y[i] = ytemp[i];
}

void odeint(double* ystart, int nvar, double x1, double x2, double eps, double h1, double hmin, int& nok,
            int& nbad, const ode_derivs& derivs, const ode_stepper& stepper) {
  constexpr int MAXSTP = 10000;
  constexpr double TINY = 1e-30;
  // The work is done on y, so ystart changes only when x2 is reached.
  std::vector<double> y(ystart, ystart + nvar + 1), dydx(nvar + 1), yscal(nvar + 1);
  double x = x1;
  // h takes the sign of the direction of integration.
  double h = x2 >= x1 ? std::fabs(h1) : -std::fabs(h1);
  nok = nbad = 0;
  bool warned = false;
  for (int step = 1; step <= MAXSTP; ++step) {
    derivs(x, y.data(), dydx.data());
    double largest = 0.0;
    for (int i = 1; i <= nvar; ++i) largest = std::fmax(largest, std::fabs(y[i]));
    // For example, y = (0, 2), dydx = (1, 0) and h = 0.1 give yscal[1] = 0.1 + 2e-6, not 0.
    for (int i = 1; i <= nvar; ++i) yscal[i] = std::fabs(y[i]) + std::fabs(dydx[i] * h) + 1e-6 * largest + TINY;
    // If the step would pass x2, it is shortened to end exactly there.
    if ((x + h - x2) * (x + h - x1) > 0.0) h = x2 - x;  // do not pass x2
    double hdid = 0.0, hnext = 0.0;
    stepper(y.data(), dydx.data(), nvar, x, h, eps, yscal.data(), hdid, hnext, derivs);
    // The step counts as ok only when the stepper did not shrink it.
    if (hdid == h)
      ++nok;
    else
      ++nbad;
    if ((x - x2) * (x2 - x1) >= 0.0) {
      for (int i = 1; i <= nvar; ++i) ystart[i] = y[i];
      return;
    }
    if (std::fabs(hnext) <= hmin) {
      // Shown once; a step of size 0 would never reach x2, so the integration ends there.
      if (!warned) numerical_error("Step size too small in odeint");
      warned = true;
      // A next step that is nonzero but below hmin is still taken.
      if (hnext == 0.0) return;
    }
    h = hnext;
  }
  // After MAXSTP steps, ystart keeps its starting values.
  numerical_error("Too many steps in routine odeint");
}
