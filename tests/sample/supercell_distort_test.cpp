// SPDX-License-Identifier: GPL-3.0-or-later
// Distortions of the supercell's atom positions against their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sample/slicelist.h"

namespace {

atom_ atom_at(const char* symbol, double x, double y, double z) {
  atom_ a;
  a.set_symbol(symbol);
  a.x = x;
  a.y = y;
  a.z = z;
  return a;
}

// Atoms along a diagonal of a 10 x 8 x 12 box from (0, 0, 0).
SliceList column() {
  SliceList s;
  for (int k = 0; k < 7; k++) s.atoms.push_back(atom_at("Si", 1.0 + k, 0.5 + k, 1.7 * k));
  s.box.size[0] = 10;
  s.box.size[1] = 8;
  s.box.size[2] = 12;
  return s;
}

TEST(SupercellDistort, HarmonicsFollowTheirClosedForms) {
  const float A = 0.2f;
  struct Case {
    int n;
    bool cosine;
    int half;
    double (*shift)(double z, double Lz, double A);
  } cases[] = {
      {1, false, 0, [](double z, double Lz, double A) { return A * std::sin(2 * M_PI * z / Lz); }},
      {3, true, 0, [](double z, double Lz, double A) { return A * std::cos(6 * M_PI * z / Lz); }},
      {1, false, 1, [](double z, double Lz, double A) { return A * std::sin(M_PI * z / Lz); }},
      {0, false, 0, [](double, double, double) { return 0.0; }},
      {0, true, 0, [](double, double, double A) { return A; }},
  };
  for (const Case& c : cases) {
    SliceList s = column();
    const std::vector<atom_> start = s.atoms;
    ASSERT_EQ(s.harmonic_displacement(A, c.n, c.cosine, c.half), 0);
    for (size_t i = 0; i < start.size(); i++) {
      EXPECT_NEAR(s.atoms[i].x - start[i].x, c.shift(start[i].z, 12, A), 1e-7) << c.n << c.cosine << c.half;
      EXPECT_EQ(s.atoms[i].y, start[i].y);
      EXPECT_EQ(s.atoms[i].z, start[i].z);
    }
  }
  SliceList flat = column();
  flat.box.size[2] = 0;
  EXPECT_EQ(flat.harmonic_displacement(A, 1, false, 0), -1);
  EXPECT_EQ(flat.atoms[3].x, column().atoms[3].x);
}

TEST(SupercellDistort, BendTurnsTheSlabAboutItsMiddleWithoutStretchingIt) {
  // Closed form of a bend about an axis parallel to y at x = xm - R (xm = 5, the slab's middle,
  // R = 10 A): an atom keeps its distance R + x - xm to the axis and turns through (z - zc) / R
  // (zc = 6), so the middle plane keeps its length.
  for (float A : {0.5f, 2.0f, -3.0f}) {
    SliceList s = column();
    const std::vector<atom_> start = s.atoms;
    testing::internal::CaptureStdout();
    ASSERT_EQ(s.bend(A), 0);
    testing::internal::GetCapturedStdout();
    const double R = 10 * static_cast<double>(A);
    for (size_t i = 0; i < start.size(); i++) {
      const atom_& a = s.atoms[i];
      EXPECT_NEAR(std::hypot(a.x - 5 + R, a.z - 6), std::fabs(R + start[i].x - 5), 1e-9);
      EXPECT_NEAR(std::atan2((a.z - 6) / R, (a.x - 5 + R) / R), (start[i].z - 6) / R, 1e-9);
      EXPECT_EQ(a.y, start[i].y);
    }
  }
  // A 20 x 4 x 20 A slab of 200 atoms (x, z on a 2 A grid from 1 to 19) bent with size 5
  // (R = 100 A): every atom stays in the box, which grows to hold the outer side, and in a slice;
  // the middle plane x = 10 keeps its 18 A from the first to the last atom (arc R * 0.18).
  SliceList slab;
  for (int i = 0; i < 10; ++i)
    for (int k = 0; k < 10; ++k)
      for (double y : {1.0, 3.0}) slab.atoms.push_back(atom_at("Si", 1.0 + 2 * i, y, 1.0 + 2 * k));
  slab.box.size[0] = 20;
  slab.box.size[1] = 4;
  slab.box.size[2] = 20;
  slab.box.th = 2;
  testing::internal::CaptureStdout();
  slab.reslice(10);
  ASSERT_EQ(slab.bend(5), 0);
  slab.reslice(10);
  testing::internal::GetCapturedStdout();
  int sliced = 0;
  for (int k = 0; k < slab.n_slices(); ++k) sliced += slab.slice(k).n_atoms();
  EXPECT_EQ(sliced, 200);
  for (const atom_& a : slab.atoms) {
    EXPECT_GE(a.z, slab.box.lim[2]);
    EXPECT_LT(a.z, slab.box.upper(2));
  }
  // The fibres x = 9 and x = 11 lie 1 A either side of the middle plane, at 99 and 101 A from the
  // axis: the arc through their end atoms, scaled to the middle plane, is the original 18 A.
  auto arc = [&](double x0) {
    const atom_* first = nullptr;
    const atom_* last = nullptr;
    for (size_t j = 0; j < slab.atoms.size(); j += 2) {
      const int i = static_cast<int>(j / 20), k = static_cast<int>((j / 2) % 10);
      if (1.0 + 2 * i != x0) continue;
      if (k == 0) first = &slab.atoms[j];
      if (k == 9) last = &slab.atoms[j];
    }
    const double r = 100 + x0 - 10;
    const double chord = std::hypot(last->x - first->x, last->z - first->z);
    return 2 * r * std::asin(chord / (2 * r));
  };
  EXPECT_NEAR(arc(9) * 100 / 99, 18.0, 1e-9);
  EXPECT_NEAR(arc(11) * 100 / 101, 18.0, 1e-9);

  // A strong bend (R = 0.5 A) of 30 atoms in a 10 x 6 x 4 A box of 2 slices: the box grows to the
  // top atom, whose z then equalled lim + size and lay in no slice (3 of 30 left out).
  for (const float A : {0.05f, 0.07f, 0.3f, -0.05f, 1.7f}) {
    SliceList small;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 2; ++k) small.atoms.push_back(atom_at("Si", 1.0 + 2 * i, 1.0 + 2 * j, 1.0 + 2 * k));
    small.box.size[0] = 10;
    small.box.size[1] = 6;
    small.box.size[2] = 4;
    small.box.th = 2;
    testing::internal::CaptureStdout();
    small.reslice(2);
    ASSERT_EQ(small.bend(A), 0);
    small.reslice(2);
    testing::internal::GetCapturedStdout();
    int in_slices = 0;
    for (int w : small.slice_of_atoms()) in_slices += w >= 0;
    EXPECT_EQ(in_slices, 30) << A;
  }

  SliceList flat = column();
  flat.box.size[2] = 0;
  EXPECT_EQ(flat.bend(1), -1);
  EXPECT_EQ(flat.atoms[4].x, column().atoms[4].x);
  EXPECT_EQ(column().bend(0), -1);
}

TEST(SupercellDistort, RandomDisplacementRepeatsWithItsSeedAndWrapsIntoTheBox) {
  SliceList a = column(), b = column(), c = column();
  a.random_displacement(0.3f, 77);
  b.random_displacement(0.3f, 77);
  c.random_displacement(0.3f, 78);
  double moved = 0, differs = 0;
  for (size_t i = 0; i < a.atoms.size(); i++) {
    EXPECT_EQ(a.atoms[i].x, b.atoms[i].x);
    EXPECT_EQ(a.atoms[i].z, b.atoms[i].z);
    moved += std::fabs(a.atoms[i].x - column().atoms[i].x);
    differs += std::fabs(a.atoms[i].x - c.atoms[i].x);
  }
  EXPECT_GT(moved, 0.1);
  EXPECT_GT(differs, 0.1);

  // Size 0 only wraps the atoms that lie outside the box, by whole box sizes.
  SliceList s = column();
  s.atoms.push_back(atom_at("O", 23, -3, -30));
  s.atoms.push_back(atom_at("O", 20, 8, 5));  // on the upper faces: stays
  s.random_displacement(0, 1);
  for (int i = 0; i < 7; i++) EXPECT_EQ(s.atoms[i].x, column().atoms[i].x);
  EXPECT_DOUBLE_EQ(s.atoms[7].x, 3);
  EXPECT_DOUBLE_EQ(s.atoms[7].y, 5);
  EXPECT_DOUBLE_EQ(s.atoms[7].z, 6);
  EXPECT_DOUBLE_EQ(s.atoms[8].x, 10);
  EXPECT_DOUBLE_EQ(s.atoms[8].y, 8);

  // One plane of atoms (size 0 along z) and a far throw both end.
  SliceList plane = column();
  plane.box.size[2] = 0;
  plane.atoms.push_back(atom_at("O", 1e9, 2, 3));
  plane.random_displacement(0.1f, 5);
  for (const atom_& t : plane.atoms) {
    EXPECT_GE(t.x, 0);
    EXPECT_LE(t.x, 10);
  }
}

TEST(SupercellDistort, AtomsArePulledTowardTheNamedElementOnly) {
  SliceList s;
  s.atoms = {atom_at("Be", 0, 0, 0), atom_at("Si", 2, 0, 0), atom_at("B ", 0, 3, 0)};
  s.push_from_atoms(0.4f, "Be");
  // s / d^2 toward the Be atom.
  EXPECT_NEAR(s.atoms[1].x, 2 - 0.4 / 4, 1e-7);
  EXPECT_NEAR(s.atoms[2].y, 3 - 0.4 / 9, 1e-7);
  EXPECT_EQ(s.atoms[0].x, 0);
  const std::vector<atom_> now = s.atoms;
  // Exact symbols: "B" is not "B ", and an absent element moves nothing.
  for (const char* name : {"B", "Xe", ""}) {
    s.push_from_atoms(0.4f, name);
    for (size_t i = 0; i < now.size(); i++) EXPECT_EQ(s.atoms[i].y, now[i].y) << name;
  }
  s.push_from_atoms(0.4f, "B ");
  EXPECT_NE(s.atoms[0].y, 0);
  SliceList lone;
  lone.atoms = {atom_at("Be", 1, 2, 3)};
  lone.push_from_atoms(5, "Be");
  EXPECT_EQ(lone.atoms[0].x, 1);
}

TEST(SupercellDistort, ScaleShearAndDisplacementField) {
  SliceList s = column();
  s.scale_positions(2, 0.5, -1);
  EXPECT_EQ(s.atoms[3].x, 8);
  EXPECT_EQ(s.atoms[3].y, 1.75);
  EXPECT_NEAR(s.atoms[3].z, -5.1, 1e-12);
  s = column();
  s.shear(0.1, 0.2);
  EXPECT_NEAR(s.atoms[3].y, 3.5 + 0.4, 1e-12);
  EXPECT_NEAR(s.atoms[3].x, 4 + 0.2 * 3.9, 1e-12);
  // The field is read at (x, y, 0) before the atom moves.
  s = column();
  std::vector<double> asked;
  s.add_displacement_field(
      [&asked](const double p[3], int c) {
        asked.push_back(p[2]);
        return c == 0 ? p[0] : -p[1];
      },
      0.5);
  EXPECT_NEAR(s.atoms[3].x, 4 * 1.5, 1e-12);
  EXPECT_NEAR(s.atoms[3].y, 3.5 * 0.5, 1e-12);
  for (double z : asked) EXPECT_EQ(z, 0);
}

}  // namespace
