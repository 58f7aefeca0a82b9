// SPDX-License-Identifier: GPL-3.0-or-later
// Mackay icosahedra: vertices, edges and faces of the unit icosahedron and the shells built on them.
#include "sample/mackay.h"

#include <cmath>
#include <cstring>

mackay::mackay() { init_geometry(); }

void mackay::init_geometry() {
  // Vertices are the cyclic permutations of (±p, 0, ±0.5) with p about 0.809, so neighbouring
  // vertices lie exactly 1 apart and shell n, scaled by n, has edges of n unit spacings.
  const double p = (std::sqrt(5.0) + 1) / 4;
  const double v[12][3] = {{p, 0, 0.5},  {p, 0, -0.5},  {0.5, p, 0},  {-0.5, p, 0}, {0, 0.5, p},   {0, -0.5, p},
                           {0.5, -p, 0}, {0, 0.5, -p},  {-p, 0, 0.5}, {0, -0.5, -p}, {-p, 0, -0.5}, {-0.5, -p, 0}};
  for (int i = 0; i < 12; ++i) ico_vertices[i] = vect3D(v[i][0], v[i][1], v[i][2]);
  const int e[30][2] = {{0, 1},   {0, 2},  {0, 4},  {0, 5},  {0, 6},  {10, 3}, {10, 7}, {10, 8},
                        {10, 9},  {10, 11}, {1, 2}, {1, 6},  {1, 7},  {1, 9},  {8, 3},  {8, 4},
                        {8, 5},   {8, 11}, {2, 3},  {2, 4},  {2, 7},  {11, 5}, {11, 6}, {11, 9},
                        {6, 5},   {6, 9},  {3, 4},  {3, 7},  {7, 9},  {5, 4}};
  std::memcpy(ico_edges, e, sizeof e);
  const int f[20][3] = {{0, 1, 2},  {0, 2, 4},  {0, 4, 5},  {0, 5, 6},   {0, 1, 6},  {10, 3, 7}, {10, 3, 8},
                        {10, 8, 11}, {10, 9, 11}, {10, 7, 9}, {1, 2, 7},   {1, 7, 9},  {1, 6, 9},  {8, 5, 11},
                        {8, 4, 5},  {8, 3, 4},  {2, 3, 7},  {2, 3, 4},   {11, 5, 6}, {11, 6, 9}};
  std::memcpy(ico_faces, f, sizeof f);
  // Resetting the counter makes the next place write from index 0.
  atom_counter = 0;
}

// Counts 12 vertices, 30(n - 1) edge atoms and 20(n - 1)(n - 2)/2 face atoms: n = 3 gives 12 + 60
// + 20 = 92.
int mackay::shell_size(int n) {
  if (n < 0) return -1;
  if (n == 0) return 1;
  return 10 * n * n + 2;
}

void mackay::place(const vect3D& p) {
  // The list grows by one only when the counter reaches n_atoms(); build sizes it beforehand for
  // all its shells.
  if (atom_counter >= n_atoms()) atoms.resize(static_cast<size_t>(atom_counter) + 1);
  atom_& a = atoms[static_cast<size_t>(atom_counter++)];
  a.set_symbol("Ni");
  a.set_pos(p);
}

void mackay::build_shell(int n) {
  if (n < 0) return;
  if (n == 0) {
    place(vect3D(0, 0, 0));
    // The centre is marked "H" here, but build renames every atom "Ni" afterwards.
    atoms[static_cast<size_t>(atom_counter - 1)].set_symbol("H");
    return;
  }
  const double N = n;
  for (const vect3D& v : ico_vertices) place(v * N);
  for (const auto& e : ico_edges) {
    const vect3D A = ico_vertices[e[0]] * N, B = ico_vertices[e[1]] * N;
    // Edge atoms sit at k/n of the way from A to B, one unit spacing apart, leaving out both
    // vertices.
    for (int k = 1; k <= n - 1; ++k) place(A + (B - A) * (k / N));
  }
  for (const auto& f : ico_faces) {
    const vect3D E = ico_vertices[f[0]] * N, F = ico_vertices[f[1]] * N, G = ico_vertices[f[2]] * N;
    for (int m = 1; m <= n - 2; ++m) {
      // Row m of a face runs between points at fraction (m + 1)/n along edges EF and EG, m + 1
      // spacings long, so its m inner points sit one spacing apart; n < 3 gives no face atoms.
      const vect3D P = E + (F - E) * ((m + 1) / N), Q = E + (G - E) * ((m + 1) / N);
      for (int j = 1; j <= m; ++j) place(P + (Q - P) * (j / static_cast<double>(m + 1)));
    }
  }
}

void mackay::build(int n, double d) {
  init_geometry();
  int count = 0;
  for (int k = 0; k <= n; ++k) count += shell_size(k);
  // For n < 0 the sum is empty and the list is cleared.
  atoms.assign(static_cast<size_t>(count > 0 ? count : 0), atom_());
  for (int k = 0; k <= n; ++k) build_shell(k);
  // Positions are built on unit spacing, so scaling by d sets the nearest-neighbour distance.
  for (atom_& a : atoms) {
    a.x *= d;
    a.y *= d;
    a.z *= d;
    a.set_symbol("Ni");
  }
  // The box holds the cluster with half a spacing of vacuum on each side, so that no atom lies on
  // a face (where it would meet its periodic image across the box).
  geom_ g;
  for (int k = 0; k < 3; ++k) {
    g.lim[k] = min_coord(k) - 0.5 * d;
    g.size[k] = max_coord(k) - min_coord(k) + d;
  }
  // The thickness is the box extent along the axis that perm[2] names.
  g.th = g.size[g.perm[2]];
  box = g;
  reslice(1);
}
