// SPDX-License-Identifier: GPL-3.0-or-later
// Supercell operations: single atoms, selection and substitution, deletion by region, copies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/immagini.h"
#include "sample/slicelist.h"
#include "test_helpers.h"

namespace {
SliceList line_of_atoms(int n) {
  SliceList s;
  for (int i = 0; i < n; ++i) s.atoms.push_back(make_atom(i % 2 ? "O" : "Si", i, 0, 0));
  s.box = make_box(n, 1, 1, 1);
  return s;
}

std::string symbols(const SliceList& s) {
  std::string out;
  for (const atom_& a : s.atoms) out += std::string(a.symbol) + " ";
  return out;
}
}  // namespace

TEST(SupercellOps, SetAndTakeSingleAtoms) {
  SliceList s = line_of_atoms(3);
  s.set_atom(1, make_atom("Au", 9, 9, 9));
  s.set_atom(7, make_atom("Cu", 0, 0, 0));  // outside: nothing
  EXPECT_EQ(symbols(s), "Si Au Si ");
  const atom_ last = s.take_atom(2);
  EXPECT_EQ(last.x, 2);
  EXPECT_EQ(symbols(s), "Si Au ");
  EXPECT_EQ(s.take_atom(5).symbol[0], '\0');
  s.take_atom(0);
  s.take_atom(0);
  s.take_atom(0);
  EXPECT_EQ(s.n_atoms(), 0);
}

TEST(SupercellOps, DeletionByRegion) {
  const double L[3] = {0, -1, -1}, U[3] = {2, 1, 1};
  SliceList s = line_of_atoms(5);  // x = 0..4
  EXPECT_EQ(s.delete_box(L, U, 2), 5);
  EXPECT_EQ(s.delete_box(L, U, 1), 3);  // atoms at 0, 1, 2 (bounds included) stay
  EXPECT_EQ(s.atoms.back().x, 2);
  const double all_L[3] = {-1, -1, -1}, all_U[3] = {9, 1, 1};
  EXPECT_EQ(s.delete_box(all_L, all_U, 1), 3);

  // The sphere of centre (1, 0, 0) and radius 1 holds x = 0, 1, 2 (surface included).
  SliceList t = line_of_atoms(5);
  EXPECT_EQ(t.delete_sphere(L, U, 0), 2);
  EXPECT_EQ(t.atoms[0].x, 3);

  SliceList c = line_of_atoms(5);
  for (atom_& a : c.atoms) a.z = 50;  // z is not limited for the cylinder
  EXPECT_EQ(c.delete_cylinder(L, U, 1), 3);

  // The hexagon about (1, 0) with radius 1 has corners along y and edges 0.866 away along x.
  SliceList h;
  h.atoms = {make_atom("C", 1, 0, 0), make_atom("C", 1.85, 0, 0), make_atom("C", 1.9, 0, 0),
             make_atom("C", 1, 0.99, 0), make_atom("C", 1, 1.2, 0)};
  EXPECT_EQ(h.delete_hexagon(L, U, 1), 3);
}

TEST(SupercellOps, PolyhedronRefusesZeroDirections) {
  const double L[3] = {-1, -1, -1}, U[3] = {1, 1, 1};
  const vect3D dirs[3] = {vect3D(1, 0, 0), vect3D(0, 0, 0), vect3D(0, 2, 0)};
  SliceList s;
  s.atoms = {make_atom("C", 0.5, 0.5, 5), make_atom("C", 1.5, 0, 0), make_atom("C", 0, -1.5, 0)};
  EXPECT_EQ(s.delete_polyhedron(L, U, dirs, 3, 1), 1);  // only the z-free slab along x and y counts
  EXPECT_EQ(s.atoms[0].z, 5);
}

TEST(SupercellOps, DeletionByMask) {
  immagini mask(2, 2, 1);
  mask.re[0][0] = 1;
  mask.re[0][1] = 0;
  mask.re[1][0] = 0;
  mask.re[1][1] = 0;
  mask.size_x = 10;
  mask.size_y = 10;
  SliceList s;
  s.atoms = {make_atom("C", 1, 1, 0), make_atom("C", 6, 1, 0), make_atom("C", 1, 6, 0), make_atom("C", -3, 1, 0)};
  EXPECT_EQ(s.delete_by_mask(mask, 0), 3);
  EXPECT_EQ(s.atoms[0].x, 6);
}

TEST(SupercellOps, SelectionSubstitution) {
  SliceList s = line_of_atoms(8);  // Si at even x, O at odd x
  const double L[3] = {-0.5, -1, -1}, U[3] = {7.5, 1, 1};
  EXPECT_EQ(s.select_shape(L, U, 0, 0), 8);
  EXPECT_EQ(s.substitute_regular("Si", "Ge", 0.5), 8);
  // Every second Si of the four: half of them, the rate counted from the first.
  EXPECT_EQ(symbols(s), "Si O Ge O Si O Ge O ");
  EXPECT_EQ(s.substitute_random("O", "N", 1.0), -1);  // a one-letter old symbol is refused
  EXPECT_EQ(s.substitute_random("O ", "N", 1.0), 8);
  EXPECT_EQ(symbols(s), "Si N Ge N Si N Ge N ");
  s.atoms[0].set_symbol("xx");
  EXPECT_EQ(s.remove_marked(), 7);

  s.clear_selection();
  const double sL[3] = {2.5, -1, -1}, sU[3] = {4.5, 1, 1};
  EXPECT_EQ(s.select_shape(sL, sU, 1, 1), 5);  // outside the sphere of radius 1 about x = 3.5
  EXPECT_EQ(s.move_selection(vect3D(0, 0, 1)), 5);
  int moved = 0;
  for (const atom_& a : s.atoms) moved += a.z == 1;
  EXPECT_EQ(moved, 5);
}

TEST(SupercellOps, DuplicatesKeepTheLaterAtom) {
  SliceList s;
  s.atoms = {make_atom("C", 0, 0, 0), make_atom("N", 1, 1, 1), make_atom("O", 0.0009, 0, -0.0009)};
  EXPECT_EQ(s.remove_duplicates(), 2);
  EXPECT_EQ(symbols(s), "N O ");
  EXPECT_EQ(s.remove_duplicates(), 0);
}

TEST(SupercellOps, MovesAndRotations) {
  SliceList s;
  s.atoms = {make_atom("C", 1, 0, 0)};
  s.box.lim[0] = 0.5;
  geom_ g = s.box;
  s.shift_to_zero(g);
  EXPECT_EQ(s.atoms[0].x, 0.5);
  EXPECT_EQ(s.box.lim[0], 0);
  s.rotate_euler(M_PI / 2, 0, 0);
  EXPECT_NEAR(s.atoms[0].x, 0, 1e-12);
  EXPECT_NEAR(s.atoms[0].y, -0.5, 1e-12);
  s.tilt(0, 0);
  EXPECT_NEAR(s.atoms[0].y, -0.5, 1e-12);
}

TEST(SupercellOps, ReplicationOrderAndBox) {
  SliceList s = line_of_atoms(3);
  s.box = make_box(3, 1, 1, 0.5);
  SliceList r;
  r.replicate(s, 2, 1, 1);
  ASSERT_EQ(r.n_atoms(), 6);
  const double x[6] = {0, 3, 1, 4, 2, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.atoms[i].x, x[i]);
  EXPECT_EQ(r.box.size[0], 6);
  EXPECT_EQ(r.n_slices(), 2);

  mat3D v;
  v.m[0][0] = 1;
  v.m[0][1] = 1;
  v.m[2][2] = 2;
  SliceList rv;
  rv.replicate_vectors(s, 1, 1, 2, v);
  ASSERT_EQ(rv.n_atoms(), 6);
  EXPECT_EQ(rv.atoms[1].z, 2);
  // The box reaches the second copy (z = 2): 1 + 2 along z; x keeps its 3 (one copy along x).
  EXPECT_EQ(rv.box.size[2], 3);
  EXPECT_EQ(rv.box.size[0], 3);

  const double L[3] = {-0.5, -0.5, -0.5}, U[3] = {3.5, 0.5, 0.5};
  SliceList rb;
  mat3D u;
  u.m[0][0] = 3;
  u.m[1][1] = 1;
  u.m[2][2] = 1;
  rb.replicate_in_box(s, 2, 1, 1, u, L, U);
  EXPECT_EQ(rb.n_atoms(), 4);  // x = 0, 1, 2, 3
}

// A box of 2 x 2 x 2 cells of 2 A replicated twice along its crystal cell's c: the copies move by
// 2 A, so the box ends at the last copy (4 + 2 = 6 A, by hand) with every slice of 2 A holding
// atoms, where 2 x 4 A left the top slice empty; a vector pointing down moves the lower face.
TEST(SupercellOps, ReplicationAlongShorterVectorsEndsAtTheLastCopy) {
  SliceList s;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) s.atoms.push_back(make_atom("Si", 1 + 2 * i, 1 + 2 * j, 1 + 2 * k));
  s.box = make_box(4, 4, 4, 2);
  mat3D cell;
  for (int k = 0; k < 3; k++) cell.m[k][k] = 2;
  SliceList up;
  up.replicate_vectors(s, 1, 1, 2, cell);
  ASSERT_EQ(up.n_atoms(), 16);
  EXPECT_EQ(up.box.lim[2], 0);
  EXPECT_EQ(up.box.size[2], 6);
  EXPECT_EQ(up.box.size[0], 4);
  EXPECT_EQ(up.n_slices(), 3);
  EXPECT_NE(up.reslice(3), -1);
  cell.m[2][2] = -2;
  SliceList down;
  down.replicate_vectors(s, 1, 1, 2, cell);
  EXPECT_EQ(down.box.lim[2], -2);
  EXPECT_EQ(down.box.size[2], 6);
}

// Silicon (a = 5.431 A) sliced at a/4 and replicated 2 x 2 x 7: 38.017 A / 1.35775 A is
// 27.999999999999996 in floating point, and truncating it left the top plane (8 of 224 atoms) in no
// slice. By hand: 7 cells of 4 slices, 28, holding all 8 x 28 atoms. A thickness that does not
// divide the box takes one slice more, so that no atom of the box is left out.
TEST(SupercellOps, ReplicationSlicesEveryAtomOfTheBox) {
  const double a = 5.431;
  const double f[8][3] = {{0, 0, 0},          {0, 0.5, 0.5},       {0.5, 0, 0.5},       {0.5, 0.5, 0},
                          {0.25, 0.25, 0.25}, {0.25, 0.75, 0.75}, {0.75, 0.25, 0.75}, {0.75, 0.75, 0.25}};
  SliceList si;
  for (const auto& p : f) si.atoms.push_back(make_atom("Si", p[0] * a, p[1] * a, p[2] * a));
  struct sliced_case {
    double th;
    int nz, slices;
  };
  for (const sliced_case c : {sliced_case{a / 4, 7, 28}, {a / 4, 3, 12}, {a / 3.3, 2, 7}}) {
    si.box = make_box(a, a, a, c.th);
    SliceList r;
    r.replicate(si, 2, 2, c.nz);
    ASSERT_EQ(r.n_atoms(), 32 * c.nz);
    EXPECT_EQ(r.n_slices(), c.slices) << c.nz;
    int in_slices = 0;
    for (int w : r.slice_of_atoms()) in_slices += w >= 0;
    EXPECT_EQ(in_slices, 32 * c.nz) << c.nz;
  }
}

TEST(SupercellOps, MirrorAndFivefold) {
  SliceList s;
  s.atoms = {make_atom("C", 0, 0, 0), make_atom("C", 0, 0, 1)};
  s.box = make_box(1, 1, 1, 1);
  SliceList m;
  m.mirror(s, 0, 2, vect3D(0, 0, 0));
  ASSERT_EQ(m.n_atoms(), 3);
  EXPECT_EQ(m.atoms[2].z, -1);
  EXPECT_EQ(m.box.lim[2], -1);
  EXPECT_EQ(m.box.size[2], 2);

  // A plane inside the box: atoms at x = 1 .. 9 in a box 0 .. 10, mirrored about x = 9 (the upper
  // corner of a selection), lie at 1 .. 17; the mirrored crystal repeats every 2 (9 - 0) = 18, and
  // about x = 1 (a lower corner) every 2 (10 - 1) = 18 from -8.
  SliceList inner;
  for (int i = 1; i <= 9; i++) inner.atoms.push_back(make_atom("C", i, 0, 0));
  inner.box = make_box(10, 1, 1, 1);
  for (const int mode : {1, 0}) {
    SliceList q;
    q.mirror(inner, mode, 0, vect3D(mode == 1 ? 9 : 1, 0, 0));
    ASSERT_EQ(q.n_atoms(), 17);
    EXPECT_DOUBLE_EQ(q.box.size[0], 18) << mode;
    EXPECT_DOUBLE_EQ(q.box.lim[0], mode == 1 ? 0 : -8) << mode;
    EXPECT_DOUBLE_EQ(q.box.size[1], 1);
  }

  // An atom on the axis and one at the centre get defined positions.
  SliceList f;
  f.fivefold(s, 1, 1, vect3D(0, 0, 0));
  ASSERT_EQ(f.n_atoms(), 20);
  for (const atom_& a : f.atoms) ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
  EXPECT_NEAR(f.atoms[1].z, 1, 1e-12);

  // Off the axis, the five copies are 72 degrees apart at the same radius.
  SliceList one;
  one.atoms = {make_atom("C", 1, 0, 0.5)};
  one.box = make_box(1, 1, 1, 1);
  SliceList g;
  g.fivefold(one, 0, 0, vect3D(0, 0, 0));
  ASSERT_EQ(g.n_atoms(), 5);
  EXPECT_NEAR(g.atoms[1].x, std::cos(2 * M_PI / 5), 1e-8);
  EXPECT_NEAR(g.atoms[1].y, std::sin(2 * M_PI / 5), 1e-8);
  EXPECT_NEAR(g.atoms[4].z, 0.5, 1e-12);
}

// Copies keep the whole site: Ga 0.7 sharing its site with Al 0.3 stays so in every mirror and
// five-fold copy (the copies were Ga 1.0 alone), as replication keeps it.
TEST(SupercellOps, CopiesKeepSharedSites) {
  SliceList s;
  atom_ ga = make_atom("Ga", 1, 1, 1);
  ga.occupancy = 0.7;
  atom_ al = make_atom("Al", 0, 0, 0);
  al.occupancy = 0.3;
  ga.alternatives.push_back(al);
  s.atoms = {ga};
  s.box = make_box(2, 2, 4, 1);
  SliceList m, f, r;
  m.mirror(s, 1, 2, vect3D(0, 0, 4));
  f.fivefold(s, 0, 1, vect3D(0, 0, 0));
  r.replicate(s, 1, 1, 2);
  for (const SliceList* copies : {&m, &f, &r}) {
    ASSERT_GE(copies->n_atoms(), 2);
    for (const atom_& a : copies->atoms) {
      EXPECT_STREQ(a.symbol, "Ga");
      EXPECT_DOUBLE_EQ(a.occupancy, 0.7);
      ASSERT_EQ(a.n_alternatives(), 1);
      EXPECT_STREQ(a.alternatives[0].symbol, "Al");
      EXPECT_DOUBLE_EQ(a.alternatives[0].occupancy, 0.3);
    }
  }
  EXPECT_EQ(m.atoms[1].z, 7);
}

TEST(SupercellOps, TilesAndAppendedCrystals) {
  SliceList s = line_of_atoms(5);
  SliceList t;
  // The tile takes its lower edges, not its upper ones: x = 0, 1, 2, 3 of 0 .. 4; its box is the
  // tile itself across the beam.
  EXPECT_EQ(t.extract_tile(s, 0, 4, -1, 1), 4);
  EXPECT_EQ(t.box.lim[0], 0);
  EXPECT_EQ(t.box.size[0], 4);
  EXPECT_EQ(t.box.lim[1], -1);
  EXPECT_EQ(t.box.size[1], 2);

  SliceList base;
  base.atoms = {make_atom("C", 0, 0, 0)};
  EXPECT_EQ(base.add_crystal(s, vect3D(0, 0, 10)), 6);
  EXPECT_EQ(base.atoms[1].z, 10);
  SliceList checked;
  checked.atoms = {make_atom("C", 0, 0, 0)};
  EXPECT_EQ(checked.add_crystal_checked(s, vect3D(0.1, 0, 0), 0.5), 5);  // the copy at x = 0.1 is skipped
}

TEST(SupercellOps, RefineToAtoms) {
  SliceList s;
  s.atoms = {make_atom("C", 1, 1, 0), make_atom("C", 1.2, 0.8, 0), make_atom("C", 5, 5, 0)};
  double p[2] = {1.1, 1.1};
  s.refine_to_atoms(p, 0.5);
  EXPECT_NEAR(p[0], 1.1, 1e-12);
  EXPECT_NEAR(p[1], 0.9, 1e-12);
  double q[2] = {9, 9};
  s.refine_to_atoms(q, 0.5);
  EXPECT_EQ(q[0], 9);
}
