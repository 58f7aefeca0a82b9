// SPDX-License-Identifier: GPL-3.0-or-later
// State and cost functions of the dipole-segment fits: the measured map and the trial model kept
// between calls, the number of fitted segments and the count of cost evaluations.
#pragma once

class immagini;

// Most segments a row model holds, and most segments the fits adjust.
constexpr int max_row_segments = 39;
constexpr int max_fitted_segments = 15;

immagini& dipole_target();
immagini& dipole_model();
extern int dipole_segment_count;
extern int dipole_cost_calls;

// Costs of the parameter vector p[1..2n] (strengths, then angles) against dipole_target outside
// its region of interest: the root of the summed squared differences, and the summed squared
// differences.
double dipole_fit_cost(const double* p);
double dipole_refit_cost(const double* p);

// The points k = 0..n of a chain of n segments laid end to end over the whole width of a region,
// from its left to its right edge, on its middle row; a chain of no segment is one point in the
// middle.
void lay_dipole_chain(int left, int top, int right, int bottom, int n, double* X, double* Y);
