// SPDX-License-Identifier: GPL-3.0-or-later
// Reconstructions of radial distributions from line profiles across rotationally symmetric
// objects. A profile is split at a centre index into its two halves (distance from the centre,
// normalised to 0..1); the even part of the halves gives the symmetric distribution n0, the odd
// part the first angular harmonic n1. The routines append their intermediate curves to the main
// window's profile list and their images to its image archive.
#pragma once

#include "profile/profili.h"

// Appends "leftside" and "rightside", the halves of F about index c with as many points as fit
// on the shorter side. Returns 0, or -1 (nothing appended) when c leaves fewer than two points on
// either side.
int abel_prepare_sides(const profili& F, int c);

// From two halves: n0 = Abel inversion of F1 + F2, n1 = r times the inversion of (F1 - F2) / r,
// appended as "n0" and "n1".
void gen_abel(const profili& F1, const profili& F2);

// Fits sums of square-root terms (radii w[0..2], n_par fitted parameters: 4 or 6) to both halves
// of F - min(F) about c, inverts the fitted halves and matches them into an image for the archive.
// The matching profile is returned; result is empty when c leaves fewer than two points a side.
profili& gen_auto_fit(profili& result, const profili& F, int c, const double w[3], int n_par);

// Fits a sum of three off-centre square-root terms (n_par fitted parameters: 6 or 9) to the whole
// of F - min(F), then as gen_auto_fit on the halves of the fit about c. The matching profile is
// appended and returned. w is not used: the start values come from the curve itself.
profili& gen_auto_bifit(profili& result, const profili& F, int c, const double w[3], int n_par);

// Halves of F - x0 (F - min(F) when x0 is -1), optionally replaced by a polynomial of order
// n_poly, about c (the maximum when c <= 0); appends n0 and n1 and an image A(r) + cos(phi) B(r)
// whose centre column is c. Returns n1.
profili& gen_auto_nofit(profili& result, const profili& F, int c, int n_poly, double x0);

// True when a and b have the same number of points at the same x (to 1e-9 of the x span): curves
// that are read point for point.
bool same_x_grid(const profili& a, const profili& b);
