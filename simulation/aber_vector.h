// SPDX-License-Identifier: GPL-3.0-or-later
// The aberration vector: 127 coefficients in angstrom indexed like the image header, and its phase.
// The 25-entry slot order maps parameter-table slots to coefficient names and vector indices.
#pragma once

// Coefficients held by a vector (a probe keeps one more float).
constexpr int aber_vector_size = 127;
constexpr int aber_order_entries = 25;

struct aber_entry {
  int slot;          // parameter-table slot (amplitude or angle of a pair, or a single coefficient)
  int vector_index;  // index in the aberration vector, as the image header numbers the coefficient
};

// The aberration slot order: entry 0 is the defocus, entries 1 .. 24 the named coefficients.
extern const aber_entry aber_slot_order[aber_order_entries];
// Names of entries 1 .. 24 ("C12a" .. "C56b"), four characters and a NUL each; name i is entry i+1.
extern const char aber_names[24][5];

// Aberration path length W in angstrom at beam angles thx, thy (radian) from Cartesian coefficients:
// -V11 th^2/2 + V18 th^4/4 + V35 th^6/6 + the directional pairs. Filled by fill_aber_vector (index 11
// the defocus, 18 Cs, 35 C5) it is the W of lens_aberrations.h; the wave carries exp(-i 2 pi W / lambda).
double aber_chi(const float* vector, double thx, double thy);
