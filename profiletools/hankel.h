// SPDX-License-Identifier: GPL-3.0-or-later
// Work arrays of the Hankel transforms of the profile analysis, kept at module level.
// The main window allocates them once at start with the option record's sizes.
#pragma once

// One radial sample of the transforms: two doubles.
struct hankel_pair {
  double r = 0, v = 0;
};

// Releases and makes again the arrays: two of nk + 2 doubles, one of nr + 2 doubles and one of
// nr + 2 pairs; keeps nr, nk and the integration area. Negative sizes are taken as 0.
void alloc_hankel_arrays(int nr, int nk, int area);

// Sizes kept by the last allocation (0 before the first).
int hankel_nr();
int hankel_nk();
int hankel_area();

// The arrays (null before the first allocation); the module owns them.
double* hankel_k_values();
double* hankel_k_work();
double* hankel_r_values();
hankel_pair* hankel_r_pairs();
