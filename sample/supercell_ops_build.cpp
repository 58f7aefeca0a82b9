// SPDX-License-Identifier: GPL-3.0-or-later
// Supercells built from another: replication, five-fold and mirror copies, tiles, appended crystals,
// and the console statistics of a region.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sample/element_table.h"
#include "sample/slicelist.h"

namespace {
// Slices of a rebuilt supercell: its size along the beam over the slice thickness, at least 1. A
// quotient within rounding of a whole number is that number (7 cells of a/4 slices give
// 27.999999999999996, and truncating it left the top plane of atoms in no slice); otherwise the
// slices reach past the box's top, so that every atom in the box lies in one.
int slices_for(const geom_& box) {
  const double n = box.th > 0 ? box.size[box.perm[2]] / box.th : 0;
  if (!(n >= 1) || n > 1e6) return 1;
  const double whole = std::round(n);
  if (std::fabs(n - whole) <= 1e-9 * whole) return static_cast<int>(whole);
  return static_cast<int>(std::ceil(n));
}

// Box of a doubled copy: lower limits from S (lower mode 1) or minus S's sizes; sizes doubled.
void doubled_box(geom_& box, const geom_& s, int lower_mode) {
  for (int i = 0; i < 3; ++i) {
    box.lim[i] = lower_mode == 1 ? s.lim[i] : -s.size[i];
    box.size[i] = 2 * s.size[i];
    box.perm[i] = s.perm[i];
  }
  box.th = s.th;
}

atom_ moved(const atom_& a, double dx, double dy, double dz) {
  atom_ c = a;
  c.x += dx;
  c.y += dy;
  c.z += dz;
  return c;
}

// The whole site of the source (species, Debye-Waller value, occupancy and the alternatives that
// share it) at a new position: a copy of a Ga 0.7 + Al 0.3 site is that site again.
atom_ placed(const atom_& a, double x, double y, double z) {
  atom_ c = a;
  c.x = x;
  c.y = y;
  c.z = z;
  return c;
}

// The statistics count a box half-open, [L, U): boxes that tile a crystal count each atom once, so
// a box of whole cells holds the cells' atoms and gives the crystal's density.
bool in_counting_box(const atom_& a, const double L[3], const double U[3]) {
  for (int i = 0; i < 3; ++i)
    if (!(L[i] <= a.coord(i) && a.coord(i) < U[i])) return false;
  return true;
}
}  // namespace

void SliceList::replicate(const SliceList& s, int nx, int ny, int nz) {
  mat3D none;
  for (int i = 0; i < 3; ++i) none.m[i][i] = s.box.size[i];
  replicate_vectors(s, nx, ny, nz, none);
  box.cell = s.box.cell;  // only the vector variant scales the cell matrix
}

void SliceList::replicate_vectors(const SliceList& s, int nx, int ny, int nz, const mat3D& V) {
  nx = std::max(nx, 0);
  ny = std::max(ny, 0);
  nz = std::max(nz, 0);
  std::vector<atom_> out;
  out.reserve(static_cast<size_t>(nx) * ny * nz * s.atoms.size());
  for (const atom_& a : s.atoms)
    for (int ix = 0; ix < nx; ++ix)
      for (int iy = 0; iy < ny; ++iy)
        for (int iz = 0; iz < nz; ++iz)
          out.push_back(moved(a, ix * V.m[0][0] + iy * V.m[1][0] + iz * V.m[2][0],
                              ix * V.m[0][1] + iy * V.m[1][1] + iz * V.m[2][1],
                              ix * V.m[0][2] + iy * V.m[1][2] + iz * V.m[2][2]));
  // The result repeats along n_i times vector i: those are its cell (the edits show them). The box
  // is the source's box swept over the copies: along each axis it grows by the reach of the other
  // n_j - 1 copies of vector j (backwards for a negative component). For vectors that are the box's
  // own edges this is n_i times the box; for shorter ones (a box of several cells replicated along
  // its crystal cell) the box ends at the last copy instead of leaving empty slices beyond it.
  geom_ g = s.box;
  const int n[3] = {nx, ny, nz};
  for (int i = 0; i < 3; ++i) {
    double forward = 0, backward = 0;
    for (int j = 0; j < 3; ++j) {
      if (n[j] < 1) continue;
      const double reach = (n[j] - 1) * V.m[j][i];
      (reach > 0 ? forward : backward) += reach;
    }
    g.lim[i] = s.box.lim[i] + backward;
    g.size[i] = n[i] < 1 ? 0 : s.box.size[i] + forward - backward;
    for (int j = 0; j < 3; ++j) g.cell.m[i][j] = V.m[i][j] * n[i];
  }
  atoms = std::move(out);
  box = g;
  reslice(slices_for(box));
}

void SliceList::replicate_in_box(const SliceList& s, int nx, int ny, int nz, const mat3D& V, const double L[3],
                                 const double U[3]) {
  std::vector<atom_> out;
  for (const atom_& a : s.atoms)
    for (int i = -nx; i < nx; ++i)
      for (int j = -ny; j < ny; ++j)
        for (int k = -nz; k < nz; ++k) {
          atom_ c = moved(a, i * V.m[0][0] + j * V.m[1][0] + k * V.m[2][0], i * V.m[0][1] + j * V.m[1][1] + k * V.m[2][1],
                          i * V.m[0][2] + j * V.m[1][2] + k * V.m[2][2]);
          // The region is half-open, [L, U): a box that is the crystal's cell holds each atom of
          // the cell once, those on its lower faces included (strict bounds left them all out).
          bool inside = true;
          for (int t = 0; t < 3; ++t)
            if (!(L[t] <= c.coord(t) && c.coord(t) < U[t])) inside = false;
          if (inside) out.push_back(std::move(c));
        }
  std::printf("expected %d\n", static_cast<int>(out.size()));
  // The result is what the region holds: the region is its box, and the vectors its lattice.
  geom_ g = s.box;
  for (int i = 0; i < 3; ++i) {
    g.lim[i] = L[i];
    g.size[i] = U[i] - L[i];
    for (int j = 0; j < 3; ++j) g.cell.m[i][j] = V.m[i][j];
  }
  atoms = std::move(out);
  box = g;
  reslice(slices_for(box));
  std::printf("found %d\n", n_atoms());
}

void SliceList::fivefold(const SliceList& s, int lower_mode, int extra, const vect3D& Q) {
  geom_ g = box;
  doubled_box(g, s.box, lower_mode);
  std::vector<atom_> out;
  out.reserve((5 * (extra == 1 ? 2 : 1)) * s.atoms.size());
  for (int i = 0; i < 5; ++i) {
    for (const atom_& a : s.atoms) {
      const double dx = a.x - Q.x, dy = a.y - Q.y, dz = a.z - Q.z;
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      const double rho = std::sqrt(dx * dx + dy * dy);
      // An atom on the axis (rho 0) or at the centre has no azimuth: take 0, and the pole.
      const double theta = r > 0 ? std::acos(std::clamp(dz / r, -1.0, 1.0)) : 0.0;
      double phi = 0;
      if (rho > 0) {
        const double as = std::asin(std::clamp(dy / rho, -1.0, 1.0));
        phi = dx >= 0 ? as : 3.141592653 - as;
      }
      const double p = phi + i * 2 * 3.141592653 * 0.2;
      out.push_back(placed(a, Q.x + r * std::sin(theta) * std::cos(p), Q.y + r * std::sin(theta) * std::sin(p),
                           Q.z + r * std::cos(theta)));
    }
  }
  if (extra == 1) {
    const double al = lower_mode != 0 ? 0.9599310884166667 : -0.9599310884166667;
    for (int j = 0; j < 5; ++j) {
      const double psi = j * 2 * 0.2 * 3.141592653 + 0.6283185306;
      for (const atom_& a : s.atoms) {
        const double dx = a.x - Q.x, dy = a.y - Q.y, dz = a.z - Q.z;
        const double w = dy * std::cos(al) - dz * std::sin(al);
        out.push_back(placed(a, Q.x + dx * std::cos(psi) - std::sin(psi) * w, Q.y + dx * std::sin(psi) + std::cos(psi) * w,
                             Q.z + dy * std::sin(al) + dz * std::cos(al)));
      }
    }
  }
  atoms = std::move(out);
  box = g;
  reslice(slices_for(box));
}

void SliceList::mirror(const SliceList& s, int lower_mode, int k, const vect3D& Q) {
  geom_ g = box;
  doubled_box(g, s.box, lower_mode);
  // A mirror across one plane doubles the box along that axis only: the other two keep the
  // sample's extent, which doubling would fill with vacuum.
  if (k >= 0 && k < 3) {
    for (int i = 0; i < 3; ++i)
      if (i != k) {
        g.lim[i] = s.box.lim[i];
        g.size[i] = s.box.size[i];
      }
    // Along the mirror's axis the period runs from the kept face of the box to its image across
    // the plane: twice the distance from that face to the plane (a plane at x = 9 in a box from 0
    // to 10 gives a period of 18, not 20 with a gap that breaks the mirror across the faces).
    const double lo = s.box.lim[k], hi = s.box.lim[k] + s.box.size[k];
    const double period = lower_mode == 1 ? 2 * (Q[k] - lo) : 2 * (hi - Q[k]);
    if (period > 0 && std::isfinite(period)) {
      g.lim[k] = lower_mode == 1 ? lo : hi - period;
      g.size[k] = period;
    }
  }
  int on_plane = 0;
  if (k != 3)
    for (const atom_& a : s.atoms)
      if (a.coord(k) == Q[k]) ++on_plane;
  const int n = 2 * static_cast<int>(s.atoms.size()) - on_plane;
  std::printf("new n =%d kk=%d\n", n, on_plane);
  std::vector<atom_> out(s.atoms.begin(), s.atoms.end());
  for (const atom_& a : s.atoms) {
    if (k == 3) {
      out.push_back(placed(a, 2 * Q.x - a.x, 2 * Q.y - a.y, 2 * Q.z - a.z));
    } else if (a.coord(k) != Q[k]) {
      atom_ c = placed(a, a.x, a.y, a.z);
      c.coord(k) = 2 * Q[k] - a.coord(k);
      out.push_back(std::move(c));
    }
  }
  atoms = std::move(out);
  box = g;
  reslice(slices_for(box));
}

int SliceList::extract_tile(const SliceList& s, double x0, double x1, double y0, double y1) {
  // A tile takes its lower edges and not its upper ones, so tiles that abut share every column
  // once; its box is the tile itself across the beam (the period of the tile's simulation) and
  // the sample's depth along it.
  std::vector<atom_> out;
  for (const atom_& a : s.atoms)
    if (x0 <= a.x && a.x < x1 && y0 <= a.y && a.y < y1 && z_from_symbol(a.symbol) > 0) out.push_back(a);
  atoms = std::move(out);
  const double lo[3] = {x0, y0, s.box.lim[2]}, extent[3] = {x1 - x0, y1 - y0, s.box.size[2]};
  for (int i = 0; i < 3; ++i) {
    box.lim[i] = lo[i];
    box.size[i] = extent[i];
    box.perm[i] = i;
  }
  box.nslices = 1;
  slices.assign(1, Slice());
  return n_atoms();
}

int SliceList::add_crystal(const SliceList& s, const vect3D& shift) {
  return add_crystal_checked(s, shift, -1);
}

int SliceList::add_crystal_checked(const SliceList& s, const vect3D& shift, double d) {
  const int n_before = n_atoms();
  const int n_s = s.n_atoms();
  std::printf("x-x");
  std::printf("add  %d atoms\n", n_s);
  std::printf("add  %d atoms\n", n_s);
  atoms.reserve(atoms.size() + s.atoms.size());
  for (int i = 0; i < n_s; ++i) {
    const atom_ c = moved(s.atoms[i], shift.x, shift.y, shift.z);
    bool skip = false;
    if (d > 0) {
      for (int j = 0; j < n_before && !skip; ++j) {
        const double dx = atoms[j].x - c.x, dy = atoms[j].y - c.y, dz = atoms[j].z - c.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < d * d) {
          std::printf("atom [%d] too close to [%d] =%f\n", j, i, d2);
          skip = true;
        }
      }
    }
    if (skip) continue;
    std::printf("adding m[%d]=%s\n", i, s.atoms[i].symbol);
    atoms.push_back(c);
    std::printf("added m[%d]=%s\n", n_atoms() - 1, atoms.back().symbol);
  }
  std::printf("xxx");
  return n_atoms();
}

void SliceList::box_statistics(const double L[3], const double U[3]) const {
  std::vector<const atom_*> in;
  for (const atom_& a : atoms)
    if (in_counting_box(a, L, U)) in.push_back(&a);
  const double n = static_cast<double>(in.size());
  std::printf("nn in sel +%f\n", n);
  if (n < 1) return;
  // Mean first, then the spread about it, in double precision: the mean square minus the squared
  // mean loses every digit of a spread of 0.5 A at 2000 A in single precision.
  for (int i = 0; i < 3; ++i) {
    double m = 0, q = 0;
    for (const atom_* a : in) m += a->coord(i);
    m /= n;
    for (const atom_* a : in) q += (a->coord(i) - m) * (a->coord(i) - m);
    std::printf("co=%d xmed=%f sig=%f\n", i, m, std::sqrt(q / n));
  }
  std::vector<int> zs, counts;
  for (const atom_* a : in) {
    const int z = z_from_symbol(a->symbol);
    auto it = std::find(zs.begin(), zs.end(), z);
    if (it != zs.end())
      ++counts[it - zs.begin()];
    else if (zs.size() < 10) {
      zs.push_back(z);
      counts.push_back(1);
    }
  }
  double mass = 0;
  for (size_t t = 0; t < zs.size(); ++t) {
    std::printf("z=%d amount=%d (%f %%)\n", zs[t], counts[t], 100 * counts[t] / n);
    // The atoms' own masses: two nucleon masses per proton (the heavier elements hold more
    // neutrons) made gold 20 % lighter than it is.
    mass += atomic_weight(zs[t]) * counts[t] * 1.66053907e-27;
  }
  // The atoms counted are those of the box, so the volume is the box's: its part inside the
  // supercell (a box drawn larger than the sample holds no more matter).
  double v = 1;
  for (int k = 0; k < 3; ++k) v *= std::max(0.0, std::min(U[k], box.upper(k)) - std::max(L[k], box.lim[k]));
  if (v > 0)
    std::printf("density %f kg/m3 %e g/cm3\n", mass / (v * 1e-30), mass * 1000 / (v * 1e-24));
  else
    std::printf("density: the box holds no volume of the supercell\n");
}

void SliceList::occupancy_statistics(const double L[3], const double U[3]) const {
  struct pair_ {
    int z;
    double occ;
    int count;
    int first;
  };
  std::vector<pair_> pairs;
  int n = 0;
  for (int i = 0; i < n_atoms(); ++i) {
    const atom_& a = atoms[i];
    if (!in_counting_box(a, L, U)) continue;
    ++n;
    const int z = z_from_symbol(a.symbol);
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](const pair_& p) { return p.z == z && p.occ == a.occupancy; });
    if (it != pairs.end())
      ++it->count;
    else if (pairs.size() < 20)
      pairs.push_back({z, a.occupancy, 1, i});
  }
  std::printf("nn in sel +%f\n", static_cast<float>(n));
  if (n < 1) return;
  for (const pair_& p : pairs) {
    std::printf("z=%d %f amount=%d (%f %%)\n", p.z, p.occ, p.count, 100 * p.count / static_cast<double>(n));
    if (p.occ < 1) {
      std::printf("example=%d\n", p.first);
      const atom_& a = atoms[p.first];
      if (a.alternatives.empty())
        std::printf("  No substitution\n");
      else
        std::printf("-->sub with z=%s %lf \n", a.alternatives[0].symbol, a.alternatives[0].occupancy);
    }
  }
}

void SliceList::refine_to_atoms(double point[2], double tol) const {
  double sx = 0, sy = 0;
  int n = 0;
  for (const atom_& a : atoms)
    if (std::fabs(a.x - point[0]) <= tol && std::fabs(a.y - point[1]) <= tol) {
      sx += a.x;
      sy += a.y;
      ++n;
    }
  if (n == 0) return;
  point[0] = sx / n;
  point[1] = sy / n;
}
