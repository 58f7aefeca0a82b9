// SPDX-License-Identifier: GPL-3.0-or-later
// Polar layouts: unrolling about the corner or a chosen centre and rebuilding Cartesian images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/immagini.h"

namespace {

// exp(-r^2 / w^2) about pixel (0, 0), distances taken periodically.
immagini corner_gaussian(int n, double w) {
  immagini img(n, n, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const double di = i < n / 2 ? i : i - n, dj = j < n / 2 ? j : j - n;
      img.re[i][j] = static_cast<float>(std::exp(-(di * di + dj * dj) / (w * w)));
    }
  return img;
}

}  // namespace

TEST(Polar, UnpolarThenPolarRebuildsTheCentredSource) {
  const int n = 128;
  const immagini g = corner_gaussian(n, 10.0);
  immagini layout, back, centred;
  testing::internal::CaptureStdout();
  layout.make_unpolar(g, 1.0f);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(layout.nx, 64);
  ASSERT_EQ(layout.ny, 64);
  EXPECT_NE(out.find("t=0.000000\tr=58.000000\t"), std::string::npos);
  // A radial function gives rows constant along the angle.
  for (int j = 0; j < 64; j++) EXPECT_NEAR(layout.re[20][j], std::exp(-4.0), 2e-3);

  back.make_polar(layout, 2.0f, 0);
  ASSERT_EQ(back.nx, 128);
  ASSERT_EQ(back.ny, 128);
  centred.swap_quadrants(g);
  const int N = 64;
  for (int i = 0; i < 128; i++)
    for (int j = 0; j < 128; j++) {
      const double rho = std::hypot(i - N, j - N);
      if (rho < N - 1) {
        ASSERT_NEAR(back.re[i][j], centred.re[i][j], 1e-2) << i << "," << j;
      } else if (rho >= N) {
        ASSERT_EQ(back.re[i][j], 0.0f);
      }
    }
}

TEST(Polar, RadiusFlagDividesTheCentreByATinyNumber) {
  immagini layout(8, 16, 1);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 16; j++) layout.re[i][j] = 1.0f + i;
  immagini flat, weighted;
  flat.make_polar(layout, 2.0f, 0);
  weighted.make_polar(layout, 2.0f, 1);
  EXPECT_FLOAT_EQ(flat.re[8][8], 1.0f);
  EXPECT_NEAR(weighted.re[8][8], 1e10, 1e4);
  EXPECT_NEAR(weighted.re[8][11], (1.0f + 3.0f) / 3.0f, 1e-5);
}

TEST(Polar, ScaledLayoutUsesTheRegionCentreAndLogRadius) {
  immagini src(64, 64, 1);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) src.re[i][j] = static_cast<float>(i + 100 * j);
  src.set_roi(image_rect{10, 20, 30, 40});  // left, top, right, bottom
  immagini out;
  testing::internal::CaptureStdout();
  out.analyse_unpolar(src, 4.0f, 1.0f, 1, 32.0f, 0);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(console.rfind("rect 10 30 20 40\n", 0), 0u);
  // The source's display centre moved to the middle of its region, x (column) first.
  EXPECT_FLOAT_EQ(src.centre[0], 20.0f);
  EXPECT_FLOAT_EQ(src.centre[1], 30.0f);
  ASSERT_EQ(out.nx, 32);
  // Mode 4: row 0 lies at a radius of S e^-32, i.e. on the centre pixel.
  EXPECT_NEAR(out.re[0][0], 30 + 100 * 20, 1e-2);
  // Row i at radius S exp(32 (i - S) / S) along the rows for column 0.
  const double rho = 32 * std::exp(32.0 * (28 - 32) / 32);
  EXPECT_NEAR(out.re[28][0], 30 + rho + 100 * 20, 1e-2);

  immagini twice;
  testing::internal::CaptureStdout();
  twice.make_unpolar_scaled(src, 1.0f, 2.0f, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(twice.nx, 64);
  EXPECT_EQ(twice.ny, 64);
}
