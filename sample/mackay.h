// SPDX-License-Identifier: GPL-3.0-or-later
// Mackay icosahedral cluster as a supercell: a central atom and icosahedral shells, shell n with
// 12 vertex atoms, n - 1 atoms inside each of the 30 edges and the triangular arrangements inside
// the 20 faces, neighbouring atoms one nearest-neighbour distance apart.
#pragma once

#include "foundation/vectors.h"
#include "sample/slicelist.h"

class mackay : public SliceList {
 public:
  mackay();

  void init_geometry();
  // Atoms of shell n: -1 for n < 0, 1 for n = 0, 10 n^2 + 2 otherwise.
  static int shell_size(int n);
  void build_shell(int n);
  // Shells 0 to n with nearest-neighbour distance d (angstrom); every atom named "Ni".
  void build(int n, double d);

  int ico_edges[30][2] = {};
  int ico_faces[20][3] = {};
  vect3D ico_vertices[12];
  int atom_counter = 0;

 private:
  void place(const vect3D& p);
};
