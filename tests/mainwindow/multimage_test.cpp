// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Multimage run headless: the correlation shift of a moved copy, alignment by reference
// points, the join and the reference-point pick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

namespace {

using menu_testing::MenuFixture;

std::string name_of(const immagini& image) {
  char buffer[120];
  image.get_name(buffer);
  return buffer;
}

class Multimage : public MenuFixture {
 protected:
  std::vector<float> random_values(int rows, int columns, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(rows) * columns);
    for (float& x : v) x = u(gen);
    return v;
  }
};

// arg1 is arg2 moved by (7, 12) with wrap: "al xcr" finds the shift and hands over arg1 moved back,
// (rows - 7) x (columns - 12), equal to arg2's top-left part.
TEST_F(Multimage, CorrelationShiftMovesArg1BackOntoArg2) {
  const int n = 64, m = 64;
  const std::vector<float> v = random_values(n, m, 11);
  auto at = [&](int i, int j) { return v[static_cast<size_t>((i + n) % n) * m + (j + m) % m]; };
  const int second = put("reference", n, m, [&](int i, int j) { return at(i, j); });
  put("moved", n, m, [&](int i, int j) { return at(i - 7, j - 12); });
  set_arg(2, second);
  const std::string console = run({"Tools", "Multimage", "al xcr"});
  EXPECT_NE(console.find("translate by 7 12 \n"), std::string::npos) << console;
  // The same pair scaled to values of 1e-6 (the correlation scaled and squared in single precision
  // was 0 everywhere and gave the shift 0 0).
  {
    const int small_ref = put("small reference", n, m, [&](int i, int j) { return 1e-6 * at(i, j); });
    put("small moved", n, m, [&](int i, int j) { return 1e-6 * at(i - 7, j - 12); });
    set_arg(2, small_ref);
    const std::string small = run({"Tools", "Multimage", "al xcr"});
    EXPECT_NE(small.find("translate by 7 12 \n"), std::string::npos) << small;
    put("moved", n, m, [&](int i, int j) { return at(i - 7, j - 12); });
    set_arg(2, second);
    run({"Tools", "Multimage", "al xcr"});
  }
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, n - 7);
  ASSERT_EQ(r.ny, m - 12);
  EXPECT_EQ(name_of(r), "trans of moved");
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++) ASSERT_EQ(r.re[i][j], at(i, j)) << i << "," << j;
}

// arg1 is arg2 moved the other way, by (-6, -3) on an oblong image: the correlation peak lies past
// the half of each axis and stands for that negative shift; arg1 comes back onto arg2 (its spot at
// arg2's spot), not cut to a sliver at the far corner.
TEST_F(Multimage, CorrelationShiftOfANegativeMove) {
  const int n = 64, m = 96;
  const std::vector<float> v = random_values(n, m, 17);
  auto at = [&](int i, int j) { return v[static_cast<size_t>((i + n) % n) * m + (j + m) % m]; };
  const int second = put("reference", n, m, [&](int i, int j) { return at(i, j); });
  put("moved", n, m, [&](int i, int j) { return at(i + 6, j + 3); });
  set_arg(2, second);
  const std::string console = run({"Tools", "Multimage", "al xcr"});
  EXPECT_NE(console.find("translate by -6 -3 \n"), std::string::npos) << console;
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, n + 6);
  ASSERT_EQ(r.ny, m + 3);
  for (int i = 6; i < n; i++)
    for (int j = 3; j < m; j++) ASSERT_EQ(r.re[i][j], at(i, j)) << i << "," << j;
}

// Reference points picked by double clicks at zoom 2 on two oblong images whose three spots differ
// by 6 rows and 3 columns: "align" moves arg1's spots onto arg2's (6 rows down, 3 columns right).
TEST_F(Multimage, AlignMovesTheReferencePointsOntoArg2sAtAnyZoom) {
  auto spots = [](double dr, double dc) {
    return [dr, dc](int i, int j) {
      auto g = [&](double r, double c) { return std::exp(-((i - r - dr) * (i - r - dr) + (j - c - dc) * (j - c - dc)) / 4.0); };
      return g(20, 40) + 0.5 * g(50, 40) + 0.25 * g(20, 10);
    };
  };
  auto pick_three = [&](double dr, double dc) {
    arg1().set_zoom(2);
    form->pick_mode = 15;
    const int points[3][2] = {{40, 20}, {10, 20}, {40, 50}};  // (column, row) of the three spots
    ::testing::internal::CaptureStdout();
    for (const auto& q : points) {
      form->immago1->user_mouse_move({}, static_cast<int>(2 * (q[0] + dc)), static_cast<int>(2 * (q[1] + dr)));
      ASSERT_TRUE(form->immago1->user_dbl_click());
    }
    ::testing::internal::GetCapturedStdout();
  };
  const int second = put("b", 70, 90, spots(6, 3));
  pick_three(6, 3);
  put("a", 70, 90, spots(0, 0));
  pick_three(0, 0);
  EXPECT_EQ(arg1().ref_points[1][0], 10);  // image pixels, column first
  EXPECT_EQ(arg1().ref_points[2][1], 50);
  set_arg(2, second);
  run({"Tools", "Multimage", "align"});
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 76);
  ASSERT_EQ(r.ny, 93);
  for (int i = 0; i < r.nx; i++)
    for (int j = 0; j < r.ny; j++) {
      const double want = i < 6 || j < 3 ? 0.0 : spots(6, 3)(i, j);
      ASSERT_NEAR(r.re[i][j], want, 1e-6) << i << "," << j;
    }
}

TEST_F(Multimage, AlignByReferencePoints) {
  const std::vector<float> v = random_values(16, 20, 3);
  const int first = put("a", 16, 20, [&](int i, int j) { return v[static_cast<size_t>(i) * 20 + j]; });
  const int second = put("b", 16, 20, [](int, int) { return 0.0; });
  const int points[3][2] = {{10, 12}, {2, 12}, {10, 3}};
  auto set_points = [&](int index, int scale) {
    immagini& image = form->archive.get_image(index + 1);
    for (int k = 0; k < 3; k++)
      for (int c = 0; c < 2; c++) image.ref_points[k][c] = scale * points[k][c];
  };
  set_points(first, 1);
  set_points(second, 1);
  set_arg(1, first);
  set_arg(2, second);
  run({"Tools", "Multimage", "align"});
  const immagini& copy = arg1();
  ASSERT_EQ(copy.nx, 16);
  ASSERT_EQ(copy.ny, 20);
  EXPECT_EQ(name_of(copy), "trans of axy-stretch");
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 20; j++) EXPECT_NEAR(copy.re[i][j], v[static_cast<size_t>(i) * 20 + j], 1e-6);

  // arg2's points at twice arg1's: arg1 stretched to twice its size, with no shift.
  set_points(second, 2);
  set_arg(1, first);
  run({"Tools", "Multimage", "align"});
  EXPECT_EQ(arg1().nx, 32);
  EXPECT_EQ(arg1().ny, 40);
  EXPECT_NEAR(arg1().re[31][39], v[15 * 20 + 19], 1e-6);

  // Coincident reference coordinates: refused with a message, nothing appended.
  const int before = form->archive.count();
  set_points(first, 0);
  set_arg(1, first);
  marvitel::testing::respond_message(ui::mrOk, "share a coordinate");
  run({"Tools", "Multimage", "align"});
  EXPECT_EQ(form->archive.count(), before);
}

// Two 64 x 64 views of one random specimen S: arg2 is S's corner at (0, 0), arg1 the part of S at
// the known offset (a, b). The joint image is S over the union of both views, (64 + |a|) x (64 +
// |b|): shifts at 0, within 2 pixels, at the border of the correlation and at exactly half the size.
TEST_F(Multimage, JoinFindsTheKnownShiftAndRebuildsTheSpecimen) {
  const int n = 64;
  struct join_case {
    int a, b;
  };
  for (const join_case c : {join_case{15, 0}, join_case{0, 32}, join_case{0, 0}, join_case{1, 2}, join_case{10, 20},
                            join_case{32, 0}, join_case{-7, 5}}) {
    const int rows = n + std::abs(c.a), columns = n + std::abs(c.b);
    const std::vector<float> v = random_values(rows, columns, 23);
    auto S = [&](int i, int j) { return v[static_cast<size_t>(i) * columns + j]; };
    // S's pixel (0, 0) is at the union's corner: the view at the negative offset starts there.
    const int r2 = c.a < 0 ? -c.a : 0, c2 = c.b < 0 ? -c.b : 0;
    const int second = put("reference", n, n, [&](int i, int j) { return S(i + r2, j + c2); });
    put("moved", n, n, [&](int i, int j) { return S(i + r2 + c.a, j + c2 + c.b); });
    set_arg(2, second);
    const int before = form->archive.count();
    run({"Tools", "Multimage", "join arg1& arg2"});
    ASSERT_EQ(form->archive.count(), before + 2) << c.a << "," << c.b;
    const immagini& joint = form->archive.get_image(before);
    EXPECT_EQ(name_of(joint), "joint");
    ASSERT_EQ(joint.nx, rows) << c.a << "," << c.b;
    ASSERT_EQ(joint.ny, columns) << c.a << "," << c.b;
    int wrong = 0;
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) {
        const bool in2 = i >= r2 && i < r2 + n && j >= c2 && j < c2 + n;
        const bool in1 = i >= r2 + c.a && i < r2 + c.a + n && j >= c2 + c.b && j < c2 + c.b + n;
        const float expected = in1 || in2 ? S(i, j) : 0.0f;
        if (joint.re[i][j] != expected) wrong++;
      }
    EXPECT_EQ(wrong, 0) << c.a << "," << c.b;
  }
}

// Two 64 x 64 views of a random specimen that share only 2 columns (an overlap far below an eighth
// of the image) cannot be placed: refused with a message, nothing appended.
TEST_F(Multimage, JoinOfASliverOfOverlapIsRefused) {
  const int n = 64, columns = 2 * n - 2;
  const std::vector<float> v = random_values(n, columns, 29);
  auto S = [&](int i, int j) { return v[static_cast<size_t>(i) * columns + j]; };
  const int second = put("reference", n, n, [&](int i, int j) { return S(i, j); });
  put("moved", n, n, [&](int i, int j) { return S(i, j + n - 2); });
  set_arg(2, second);
  const int before = form->archive.count();
  marvitel::testing::respond_message(ui::mrOk,
                                     "arg1 and arg2 share no overlap of at least an eighth of the image: nothing joined");
  run({"Tools", "Multimage", "join arg1& arg2"});
  EXPECT_EQ(form->archive.count(), before);
}

// Operands of different sizes are refused with a message; nothing is appended.
TEST_F(Multimage, JoinOfDifferentSizesIsRefused) {
  const int second = put("b", 32, 48, [](int i, int j) { return i + j; });
  put("a", 64, 64, [](int i, int j) { return i * j; });
  set_arg(2, second);
  const int before = form->archive.count();
  marvitel::testing::respond_message(ui::mrOk, "one size");
  run({"Tools", "Multimage", "join arg1& arg2"});
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(Multimage, JoinHandsOverTheJointImageThenTheCorrelation) {
  const std::vector<float> v = random_values(32, 32, 5);
  const int second = put("b", 32, 32, [&](int i, int j) { return v[static_cast<size_t>(i) * 32 + j]; });
  put("a", 32, 32, [&](int i, int j) { return v[static_cast<size_t>(i) * 32 + j]; });
  set_arg(2, second);
  const int before = form->archive.count();
  run({"Tools", "Multimage", "join arg1& arg2"});
  ASSERT_EQ(form->archive.count(), before + 2);
  EXPECT_EQ(name_of(form->archive.get_image(before)), "joint");
  EXPECT_EQ(arg1().nx, 32);
  EXPECT_GT(form->max_lists[1].get_count(), 0);

  run({"Tools", "Multimage", "set_ref"});
  EXPECT_EQ(form->pick_mode, 15);
}

}  // namespace
