// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in X-ray lines and the look-ups by element and by energy.
#include "profiletools/edx.h"

#include <cmath>

namespace {

// One row of the constant table. The constructor copies its fields into the matching EDXpk slot
// one by one, leaving selected at 0.
struct builtin_line {
  int z;
  char line, sub_line;
  double energy, factor, weight;
  int enabled;
};

// Rows 0 to 17; row 0 is the placeholder that unmatched peaks fall on.
constexpr builtin_line builtin[18] = {
    {-1, 'L', 0, -10000, 10000, 1.0, 1},  {29, 'K', 0, 8040, 2.022, 63.55, 1},
    {29, 'L', 0, 930, 5.281, 63.55, 1},   {49, 'K', 0, 27200, 10000, 114.82, 0},
    {49, 'L', 0, 3286, 3.703, 114.82, 1}, {49, 'M', 0, 443, 10000, 114.82, 1},
    {48, 'K', 0, 27711, 10000, 112.41, 0}, {48, 'L', 0, 3133, 3.728, 112.41, 1},
    {48, 'M', 0, 404, 10000, 112.41, 0},  {16, 'K', 0, 2307, 1.137, 32.07, 1},
    {16, 'L', 0, 164, 0.56, 32.07, 0},    {6, 'K', 0, 277, 4.283, 12.01, 1},
    {14, 'K', 0, 1739, 1.0, 28.09, 1},    {14, 'L', 0, 99, 10000, 28.09, 0},
    {8, 'K', 0, 525, 1.815, 16.0, 1},     {48, 'L', 'b', 3316, 10000, 112.41, 1},
    {49, 'L', 'b', 3487, 3.703, 114.82, 1}, {29, 'K', 'b', 8904, 5.281, 63.55, 1},
};

}  // namespace

// Every slot first gets enabled 1 and its own index as row. Only slots 0 to 17 are then
// overwritten, and count starts at 18, so the look-ups see just the built-in rows.
EDXlist::EDXlist() {
  for (int i = 0; i < slot_count; ++i) {
    pk[i].enabled = 1;
    pk[i].row = i;
  }
  for (int i = 0; i < 18; ++i) {
    const builtin_line& b = builtin[i];
    EDXpk& p = pk[i];
    p.atomic_number = b.z;
    p.line = b.line;
    p.sub_line = b.sub_line;
    p.energy = b.energy;
    p.factor = b.factor;
    p.atomic_weight = b.weight;
    p.enabled = b.enabled;
  }
}

int EDXlist::count_lines(int z) const {
  int n = 0;
  for (int j = 1; j < count; ++j)
    if (pk[j].atomic_number == z) ++n;
  return n;
}

EDXpk EDXlist::get_line(int z, int k) const {
  int seen = 0;
  // seen++ == k compares before counting. Copper (29) sits in rows 1, 2 and 17, so k 1 returns row
  // 2 and k 3 falls through to the placeholder.
  for (int j = 1; j < count; ++j)
    if (pk[j].atomic_number == z && seen++ == k) return pk[j];
  return pk[0];
}

void EDXlist::set_line_row(int z, int k, int n) {
  if (n < 0 || n >= map_size) return;
  int seen = 0;
  for (int j = 1; j < count; ++j)
    if (pk[j].atomic_number == z && seen++ == k) {
      row_map[n] = j;
      return;
    }
}

EDXpk EDXlist::nearest_line(double e) const {
  int best = 0;
  double distance = 0;
  for (int j = 1; j < count; ++j) {
    const double d = std::fabs(pk[j].energy - e);
    // best == 0 takes the first row unconditionally; the strict < keeps the earlier of equally
    // near rows.
    if (best == 0 || d < distance) {
      best = j;
      distance = d;
    }
  }
  // For e 8100 the nearest row is 1 (8040, 60 eV away) and is returned. For e 5000 the nearest is
  // row 16, 1513 eV away, so row 0 comes back. A NaN e also ends here, since NaN fails the < test.
  if (best == 0 || !(distance < 300.0)) return pk[0];
  return pk[best];
}

void EDXlist::remove_mapped(int n) {
  if (n < 1 || n >= map_size) return;
  // With entries 5, 9, 12 at places 1 to 3, removing 2 leaves 5, 12 and a 0 behind; entry 0 is
  // never moved.
  for (int i = n; i + 1 < map_size; ++i) row_map[i] = row_map[i + 1];
  row_map[map_size - 1] = 0;
}

void EDXlist::clear_map() {
  for (int& r : row_map) r = 0;
}
