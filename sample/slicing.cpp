// SPDX-License-Identifier: GPL-3.0-or-later
// Slicing of the supercell along the beam, the box from the atoms, and the automatic slice thickness.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sample/element_table.h"
#include "sample/site_grid.h"
#include "sample/slicelist.h"

namespace {
constexpr double two_pi = 6.283185306;
constexpr double default_slice_th = default_slice_thickness;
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

std::vector<int> SliceList::slice_of_atoms() const {
  const int a2 = box.perm[2];
  const int n = static_cast<int>(slices.size());
  const double lim2 = box.lim[a2], th = box.th;
  // Slice i takes lim + th*i <= p < (i+1)*th + lim: the faces of a pass per slice, found for
  // each atom from its coordinate, so membership and the order inside each slice are the same.
  std::vector<int> where(atoms.size(), -1);
  for (size_t j = 0; j < atoms.size(); j++) {
    const double c = atoms[j].coord(a2);
    const double guess = std::floor((c - lim2) / th);
    if (!(guess >= -1.0) || !(guess <= n)) continue;  // far outside, or NaN
    const int i = static_cast<int>(guess);
    for (int k = i - 1; k <= i + 1; k++) {
      if (k < 0 || k >= n) continue;
      if (lim2 + th * k <= c && c < (k + 1) * th + lim2) {
        where[j] = k;
        break;
      }
    }
  }
  return where;
}

void SliceList::from_slice(const SliceList& whole, int k, const geom_& shown_box, std::vector<int>& source) {
  const std::vector<int> where = whole.slice_of_atoms();
  atoms.clear();
  source.clear();
  for (size_t j = 0; j < where.size(); j++)
    if (where[j] == k) {
      atoms.push_back(whole.atoms[j]);
      source.push_back(static_cast<int>(j));
    }
  box = shown_box;
}

int SliceList::slice_atoms() {
  std::printf("\n...slicing..\n");
  const int a0 = box.perm[0], a1 = box.perm[1], a2 = box.perm[2];
  const int n = static_cast<int>(slices.size());
  const double lim2 = box.lim[a2], th = box.th;
  const std::vector<int> where = slice_of_atoms();
  std::vector<size_t> counts(n, 0);
  for (int k : where)
    if (k >= 0) counts[k]++;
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

namespace {
// The period of the atoms' coordinates along an axis across the beam: the smallest spacing p from
// the lowest coordinate such that every coordinate x with x + p inside the extent has a
// coordinate at x + p, spanning the extent at least twice; 0 when there is none (a cluster).
// Coordinates within 0.02 A are one.
double coordinate_period(const std::vector<atom_>& atoms, int axis) {
  constexpr double same = 0.02;
  std::vector<double> c;
  c.reserve(atoms.size());
  for (const atom_& a : atoms) c.push_back(a.coord(axis));
  std::sort(c.begin(), c.end());
  std::vector<double> d;
  for (double v : c)
    if (d.empty() || v - d.back() > same) d.push_back(v);
  if (d.size() < 2) return 0;
  const double extent = d.back() - d.front();
  const auto has = [&](double x) {
    const auto it = std::lower_bound(d.begin(), d.end(), x - same);
    return it != d.end() && *it <= x + same;
  };
  for (size_t k = 1; k < d.size() && k <= 64; k++) {
    const double p = d[k] - d.front();
    if (!(2 * p <= extent + same)) break;
    bool periodic = true;
    for (double x : d) {
      if (x + p > d.back() + same) break;
      if (!has(x + p)) {
        periodic = false;
        break;
      }
    }
    if (periodic) return p;
  }
  return 0;
}
}  // namespace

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
  // Across the beam the box is the period of the simulation: atoms that repeat along an axis get
  // whole periods, up to where the next period would start (a box of the extent alone put the
  // atoms of its two faces a spacing apart on one site, or 1.358 A apart in silicon).
  for (int i = 0; i < 2; i++) {
    const double p = coordinate_period(atoms, i);
    if (!(p > 0)) continue;
    const double periods = std::floor(box.size[i] / p + 0.05) + 1;
    box.size[i] = periods * p;
    std::printf("the atoms repeat every %f along %c: the box holds %.0f periods\n", p, "xy"[i], periods);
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

double SliceList::fit_period(double k0, int axis, bool weighted, int nper, bool* inside_window) const {
  if (inside_window != nullptr) *inside_window = false;
  // A wave number that is not a finite positive number (a period of 0, a negative or an absurd
  // one) has no window to search: no period.
  if (!(k0 > 0) || !std::isfinite(k0)) return 0;
  if (nper < 0) nper = 0;
  double s = 0.1 * k0 / (nper + 1.0);
  if (s < 0.001) s = 0.001;
  s = std::max(s, 0.4 * k0 / 1e6);  // at most a million wave numbers in the coarse scan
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
  long step = 0, best_step = -1;
  for (double k = 0.8 * k0; k < 1.2 * k0; k += s, step++) {
    if (k == 0) k = 1.2 * k0;
    last = magnitude(k);
    std::printf("%f --> %f\n", two_pi / k, last);
    if (last > best_s) {
      best_s = last;
      best_k = k;
      best_step = step;
    }
  }
  // Nothing above 0.1: no period (the search had no atoms, or nothing but zeros).
  if (!(best_k > 0.1)) return 0;
  // A maximum on the first or last wave number of the window is the window's edge, not a
  // period: the magnitude still rises beyond it (or is flat, as for atoms all in one plane).
  if (inside_window != nullptr) *inside_window = best_step > 0 && best_step < step - 1;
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

constexpr double site_tolerance = 0.01;    // angstrom: two atoms closer than this share a site
constexpr double least_separation = 0.5;   // angstrom: no two sites of a real crystal are closer

// The atoms as the crystal cell sees them: reduced into the cell (its rows are the cell
// vectors, as the supercell is oriented) and gathered into distinct sites, each with its
// element and the number of atoms on it. Sites match periodically within site_tolerance.
class crystal_sites {
 public:
  struct site {
    vect3D frac;   // fractional coordinates in [0, 1)
    int atom;      // the first atom found on the site
    int count;     // atoms on the site
    bool mixed;    // atoms of more than one element on the site
  };

  crystal_sites(const std::vector<atom_>& atoms, const mat3D& cell) : atoms_(atoms), cell_(cell) {
    // The transpose of the cell maps fractional to Cartesian; its inverse is the cell's cofactor
    // matrix over its determinant.
    to_fractional_.cofactor_matrix(cell);
    const double det = cell.det();
    for (auto& row : to_fractional_.m)
      for (double& v : row) v /= det;
    // Buckets along each fractional axis at least one tolerance wide, so that a site's match
    // lies in its own bucket or a neighbour.
    for (int i = 0; i < 3; i++) {
      const vect3D b(to_fractional_.m[i][0], to_fractional_.m[i][1], to_fractional_.m[i][2]);
      const double n = std::floor(1.0 / (site_tolerance * b.norm()));
      buckets_[i] = static_cast<long>(std::clamp(n, 1.0, 4096.0));
    }
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (size_t i = 0; i < atoms.size(); i++)
      for (int c = 0; c < 3; c++) {
        lo[c] = i == 0 ? atoms[i].coord(c) : std::min(lo[c], atoms[i].coord(c));
        hi[c] = i == 0 ? atoms[i].coord(c) : std::max(hi[c], atoms[i].coord(c));
      }
    extent_volume_ = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    cell_volume_ = std::fabs(det);
    for (size_t i = 0; i < atoms.size(); i++) {
      const vect3D f = fractional(atoms[i].get_pos());
      const int s = find(f, nullptr);
      if (s < 0) {
        add_site({f, static_cast<int>(i), 1, false});
      } else {
        sites_[s].count++;
        if (std::strcmp(atoms[sites_[s].atom].symbol, atoms[i].symbol) != 0) sites_[s].mixed = true;
      }
    }
  }

  const std::vector<site>& sites() const { return sites_; }
  const atom_& atom_of(const site& s) const { return atoms_[s.atom]; }

  // Whether the atoms are whole copies of one crystal of this cell: each site holds one element,
  // every site the same number of atoms, and no two sites are closer than atoms can be (which a
  // cell that is not the atoms' lattice, left from another orientation, gives).
  // The atoms' extent must also hold no more cells than the copies found, with room for cells
  // whose atoms reach into their neighbours: a block turned without its cell puts each atom on a
  // site of its own (one copy) across many cells.
  bool perfect() const {
    if (sites_.empty()) return false;
    for (const site& s : sites_)
      if (s.mixed || s.count != sites_.front().count) return false;
    if (!(extent_volume_ <= 8.0 * sites_.front().count * cell_volume_)) return false;
    return !sites_too_close();
  }

  // Whether the positions, whatever their elements, are copies of the cell's sites: every site
  // holds as many atoms as the others (one fewer for a vacancy), and the atoms fill no more room
  // than that many cells (atoms turned without their cell land on many sites of one or two atoms
  // spread far beyond that).
  bool positions_repeat() const {
    if (sites_.empty()) return false;
    int lo = sites_.front().count, hi = lo;
    for (const site& s : sites_) {
      lo = std::min(lo, s.count);
      hi = std::max(hi, s.count);
    }
    return hi - lo <= 1 && extent_volume_ <= 8.0 * hi * cell_volume_;
  }

  // Whether every site moved by the Cartesian vector t lands on a site of its element.
  bool invariant(vect3D t) const {
    const vect3D d = to_fractional_ * t;
    for (const site& s : sites_)
      if (find(s.frac + d, atoms_[s.atom].symbol) < 0) return false;
    return true;
  }

  vect3D fractional(vect3D p) const {
    const vect3D f = to_fractional_ * p;
    double c[3] = {f.x, f.y, f.z};
    for (double& v : c) {
      v -= std::floor(v);
      if (v >= 1) v = 0;
    }
    return vect3D(c[0], c[1], c[2]);
  }
  vect3D fractional_unreduced(vect3D p) const { return to_fractional_ * p; }
  vect3D cartesian(vect3D f) const {
    return vect3D(f.x * cell_.m[0][0] + f.y * cell_.m[1][0] + f.z * cell_.m[2][0],
                  f.x * cell_.m[0][1] + f.y * cell_.m[1][1] + f.z * cell_.m[2][1],
                  f.x * cell_.m[0][2] + f.y * cell_.m[1][2] + f.z * cell_.m[2][2]);
  }

 private:
  // The site within site_tolerance of the fractional position f (any element when symbol is
  // null, else only one holding that element), or -1.
  int find(vect3D f, const char* symbol) const {
    f = reduce(f);
    long home[3];
    bucket_of(f, home);
    long seen[3][3];
    int counts[3];
    for (int i = 0; i < 3; i++) {
      counts[i] = 0;
      for (long d = -1; d <= 1; d++) {
        const long b = (home[i] + d + buckets_[i]) % buckets_[i];
        bool dup = false;
        for (int k = 0; k < counts[i]; k++) dup = dup || seen[i][k] == b;
        if (!dup) seen[i][counts[i]++] = b;
      }
    }
    for (int a = 0; a < counts[0]; a++)
      for (int b = 0; b < counts[1]; b++)
        for (int c = 0; c < counts[2]; c++) {
          auto it = grid_.find(key(seen[0][a], seen[1][b], seen[2][c]));
          if (it == grid_.end()) continue;
          for (int s : it->second)
            if (distance(sites_[s].frac, f) <= site_tolerance &&
                (symbol == nullptr || std::strcmp(atoms_[sites_[s].atom].symbol, symbol) == 0))
              return s;
        }
    return -1;
  }
  void add_site(const site& s) {
    long b[3];
    bucket_of(s.frac, b);
    grid_[key(b[0], b[1], b[2])].push_back(static_cast<int>(sites_.size()));
    sites_.push_back(s);
  }
  // The periodic distance in angstrom of two fractional positions (nearest image per axis,
  // right for the small distances compared here).
  double distance(vect3D f, vect3D g) const {
    double d[3] = {f.x - g.x, f.y - g.y, f.z - g.z};
    for (double& v : d) v -= std::floor(v + 0.5);
    return cartesian(vect3D(d[0], d[1], d[2])).norm();
  }
  bool sites_too_close() const {
    // Buckets at least least_separation wide; an early pair ends the search.
    long n[3];
    for (int i = 0; i < 3; i++) {
      const vect3D b(to_fractional_.m[i][0], to_fractional_.m[i][1], to_fractional_.m[i][2]);
      n[i] = static_cast<long>(std::clamp(std::floor(1.0 / (least_separation * b.norm())), 1.0, 4096.0));
    }
    auto coarse = [&](const vect3D& f, int i) { return std::min(static_cast<long>(f[i] * n[i]), n[i] - 1); };
    std::unordered_map<uint64_t, std::vector<int>> cells;
    auto k3 = [&](long a, long b, long c) { return (static_cast<uint64_t>(a) * n[1] + b) * n[2] + c; };
    for (size_t i = 0; i < sites_.size(); i++)
      cells[k3(coarse(sites_[i].frac, 0), coarse(sites_[i].frac, 1), coarse(sites_[i].frac, 2))].push_back(
          static_cast<int>(i));
    for (size_t i = 0; i < sites_.size(); i++) {
      const vect3D& f = sites_[i].frac;
      std::set<uint64_t> visited;
      for (long dx = -1; dx <= 1; dx++)
        for (long dy = -1; dy <= 1; dy++)
          for (long dz = -1; dz <= 1; dz++) {
            const uint64_t k = k3((coarse(f, 0) + dx + n[0]) % n[0], (coarse(f, 1) + dy + n[1]) % n[1],
                                  (coarse(f, 2) + dz + n[2]) % n[2]);
            if (!visited.insert(k).second) continue;
            auto it = cells.find(k);
            if (it == cells.end()) continue;
            for (int j : it->second)
              if (j != static_cast<int>(i) && distance(f, sites_[j].frac) < least_separation) return true;
          }
    }
    return false;
  }
  static vect3D reduce(vect3D f) {
    double c[3] = {f.x, f.y, f.z};
    for (double& v : c) {
      v -= std::floor(v);
      if (v >= 1) v = 0;
    }
    return vect3D(c[0], c[1], c[2]);
  }
  void bucket_of(const vect3D& f, long b[3]) const {
    for (int i = 0; i < 3; i++) b[i] = std::min(static_cast<long>(f[i] * buckets_[i]), buckets_[i] - 1);
  }
  uint64_t key(long a, long b, long c) const {
    return (static_cast<uint64_t>(a) * buckets_[1] + static_cast<uint64_t>(b)) * buckets_[2] + static_cast<uint64_t>(c);
  }

  const std::vector<atom_>& atoms_;
  mat3D cell_, to_fractional_;
  long buckets_[3] = {1, 1, 1};
  double extent_volume_ = 0, cell_volume_ = 0;
  std::vector<site> sites_;
  std::unordered_map<uint64_t, std::vector<int>> grid_;
};

// The shortest translation along the coordinate axis that maps the crystal onto itself: a
// combination of the cell vectors with whole, half or third coefficients (the centrings of the
// conventional cells), up to six cells each way, that lies along the axis and under which every
// site lands on a site of its element. Its length, or 0 when nothing fits.
double lattice_repeat_along(const crystal_sites& crystal, const mat3D& cell, int axis) {
  std::vector<std::pair<double, vect3D>> candidates;
  for (int d = 1; d <= 3; d++) {
    const int reach = 6 * d;
    for (int i = -reach; i <= reach; i++)
      for (int j = -reach; j <= reach; j++)
        for (int k = -reach; k <= reach; k++) {
          const auto along = [&](int c) { return (i * cell.m[0][c] + j * cell.m[1][c] + k * cell.m[2][c]) / d; };
          const vect3D t(along(0), along(1), along(2));
          const double length = t[axis];
          const double across = std::hypot(t[(axis + 1) % 3], t[(axis + 2) % 3]);
          if (!(length > 1e-3) || across > 1e-4 + 1e-6 * length) continue;
          candidates.push_back({length, t});
        }
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  double tried = -1;
  for (const auto& [length, t] : candidates) {
    if (std::fabs(length - tried) < 1e-9) continue;  // the same vector from another combination
    tried = length;
    if (crystal.invariant(t)) return length;
  }
  return 0;
}

// x reduced into [lo, lo + size) periodically; positions within a micrometre-fraction of the
// upper face go to the lower one, so that both faces' images of a site become one position.
double wrap_into(double x, double lo, double size) {
  double u = x - lo;
  u -= std::floor(u / size) * size;
  if (!(u < size - 1e-6)) u = 0;
  return lo + u;
}

// The box [lim, lim + size) filled with the crystal: each site of the cell at each lattice
// translation that reaches the box, wrapped into it (the sizes are lattice translations along
// the axes), once. False, with out untouched, when the count differs from the sites times the
// box's volume over the cell's, or the box would need too many images.
bool fill_box(const crystal_sites& crystal, double cell_volume, const double lim[3], const double size[3],
              std::vector<atom_>& out) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int c = 0; c < 8; c++) {
    const vect3D p(lim[0] + (c & 1 ? size[0] : 0), lim[1] + (c & 2 ? size[1] : 0), lim[2] + (c & 4 ? size[2] : 0));
    const vect3D f = crystal.fractional_unreduced(p);
    for (int i = 0; i < 3; i++) {
      lo[i] = std::min(lo[i], f[i]);
      hi[i] = std::max(hi[i], f[i]);
    }
  }
  // A box of more than a billion cells along an axis (or no number) needs too many images; the
  // bound also keeps the lattice indices inside the integer range.
  for (int i = 0; i < 3; i++)
    if (!(std::fabs(lo[i]) < 1e9 && std::fabs(hi[i]) < 1e9)) return false;
  long from[3], to[3];
  double images = static_cast<double>(crystal.sites().size());
  for (int i = 0; i < 3; i++) {
    from[i] = static_cast<long>(std::floor(lo[i])) - 1;
    to[i] = static_cast<long>(std::ceil(hi[i])) + 1;
    images *= static_cast<double>(to[i] - from[i] + 1);
  }
  const double expected = static_cast<double>(crystal.sites().size()) * size[0] * size[1] * size[2] / cell_volume;
  if (!(images < 5e7) || !(std::fabs(expected - std::round(expected)) < 1e-3)) return false;
  std::vector<atom_> made;
  made.reserve(static_cast<size_t>(std::round(expected)));
  site_grid kept;
  for (const auto& s : crystal.sites())
    for (long i = from[0]; i <= to[0]; i++)
      for (long j = from[1]; j <= to[1]; j++)
        for (long k = from[2]; k <= to[2]; k++) {
          const vect3D p = crystal.cartesian(s.frac + vect3D(i, j, k));
          bool inside = true;
          for (int c = 0; c < 3 && inside; c++)
            inside = p[c] >= lim[c] - site_tolerance && p[c] < lim[c] + size[c] + site_tolerance;
          if (!inside) continue;
          atom_ a = crystal.atom_of(s);
          a.x = wrap_into(p.x, lim[0], size[0]);
          a.y = wrap_into(p.y, lim[1], size[1]);
          a.z = wrap_into(p.z, lim[2], size[2]);
          bool known = false;
          kept.for_neighbours(a, [&](int m) { known = known || made[m].same_site(a); });
          if (known) continue;
          kept.insert(a, static_cast<int>(made.size()));
          made.push_back(std::move(a));
        }
  if (made.size() != static_cast<size_t>(std::round(expected))) return false;
  out.swap(made);
  return true;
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

// Atomic layers along the beam evenly spaced over one repeat: their count, or 0 when the heights
// (taken modulo the repeat, a layer within 0.05 A) are not evenly spaced or form one layer.
int even_layers_per_repeat(const std::vector<atom_>& atoms, double repeat) {
  if (atoms.empty() || !(repeat > 0)) return 0;
  constexpr double same_layer = 0.05;
  std::vector<double> phase;
  phase.reserve(atoms.size());
  const double z0 = atoms.front().z;
  for (const atom_& a : atoms) {
    double f = std::fmod(a.z - z0, repeat);
    if (f < 0) f += repeat;
    if (f > repeat - same_layer) f = 0;  // the upper image of the first layer
    phase.push_back(f);
  }
  std::sort(phase.begin(), phase.end());
  std::vector<double> layers;
  for (double f : phase)
    if (layers.empty() || f - layers.back() > same_layer) layers.push_back(f);
  const int count = static_cast<int>(layers.size());
  if (count < 2 || count > 10000) return 0;
  const double spacing = repeat / count;
  for (int i = 0; i < count; i++)
    if (std::fabs(layers[i] - layers[0] - i * spacing) > same_layer) return 0;
  return count;
}

// The slice count per repeat for evenly spaced layers: a divisor of the layer count, so that
// every slice holds the same number of whole layers and the faces fall between layers, with the
// thickness nearest the one asked for.
int slices_for_layers(int layers, double repeat, double th) {
  int best = 1;
  for (int d = 1; d <= layers; d++) {
    if (layers % d != 0) continue;
    if (std::fabs(repeat / d - th) < std::fabs(repeat / best - th)) best = d;
  }
  return best;
}

// Atomic planes along z evenly spaced over the whole stack (a plane within 0.05 A): their count
// and spacing, or 0 when the heights form one plane or are not evenly spaced.
int even_planes(const std::vector<atom_>& atoms, double& spacing) {
  constexpr double same_plane = 0.05;
  std::vector<double> z;
  z.reserve(atoms.size());
  for (const atom_& a : atoms) z.push_back(a.z);
  std::sort(z.begin(), z.end());
  std::vector<double> planes;
  for (double v : z)
    if (planes.empty() || v - planes.back() > same_plane) planes.push_back(v);
  const int count = static_cast<int>(planes.size());
  if (count < 2) return 0;
  spacing = (planes.back() - planes.front()) / (count - 1);
  if (!(spacing > 2 * same_plane)) return 0;
  for (int i = 0; i < count; i++)
    if (std::fabs(planes[static_cast<size_t>(i)] - planes.front() - i * spacing) > same_plane) return 0;
  return count;
}

}  // namespace

bool box_edges_repeat_crystal(const std::vector<atom_>& atoms, const geom_& box) {
  if (!(std::fabs(box.cell.det()) > 1e-6) || atoms.empty()) return false;
  const crystal_sites crystal(atoms, box.cell);
  for (int k = 0; k < 3; k++)
    if (!crystal.invariant(vect3D(k == 0 ? box.size[0] : 0, k == 1 ? box.size[1] : 0, k == 2 ? box.size[2] : 0)))
      return false;
  return true;
}

int SliceList::auto_slice(double period) {
  // Nothing to slice: the box stays as it was.
  if (atoms.empty()) {
    std::printf("no atoms to slice\n");
    return -1;
  }
  if (!(period > 0) || !std::isfinite(period)) period = 2.0;
  // A depth that needs more slices than can be held leaves the box as it was.
  const geom_ box_before = box;
  auto too_many = [&](double slices) {
    if (slices <= max_auto_slices) return false;
    std::printf("the depth needs %g slices, more than %d: not sliced\n", slices, max_auto_slices);
    box = box_before;
    return true;
  };
  box.perm[0] = 0;
  box.perm[1] = 1;
  box.perm[2] = 2;
  const double periods = std::floor(box.size[2] * 1.00001 / period + 0.5);
  const int nper = periods >= 0 && periods < 1e6 ? static_cast<int>(periods) : 0;
  double k = fit_period(two_pi / period, 2, false, nper);
  // No period along the beam (atoms in one plane, for instance): the period asked for.
  if (!(k >= 1e-10 && k <= 1e10)) k = two_pi / period;
  box.th = two_pi / k;
  std::printf("ideal slice=%f\n", box.th);
  const double zmax = max_coord(2), zmin = min_coord(2);
  // A crystal repeats along the beam by its shortest lattice vector there: the box is one such
  // repeat, cut into the whole number of slices nearest the period found above, with the faces
  // between the atoms' layers. The z search alone can miss the repeat (the four layers of diamond
  // a/4 apart cancel at 2 pi / a). Only whole copies of the crystal repeat: a substituted atom, a
  // vacancy or a mirrored part make the atoms differ from cell to cell, and then every atom is
  // sliced.
  const double cell_volume = std::fabs(box.cell.det());
  bool lattice_positions = false;
  if (cell_volume > 1e-6) {
    const crystal_sites crystal(atoms, box.cell);
    lattice_positions = crystal.positions_repeat();
    const bool perfect = crystal.perfect();
    const double repeat = perfect ? lattice_repeat_along(crystal, box.cell, 2) : 0;
    if (!perfect) std::printf("the atoms are not whole copies of their cell: every atom is sliced\n");
    if (repeat > 0) {
      // The box keeps the whole repeats along the beam that both the box and its atoms hold (a
      // crystal built 3 x 3 x 2 cells stays two cells deep), at least one.
      double whole = std::min(std::floor(box.size[2] / repeat + 1e-4),
                              std::floor((zmax - zmin + repeat + site_tolerance) / repeat + 1e-4));
      if (!(whole >= 1)) whole = 1;
      const double depth = whole * repeat;
      double slices = std::floor(repeat / box.th + 0.5);
      if (slices < 1) slices = 1;
      if (too_many(slices * whole)) return -1;
      // Evenly spaced layers: each slice holds the same whole number of them, the thickness the
      // nearest to the period asked for.
      if (const int layers = even_layers_per_repeat(atoms, repeat); layers > 0)
        slices = slices_for_layers(layers, repeat, period);
      const int per_repeat = static_cast<int>(slices);
      const int n = per_repeat * static_cast<int>(whole);
      box.th = repeat / per_repeat;
      // With repeats across the beam as well (the screen axes are lattice directions) the box is
      // the crystal's repeat in all three directions, across the beam as many as its sizes hold
      // (at least one), filled with the crystal: each atom once, whatever part of the crystal the
      // supercell held. Not when the atoms leave room of a repeat or more across the beam (a
      // crystal in vacuum).
      const double across[2] = {lattice_repeat_along(crystal, box.cell, 0), lattice_repeat_along(crystal, box.cell, 1)};
      double sizes[3] = {0, 0, depth};
      bool filled = across[0] > 0 && across[1] > 0;
      for (int c = 0; c < 2 && filled; c++) {
        double count = std::floor(box.size[c] / across[c] + 0.5);
        if (!(count >= 1)) count = 1;
        sizes[c] = count * across[c];
        filled = count <= 10000 && max_coord(c) - min_coord(c) + across[c] + site_tolerance >= sizes[c];
      }
      std::vector<atom_> made;
      const double lim0[3] = {box.lim[0], box.lim[1], zmin};
      // The filled box replaces the atoms only when it adds none, or when the atoms are a single
      // copy of the cell (a cell read or turned, which the box of repeats tiles): a crystal with
      // cells removed, a step, a gap, a void or two shifted blocks keeps its own atoms.
      const bool one_cell = crystal.sites().front().count == 1;
      if (filled && std::isfinite(lim0[0]) && std::isfinite(lim0[1]) &&
          fill_box(crystal, cell_volume, lim0, sizes, made) && !one_cell && made.size() > atoms.size()) {
        std::printf("the box of whole repeats would hold %zu atoms where the supercell has %d: its own atoms are "
                    "sliced\n",
                    made.size(), n_atoms());
        made.clear();
      }
      if (!made.empty()) {
        double low = made.front().z;
        for (const atom_& a : made) low = std::min(low, a.z);
        const double face = face_between_atoms(made, low, box.th, depth);
        for (atom_& a : made) a.z = wrap_into(a.z, face, depth);
        const int before = n_atoms();
        atoms.swap(made);
        box.lim[2] = face;
        for (int c = 0; c < 3; c++) box.size[c] = sizes[c];
        std::printf("lattice repeats %f %f %f: the box holds %d atoms, each site once; %d slices of %f\n", sizes[0],
                    sizes[1], sizes[2], n_atoms(), n, box.th);
        std::printf("the box is %d lattice repeat(s) deep along the beam (%f)\n", static_cast<int>(whole), depth);
        if (n_atoms() != before)
          std::printf("the supercell's %d atoms are now %d: the crystal's sites in the box\n", before, n_atoms());
        return reslice(n);
      }
      box.lim[2] = face_between_atoms(atoms, zmin, box.th, depth);
      // Every atom lies in a slice: atoms reaching beyond the whole repeats the box holds (a
      // block turned inside a box fitted to it) get the repeats that hold them.
      double deep = whole;
      while (!(box.lim[2] + deep * repeat > zmax) && deep < whole + 1e6) deep += 1;
      if (deep > whole && too_many(slices * deep)) return -1;
      const int slices_deep = per_repeat * static_cast<int>(deep);
      box.size[2] = deep * repeat;
      std::printf("lattice repeat along the beam=%f, %d repeat(s) deep, %d slices of %f\n", repeat,
                  static_cast<int>(deep), slices_deep, box.th);
      return reslice(slices_deep);
    }
  }
  // A known cell whose atoms sit on its sites but are not whole copies of it (a substituted atom,
  // a vacancy): the box itself is the repeat along the beam when it holds every atom, cut into the
  // whole number of slices nearest the period found. Atoms turned without their cell are not.
  if (lattice_positions && box.size[2] > 0 && std::isfinite(box.size[2]) && zmin >= box.lim[2]) {
    const double depth = box.size[2];
    const double slices = std::floor(depth / box.th + 0.5);
    if (too_many(slices)) return -1;
    const int n = slices >= 1 ? static_cast<int>(slices) : 1;
    {
      const double th = depth / n;
      if (zmax < box.lim[2] + th * n) {
        box.th = th;
        std::printf("box repeat along the beam=%f, %d slices of %f\n", depth, n, box.th);
        return reslice(n);
      }
    }
  }
  // Evenly spaced planes: each slice holds the whole number of planes whose thickness is the
  // nearest to the period asked for, the faces midway between planes. The search above looks only
  // within 20 % of that period and, for planes further apart or closer, stops at its window's edge
  // (planes 1.537 A apart got slices of 1.637 A, one of them holding two planes).
  if (double spacing = 0; const int planes = even_planes(atoms, spacing)) {
    int per_slice = 1;
    for (int m = 2; m <= planes; m++)
      if (std::fabs(m * spacing - period) < std::fabs(per_slice * spacing - period)) per_slice = m;
    const int n = (planes + per_slice - 1) / per_slice;
    if (too_many(n)) return -1;
    box.th = per_slice * spacing;
    box.lim[2] = zmin - 0.5 * spacing;
    box.size[2] = n * box.th;
    std::printf("%d planes %f apart along the beam: %d slices of %f\n", planes, spacing, n, box.th);
    return reslice(n);
  }
  if (too_many(std::floor(((zmax - zmin) * 1.00001 + box.th) * 1.00001 / box.th + 0.00001) + 1)) return -1;
  box.size[2] = (zmax - zmin) * 1.00001 + box.th;
  // The nearest whole count: a thickness fitted a little above the spacing of the planes must not
  // lose a slice and put two planes into one.
  int n = static_cast<int>(std::floor(box.size[2] / box.th + 0.5));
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

bool SliceList::is_period_along(int i, double p) const {
  if (!(p > 0) || !std::isfinite(p) || atoms.empty()) return false;
  std::vector<double> c;
  c.reserve(atoms.size());
  for (const atom_& a : atoms) c.push_back(a.coord(i));
  std::sort(c.begin(), c.end());
  const double tol = std::max(0.05, 0.01 * p);
  int tested = 0;
  for (double x : c) {
    if (x + p > c.back() + tol) break;
    ++tested;
    const auto it = std::lower_bound(c.begin(), c.end(), x + p - tol);
    if (it == c.end() || *it > x + p + tol) return false;
  }
  return tested > 0;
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
