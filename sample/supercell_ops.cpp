// SPDX-License-Identifier: GPL-3.0-or-later
// Supercell editing: single atoms, the selection, substitution and deletion inside or outside a
// region (box, sphere, cylinder, hexagonal prism, polyhedron, image mask), duplicates, moves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/number_utils.h"
#include "foundation/whole_count.h"
#include "foundation/random.h"
#include "image/immagini.h"
#include "mainwindow/typed_lengths.h"
#include "sample/element_table.h"
#include "sample/slicelist.h"

namespace {
struct region_ {
  double q[3];  // centre
  double r;     // inscribed radius over the coordinates the shape uses
};

region_ region_of(const double L[3], const double U[3], int n_coords) {
  region_ g;
  for (int i = 0; i < 3; ++i) g.q[i] = (L[i] + U[i]) / 2;
  g.r = std::fabs(g.q[0] - U[0]);
  for (int i = 1; i < n_coords; ++i) g.r = std::min(g.r, std::fabs(g.q[i] - U[i]));
  return g;
}

bool in_box(const atom_& a, const double L[3], const double U[3]) {
  for (int i = 0; i < 3; ++i)
    if (a.coord(i) < L[i] || a.coord(i) > U[i]) return false;
  return true;
}

bool in_sphere(const atom_& a, const region_& g) {
  const double dx = a.x - g.q[0], dy = a.y - g.q[1], dz = a.z - g.q[2];
  return dx * dx + dy * dy + dz * dz <= g.r * g.r;
}

bool in_cylinder(const atom_& a, const region_& g) {
  const double dx = a.x - g.q[0], dy = a.y - g.q[1];
  return dx * dx + dy * dy <= g.r * g.r;
}

bool in_hexagon(const atom_& a, const region_& g) {
  const double dx = a.x - g.q[0], dy = a.y - g.q[1];
  const double d2 = dx * dx + dy * dy;
  double phi = std::atan2(dx, dy);
  while (phi < 0) phi += 6.283185306;
  while (phi > 1.047197551) phi -= 1.047197551;
  const double rho = std::sin(1.047197551) / std::sin(3.141592653 - 1.047197551 - phi) * g.r;
  return d2 <= rho * rho;
}

// Two symbols name the same species when they agree without their blanks ("O " is "O").
bool same_symbol(const char* a, const char* b) {
  auto trimmed = [](const char* t) {
    std::string s(t);
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
  };
  return trimmed(a) == trimmed(b);
}

// Deletion mode 1 keeps the atoms inside, 0 keeps those outside; any other mode keeps all.
template <class Inside>
int delete_where(std::vector<atom_>& atoms, int mode, Inside inside) {
  if (mode != 0 && mode != 1) return static_cast<int>(atoms.size());
  std::vector<atom_> kept;
  kept.reserve(atoms.size());
  for (atom_& a : atoms)
    if (inside(a) == (mode == 1)) kept.push_back(std::move(a));
  atoms = std::move(kept);
  return static_cast<int>(atoms.size());
}
}  // namespace

void SliceList::set_atom(int i, const atom_& a) {
  if (i >= 0 && i < n_atoms()) atoms[i] = a;
}

atom_ SliceList::take_atom(int i) {
  if (i < 0 || i >= n_atoms()) return atom_();
  atom_ a = std::move(atoms[i]);
  atoms.erase(atoms.begin() + i);
  return a;
}

void SliceList::clear_selection() { selection.clear(); }

int SliceList::select_shape(const double L[3], const double U[3], int mode, int shape) {
  if (mode != 0 && mode != 1) return selection.count;
  const region_ sphere = region_of(L, U, 3), cyl = region_of(L, U, 2);
  bool shape_known = shape >= 0 && shape <= 2;
  if (!shape_known) std::printf("error shape\n");
  for (int i = 0; i < n_atoms(); ++i) {
    const atom_& a = atoms[i];
    bool inside = true;
    if (shape == 0) inside = in_box(a, L, U);
    else if (shape == 1) inside = in_sphere(a, sphere);
    else if (shape == 2) inside = in_cylinder(a, cyl) && a.z >= L[2] && a.z <= U[2];
    if (inside == (mode == 0)) selection.add(i);
  }
  return selection.count;
}

int SliceList::move_selection(const vect3D& v) {
  for (int s = 0; s < selection.count; ++s) {
    const int i = selection[s];
    if (i < 0 || i >= n_atoms()) continue;
    atoms[i].x += v.x;
    atoms[i].y += v.y;
    atoms[i].z += v.z;
  }
  return selection.count;
}

int SliceList::substitute_random(const char* old_symbol, const char* new_symbol, double p) {
  if (std::strlen(old_symbol) == 1) return -1;
  const int z_old = z_from_symbol(old_symbol);
  for (int s = 0; s < selection.count; ++s) {
    const int i = selection[s];
    if (i < 0 || i >= n_atoms() || z_from_symbol(atoms[i].symbol) != z_old) continue;
    // Below the rate, not at it: the draws include 0, so a rate of 0 took one atom in 32767.
    if (rand_uniform(0) < p) atoms[i].set_symbol(new_symbol);
  }
  return selection.count;
}

int SliceList::substitute_regular(const char* old_symbol, const char* new_symbol, double f) {
  // Of the first k matching atoms, whole_count(k f) are substituted: the k-th is taken when that
  // count grows. A rate of 1 takes every atom, 0.5 every second one, and a typed 0.3333333 of 66
  // atoms takes 22 (a running sum of the rate drifts below a whole number and loses one).
  int k = 0, taken = 0;
  for (int s = 0; s < selection.count; ++s) {
    const int i = selection[s];
    if (i < 0 || i >= n_atoms() || !same_symbol(atoms[i].symbol, old_symbol)) continue;
    const int due = whole_count(++k * f);
    if (due > taken) {
      atoms[i].set_symbol(new_symbol);
      taken = due;
    }
  }
  return selection.count;
}

int SliceList::remove_marked() {
  std::erase_if(atoms, [](const atom_& a) { return std::strcmp(a.symbol, "xx") == 0; });
  return n_atoms();
}

int SliceList::delete_box(const double L[3], const double U[3], int mode) {
  return delete_where(atoms, mode, [&](const atom_& a) { return in_box(a, L, U); });
}

int SliceList::delete_sphere(const double L[3], const double U[3], int mode) {
  const region_ g = region_of(L, U, 3);
  return delete_where(atoms, mode, [&](const atom_& a) { return in_sphere(a, g); });
}

int SliceList::delete_cylinder(const double L[3], const double U[3], int mode) {
  const region_ g = region_of(L, U, 2);
  return delete_where(atoms, mode, [&](const atom_& a) { return in_cylinder(a, g); });
}

int SliceList::delete_hexagon(const double L[3], const double U[3], int mode) {
  const region_ g = region_of(L, U, 2);
  return delete_where(atoms, mode, [&](const atom_& a) { return in_hexagon(a, g); });
}

int SliceList::delete_polyhedron(const double L[3], const double U[3], const vect3D* directions, int count,
                                 int mode) {
  const region_ g = region_of(L, U, 3);
  std::vector<vect3D> dirs;
  for (int i = 0; i < std::min(count, 12); ++i) {
    const double n = directions[i].norm();
    if (n > 0 && std::isfinite(n)) dirs.push_back(directions[i] / n);  // a zero direction has no facet
  }
  return delete_where(atoms, mode, [&](const atom_& a) {
    const vect3D d(a.x - g.q[0], a.y - g.q[1], a.z - g.q[2]);
    double largest = 0;
    for (const vect3D& u : dirs) largest = std::max(largest, std::fabs(dot(d, u)));
    std::printf("p=%f << %f \n", g.r, largest);
    return largest <= g.r;
  });
}

int SliceList::delete_by_mask(const immagini& image, int mode) {
  // Atoms sit in angstrom: the image's pixels in angstrom (0 on an axis that is no length).
  const double step_r = typed_lengths::pitch_in_angstrom(image, 0);
  const double step_c = typed_lengths::pitch_in_angstrom(image, 1);
  return delete_where(atoms, mode, [&](const atom_& a) {
    if (!(step_r > 0) || !(step_c > 0)) return false;
    // Rounded down, so positions before the image's first row or column fall outside it.
    const double r = std::floor(a.x / step_r), c = std::floor(a.y / step_c);
    if (!(r >= 0 && r < image.nx && c >= 0 && c < image.ny)) return false;
    return image.value_at(static_cast<int>(r), static_cast<int>(c)) != 0;
  });
}

int SliceList::remove_duplicates() {
  const int before = n_atoms();
  std::vector<atom_> kept;
  kept.reserve(atoms.size());
  for (int i = 0; i < before; ++i) {
    bool later = false;
    for (int j = i + 1; j < before && !later; ++j) later = atoms[i].same_site(atoms[j]);
    if (!later) kept.push_back(atoms[i]);
  }
  if (static_cast<int>(kept.size()) == before) return 0;
  atoms = std::move(kept);
  return n_atoms();
}

void SliceList::shift_to_zero(const geom_& g) {
  for (atom_& a : atoms) {
    a.x -= g.lim[0];
    a.y -= g.lim[1];
    a.z -= g.lim[2];
  }
  for (double& l : box.lim) l = 0;
}

void SliceList::tilt(double tx, double ty) {
  for (atom_& a : atoms) {
    double v[3] = {a.x, a.y, a.z};
    rotate_about_axis(v, tx, 1);
    rotate_about_axis(v, ty, 0);
    a.x = v[0];
    a.y = v[1];
    a.z = v[2];
  }
}

void SliceList::rotate_euler(double a1, double a2, double a3) {
  const double c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2);
  const double c3 = std::cos(a3), s3 = std::sin(a3);
  for (atom_& a : atoms) {
    double x = c1 * a.x + s1 * a.y, y = -s1 * a.x + c1 * a.y, z = a.z;
    const double y2 = c2 * y + s2 * z, z2 = -s2 * y + c2 * z;
    y = y2;
    z = z2;
    a.x = c3 * x + s3 * y;
    a.y = -s3 * x + c3 * y;
    a.z = z;
  }
}
