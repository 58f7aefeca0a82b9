// SPDX-License-Identifier: GPL-3.0-or-later
// Spatial hash of atom positions, so that same-site searches look only at nearby atoms.
// Cells are twice the same-site tolerance wide: atoms at one site lie in the same or adjacent cells.
#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sample/slicelist.h"

class site_grid {
 public:
  void insert(const atom_& a, int index) { cells_[key(cell(a.x), cell(a.y), cell(a.z))].push_back(index); }

  // Calls fn(index) for every inserted atom in the 27 cells around a (candidates only).
  template <class Fn>
  void for_neighbours(const atom_& a, Fn&& fn) const {
    const int64_t cx = cell(a.x), cy = cell(a.y), cz = cell(a.z);
    for (int64_t dx = -1; dx <= 1; dx++)
      for (int64_t dy = -1; dy <= 1; dy++)
        for (int64_t dz = -1; dz <= 1; dz++) {
          auto it = cells_.find(key(cx + dx, cy + dy, cz + dz));
          if (it == cells_.end()) continue;
          for (int i : it->second) fn(i);
        }
  }

 private:
  static int64_t cell(double c) {
    const double q = std::floor(c / (2 * same_site_tolerance));
    if (!(q > -1e15)) return -1000000000000000LL;  // also catches NaN
    if (q > 1e15) return 1000000000000000LL;
    return static_cast<int64_t>(q);
  }
  static uint64_t key(int64_t x, int64_t y, int64_t z) {
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
    return h;
  }
  // Distinct cells may share a key; callers check the same-site test on every candidate.
  std::unordered_map<uint64_t, std::vector<int>> cells_;
};
