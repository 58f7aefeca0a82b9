// SPDX-License-Identifier: GPL-3.0-or-later
// Supports from the region of interest, polygons, pinhole rings, sectors, spirals and the radial
// kernels in the wrap-around layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/immagini.h"
#include "tests/processing/image_fixtures.h"

using fixtures::real_image;

namespace {
int count_ones(const immagini& m) {
  int c = 0;
  for (int i = 0; i < m.nx; i++)
    for (int j = 0; j < m.ny; j++) c += m.re[i][j] == 1.0f;
  return c;
}
}  // namespace

// Both cover the region drawn: right and bottom lie one past it, so {2, 3, 6, 5} is rows 3..4 and
// columns 2..5; no region drawn is the whole image.
TEST(Supports, RectAndFillCoverTheRegionDrawn) {
  immagini src = real_image(10, 12, [](int, int) { return 0.0; });
  src.set_size(3.0, 4.0);
  src.set_roi(image_rect{2, 3, 6, 5});  // columns 2..5, rows 3..4
  immagini r;
  r.set_name("keep");
  r.support_rect(src, 7.0, -1.0);
  EXPECT_EQ(r.re[3][2], 7.0f);
  EXPECT_EQ(r.re[4][5], 7.0f);
  EXPECT_EQ(r.re[5][5], -1.0f);
  EXPECT_EQ(r.re[4][6], -1.0f);
  EXPECT_EQ(r.re[2][2], -1.0f);
  EXPECT_STREQ(r.name, "keep");
  EXPECT_DOUBLE_EQ(r.size_y, 4.0);
  src.fill_roi(9.0f);
  EXPECT_EQ(src.re[3][2], 9.0f);
  EXPECT_EQ(src.re[4][5], 9.0f);
  EXPECT_EQ(src.re[5][5], 0.0f);
  EXPECT_EQ(src.re[4][6], 0.0f);
  double filled = 0;
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 12; j++) filled += src.re[i][j];
  EXPECT_EQ(filled, 8 * 9.0);
  src.set_roi(image_rect{0, 0, 0, 0});
  r.support_rect(src, 1.0, 0.0);
  EXPECT_EQ(count_ones(r), 120);
}

TEST(Supports, CircleRadiusIsHalfTheRegionHeight) {
  immagini src = real_image(100, 200, [](int, int) { return 0.0; });
  src.set_roi(image_rect{50, 30, 150, 70});  // 40 rows high, 100 columns wide; centre (50, 100)
  immagini r;
  r.support_circle(src, 1.0, 0.0);
  EXPECT_EQ(r.re[50][120], 1.0f);
  EXPECT_EQ(r.re[50][121], 0.0f);
  EXPECT_EQ(r.re[30][100], 1.0f);
  EXPECT_EQ(r.re[29][100], 0.0f);
  r.support_disc(src, 10.0, 20.0, 3.0);
  EXPECT_EQ(count_ones(r), 29);  // lattice points within radius 3
}

// On pixels of 0.5 A down the rows and 0.8 A along the columns the circle is round in lengths: a
// region 40 rows high gives a radius of 20 rows = 10 A, which is 12.5 columns. (It was 20 columns,
// an ellipse of 10 x 16 A.)
TEST(Supports, CircleIsRoundInLengthsOnOblongPixels) {
  immagini src = real_image(100, 200, [](int, int) { return 0.0; });
  src.set_size(50.0, 160.0);
  src.set_roi(image_rect{50, 30, 150, 70});  // centre (50, 100)
  immagini r;
  r.support_circle(src, 1.0, 0.0);
  EXPECT_EQ(r.re[50][112], 1.0f);
  EXPECT_EQ(r.re[50][113], 0.0f);
  EXPECT_EQ(r.re[50][88], 1.0f);
  EXPECT_EQ(r.re[50][87], 0.0f);
  EXPECT_EQ(r.re[30][100], 1.0f);
  EXPECT_EQ(r.re[29][100], 0.0f);
  // 45 degrees: 10 A / sqrt 2 = 7.07 A is 14.1 rows and 8.8 columns.
  EXPECT_EQ(r.re[50 + 14][100 + 8], 1.0f);
  EXPECT_EQ(r.re[50 + 15][100 + 9], 0.0f);
}

TEST(Supports, PolygonVerticesAndEdgeMidpoints) {
  immagini src = real_image(101, 101, [](int, int) { return 0.0; });
  immagini r;
  const double R = 30.0;
  r.polygon_support(src, R, 6, 2.0);
  const double c = 50.5;  // real halves
  auto inside = [&](double dist, double angle_deg) {
    const double a = angle_deg * M_PI / 180.0;
    const int i = static_cast<int>(std::lround(c + dist * std::sin(a)));
    const int j = static_cast<int>(std::lround(c + dist * std::cos(a)));
    return r.re[i][j] == 1.0f;
  };
  for (double angle : {0.0, 60.0, 120.0, 180.0, 240.0, 300.0}) {
    EXPECT_TRUE(inside(R - 1.5, angle)) << angle;  // toward a vertex
    EXPECT_FALSE(inside(R + 1.5, angle)) << angle;
  }
  const double mid = R * std::cos(M_PI / 6);
  for (double angle : {30.0, 90.0, 150.0, 210.0, 270.0, 330.0}) {
    EXPECT_TRUE(inside(mid - 1.5, angle)) << angle;
    EXPECT_FALSE(inside(mid + 1.5, angle)) << angle;
  }
  r.polygon_support(src, R, 6, 0.0);  // p = 0: the disc of radius R
  EXPECT_NEAR(count_ones(r), M_PI * R * R, 0.02 * M_PI * R * R);
}

TEST(Kernels, OriginAtCornerWithPeriodicWrap) {
  immagini src = real_image(16, 8, [](int, int) { return 0.0; });
  src.set_size(32.0, 8.0);  // 2 length units per pixel along the rows
  immagini g;
  g.gauss_fourier(src, 4.0);  // 2 pixels along the rows, 4 along the columns
  EXPECT_EQ(g.re[0][0], 1.0f);
  EXPECT_FLOAT_EQ(g.re[1][0], g.re[15][0]);
  EXPECT_NEAR(g.re[2][0], std::exp(-1.0), 1e-6);
  EXPECT_NEAR(g.re[0][4], std::exp(-1.0), 1e-6);
  EXPECT_DOUBLE_EQ(g.size_x, 32.0);
  g.gaussian_beam(src, 4.0, 2.0);
  EXPECT_NEAR(g.re[0][2], std::exp(-1.0), 1e-6);
  g.gauss_pixels(src, 2.0);
  EXPECT_NEAR(g.re[14][2], std::exp(-2.0), 1e-6);
  // r e^{-(r/a)^2} at 4 A along the rows (2 pixels of 2 A) and along the columns (4 pixels of 1 A):
  // 4 e^{-1} on both.
  g.radial_gauss(src, 4.0);
  EXPECT_NEAR(g.re[2][0], 4 * std::exp(-1.0), 1e-5);
  EXPECT_NEAR(g.re[0][4], 4 * std::exp(-1.0), 1e-5);
  EXPECT_EQ(g.re[0][0], 0.0f);

  g.log_radius(src, 4.0);
  EXPECT_FLOAT_EQ(g.re[0][0], static_cast<float>(std::log(1e-20)));
  EXPECT_NEAR(g.re[4][0], std::log(4.0), 1e-6);
  g.inverse_power(src, 4.0, 2);
  EXPECT_EQ(g.re[0][0], 1.0f);
  EXPECT_NEAR(g.re[4][0], 1.0 / 16.0, 1e-7);
}

TEST(Kernels, OddSmoothKernelPeaksAtTheOriginPixel) {
  // Wrap-around offsets on 5 pixels: 0, 1, 2, -2, -1; exp(-d^2 / w^2) with w = 2.
  immagini k;
  k.set_size(3.0, 3.0);
  k.smooth(5, 2.0);
  ASSERT_EQ(k.nx, 5);
  EXPECT_FLOAT_EQ(k.re[0][0], 1.0f);
  EXPECT_FLOAT_EQ(k.re[0][1], static_cast<float>(std::exp(-1.0 / 4.0)));
  EXPECT_FLOAT_EQ(k.re[1][1], static_cast<float>(std::exp(-2.0 / 4.0)));
  EXPECT_FLOAT_EQ(k.re[3][0], static_cast<float>(std::exp(-4.0 / 4.0)));
  EXPECT_FLOAT_EQ(k.re[4][4], k.re[1][1]);
  EXPECT_EQ(k.centre[0], 2.0f);
  EXPECT_DOUBLE_EQ(k.size_x, 3.0);
}

TEST(Masks, PinholesSectorsAndSpirals) {
  immagini src = real_image(64, 64, [](int, int) { return 0.0; });
  immagini m;
  m.pinhole_ring(src, 4, 2.5, 20.0);
  EXPECT_EQ(count_ones(m), 4 * 21);  // 21 lattice points within radius 2.5
  EXPECT_EQ(m.re[52][32], 1.0f);
  EXPECT_EQ(m.re[32][52], 1.0f);
  EXPECT_EQ(m.re[32][32], 0.0f);

  m.sector_mask(src, 3, 1.0, 10.0);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      if ((i - 32) * (i - 32) + (j - 32) * (j - 32) <= 100) {
        EXPECT_EQ(m.re[i][j], 0.0f);
      }
    }
  EXPECT_GT(count_ones(m), 0);
  EXPECT_EQ(m.re[2][32], 1.0f);  // angle -pi (k = 0), row offset -30

  src.set_size(0.0, 1.0);
  ::testing::internal::CaptureStdout();
  m.spiral_mask(src, 0.1, 0.2, 2);
  immagini l;
  l.spiral_mask_long(src, 0.1, 0.2, 3);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(m.size_x, 1.0);
  EXPECT_GT(count_ones(m), 50);
  EXPECT_GT(count_ones(l), 200);
  // kr = 0.1 / (2 pi) 1/A and zmax = (1/2) / (0.025 kr) = 200 pi A.
  const std::string lines = "kr=0.015915 A^-1 alfa=0.000398\nzmax =1.256637e+03 A  1.256637e-07 m\n";
  EXPECT_EQ(out, lines + lines);
}
