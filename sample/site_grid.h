// SPDX-License-Identifier: GPL-3.0-or-later
// Spatial hash of atom positions, so that same-site searches look only at nearby atoms.
// Cells are twice the same-site tolerance wide: atoms at one site lie in the same or adjacent cells.
#pragma once

#include <cmath>
#include <cstdio>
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

// Sites of fractional positions in a periodic cell, for the expansion of a cell by its symmetry
// operators: a site matches when every coordinate differs by at most the same-site tolerance
// modulo 1, so 0 and 1 are one plane. The positions, reduced into [0, 1), are hashed into cells
// of 1/500 (twice the tolerance) per axis, wrapping round; a query looks at the 27 cells around
// it, so an expansion costs time in proportion to its atoms rather than to their square.
// Positions that are not finite or beyond 1e6 are compared one by one with every kept atom,
// as the rounding of their reduction would not place them reliably.
class periodic_site_grid {
 public:
  static bool same_site(const atom_& p, const atom_& q) {
    for (int c = 0; c < 3; ++c) {
      double d = std::fabs(p.coord(c) - q.coord(c));
      d -= std::floor(d + 0.5);
      if (std::fabs(d) > same_site_tolerance) return false;
    }
    return true;
  }

  // Indexes the atoms already kept (index i is atoms[i]).
  explicit periodic_site_grid(const std::vector<atom_>& atoms) {
    for (size_t i = 0; i < atoms.size(); ++i) add(atoms[i], static_cast<int>(i));
  }

  void add(const atom_& a, int index) {
    if (ordinary(a))
      cells_[key(cell(a.x), cell(a.y), cell(a.z))].push_back(index);
    else
      unusual_.push_back(index);
  }

  // True when one of the kept atoms (atoms, indexed through add) is at a's site.
  bool has_site(const std::vector<atom_>& atoms, const atom_& a) const {
    if (!ordinary(a)) {
      for (const atom_& q : atoms)
        if (same_site(q, a)) return true;
      return false;
    }
    for (int i : unusual_)
      if (same_site(atoms[static_cast<size_t>(i)], a)) return true;
    const int kx = cell(a.x), ky = cell(a.y), kz = cell(a.z);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = cells_.find(key(wrap(kx + dx), wrap(ky + dy), wrap(kz + dz)));
          if (it == cells_.end()) continue;
          for (int i : it->second)
            if (same_site(atoms[static_cast<size_t>(i)], a)) return true;
        }
    return false;
  }

 private:
  static constexpr int per_axis = 500;  // floor(1 / (2 x tolerance)): cells at least 2 tolerances wide
  static_assert(1.0 / per_axis >= 2 * same_site_tolerance, "grid cells narrower than the tolerance");

  static bool ordinary(const atom_& a) {
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(a.coord(c)) < 1e6)) return false;  // also NaN
    return true;
  }
  static int cell(double c) {
    const double u = c - std::floor(c);
    const int k = static_cast<int>(u * per_axis);
    return k < per_axis ? k : per_axis - 1;
  }
  static int wrap(int k) { return (k + per_axis) % per_axis; }
  static int64_t key(int x, int y, int z) { return (static_cast<int64_t>(x) * per_axis + y) * per_axis + z; }

  std::unordered_map<int64_t, std::vector<int>> cells_;
  std::vector<int> unusual_;
};

// The number of distinct sites among the atoms (periodic, as periodic_site_grid compares them).
inline size_t distinct_sites(const std::vector<atom_>& atoms) {
  std::vector<atom_> sites;
  periodic_site_grid grid(sites);
  for (const atom_& a : atoms)
    if (!grid.has_site(sites, a)) {
      grid.add(a, static_cast<int>(sites.size()));
      sites.push_back(a);
    }
  return sites.size();
}

// The console trace of one cell expansion: each image of an atom under an operator prints the
// operator ("simmetria") and the lines of its formulas. Only the first `limit` images are traced,
// so that a cell of many sites keeps the console usable; finish() then prints one line with the
// number of images left out. A small cell's trace is unchanged.
class expansion_trace {
 public:
  static constexpr long default_limit = 100;
  explicit expansion_trace(long limit = default_limit) : limit_(limit) {}
  // True when the next image is traced; counts it.
  bool next() { return images_++ < limit_; }
  void finish() const {
    if (images_ > limit_)
      std::printf("symmetry expansion: %ld more images not traced (%ld in all)\n", images_ - limit_, images_);
  }

 private:
  long limit_;
  long images_ = 0;
};
