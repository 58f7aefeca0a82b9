// SPDX-License-Identifier: GPL-3.0-or-later
// Distortions of the supercell's atom positions: rescaling, shear, an external displacement field,
// Gaussian noise wrapped into the box, pulls toward the atoms of one element, a harmonic of z and
// a bend of the slab. None of them changes the box.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/random.h"
#include "sample/slicelist.h"

namespace {

// Brings c into [lo, lo + L] as repeated subtraction and addition of L would, in one step.
double wrap_into(double c, double lo, double L) {
  if (c > lo + L) {
    c -= L * std::ceil((c - lo - L) / L);
    while (c > lo + L) c -= L;  // rounding of the step above
  }
  if (c < lo) {
    c += L * std::ceil((lo - c) / L);
    while (c < lo) c += L;
  }
  return c;
}

}  // namespace

void SliceList::scale_positions(double fx, double fy, double fz) {
  for (atom_& a : atoms) {
    a.x *= fx;
    a.y *= fy;
    a.z *= fz;
  }
}

void SliceList::shear(double k1, double k2) {
  for (atom_& a : atoms) {
    a.y += k1 * a.x;
    a.x += k2 * a.y;
  }
}

void SliceList::add_displacement_field(const std::function<double(const double p[3], int component)>& field,
                                       double f) {
  for (atom_& a : atoms) {
    const double p[3] = {a.x, a.y, 0.0};
    const double ux = field(p, 0), uy = field(p, 1);
    a.x += f * ux;
    a.y += f * uy;
  }
}

void SliceList::random_displacement(float s, unsigned seed) {
  unsigned state = seed;
  for (atom_& a : atoms) {
    const double g1 = rand_gauss(&state);
    const double g2 = rand_gauss(&state);
    const double g3 = rand_gauss(&state);
    a.x += s * g1;
    a.y += s * g2;
    a.z += s * g3;
    // An axis without a positive size (one plane of atoms, one atom) has nothing to wrap into.
    for (int j = 0; j < 3; j++) {
      const double L = box.size[j];
      if (!(L > 0) || !std::isfinite(L) || !std::isfinite(a.coord(j))) continue;
      a.coord(j) = wrap_into(a.coord(j), box.lim[j], L);
    }
  }
}

void SliceList::push_from_atoms(float s, const char* name) {
  const int n = n_atoms();
  for (int i = 0; i < n; i++) {
    if (std::strcmp(atoms[i].symbol, name) != 0) continue;
    for (int j = 0; j < n; j++) {
      const double dx = atoms[i].x - atoms[j].x, dy = atoms[i].y - atoms[j].y, dz = atoms[i].z - atoms[j].z;
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (!(d > 0)) continue;
      const double f = s / (d * d * d);
      atoms[j].x += f * dx;
      atoms[j].y += f * dy;
      atoms[j].z += f * dz;
    }
  }
}

int SliceList::harmonic_displacement(float A, int n, bool cosine, int half) {
  const double Lz = box.size[2];
  if (!(Lz != 0) || !std::isfinite(Lz)) return -1;
  const double k = (2 - half) * 3.141592653 * n;
  for (atom_& a : atoms) a.x += A * (cosine ? std::cos(k * a.z / Lz) : std::sin(k * a.z / Lz));
  return 0;
}

int SliceList::bend(float A) {
  const double Lx = box.size[0], Lz = box.size[2];
  if (!(Lz != 0) || !std::isfinite(Lz)) return -1;
  // The slab is bent about an axis parallel to y at the distance R = Lx A from its middle plane
  // x = xm; the middle plane keeps its length (turned through Lz / R), and z stays centred on the
  // box's middle zc.
  const double R = Lx * A;
  if (!(R != 0) || !std::isfinite(R)) return -1;
  const double xm = box.lim[0] + Lx / 2, zc = box.lim[2] + Lz / 2;
  for (atom_& a : atoms) {
    const double rho = R + (a.x - xm), phi = (a.z - zc) / R;
    a.x = xm + rho * std::cos(phi) - R;
    a.z = zc + rho * std::sin(phi);
  }
  // The outer side of the bend is longer than the box: the box grows along x and z to hold every
  // atom, and the slices keep their count over the new depth.
  double lo[3] = {box.lim[0], 0, box.lim[2]}, hi[3] = {box.upper(0), 0, box.upper(2)};
  for (const atom_& a : atoms)
    for (int k : {0, 2}) {
      lo[k] = std::min(lo[k], a.coord(k));
      hi[k] = std::max(hi[k], std::nextafter(a.coord(k), HUGE_VAL));
    }
  for (int k : {0, 2})
    if (lo[k] < box.lim[k] || hi[k] > box.upper(k)) {
      box.lim[k] = lo[k];
      box.size[k] = hi[k] - lo[k];
      // lim + (hi - lo) can round back onto the top atom, and slices are half-open: the box and
      // its slices are widened by the last bits until the top atom lies inside them.
      const double top = std::nextafter(hi[k], -HUGE_VAL);
      while (!(box.lim[k] + box.size[k] > top)) box.size[k] = std::nextafter(box.size[k], HUGE_VAL);
      std::printf("the bent slab needs %f .. %f along %c: the box now holds it\n", lo[k], hi[k], "xyz"[k]);
      if (k == box.perm[2] && box.nslices > 0) {
        box.th = box.size[k] / box.nslices;
        while (!(box.nslices * box.th + box.lim[k] > top)) box.th = std::nextafter(box.th, HUGE_VAL);
      }
    }
  return 0;
}
