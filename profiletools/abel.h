// SPDX-License-Identifier: GPL-3.0-or-later
// Abel inversions: radial distributions f(r) of rotationally symmetric objects from their projections
// F(x) = 2 int_x^1 f(r) r / sqrt(r^2 - x^2) dr, with x (and r) normalised to 0..1.
// Each routine returns its result argument, which may be the input curve itself.
#pragma once

#include "profile/profili.h"

// Inversion through the derivative: f(r) = -1/pi int_r^1 F'(x) / sqrt(x^2 - r^2) dx, summed at the
// midpoints of the intervals. d weights the curve by exp(d sqrt|1 - x^2|) and the kernel by
// cos(d sqrt|x^2 - r^2|) (d = 0 for none). n points in, n points out; the last value is 0.
profili& abel_inverse(profili& result, const profili& F, double d);

// Inversion by integrating first and differentiating last: n points in, n - 1 points out.
profili& abel_inverse_1(profili& result, const profili& F, double d);

// Inversion by parts around the midpoints, with the boundary term of the last value; point 0 keeps F's
// value. n points in, n points out.
profili& abel_inverse_3(profili& result, const profili& F);

// Iterative inversion through the chord matrix of n rings (multiplicative updates of a positive
// estimate, 1100 rounds). The result has n points at x = i / n; it is 0 where the projection is 0.
profili& abel_mem(profili& result, const profili& F);
