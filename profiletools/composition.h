// SPDX-License-Identifier: GPL-3.0-or-later
// Composition of layered III-V specimens: indium and nitrogen fractions from strain and
// amplitude, segregation of a grown layer monolayer by monolayer, a random walk that diffuses a
// distribution, and an estimate of a profile's weight from random samplings.
#pragma once

#include "profile/profili.h"

// Indium fraction X and nitrogen fraction Y of GaInNAs from the strain st = -S.y and the amplitude
// sqrt|(A.y - x) / (1 - x)| (A read at S's x). Two solutions exist, one for each sign of the
// amplitude term; In and N get the first, named "indio1" and "azoto1", on S's x. Both solutions
// satisfy Vegard's law dIn X + dN Y = a0 st. Returns 0, or -1 when x is 1 (In and N untouched).
int in_n_from_profiles(const profili& S, const profili& A, profili& In, profili& N, int unused, float x);

// The same for one point: strain e (st = e / 2), amplitude sqrt|a|, sensitivities -1/k[0] and
// -1/k[1]. X and Y receive both solutions. Returns 0, or -1 when a sensitivity is 0 or the two
// fractions cannot be separated (X and Y untouched).
int in_n_from_values(double e, double a, double X[2], double Y[2], const float k[2]);

// One point per monolayer (2.826 A) of F: a fraction x of what reaches the surface floats on into
// the next monolayer. incorporated: (1 - x) of it is built in; floating: x of it floats.
profili& segregation_incorporated(profili& result, const profili& F, double x);
profili& segregation_floating(profili& result, const profili& F, double x);

// Walkers start at points of P drawn with P's weights and take `steps` Gaussian steps of variance
// (time / steps) D.y, D read at P's index of the walker's place (a negative D does not move it);
// the result counts the walkers at each point of P (a walker beyond an end counts at that end). The variance grows by D time. The Gaussian
// draws start from the given seed, or from one drawn from the shared generator.
profili& diffuse_walk(const profili& P, const profili& D, profili& result, int steps, int walkers, double time);
profili& diffuse_walk(const profili& P, const profili& D, profili& result, int steps, int walkers, double time,
                      unsigned seed);

// Mean over b trials of the sum of |y| over a random choice of trunc(a x) of F's first a points.
double po_estimate(const profili& F, double x, int a, int b);
