// SPDX-License-Identifier: GPL-3.0-or-later
// Slicing along the beam, reduced coordinates, the box from the atoms and the automatic thickness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sample/slicelist.h"
#include "test_helpers.h"

namespace {
// Runs fn with the console captured and returns what it printed.
template <class Fn>
std::string console_of(Fn fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(Slicing, FewerThanTwoSlicesBecomeOneFullSlice) {
  for (int n : {0, 1}) {
    SliceList s;
    s.box = make_box(2, 2, 7, 1.5);
    s.atoms = {make_atom("C", 1, 1, 3)};
    const std::string out = console_of([&] { EXPECT_EQ(s.reslice(n), 0); });
    EXPECT_EQ(out.substr(0, 18), "correcting ntotsl\n");
    EXPECT_EQ(s.n_slices(), 1);
    EXPECT_DOUBLE_EQ(s.box.th, 7);
  }
  SliceList s;
  s.box = make_box(2, 2, 7, 1.5);
  s.atoms = {make_atom("C", 1, 1, 0.1), make_atom("C", 1, 1, 1.6)};
  const std::string out = console_of([&] { EXPECT_EQ(s.reslice(2), 0); });
  EXPECT_EQ(out, "\n...slicing..\ncontains 1 atoms\ncontains 1 atoms\n");
  EXPECT_DOUBLE_EQ(s.box.th, 1.5);
}

TEST(Slicing, FacesAndReducedCoordinates) {
  SliceList s;
  s.box = make_box(4, 8, 3, 1);
  s.box.lim[0] = -2;
  s.box.lim[2] = 10;
  s.atoms = {make_atom("Ga", 0, 2, 10, 0.4),    // lower face of slice 0
             make_atom("As", 1, 6, 11, 0.5),    // lower face of slice 1
             make_atom("As", -2, 0, 12.25, 0.6),
             make_atom("N", 0, 0, 13),          // upper face of the last slice: in none
             make_atom("N", 0, 0, 9.99)};       // below the box
  console_of([&] { EXPECT_EQ(s.reslice(3), 0); });
  ASSERT_EQ(s.slice(0).n_atoms(), 1);
  ASSERT_EQ(s.slice(1).n_atoms(), 1);
  ASSERT_EQ(s.slice(2).n_atoms(), 1);
  const atom_ a = s.slice(2).atom(0);
  EXPECT_STREQ(a.symbol, "As");
  EXPECT_DOUBLE_EQ(a.x, 0);
  EXPECT_DOUBLE_EQ(a.y, 0);
  EXPECT_DOUBLE_EQ(a.z, 0.25);
  EXPECT_DOUBLE_EQ(a.dw, 0.6);
  const atom_ b = s.slice(1).atom(0);
  EXPECT_DOUBLE_EQ(b.x, 0.75);
  EXPECT_DOUBLE_EQ(b.y, 0.75);
  EXPECT_DOUBLE_EQ(b.z, 0);

  // A permuted box: beam along x, y shown horizontally, z vertically.
  SliceList p;
  p.box = make_box(3, 4, 8, 1);
  p.box.perm[0] = 1;
  p.box.perm[1] = 2;
  p.box.perm[2] = 0;
  p.atoms = {make_atom("C", 2.5, 1, 6)};
  console_of([&] { p.reslice(3); });
  EXPECT_EQ(p.slice(2).n_atoms(), 1);
  EXPECT_DOUBLE_EQ(p.slice(2).atom(0).x, 0.25);
  EXPECT_DOUBLE_EQ(p.slice(2).atom(0).y, 0.75);
  EXPECT_DOUBLE_EQ(p.slice(2).atom(0).z, 0.5);
}

TEST(Slicing, EmptySliceGivesMinusOneAndFlatBoxGetsUnitSize) {
  SliceList s;
  s.box = make_box(0, 3, 2, 1);
  s.atoms = {make_atom("C", 5, 1.5, 0.5)};
  console_of([&] { EXPECT_EQ(s.reslice(2), -1); });
  EXPECT_DOUBLE_EQ(s.box.size[0], 1.0);
  EXPECT_DOUBLE_EQ(s.slice(0).atom(0).x, 0.0 + 5);  // (5 - 0) / 1
}

TEST(Slicing, EachSliceKeepsTheAtomOrder) {
  SliceList s;
  s.box = make_box(100000, 10, 100, 1);
  for (int i = 0; i < 100000; i++) s.atoms.push_back(make_atom("C", i, 0, (i * 37) % 100 + 0.5));
  int r = 1;
  console_of([&] { r = s.reslice(100); });
  EXPECT_EQ(r, 0);
  for (int k = 0; k < 100; k++) {
    const Slice& sl = s.slice(k);
    ASSERT_EQ(sl.n_atoms(), 1000);
    for (int j = 1; j < sl.n_atoms(); j++) ASSERT_LT(sl.atoms[j - 1].x, sl.atoms[j].x);
    ASSERT_DOUBLE_EQ(sl.atoms[0].z, 0.5);
  }
}

TEST(Slicing, BoxFromAtomsSlicesEveryAtom) {
  SliceList s;
  s.atoms = {make_atom("Si", 0, 0, -1.92), make_atom("Si", 3.84, 2.7, 5.76), make_atom("Si", 1, 1, 1)};
  int r = 0;
  console_of([&] { r = s.box_from_atoms(); });
  EXPECT_EQ(r, -1);  // some of the five slices hold no atom
  EXPECT_DOUBLE_EQ(s.box.lim[2], -1.92);
  EXPECT_DOUBLE_EQ(s.box.size[0], 3.84);
  EXPECT_NEAR(s.box.size[2], 7.68, 1e-3);
  EXPECT_EQ(s.n_slices(), 5);  // 7.68 / 1.41325 truncated
  int sliced = 0;
  for (int i = 0; i < s.n_slices(); i++) sliced += s.slice(i).n_atoms();
  EXPECT_EQ(sliced, 3);  // the top atom too

  SliceList thin;
  thin.atoms = {make_atom("C", 0, 0, 0), make_atom("C", 1, 0, 1.4)};
  console_of([&] { EXPECT_EQ(thin.box_from_atoms(), 0); });
  EXPECT_EQ(thin.n_slices(), 1);

  // Silicon 2 x 2 x 2 as a coordinate file gives it (three decimals, no box): across the beam the
  // box is 2 a, so the shortest periodic Si-Si distance is the bond a sqrt 3 / 4 = 2.3516 A (the
  // extent, 2 a - a / 4, gave 1.358 A across the faces).
  const double a = 5.431;
  const double basis[8][3] = {{0, 0, 0},     {0.5, 0.5, 0}, {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25},
                              {0.5, 0, 0.5}, {0, 0.5, 0.5}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
  SliceList si;
  for (int c = 0; c < 8; c++)
    for (const auto& b : basis) {
      const auto put = [](double v) { return std::round(v * 1000) / 1000; };
      si.atoms.push_back(make_atom("Si", put((c % 2 + b[0]) * a), put((c / 2 % 2 + b[1]) * a), put((c / 4 + b[2]) * a)));
    }
  console_of([&] { si.box_from_atoms(); });
  EXPECT_NEAR(si.box.size[0], 2 * a, 0.005);
  EXPECT_NEAR(si.box.size[1], 2 * a, 0.005);
  double nearest = 1e9;
  for (const atom_& p : si.atoms)
    for (const atom_& q : si.atoms) {
      double dx = p.x - q.x, dy = p.y - q.y;
      dx -= std::round(dx / si.box.size[0]) * si.box.size[0];
      dy -= std::round(dy / si.box.size[1]) * si.box.size[1];
      const double d = std::sqrt(dx * dx + dy * dy + (p.z - q.z) * (p.z - q.z));
      if (d > 1e-6) nearest = std::min(nearest, d);
    }
  EXPECT_NEAR(nearest, a * std::sqrt(3.0) / 4, 0.002);

  SliceList flat;
  flat.atoms = {make_atom("C", 0, 0, 2), make_atom("C", 1, 1, 2)};
  console_of([&] { EXPECT_EQ(flat.box_from_atoms(), 0); });
  EXPECT_EQ(flat.n_slices(), 1);
  EXPECT_DOUBLE_EQ(flat.slice(0).atom(0).z, 0.5);
}

TEST(Slicing, AutoSliceFindsThePeriodAlongTheBeam) {
  SliceList one;
  one.box = make_box(1, 1, 5, 1);
  one.atoms = {make_atom("C", 0, 0, 0)};
  const std::string out = console_of([&] { one.auto_slice(2.0); });
  // One atom: every magnitude is 1, so the first wave number of the scan (0.8 k0) stays.
  EXPECT_NEAR(one.box.th, 2.0 / 0.8, 1e-9);
  EXPECT_NE(out.find("ideal slice=2.500000\n"), std::string::npos);
  EXPECT_EQ(one.n_slices(), 1);

  // Planes every 2.7 A: the scan from a trial of 2.5 finds 2.7.
  SliceList planes;
  for (int i = 0; i < 10; i++) planes.atoms.push_back(make_atom("Si", 0, 0, 2.7 * i));
  planes.box = make_box(1, 1, 27, 1);
  console_of([&] { EXPECT_EQ(planes.auto_slice(2.5), 0); });
  EXPECT_NEAR(planes.box.th, 2.7, 0.01);
  EXPECT_EQ(planes.n_slices(), 10);
  EXPECT_NEAR(planes.box.lim[2], -planes.box.th / 2, 1e-12);
  for (int i = 0; i < 10; i++) EXPECT_EQ(planes.slice(i).n_atoms(), 1);

  // Ten planes of two atoms, no cell: one plane per slice whatever the spacing, also where the
  // fitted thickness comes out a little above it.
  // 1.537 and 2.6872 lie outside the search's window of 0.8 to 1.2 times the period.
  for (const double spacing : {1.537, 1.7, 1.805, 1.9, 2.0, 2.1, 2.2, 2.3, 2.6872}) {
    SliceList cu;
    for (int i = 0; i < 10; i++) {
      cu.atoms.push_back(make_atom("Cu", 0, 0, spacing * i));
      cu.atoms.push_back(make_atom("Cu", 1.805, 1.805, spacing * i));
    }
    cu.box = make_box(3.61, 3.61, 10 * spacing, 1);
    console_of([&] { EXPECT_EQ(cu.auto_slice(2.0), 0); });
    ASSERT_EQ(cu.n_slices(), 10) << spacing;
    for (int i = 0; i < 10; i++) EXPECT_EQ(cu.slice(i).n_atoms(), 2) << spacing << " slice " << i;
  }

  // Simple cubic, a = 3 A, 3 x 3 x 3 atoms and no cell: three slices of one plane, 9 A in all.
  SliceList sc;
  for (int i = 0; i < 27; i++) sc.atoms.push_back(make_atom("Cu", 3.0 * (i % 3), 3.0 * (i / 3 % 3), 3.0 * (i / 9)));
  sc.box = make_box(9, 9, 9, 1);
  console_of([&] { EXPECT_EQ(sc.auto_slice(2.0), 0); });
  EXPECT_EQ(sc.n_slices(), 3);
  EXPECT_NEAR(sc.box.th, 3.0, 1e-9);
  EXPECT_NEAR(sc.box.size[2], 9.0, 1e-9);
  EXPECT_NEAR(sc.box.lim[2], -1.5, 1e-9);
  // Planes 0.6 A apart with a period of 2 typed: three planes a slice (1.8 A), the faces between planes.
  SliceList dense;
  for (int i = 0; i < 12; i++) dense.atoms.push_back(make_atom("C", 0, 0, 0.6 * i));
  dense.box = make_box(1, 1, 7.2, 1);
  console_of([&] { EXPECT_EQ(dense.auto_slice(2.0), 0); });
  EXPECT_EQ(dense.n_slices(), 4);
  EXPECT_NEAR(dense.box.th, 1.8, 1e-9);
  for (int i = 0; i < 4; i++) EXPECT_EQ(dense.slice(i).n_atoms(), 3) << i;

  // Gold and hydrogen planes in turn every 1.5 A: weighted by atomic number the period is 3.0,
  // while equal weights cancel there.
  SliceList layers;
  for (int i = 0; i < 40; i++) layers.atoms.push_back(make_atom(i % 2 ? "H" : "Au", 0, 0, 1.5 * i));
  double weighted = 0, unweighted = 0;
  console_of([&] {
    weighted = layers.fit_period(6.283185306 / 2.8, 2, true, 20);
    unweighted = layers.fit_period(6.283185306 / 2.8, 2, false, 20);
  });
  EXPECT_NEAR(6.283185306 / weighted, 3.0, 0.01);
  EXPECT_GT(std::fabs(6.283185306 / unweighted - 3.0), 0.1);
}

// Gold with its cubic cell known: a crystal with cells taken out, a step, a gap or a void, and two
// blocks shifted by a / 4, keep their own atoms, every one sliced; the whole crystal keeps its 864.
TEST(Slicing, AutoSliceSlicesTheAtomsTheCrystalHasAndAddsNone) {
  const double a = 4.07825;
  const double fcc[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  struct shape {
    const char* name;
    int nz;
    bool (*kept)(int i, int j, int k);
    double top_shift;  // x shift of the cells with k >= nz / 2, in units of a
    int atoms;
  };
  const std::vector<shape> shapes = {
      {"whole", 6, [](int, int, int) { return true; }, 0, 864},
      {"column out", 6, [](int i, int j, int) { return i != 2 || j != 3; }, 0, 840},
      {"step", 6, [](int i, int, int k) { return k < 5 || i < 3; }, 0, 792},
      {"gap", 6, [](int, int, int k) { return k != 3; }, 0, 720},
      {"void", 6, [](int i, int j, int k) { return !(i == 2 && j == 2 && k == 2) && !(i == 3 && j == 3 && k == 3); }, 0, 856},
      {"shifted blocks", 8, [](int i, int j, int) { return i < 4 && j < 4; }, 0.25, 512},
  };
  for (const shape& c : shapes) {
    SCOPED_TRACE(c.name);
    const int nxy = c.top_shift > 0 ? 4 : 6;
    SliceList s;
    for (int i = 0; i < nxy; i++)
      for (int j = 0; j < nxy; j++)
        for (int k = 0; k < c.nz; k++) {
          if (!c.kept(i, j, k)) continue;
          const double shift = k >= c.nz / 2 ? c.top_shift : 0;
          for (const auto& b : fcc) s.atoms.push_back(make_atom("Au", (i + b[0] + shift) * a, (j + b[1]) * a, (k + b[2]) * a));
        }
    ASSERT_EQ(s.n_atoms(), c.atoms);
    s.box = make_box(nxy * a, nxy * a, c.nz * a, a / 2);
    for (int k = 0; k < 3; k++) s.box.cell.m[k][k] = a;
    console_of([&] { s.auto_slice(2.0); });
    EXPECT_EQ(s.n_atoms(), c.atoms);
    int sliced = 0;
    for (int i = 0; i < s.n_slices(); i++) sliced += s.slice(i).n_atoms();
    EXPECT_EQ(sliced, c.atoms);
    // fcc layers a / 2 apart along the beam: one a slice.
    EXPECT_NEAR(s.box.th, a / 2, 1e-4);
  }
}

TEST(Slicing, DeleteEndSlice) {
  auto three = [] {
    SliceList s;
    s.box = make_box(1, 1, 3, 1);
    s.atoms = {make_atom("A", 0, 0, 0.5), make_atom("B", 0, 0, 1.5), make_atom("C", 0, 0, 2.5)};
    console_of([&] { s.reslice(3); });
    return s;
  };
  SliceList first = three();
  console_of([&] { first.delete_end_slice(0); });
  ASSERT_EQ(first.n_atoms(), 2);
  EXPECT_STREQ(first.atom(0).symbol, "B");
  EXPECT_DOUBLE_EQ(first.atom(0).z, 0.5);
  EXPECT_DOUBLE_EQ(first.box.size[2], 2);
  EXPECT_EQ(first.n_slices(), 2);

  SliceList last = three();
  console_of([&] { last.delete_end_slice(2); });
  ASSERT_EQ(last.n_atoms(), 2);
  EXPECT_DOUBLE_EQ(last.atom(1).z, 1.5);
  EXPECT_EQ(last.n_slices(), 2);

  SliceList middle = three();
  EXPECT_EQ(console_of([&] { middle.delete_end_slice(1); }), "");
  EXPECT_EQ(middle.n_atoms(), 3);
  EXPECT_EQ(middle.n_slices(), 3);
}
