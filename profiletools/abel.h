// SPDX-License-Identifier: GPL-3.0-or-later
// Abel inversions: radial distributions f(r) of rotationally symmetric objects from their projections
// F(x) = 2 int_x^R f(r) r / sqrt(r^2 - x^2) dr, R the curve's last x. The exponential weight d of
// abel_inverse and abel_inverse_1 takes x normalised to 0..1.
// Each routine returns its result argument, which may be the input curve itself.
#pragma once

#include "profile/profili.h"

// Inversion through the derivative: f(r) = -1/pi int_r^1 F'(x) / sqrt(x^2 - r^2) dx, summed at the
// midpoints of the intervals. d weights the curve by exp(d sqrt|1 - x^2|) and the kernel by
// cos(d sqrt|x^2 - r^2|) (d = 0 for none). n points in, n points out; the last value is 0.
profili& abel_inverse(profili& result, const profili& F, double d);

// Inversion by integrating first and differentiating last, f(r) = -1/(pi r) dK/dr with
// K(r) = int_r^R x F(x) / sqrt(x^2 - r^2) dx over the curve's own x range; n points in, n points out.
profili& abel_inverse_1(profili& result, const profili& F, double d);

// Inversion through the derivative of the curve taken linear between its points, integrated exactly
// over each interval; on the axis the curve is taken as even. n points in, n points out.
profili& abel_inverse_3(profili& result, const profili& F);

// Iterative inversion through the chord matrix of rings about the curve's points (multiplicative
// updates of a positive estimate, 1100 rounds), scaled so that its projections carry the curve's sum.
// The result has the curve's x; it is 0 where the projection is 0.
profili& abel_mem(profili& result, const profili& F);
