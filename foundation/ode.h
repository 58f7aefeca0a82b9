// SPDX-License-Identifier: GPL-3.0-or-later
// Adaptive Runge-Kutta integration of ordinary differential equations (Cash-Karp step with
// error control) on 1-based double vectors.
#pragma once

#include <functional>

// Derivatives dydx[1..n] of the system at (x, y[1..n]).
using ode_derivs = std::function<void(double x, double* y, double* dydx)>;
// A quality-controlled stepper with the signature of rkqs.
using ode_stepper = std::function<void(double* y, double* dydx, int n, double& x, double htry, double eps,
                                       double* yscal, double& hdid, double& hnext, const ode_derivs& derivs)>;

// Integrates ystart[1..nvar] from x1 to x2 (backwards when x2 < x1) with relative accuracy eps,
// first step h1 and smallest step hmin. nok and nbad count the steps taken at the tried size and
// the retried ones. ystart becomes y(x2); after "Too many steps" (10000), or when the next step
// would be 0, it is left unchanged. "Step size too small" is shown once per integration. The error
// of each component is measured against its own size plus a millionth of the largest component's,
// so a component that starts at 0 does not force the step to vanish.
void odeint(double* ystart, int nvar, double x1, double x2, double eps, double h1, double hmin, int& nok,
            int& nbad, const ode_derivs& derivs, const ode_stepper& stepper);
// One quality-controlled Runge-Kutta step from x with trial size htry.
void rkqs(double* y, double* dydx, int n, double& x, double htry, double eps, double* yscal, double& hdid,
          double& hnext, const ode_derivs& derivs);
// One fifth-order Cash-Karp step of size h with its fourth-order error estimate yerr.
void cash_karp_step(double* y, double* dydx, int n, double x, double h, double* yout, double* yerr,
                    const ode_derivs& derivs);
