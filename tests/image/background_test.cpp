// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of region statistics, extremes, averages, barycentre and the background removals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/scattering.h"
#include "image/immagini.h"
#include "../support/paths.h"

namespace {

immagini constant(int rows, int cols, float v, int type = 1) {
  immagini img(rows, cols, type);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) img.re[i][j] = v;
  img.roi_full();
  return img;
}

std::string stop_capture() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(BackgroundStatistics, ConstantRegionGivesMeanZeroSigmaAndPixelCount) {
  immagini img = constant(6, 6, 5.0f);
  img.set_roi(image_rect{1, 2, 3, 4});  // 2 x 2 at zoom 1
  img.set_zoom(1.0);
  float out[8];
  testing::internal::CaptureStdout();
  img.statistics(out, 1);
  const std::string text = stop_capture();
  EXPECT_FLOAT_EQ(out[0], 5.0f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[5], 20.0f);
  EXPECT_NE(text.find("***statistics***\n"), std::string::npos);
  EXPECT_NE(text.find("N pix=4.000000 (2 x 2)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("additional background"), std::string::npos);
  EXPECT_EQ(text.find("corrected"), std::string::npos);
}

TEST(BackgroundStatistics, MaximumPositionAndCorrectedMeanLine) {
  immagini img = constant(4, 5, 1.0f);
  img.re[2][3] = 9.0f;
  img.set_zoom(1.0);
  img.params[26] = 2.0f;  // correction already known: printed, never recomputed
  float out[8];
  testing::internal::CaptureStdout();
  img.statistics(out, 1);
  const std::string text = stop_capture();
  EXPECT_FLOAT_EQ(out[2], 9.0f);
  EXPECT_FLOAT_EQ(out[6], 2.0f);
  EXPECT_FLOAT_EQ(out[7], 3.0f);
  EXPECT_FLOAT_EQ(img.params[26], 2.0f);
  EXPECT_NE(text.find("[I med corrected=2.800000e+00 ]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("xmax 2.000000 ymax 3.000000\n"), std::string::npos);
}

// The correction is sought wherever the scattering table is read: the current folder, then DOZERU
// (the suite folder here). Without either, nothing is stored.
TEST(BackgroundStatistics, CorrectionFactorIsSoughtWithTheTableInTheSuiteFolder) {
  immagini img = constant(3, 3, 1.0f);
  img.set_zoom(1.0);
  img.params[8] = 1.0f;     // potential resolution
  img.params[19] = 0.025f;  // wavelength: angmax = 0.025 x 2/3
  img.params[32] = 100.0f;  // detector outer angle, beyond angmax
  float out[8];
  ASSERT_FALSE(std::filesystem::exists("fparams.dat"));
  const std::string dozeru = std::getenv("DOZERU") ? std::getenv("DOZERU") : "";
  unsetenv("DOZERU");
  unload_fe_table();
  testing::internal::CaptureStdout();
  img.statistics(out, 0);  // no table anywhere: nothing stored
  stop_capture();
  EXPECT_FLOAT_EQ(img.params[26], 0.0f);

  setenv("DOZERU", testpaths::suite("").c_str(), 1);
  unload_fe_table();
  testing::internal::CaptureStdout();
  img.statistics(out, 0);
  const std::string text = stop_capture();
  EXPECT_EQ(text.rfind("angteo=100.000000 angmax=0.016667 \n", 0), 0u) << text;
  EXPECT_NE(img.params[26], 0.0f);
  setenv("DOZERU", dozeru.c_str(), 1);
}

TEST(BackgroundStatistics, SubtractMinimumStoresBackgroundThatStatisticsReports) {
  immagini img(1, 3, 1);
  img.re[0][0] = 3;
  img.re[0][1] = 5;
  img.re[0][2] = 7;
  img.roi_full();
  img.set_zoom(1.0);
  img.subtract_minimum();
  EXPECT_FLOAT_EQ(img.re[0][0], 0.0f);
  EXPECT_FLOAT_EQ(img.re[0][1], 2.0f);
  EXPECT_FLOAT_EQ(img.re[0][2], 4.0f);
  EXPECT_FLOAT_EQ(img.get_background(), 3.0f);
  float out[8];
  testing::internal::CaptureStdout();
  img.statistics(out, 1);
  EXPECT_NE(stop_capture().find("additional background=3.000000e+00\n----\n"), std::string::npos);

  img.subtract_background();
  EXPECT_FLOAT_EQ(img.re[0][1], -1.0f);
  EXPECT_FLOAT_EQ(img.get_background(), 0.0f);

  immagini c = constant(2, 2, 4.0f, 2);
  c.subtract_minimum();  // complex images are left alone
  EXPECT_FLOAT_EQ(c.re[0][0], 4.0f);
  EXPECT_FLOAT_EQ(c.get_background(), 0.0f);
}

TEST(BackgroundStatistics, NormaliseBackgroundByZeroDividesByOne) {
  immagini img = constant(2, 2, 7.0f, 2);
  img.im[1][1] = 5.0f;
  img.set_background(2.0f);
  img.normalise_background(0.0);
  EXPECT_FLOAT_EQ(img.re[0][0], 5.0f);
  // The background is a real offset: the imaginary plane keeps its values (5 and 0).
  EXPECT_FLOAT_EQ(img.im[1][1], 5.0f);
  EXPECT_FLOAT_EQ(img.im[0][0], 0.0f);
  EXPECT_FLOAT_EQ(img.get_background(), 0.0f);
  img.set_background(1.0f);
  img.normalise_background(2.0);
  EXPECT_FLOAT_EQ(img.re[0][0], 2.0f);
}

TEST(BackgroundStatistics, ExtremesOfRealAndComplexImages) {
  immagini c = constant(3, 3, 1.0f, 2);
  c.re[0][0] = -5.0f;
  EXPECT_FLOAT_EQ(c.maximum(), 5.0f);
  EXPECT_FLOAT_EQ(c.minimum(), -5.0f);
  immagini r = constant(2, 3, -2.0f);
  r.re[1][2] = -7.0f;
  EXPECT_FLOAT_EQ(r.maximum(), -2.0f);
  EXPECT_FLOAT_EQ(r.minimum(), -7.0f);
  immagini empty(0, 0, 1);
  EXPECT_FLOAT_EQ(empty.maximum(), 0.0f);
}

TEST(BackgroundAverages, RegionAverageClipsAndFallsBackToOne) {
  immagini img = constant(4, 4, 3.0f);
  img.set_background(1.0f);
  float v = -1, second = -1;
  img.set_roi(image_rect{2, 2, 9, 9});  // reaches past the image: only the inner 2 x 2 counts
  img.roi_average(v, second);
  EXPECT_FLOAT_EQ(v, 2.0f);
  EXPECT_FLOAT_EQ(second, 0.0f);
  img.set_roi(image_rect{5, 5, 8, 8});  // no pixel at all
  img.roi_average(v, second);
  EXPECT_FLOAT_EQ(v, 0.0f);  // 1 - background

  immagini c = constant(2, 2, 3.0f, 2);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) c.im[i][j] = 4.0f;
  c.roi_average(v, second);
  EXPECT_FLOAT_EQ(v, 5.0f);  // mean modulus: |3 + 4i| = 5
}

TEST(BackgroundAverages, MaskedAveragePrintsMeanOverMask) {
  immagini img = constant(3, 3, 2.0f);
  img.re[0][0] = 8.0f;
  immagini mask = constant(3, 3, 0.0f);
  mask.re[0][0] = 1.0f;
  mask.re[2][2] = 1.0f;
  testing::internal::CaptureStdout();
  img.masked_roi_average(mask);
  EXPECT_EQ(stop_capture(), "average=5.000000 \n");
}

TEST(BackgroundAverages, BarycentreOfRowAndDegenerateWeights) {
  immagini img = constant(20, 16, 0.0f);
  for (int j = 0; j < 16; j++) img.re[10][j] = 1.0f;
  img.set_zoom(1.0);
  EXPECT_DOUBLE_EQ(img.barycentre(0, 0), 10.0);
  EXPECT_DOUBLE_EQ(img.barycentre(1, 1), 7.5);
  img.set_roi(image_rect{3, 3, 4, 4});  // under 2 pixels: the whole image is used
  EXPECT_DOUBLE_EQ(img.barycentre(0, 1), 10.0);
  immagini zero = constant(5, 5, 0.0f);
  EXPECT_DOUBLE_EQ(zero.barycentre(0, 0), 0.0);
}

// The region holds columns 2..8 (its right bound 9 is one past it): the line runs through columns
// 2 and 8, and column 9, outside, keeps 0.3 (81 - 4) - 0.3 (64 - 4) / 6 x 7 = 2.1 of its parabola.
TEST(BackgroundRemoval, EdgeLineZeroesTheEdgeColumnsInEveryRow) {
  immagini src(5, 12, 1);
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 12; j++) src.re[i][j] = static_cast<float>(i * i + 0.3 * j * j);
  src.set_roi(image_rect{2, 1, 9, 4});
  src.set_name("ramp");
  immagini dst;
  ASSERT_EQ(dst.subtract_edge_line(src, 1), 0);
  for (int i = 0; i < 5; i++) {
    EXPECT_FLOAT_EQ(dst.re[i][2], 0.0f);
    EXPECT_NEAR(dst.re[i][8], 0.0f, 1e-5);
    EXPECT_NEAR(dst.re[i][9], 2.1f, 1e-5);
  }
  EXPECT_STREQ(dst.name, "ramp");
  ASSERT_EQ(dst.subtract_edge_line(src, 2), 0);  // per column: mean of the top and bottom rows
  EXPECT_FLOAT_EQ(dst.re[1][5] + dst.re[4][5], 0.0f);
  EXPECT_EQ(dst.subtract_edge_mean(src, 7), 0);
  EXPECT_FLOAT_EQ(dst.re[3][3], 0.0f);  // unknown kind leaves zeros

  src.set_roi(image_rect{4, 1, 4, 3});
  EXPECT_EQ(dst.subtract_edge_line(src, 1), -1);  // one column: no line
}

TEST(BackgroundRemoval, EdgeMeanClipsTheRunAtTheImageEnd) {
  immagini src(2, 8, 2);
  for (int j = 0; j < 8; j++) {
    src.re[0][j] = static_cast<float>(j);
    src.re[1][j] = 1.0f;
    src.im[0][j] = 2.0f;
  }
  src.set_roi(image_rect{0, 0, 7, 1});  // right run starts at the last column
  src.subtract_edge_mean(src, 1);    // the source may be the image itself
  EXPECT_EQ(src.type, 2);
  // Row 0: left run mean 2, right run (column 7 only) 7: background 4.5.
  EXPECT_FLOAT_EQ(src.re[0][0], -4.5f);
  EXPECT_FLOAT_EQ(src.re[1][5], 0.0f);
  EXPECT_FLOAT_EQ(src.im[0][3], 0.0f);
}

TEST(BackgroundRemoval, CornerPlaneFlattensALinearRamp) {
  immagini src(64, 64, 1);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) src.re[i][j] = static_cast<float>(2.0 * i + 0.5 * j + 10.0);
  src.set_roi(image_rect{15, 12, 50, 52});
  src.size_x = 3.0;
  immagini dst;
  testing::internal::CaptureStdout();
  ASSERT_EQ(dst.subtract_corner_plane(src), 0);
  const std::string text = stop_capture();
  EXPECT_NE(text.find("y00="), std::string::npos);
  EXPECT_NE(text.find("m0 ="), std::string::npos);
  // The windows run from -10 to +9: their means stand half a pixel up and left of the corners,
  // and are taken there, so the ramp is removed exactly.
  for (int i = 0; i < 64; i += 7)
    for (int j = 0; j < 64; j += 9) EXPECT_NEAR(dst.re[i][j], 0.0, 1e-3) << i << "," << j;
  EXPECT_EQ(dst.size_x, 3.0);
  EXPECT_FLOAT_EQ(src.re[0][0], 10.0f);

  src.set_roi(image_rect{15, 20, 50, 20});
  EXPECT_EQ(dst.subtract_corner_plane(src), -1);
}

TEST(BackgroundRemoval, RowNormalisationsDivideByTheSideLevels) {
  immagini src = constant(30, 40, 4.0f);
  src.set_roi(image_rect{8, 10, 30, 20});
  src.size_y = 2.5;
  immagini dst;
  src.norm_rows_at_sides(dst);
  ASSERT_EQ(dst.nx, 30);
  ASSERT_EQ(dst.ny, 40);
  EXPECT_NEAR(dst.re[5][20], 1.0, 1e-6);
  EXPECT_EQ(dst.size_y, 2.5);

  testing::internal::CaptureStdout();
  src.rect_interp_x_sides(dst);
  EXPECT_NE(stop_capture().find("m=0.000000 yy1=4.000000 yy0=4.000000\t"), std::string::npos);
  EXPECT_NEAR(dst.re[29][39], 1.0, 1e-6);
}
