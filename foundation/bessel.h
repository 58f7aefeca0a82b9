// SPDX-License-Identifier: GPL-3.0-or-later
// Modified Bessel functions I0 and K0 by polynomial approximations (relative error near 2e-7).
#pragma once

double bessel_i0(double x);
// K0 of |x|; 1e20 at 0 or for a value that is not a number.
double bessel_k0(double x);
