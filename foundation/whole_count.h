// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a thickness becomes a number of whole cells or slices, and a fraction of a count a
// number of items.
#pragma once

// The whole number of steps in a quotient (a thickness over a cell depth, a fraction times a
// count), truncated toward zero, with a slack that takes a quotient just below a whole number as
// that number: the rounding of a single-precision thickness (10.86 / 5.43 held as 1.99999994) or of
// a typed fraction (0.3333333 of 66) does not lose a cell, nor does a thickness typed with fewer
// decimals than the depth (21.72 on a cell of 21.7248). The slack is a thousandth of one step up to
// 1000 steps and 1e-6 of the quotient beyond. NaN gives 0; the result is clamped to what an int
// holds.
int whole_count(double quotient);
// whole_count(total / step); 0 when step is 0.
int whole_count(double total, double step);
