// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/map_inversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/immagini.h"

namespace {

// Map a grows down the rows, map b along the columns, so every pixel has its own pair.
void make_maps(immagini& a, immagini& b, int rows, int columns, double x, double y) {
  // Both maps are reassigned as one-component images, so any earlier contents and size are dropped
  // before the values are written.
  a = immagini(rows, columns, 1);
  b = immagini(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      // With a = 0.1 i and b = 0.05 j, the pair (0.2, 0.15) matches only pixel (2, 3), and a
      // target between grid values still has a single nearest pixel.
      a.re[i][j] = 0.1f * i;
      b.re[i][j] = 0.05f * j;
    }
  // The first size spans the rows and the second the columns: with 3 x 4 pixels and sizes 30 and
  // 8, one row step is 10 and one column step is 2.
  a.set_size(x, y);
  b.set_size(x, y);
}

TEST(MapInversion, NearestPairGivesPhysicalColumnThenRow) {
  immagini a, b;
  make_maps(a, b, 3, 4, 30.0, 8.0);
  struct {
    double ta, tb;
    int i, j;
  } cases[] = {{0.2, 0.15, 2, 3}, {0.0, 0.0, 0, 0}, {0.11, 0.06, 1, 1}, {5.0, -5.0, 2, 0}};
  for (const auto& c : cases) {
    const double target[2] = {c.ta, c.tb};
    double xy[2] = {-1, -1};
    ::testing::internal::CaptureStdout();
    // The function returns the output array it was given, so its result can be used directly.
    EXPECT_EQ(find_xy_from_maps(target, xy, a, b), xy);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // xy[0] is the column times the column step and xy[1] the row times the row step: for (0.11,
    // 0.06) the nearest pixel (1, 1) gives xy = (2, 10).
    EXPECT_NEAR(xy[0], c.j * 8.0 / 4, 1e-12) << c.ta << " " << c.tb;
    EXPECT_NEAR(xy[1], c.i * 30.0 / 3, 1e-12);
    // rfind with start 0 returns 0 only when the printed line begins with this row, column and
    // dmin prefix.
    EXPECT_EQ(out.rfind("i =" + std::to_string(c.i) + "  j=" + std::to_string(c.j) + " dmin=", 0), 0u) << out;
  }
}

TEST(MapInversion, TiesKeepTheFirstPixelInRowOrder) {
  immagini a(2, 3, 1), b(2, 3, 1);  // all zero but two pixels at the same distance from the target
  a.re[0][2] = 1.0f;
  a.re[1][0] = 1.0f;
  a.set_size(2.0, 3.0);
  // Pixels (0, 2) and (1, 0) both hold a = 1 and b = 0, so both are at distance 0, and the
  // expected output keeps (0, 2), the first in row order.
  const double target[2] = {1.0, 0.0};
  double xy[2];
  ::testing::internal::CaptureStdout();
  find_xy_from_maps(target, xy, a, b);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "i =0  j=2 dmin=0.000000\n");
  EXPECT_DOUBLE_EQ(xy[0], 2.0);
  EXPECT_DOUBLE_EQ(xy[1], 0.0);
}

TEST(MapInversion, ComplexMapsAreSearchedOnTheirDisplayedComponent) {
  immagini a(1, 2, 2), b(1, 2, 1);
  a.re[0][0] = 3.0f, a.im[0][0] = 4.0f;  // modulus 5
  a.re[0][1] = 5.0f, a.im[0][1] = 0.0f;  // real part 5
  a.set_size(1.0, 2.0);
  a.set_component(2);  // modulus: both match, the first wins
  const double target[2] = {5.0, 0.0};
  double xy[2];
  ::testing::internal::CaptureStdout();
  find_xy_from_maps(target, xy, a, b);
  a.set_component(0);  // real part: only the second matches
  double xy2[2];
  find_xy_from_maps(target, xy2, a, b);
  ::testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(xy[0], 0.0);
  EXPECT_DOUBLE_EQ(xy2[0], 1.0);
}

TEST(MapInversion, MapsToXyReplacesEachMeasuredPairByItsPosition) {
  immagini a, b;
  make_maps(a, b, 4, 5, 40.0, 10.0);
  immagini ma(2, 2, 1), mb(2, 2, 1);
  const int pick[2][2][2] = {{{3, 4}, {0, 0}}, {{1, 2}, {2, 1}}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      ma.re[i][j] = a.re[pick[i][j][0]][pick[i][j][1]] + 0.001f;  // slightly off the reference
      mb.re[i][j] = b.re[pick[i][j][0]][pick[i][j][1]] - 0.001f;
    }
  ::testing::internal::CaptureStdout();
  // The measured maps are overwritten in place with positions, and 0 reports success.
  ASSERT_EQ(maps_to_xy(ma, mb, a, b), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The first printed line belongs to measured pixel (0, 0), whose nearest reference pixel is (3,
  // 4); the 0.001 offsets leave dmin near zero.
  EXPECT_EQ(out.rfind("i =3  j=4 dmin=0.0", 0), 0u) << out;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      // ma receives the column position and mb the row position: pick (1, 2) gives ma = 2 x 10/5 =
      // 4 and mb = 1 x 40/4 = 10.
      EXPECT_FLOAT_EQ(ma.re[i][j], pick[i][j][1] * 10.0f / 5) << i << j;
      EXPECT_FLOAT_EQ(mb.re[i][j], pick[i][j][0] * 40.0f / 4) << i << j;
    }
}

TEST(MapInversion, MapsToXyRefusesASmallerSecondImage) {
  immagini a, b;
  make_maps(a, b, 3, 3, 1.0, 1.0);
  immagini ma(2, 2, 1), mb(1, 2, 1);
  ma.re[1][1] = 7.0f;
  // mb has one row against ma's two, so the call returns -1 and ma keeps the 7 it held.
  EXPECT_EQ(maps_to_xy(ma, mb, a, b), -1);
  EXPECT_EQ(ma.re[1][1], 7.0f);
}

}  // namespace

TEST(MapInversion, APixelThatIsNotANumberIsSkipped) {
  // The pair (0.2, 0.15) lies at pixel (2, 3) whatever NaN sits elsewhere: position (3 x 8/4, 2 x 30/3).
  immagini a, b;
  make_maps(a, b, 3, 4, 30.0, 8.0);
  a.re[0][0] = std::nanf("");
  b.re[1][2] = std::nanf("");
  const double target[2] = {0.2, 0.15};
  double xy[2] = {-1, -1};
  ::testing::internal::CaptureStdout();
  find_xy_from_maps(target, xy, a, b);
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("i =2  j=3 dmin=", 0), 0u);
  EXPECT_NEAR(xy[0], 6.0, 1e-12);
  EXPECT_NEAR(xy[1], 20.0, 1e-12);
  // A target that is not a number has no position.
  const double lost[2] = {std::nan(""), 0.1};
  ::testing::internal::CaptureStdout();
  find_xy_from_maps(lost, xy, a, b);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::isnan(xy[0]) && std::isnan(xy[1]));
}
