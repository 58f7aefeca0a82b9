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
// modulo 1, so 0 and 1 are one plane. The positions, reduced into [0, 1), fall into cells of 1/125
// per axis (8 tolerances), wrapping round. A match can lie in a neighbouring cell only along an
// axis where the position is within the tolerance of its cell's side, so a query looks at one
// cell, or two along such axes: two cells on average rather than 27. Each cell's atoms are chained
// through their indices, and the occupied cells are kept in one open-addressed table, so that an
// expansion costs time in proportion to its atoms rather than to their square, without an
// allocation per cell. Positions that are not finite or beyond 1e6 are compared one by one with
// every kept atom, as the rounding of their reduction would not place them reliably.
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
    if (!ordinary(a)) {
      unusual_.push_back(index);
      return;
    }
    if (next_.size() <= static_cast<size_t>(index)) next_.resize(static_cast<size_t>(index) + 1, -1);
    if (2 * (used_ + 1) > keys_.size()) grow();
    const size_t s = slot(key(home(a.x), home(a.y), home(a.z)));
    if (keys_[s] == empty) {
      keys_[s] = key(home(a.x), home(a.y), home(a.z));
      heads_[s] = -1;
      ++used_;
    }
    next_[static_cast<size_t>(index)] = heads_[s];
    heads_[s] = index;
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
    if (used_ == 0) return false;
    int cells[3][2], counts[3];
    for (int c = 0; c < 3; ++c) counts[c] = nearby(a.coord(c), cells[c]);
    for (int i = 0; i < counts[0]; ++i)
      for (int j = 0; j < counts[1]; ++j)
        for (int k = 0; k < counts[2]; ++k) {
          const uint32_t wanted = key(cells[0][i], cells[1][j], cells[2][k]);
          const size_t s = slot(wanted);
          if (keys_[s] != wanted) continue;
          for (int at = heads_[s]; at >= 0; at = next_[static_cast<size_t>(at)])
            if (same_site(atoms[static_cast<size_t>(at)], a)) return true;
        }
    return false;
  }

 private:
  static constexpr int per_axis = 125;
  static_assert(1.0 / per_axis >= 2 * same_site_tolerance, "grid cells narrower than two tolerances");
  static constexpr uint32_t empty = 0xFFFFFFFFu;
  // The tolerance in cell widths, with a margin far above the rounding of the reduction.
  static constexpr double reach = same_site_tolerance * per_axis + 1e-6;

  static bool ordinary(const atom_& a) {
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(a.coord(c)) < 1e6)) return false;  // also NaN
    return true;
  }
  // The cell of a coordinate (reduced into [0, 1)) and its place in it, in cell widths.
  static int home(double c, double* within = nullptr) {
    const double s = (c - std::floor(c)) * per_axis;
    int k = static_cast<int>(s);
    if (k >= per_axis) k = per_axis - 1;
    if (within != nullptr) *within = s - k;
    return k;
  }
  // The cells along one axis where an atom at the tolerance of c may lie: its own, and the
  // neighbour on the side it is near. Returns their count (1 or 2).
  static int nearby(double c, int* out) {
    double u = 0;
    const int k = home(c, &u);
    int n = 0;
    out[n++] = k;
    if (u < reach) out[n++] = (k + per_axis - 1) % per_axis;
    if (u > 1 - reach && n < 2) out[n++] = (k + 1) % per_axis;
    return n;
  }
  static uint32_t key(int x, int y, int z) {
    return (static_cast<uint32_t>(x) * per_axis + static_cast<uint32_t>(y)) * per_axis + static_cast<uint32_t>(z);
  }
  // The table slot holding key, or the empty slot where it would go (linear probing).
  size_t slot(uint32_t k) const {
    const size_t mask = keys_.size() - 1;
    size_t s = (static_cast<size_t>(k) * 0x9E3779B97F4A7C15ULL >> 20) & mask;
    while (keys_[s] != empty && keys_[s] != k) s = (s + 1) & mask;
    return s;
  }
  void grow() {
    std::vector<uint32_t> keys;
    std::vector<int> heads;
    keys.swap(keys_);
    heads.swap(heads_);
    keys_.assign(keys.empty() ? 64 : 2 * keys.size(), empty);
    heads_.assign(keys_.size(), -1);
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != empty) {
        const size_t s = slot(keys[i]);
        keys_[s] = keys[i];
        heads_[s] = heads[i];
      }
  }

  std::vector<uint32_t> keys_;  // occupied cells; a power of two of slots, at most half used
  std::vector<int> heads_;      // per slot, the last atom added to its cell
  std::vector<int> next_;       // per atom, the atom added before it to its cell, or -1
  std::vector<int> unusual_;
  size_t used_ = 0;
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
  // A few images show how the operators apply; the rest are only counted.
  static constexpr long default_limit = 8;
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
