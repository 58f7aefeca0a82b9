// SPDX-License-Identifier: GPL-3.0-or-later
// Slicing of the supercell along the beam, the box from the atoms, and the automatic slice thickness.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "sample/element_table.h"
#include "sample/slicelist.h"

namespace {
constexpr double two_pi = 6.283185306;
constexpr double default_slice_th = 1.41325;  // angstrom
}  // namespace

int SliceList::reslice(int n) {
  slices.clear();
  box.nslices = n;
  if (n < 2) {
    box.nslices = 1;
    box.th = box.size[box.perm[2]];
    std::printf("correcting ntotsl\n");
  }
  slices.resize(box.nslices);
  return slice_atoms();
}

int SliceList::slice_atoms() {
  std::printf("\n...slicing..\n");
  const int a0 = box.perm[0], a1 = box.perm[1], a2 = box.perm[2];
  const int n = static_cast<int>(slices.size());
  const double lim2 = box.lim[a2], th = box.th;
  // Slice i takes lim + th*i <= p < (i+1)*th + lim: the faces of a pass per slice, found for
  // each atom from its coordinate, so membership and the order inside each slice are the same.
  std::vector<int> where(atoms.size(), -1);
  std::vector<size_t> counts(n, 0);
  for (size_t j = 0; j < atoms.size(); j++) {
    const double c = atoms[j].coord(a2);
    const double guess = std::floor((c - lim2) / th);
    if (!(guess >= -1.0) || !(guess <= n)) continue;  // far outside, or NaN
    const int i = static_cast<int>(guess);
    for (int k = i - 1; k <= i + 1; k++) {
      if (k < 0 || k >= n) continue;
      if (lim2 + th * k <= c && c < (k + 1) * th + lim2) {
        where[j] = k;
        counts[k]++;
        break;
      }
    }
  }
  for (int k = 0; k < n; k++) slices[k].atoms.reserve(slices[k].atoms.size() + counts[k]);
  for (size_t j = 0; j < atoms.size(); j++) {
    const int k = where[j];
    if (k < 0) continue;
    const atom_& a = atoms[j];
    if (box.size[a0] == 0) box.size[a0] = 1.0;
    if (box.size[a1] == 0) box.size[a1] = 1.0;
    slices[k].add_atom(a, (a.coord(a0) - box.lim[a0]) / box.size[a0], (a.coord(a1) - box.lim[a1]) / box.size[a1],
                       (a.coord(a2) - (lim2 + th * k)) / th);
  }
  int result = 0;
  for (const Slice& s : slices) {
    std::printf("contains %d atoms\n", s.n_atoms());
    if (s.n_atoms() == 0) result = -1;
  }
  return result;
}

int SliceList::box_from_atoms() {
  // A box made from the atoms alone has no crystal cell: one left from an earlier sample would
  // give automatic slicing a repeat these atoms do not have.
  box.cell = mat3D();
  box.perm[0] = 0;
  box.perm[1] = 1;
  box.perm[2] = 2;
  for (int i = 0; i < 3; i++) {
    box.lim[i] = min_coord(i);
    box.size[i] = max_coord(i) - box.lim[i];
  }
  // The atoms at the top of the range would lie on the upper face of the last slice and so in
  // no slice: the box along the beam reaches a hair beyond them. Atoms all in one plane get one
  // slice of the usual thickness centred on them.
  if (box.size[2] < 1e-6) {
    box.lim[2] -= 0.5 * default_slice_th;
    box.size[2] = default_slice_th;
  } else {
    box.size[2] += std::max(box.size[2] * 1e-5, 1e-6);
  }
  box.th = default_slice_th;
  int n = static_cast<int>(box.size[2] / default_slice_th);
  if (n <= 0) n = 1;
  box.th = box.size[2] / n;
  return reslice(n);
}

double SliceList::fit_period(double k0, int axis, bool weighted, int nper) const {
  double s = 0.1 * k0 / (nper + 1);
  if (s < 0.001) s = 0.001;
  // Atoms on one plane share their phase: the sum runs over distinct coordinates, each with the
  // total weight of its atoms (crystals have few distinct planes along the beam).
  std::vector<std::pair<double, double>> planes(atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) {
    double c = atoms[i].coord(axis);
    if (c < -100000) c = -100000;
    if (c > 100000) c = 100000;
    planes[i] = {c, weighted ? z_from_symbol(atoms[i].symbol) : 1.0};
  }
  std::sort(planes.begin(), planes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t distinct = 0;
  for (size_t i = 0; i < planes.size(); i++) {
    if (distinct > 0 && planes[distinct - 1].first == planes[i].first)
      planes[distinct - 1].second += planes[i].second;
    else
      planes[distinct++] = planes[i];
  }
  planes.resize(distinct);
  auto magnitude = [&](double k) {
    double re = 0, im = 0;
    for (const auto& p : planes) {
      re += p.second * std::cos(k * p.first);
      im += p.second * std::sin(k * p.first);
    }
    return std::hypot(re, im);
  };

  double best_k = 0, best_s = 0, last = 0;
  for (double k = 0.8 * k0; k < 1.2 * k0; k += s) {
    if (k == 0) k = 1.2 * k0;
    last = magnitude(k);
    std::printf("%f --> %f\n", two_pi / k, last);
    if (last > best_s) {
      best_s = last;
      best_k = k;
    }
  }
  if (!(best_k > 0.1)) return 2.0;
  std::printf(" max=%f --> %f\n", two_pi / best_k, last);

  const double centre = best_k;
  for (double k = centre - 2 * s; k < centre + 2 * s; k += 0.02 * s) {
    if (k == 0) break;
    last = magnitude(k);
    std::printf("%f --> %f\n", two_pi / k, last);
    if (last > best_s) {
      best_s = last;
      best_k = k;
    }
  }
  std::printf(" better=%f --> %f\n", two_pi / best_k, last);
  return best_k;
}

namespace {

// Atoms reduced into the cell (fractional coordinates in [0, 1)) and looked up within a
// tolerance, to test whether a translation maps the crystal onto itself.
class reduced_sites {
 public:
  reduced_sites(const std::vector<atom_>& atoms, const mat3D& cell) {
    // The transpose of the cell (its vectors as columns) maps fractional to Cartesian; its inverse
    // is the cell's cofactor matrix over its determinant.
    to_fractional_.cofactor_matrix(cell);
    const double det = cell.det();
    for (auto& row : to_fractional_.m)
      for (double& v : row) v /= det;
    for (const atom_& a : atoms) sites_.insert(key(reduce(a.get_pos())));
  }
  // Whether every atom moved by the Cartesian vector d lands on an atom, modulo the cell.
  bool invariant(const std::vector<atom_>& atoms, vect3D d) const {
    for (const atom_& a : atoms) {
      const vect3D f = reduce(a.get_pos() + d);
      const long base = key(f);
      bool hit = false;
      for (long dx = -1; dx <= 1 && !hit; dx++)
        for (long dy = -1; dy <= 1 && !hit; dy++)
          for (long dz = -1; dz <= 1 && !hit; dz++) {
            const long k[3] = {(base / (steps * steps) + dx + steps) % steps,
                               (base / steps % steps + dy + steps) % steps,
                               (base % steps + dz + steps) % steps};
            hit = sites_.count((k[0] * steps + k[1]) * steps + k[2]) > 0;
          }
      if (!hit) return false;
    }
    return true;
  }

 private:
  static constexpr long steps = 500;  // fractional buckets of 0.002
  vect3D reduce(vect3D p) const {
    vect3D f = to_fractional_ * p;
    double c[3] = {f.x, f.y, f.z};
    for (double& v : c) {
      v -= std::floor(v);
      if (v >= 1) v = 0;
    }
    return vect3D(c[0], c[1], c[2]);
  }
  static long key(vect3D f) {
    long k[3];
    for (int i = 0; i < 3; i++) k[i] = static_cast<long>(std::floor(f[i] * steps + 0.5)) % steps;
    return (k[0] * steps + k[1]) * steps + k[2];
  }
  mat3D to_fractional_;
  std::set<long> sites_;
};

// Whether the atoms themselves repeat by t along z: of the atoms whose image lies below the
// highest atom, at least half find an atom there. A cell left from another orientation (the
// atoms turned without their cell) puts the images on no atom; a few atoms decide nothing.
bool atoms_follow(const std::vector<atom_>& atoms, double t) {
  constexpr double tolerance = 0.01;  // angstrom
  std::vector<size_t> order(atoms.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return atoms[a].z < atoms[b].z; });
  if (order.empty()) return true;
  const double top = atoms[order.back()].z;
  size_t expected = 0, found = 0;
  for (const atom_& p : atoms) {
    const double z = p.z + t;
    if (z > top - tolerance) continue;
    expected++;
    auto it = std::lower_bound(order.begin(), order.end(), z - tolerance,
                               [&](size_t a, double v) { return atoms[a].z < v; });
    for (; it != order.end() && atoms[*it].z <= z + tolerance; ++it)
      if (std::fabs(atoms[*it].x - p.x) <= tolerance && std::fabs(atoms[*it].y - p.y) <= tolerance) {
        found++;
        break;
      }
  }
  return expected < 8 || 2 * found >= expected;
}

// The shortest translation along z that maps the crystal onto itself: a combination of the cell
// vectors (rows of the cell, as the supercell is oriented) with whole, half or third coefficients
// (the centrings of the conventional cells), up to six cells each way, kept when the atoms reduced
// into the cell are invariant under it. Its length, or 0 when the cell is flat or nothing fits.
double lattice_repeat_along_z(const std::vector<atom_>& atoms, const mat3D& cell) {
  if (!(std::fabs(cell.det()) > 1e-6) || atoms.empty()) return 0;
  std::vector<std::pair<double, vect3D>> candidates;
  for (int d = 1; d <= 3; d++) {
    const int reach = 6 * d;
    for (int i = -reach; i <= reach; i++)
      for (int j = -reach; j <= reach; j++)
        for (int k = -reach; k <= reach; k++) {
          const auto along = [&](int c) { return (i * cell.m[0][c] + j * cell.m[1][c] + k * cell.m[2][c]) / d; };
          const vect3D t(along(0), along(1), along(2));
          if (!(t.z > 1e-3) || std::hypot(t.x, t.y) > 1e-4 + 1e-6 * t.z) continue;
          candidates.push_back({t.z, t});
        }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const reduced_sites sites(atoms, cell);
  for (const auto& [length, t] : candidates)
    if (sites.invariant(atoms, t)) return atoms_follow(atoms, length) ? length : 0;
  return 0;
}

// The lower face of a box of one repeat cut into slices of thickness th: in the middle of a gap
// between the atoms' heights taken modulo th, at most one slice below the lowest atom. Of the
// gaps of 0.2 A or more, the one whose box holds the most atoms wins (a cell that does not fill
// its repeat needs its faces just below its lowest layer), then the widest.
double face_between_atoms(const std::vector<atom_>& atoms, double zmin, double th, double repeat) {
  std::vector<double> heights(atoms.size()), phase(atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) {
    heights[i] = atoms[i].z;
    double f = std::fmod(atoms[i].z - zmin, th);
    if (f < 0) f += th;
    if (f >= th) f = 0;
    phase[i] = f;
  }
  if (phase.empty()) return zmin - 0.5 * th;
  std::sort(heights.begin(), heights.end());
  std::sort(phase.begin(), phase.end());
  phase.erase(std::unique(phase.begin(), phase.end()), phase.end());
  auto upper_end = [&](size_t i) { return i + 1 < phase.size() ? phase[i + 1] : phase.front() + th; };
  // Gaps narrower than 0.2 A split one layer (rounding after a rotation), not two: they count
  // only when there is no wider one.
  double widest = 0;
  for (size_t i = 0; i < phase.size(); i++) widest = std::max(widest, upper_end(i) - phase[i]);
  const double narrowest = std::min(0.2, widest);
  double best_lim = zmin - 0.5 * th, best_width = -1;
  long best_count = -1;
  for (size_t i = 0; i < phase.size(); i++) {
    const double width = upper_end(i) - phase[i];
    if (!(width > 0) || width < narrowest) continue;
    const double lim = zmin + std::fmod(phase[i] + 0.5 * width, th) - th;
    const long count = std::lower_bound(heights.begin(), heights.end(), lim + repeat) -
                       std::lower_bound(heights.begin(), heights.end(), lim);
    if (count > best_count || (count == best_count && width > best_width)) {
      best_count = count;
      best_width = width;
      best_lim = lim;
    }
  }
  return best_lim;
}

}  // namespace

int SliceList::auto_slice(double period) {
  box.perm[0] = 0;
  box.perm[1] = 1;
  box.perm[2] = 2;
  const int nper = static_cast<int>(std::floor(box.size[2] * 1.00001 / period + 0.5));
  double k = fit_period(two_pi / period, 2, false, nper);
  if (k < 1e-10 || k > 1e10) k = 1;
  box.th = two_pi / k;
  std::printf("ideal slice=%f\n", box.th);
  const double zmax = max_coord(2), zmin = min_coord(2);
  // A crystal repeats along the beam by its shortest lattice vector there: the box is one such
  // repeat, cut into the whole number of slices nearest the period found above, with the faces
  // between the atoms' layers. The z search alone can miss the repeat (the four layers of diamond
  // a/4 apart cancel at 2 pi / a).
  const double repeat = lattice_repeat_along_z(atoms, box.cell);
  if (repeat > 0) {
    int n = static_cast<int>(std::floor(repeat / box.th + 0.5));
    if (n < 1) n = 1;
    box.th = repeat / n;
    box.lim[2] = face_between_atoms(atoms, zmin, box.th, repeat);
    box.size[2] = repeat;
    std::printf("lattice repeat along the beam=%f, %d slices of %f\n", repeat, n, box.th);
    int outside = 0;
    for (const atom_& a : atoms) outside += !(a.z >= box.lim[2] && a.z < box.lim[2] + repeat);
    if (outside > 0) std::printf("%d atoms beyond one repeat are left out of the slices\n", outside);
    return reslice(n);
  }
  box.size[2] = (zmax - zmin) * 1.00001 + box.th;
  int n = static_cast<int>(std::floor(box.size[2] * 1.00001 / box.th + 0.00001));
  box.lim[2] = zmin - 0.5 * box.th;
  if (n < 1) n = 1;
  // Half a slice below the lowest atom can leave the highest on or above the top face (atoms
  // spanning 1.5 slices get 2 slices ending exactly at the top layer), and reslicing would drop
  // it. The stack of n slices then goes evenly about the atoms instead; when even that cannot hold
  // them, one more slice is added.
  const double span = zmax - zmin;
  if (!(zmax < box.lim[2] + n * box.th)) {
    if (n * box.th - span < 1e-6 * box.th) ++n;
    box.lim[2] = zmin - 0.5 * (n * box.th - span);
  }
  box.size[2] = box.th * n;
  std::printf("no lattice repeat along the beam: depth=%f\n", box.size[2]);
  return reslice(n);
}

double SliceList::min_coord(int i) const {
  if (atoms.empty()) return 0;
  double m = atoms[0].coord(i);
  for (const atom_& a : atoms) m = std::min(m, a.coord(i));
  return m;
}

double SliceList::max_coord(int i) const {
  if (atoms.empty()) return 0;
  double m = atoms[0].coord(i);
  for (const atom_& a : atoms) m = std::max(m, a.coord(i));
  return m;
}

double SliceList::mean_coord(int i) const {
  if (atoms.empty()) return 0;
  double sum = 0;
  for (const atom_& a : atoms) sum += a.coord(i);
  return sum / n_atoms();
}

void SliceList::delete_end_slice(int which) {
  const int n = box.nslices;
  const int a2 = box.perm[2];
  double lo, hi, shift = 0;
  if (which == 0 && n > 1) {
    lo = box.lim[a2];
    hi = box.lim[a2] + box.th;
    shift = -box.th;
  } else if (which == n - 1 || (which == 0 && n == 1)) {
    lo = box.lim[a2] + (n - 1) * box.th;
    hi = box.lim[a2] + n * box.th;
  } else {
    return;
  }
  std::vector<atom_> kept;
  kept.reserve(atoms.size());
  for (const atom_& a : atoms) {
    const double c = a.coord(a2);
    if (c >= lo && c < hi) continue;
    kept.push_back(a);
    kept.back().coord(a2) += shift;
  }
  atoms.swap(kept);
  box.size[a2] -= box.th;
  reslice(n - 1);
}
