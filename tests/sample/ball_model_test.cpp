// SPDX-License-Identifier: GPL-3.0-or-later
// The ball model: size factors by element, the shading of a disc, picking and rectangle selection
// at the drawn centres, pixel lengths, the orientation of the view, the inside-box view and the
// "modello.bmp" picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lib/ZImage/zimage.h"
#include "sample/modello.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "test_helpers.h"

namespace {

SliceList list_of(std::initializer_list<atom_> atoms) {
  SliceList s;
  for (const atom_& a : atoms) s.atoms.push_back(a);
  s.box = make_box(10, 10, 10, 10);
  s.box.cell = mat3D();
  for (int i = 0; i < 3; i++) s.box.cell.m[i][i] = 1;
  return s;
}

// Loads, views from far along z without perspective distortion, and renders.
void show(modello& m, const SliceList& s, float radius = 0.05f) {
  testing::internal::CaptureStdout();
  m.load(s, s.box);
  m.set_radius(radius, s);
  m.set_distance(10000, s);
  m.set_angles(0, 0, 0, s);
  m.render();
  testing::internal::GetCapturedStdout();
}

// Drawn centre of atom i: the brightest pixel near its expected place (the centre is 255).
void centre_of(const modello& m, int atom, int& column, int& row) {
  const int f = 479;
  for (int i = 0; i < m.n_points; i++)
    if (m.point_index[i] == atom) {
      column = static_cast<int>(m.px[i] * f + 0.5);
      row = static_cast<int>(m.py[i] * f + 0.5);
    }
}

}  // namespace

TEST(BallModel, OneElementGivesEqualBallsAndHeavierElementsGrow) {
  modello m;
  const SliceList one = list_of({make_atom("Si", 0, 0, 0), make_atom("Si", 5, 0, 0), make_atom("Si", 0, 5, 0)});
  testing::internal::CaptureStdout();
  m.load(one, one.box);
  testing::internal::GetCapturedStdout();
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(m.size_factor[i], 0.5f);

  // Ranks follow the atomic number, not the order of appearance; twelve elements all differ.
  const char* names[12] = {"Au", "O", "Si", "C", "N", "Fe", "Cu", "Ga", "As", "In", "Pt", "Al"};
  SliceList many;
  for (int i = 0; i < 12; i++) many.atoms.push_back(make_atom(names[i], i, 0, 0));
  testing::internal::CaptureStdout();
  m.load(many, many.box);
  testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(m.size_factor[3], 0.5f);                   // C, the lightest
  EXPECT_FLOAT_EQ(m.size_factor[0], 11.0f / 12.0f + 0.5f);  // Au, the heaviest
  EXPECT_FLOAT_EQ(m.size_factor[1], 2.0f / 12.0f + 0.5f);   // O after C and N
  EXPECT_LT(m.size_factor[10], m.size_factor[0]);           // Pt below Au
}

TEST(BallModel, LoneBallShadingAndClearedPicture) {
  modello m;
  const SliceList s = list_of({make_atom("Si", 0, 0, 0)});
  show(m, s, 0.2f);
  int column = 0, row = 0;
  centre_of(m, 0, column, row);
  EXPECT_EQ(m.pixel(row, column), 255);
  // h = round(r f / 2) with r = radius factor for the one (largest) ball at distance 10000.
  const int h = static_cast<int>(0.2 * 479 / 2 + 0.5);
  // A pixel at d^2 = h^2 / 2: h even, so (h/2, h/2) lies at exactly that distance.
  ASSERT_EQ(h % 2, 0);
  EXPECT_EQ(m.pixel(row + h / 2, column + h / 2), 180);
  EXPECT_EQ(m.pixel(row, column + h), 0);  // the rim itself is outside (d^2 < h^2 only)
  EXPECT_GT(m.pixel(row, column + h - 1), 0);
  EXPECT_EQ(m.pixel(0, 0), 0);
}

TEST(BallModel, PickAndSelectMeasureFromTheDrawnBalls) {
  modello empty;
  EXPECT_EQ(empty.pick(10, 10), -2);

  modello m;
  const SliceList s = list_of({make_atom("Si", 0, 0, 0), make_atom("O", 8, 0, 0), make_atom("Si", 0, 8, 0),
                               make_atom("O", 8, 8, 0)});
  show(m, s);
  for (int a = 0; a < 4; a++) {
    int column, row;
    centre_of(m, a, column, row);
    EXPECT_EQ(m.pick(column, row), a) << "click on the centre of atom " << a;
  }
  int column, row;
  centre_of(m, 0, column, row);
  EXPECT_EQ(m.pick(column + 60, row + 60), -1);  // between the balls

  int_list all;
  EXPECT_EQ(m.select_rect(all, -1, -1, 480, 480), 4);
  // Strict edges: a rectangle whose top edge passes through a centre leaves that atom out. The
  // atoms at x = 8 are drawn on the lowest row of centres (x runs down the rows).
  int_list part;
  int c1, r1;
  centre_of(m, 1, c1, r1);
  EXPECT_EQ(m.select_rect(part, -1, r1, 480, 480), 0);
  EXPECT_EQ(m.select_rect(part, -1, r1 - 1, 480, 480), 2);
  part.clear();
  EXPECT_EQ(m.select_rect(part, -1, -1, 480, r1), 2);  // the atoms at x = 0
  EXPECT_EQ(part[0] % 2 + part[1] % 2, 0);
}

TEST(BallModel, PixelLengthsAtDrawnCentresGiveTheAtomsCoordinates) {
  modello none;
  testing::internal::CaptureStdout();
  EXPECT_EQ(none.pixel_to_length(0, 10, 10), 1.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no point !!!!!\n\n");

  // Negative coordinates too: the length is the model coordinate, not a distance from the edge.
  modello m;
  const SliceList s = list_of({make_atom("Si", -3, 2, 0), make_atom("Si", 7, -5, 1), make_atom("O", 1, 6, -2)});
  show(m, s);
  // One pixel is 1.1 x 12 A / (0.95 x 479) = 0.029 A; the centre is rounded to half of it.
  for (int a = 0; a < 3; a++) {
    int column, row;
    centre_of(m, a, column, row);
    const atom_& at = s.atoms[a];
    EXPECT_NEAR(m.pixel_to_length(0, static_cast<float>(column), static_cast<float>(row)), at.x, 0.016) << a;
    EXPECT_NEAR(m.pixel_to_length(1, static_cast<float>(column), static_cast<float>(row)), at.y, 0.016) << a;
  }
}

// A right-handed triple seen in the default view from +z: +x drawn below, +y to the right, and the
// atom at +z in front of the one at the origin. With all points in [0, 1]^3 the picture is centred
// on 0.5 and 1 A spans 0.95 / 1.1 of the 479 pixels: a coordinate c is drawn at
// 479 (0.5 + (c - 0.5) 0.95 / 1.1) = 446.4 for c = 1 and 32.6 for c = 0 (perspective from 1000 A
// moves this by less than half a pixel).
TEST(BallModel, DefaultViewIsRightHandedWithXDownYRightAndZTowardsTheViewer) {
  modello m;
  const SliceList s = list_of({make_atom("Si", 1, 0, 0), make_atom("Si", 0, 1, 0), make_atom("Si", 0, 0, 1),
                               make_atom("Au", 0, 0, 0)});
  testing::internal::CaptureStdout();
  m.load(s, s.box);
  m.render();
  testing::internal::GetCapturedStdout();
  auto drawn_at = [](double c) { return 479 * (0.5 + (c - 0.5) * 0.95 / 1.1); };
  for (int a = 0; a < 3; a++) {
    int column, row;
    centre_of(m, a, column, row);
    const atom_& at = s.atoms[a];
    EXPECT_NEAR(row, drawn_at(at.x), 1.0) << "atom " << a;
    EXPECT_NEAR(column, drawn_at(at.y), 1.0) << "atom " << a;
    EXPECT_EQ(m.pick(column, row), a);
    EXPECT_EQ(m.pixel(row, column), 255);  // the disc's own centre: nothing drawn over it
    EXPECT_NEAR(m.pixel_to_length(0, static_cast<float>(column), static_cast<float>(row)), at.x, 0.005);
    EXPECT_NEAR(m.pixel_to_length(1, static_cast<float>(column), static_cast<float>(row)), at.y, 0.005);
  }
  int cx, rx, cy, ry;
  centre_of(m, 0, cx, rx);
  centre_of(m, 1, cy, ry);
  EXPECT_GT(rx, 240);  // +x below the centre
  EXPECT_GT(cy, 240);  // +y right of the centre
  // The larger gold disc at the origin shows around the silicon in front of it.
  int cz, rz;
  centre_of(m, 2, cz, rz);
  const int h_si = static_cast<int>(0.05 * 479 * 0.5 / 1.0 / 2 + 0.5);
  EXPECT_EQ(m.pick(cz + h_si + 1, rz), 3);
}

// The potential the simulations use lays x down the rows and y along the columns: an atom at large
// x and small y lies low and to the left there, and so it does in the ball model.
TEST(BallModel, OrientedAsTheSimulatedImageOfTheSameSupercell) {
  SliceList s = list_of({make_atom("Au", 8, 2, 1), make_atom("C", 2, 2, 1), make_atom("C", 2, 8, 1)});
  s.box = make_box(10, 10, 2, 2);
  for (int k = 0; k < 3; k++) s.box.cell.m[k][k] = k == 2 ? 2 : 10;
  testing::internal::CaptureStdout();
  ASSERT_EQ(s.reslice(1), 0);
  ASSERT_EQ(s.write_cella_files(), 1);
  Param_cl table;
  table.set(56, 64);
  table.set(50, 1);
  table.set(51, 1);
  table.set(0, 200);
  potenziale v(table);
  ASSERT_EQ(v.build_real("cella1.dat", 2), 0);
  modello m;
  m.load(s, s.box);
  m.render();
  testing::internal::GetCapturedStdout();

  int peak_row = 0, peak_column = 0;
  for (int i = 0; i < v.nx; i++)
    for (int j = 0; j < v.ny; j++)
      if (v.re[i][j] > v.re[peak_row][peak_column]) {
        peak_row = i;
        peak_column = j;
      }
  EXPECT_NEAR(peak_row, 0.8 * v.nx, 1);  // the gold, low and left in the simulated image
  EXPECT_NEAR(peak_column, 0.2 * v.ny, 1);
  int column[3], row[3];
  for (int a = 0; a < 3; a++) centre_of(m, a, column[a], row[a]);
  EXPECT_GT(row[0], 240);
  EXPECT_LT(column[0], 240);
  EXPECT_GT(row[0], row[1]);        // gold below the carbon at the same y
  EXPECT_EQ(column[0], column[1]);
  EXPECT_GT(column[2], column[1]);  // the carbon at large y to the right
  EXPECT_EQ(row[2], row[1]);
}

TEST(BallModel, InsideBoxHidesAtomsOutsideAndKeepsThoseOnAFace) {
  modello m;
  const SliceList s = list_of({make_atom("Si", 0, 0, 0), make_atom("Si", 2, 2, 2), make_atom("Si", 9, 9, 9)});
  m.inside_only = 1;
  m.box_hi[0] = m.box_hi[1] = m.box_hi[2] = 2;  // atom 1 lies on the upper faces
  testing::internal::CaptureStdout();
  m.load(s, s.box);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(m.size_factor[0], 0);
  EXPECT_GT(m.size_factor[1], 0);
  EXPECT_EQ(m.size_factor[2], 0);
}

TEST(BallModel, BitmapIsEightBitGreyWithThePicture) {
  modello m;
  const SliceList s = list_of({make_atom("Si", 0, 0, 0), make_atom("Au", 6, 3, 1)});
  show(m, s);
  ASSERT_EQ(m.save_bitmap(), 1);
  ZBmpImage back;
  testing::internal::CaptureStdout();
  ASSERT_EQ(back.load("modello.bmp"), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(back.get_bits(), 8);
  EXPECT_EQ(back.get_width(), 480);
  EXPECT_EQ(back.get_height(), 480);
  for (int j : {0, 1, 128, 255}) {
    EXPECT_EQ(back.get_palette()[j][0], j);
    EXPECT_EQ(back.get_palette()[j][2], j);
  }
  long differences = 0, lit = 0;
  for (int r = 0; r < 480; r++)
    for (int c = 0; c < 480; c++) {
      differences += back.row(r)[c] != m.pixel(r, c);
      lit += m.pixel(r, c) > 0;
    }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(lit, 100);
}

TEST(BallModel, DepthSortDrawsNearBallsOverFarOnes) {
  // Two atoms at the same x, y: the nearer one (larger z after the view) is drawn last, so its
  // (larger) disc's centre value wins; the heavier element is placed far to show the order.
  modello m;
  const SliceList s = list_of({make_atom("Si", 0, 0, 5), make_atom("Au", 0, 0, -5), make_atom("O", 10, 10, 0)});
  show(m, s);
  for (int i = 1; i < m.n_points - modello::aux_count; i++) EXPECT_LE(m.pz[i - 1], m.pz[i]);
  int column, row;
  centre_of(m, 0, column, row);
  EXPECT_EQ(m.pick(column, row), 0);  // the near Si is the disc seen there
  // The near Si disc is the smaller one: just outside it, the far Au still shows.
  const int h_si = static_cast<int>(0.05f * 479 * (0.5f + 1.0f / 3) / (0.5f + 2.0f / 3) / 2 + 0.5);
  EXPECT_GT(m.pixel(row, column + h_si + 1), 0);
  EXPECT_EQ(m.pick(column + h_si + 1, row), 1);  // and is picked there
  EXPECT_EQ(m.pixel(row, column), 255);
}
