// SPDX-License-Identifier: GPL-3.0-or-later
// Work arrays of the radial probe and MTF sums of the profile analysis, kept at module level.
// The main window allocates them at start and the Options dialog again when its Ok stores other
// nr, nk or integration area; every later sum uses the sizes of the last allocation.
#pragma once

#include <complex>
#include <vector>

struct hankel_work_arrays {
  int kcount = 0;  // reciprocal samples of a probe sum
  int rcount = 0;  // radial samples of an MTF sum
  int area = 0;    // radial extent of the MTF sums in units of (Cs lambda^3)^(1/4)
  std::vector<double> k;                   // kcount + 2 spatial frequencies of the last probe sum (1/A)
  std::vector<std::complex<double>> wave;  // kcount + 2 aperture values exp(i chi) of the last probe sum
  std::vector<double> radius;              // rcount + 2 radii of the last MTF sum (A)
  std::vector<double> value;               // rcount + 2 probe intensities at those radii
};

// Releases and makes again the four arrays (zeroed) for nr radial and nk reciprocal samples and
// keeps the integration area. Sizes below 3 are taken as 3 (the probe sums divide by nk, and an MTF
// curve with fewer than 3 radial samples has none to sum), sizes above 2^20 as 2^20. Returns the area.
int alloc_hankel_arrays(int nr, int nk, int area);

// Sizes kept by the last allocation (0 before the first).
int hankel_nr();
int hankel_nk();
int hankel_area();

// The arrays themselves (empty before the first allocation).
hankel_work_arrays& hankel_arrays();
