// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "image/immagini.h"
#include "profile/profili.h"

namespace {

// A real image whose pixel (r, c) holds 100 r + c.
immagini ramp(int rows, int cols) {
  immagini im(rows, cols, 1);
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) im.re[r][c] = static_cast<float>(100 * r + c);
  return im;
}

TEST(ProfileFromImage, HorizontalLineAveragesTheTwoRowsOfItsWidth) {
  immagini im = ramp(40, 40);
  im.background = 0.5f;
  profili p;
  p.set_start_point(10, 20);
  p.line_profile(im, 20, 20, 1);
  ASSERT_EQ(p.get_len(), 10);
  for (int i = 0; i < 10; i++) EXPECT_NEAR(p.get_y(i), (2000 + 2100) / 2.0 + 10 + i + 0.5, 1e-4) << i;
  EXPECT_STREQ(p.get_x_label(), "pos (A)");

  profili zero;
  zero.set_start_point(10, 20);
  zero.line_profile(im, 20, 20, 0);
  ASSERT_EQ(zero.get_len(), 10);
  EXPECT_EQ(zero.get_y(3), 0.0);
}

TEST(ProfileFromImage, RowZeroIsReadAndOffImageSamplesAreLeftOut) {
  immagini im = ramp(10, 10);
  profili p;
  p.set_start_point(2, 0);  // k = 0 reads row 0, k = -1 row 1
  p.line_profile(im, 6, 0, 1);
  ASSERT_EQ(p.get_len(), 4);
  EXPECT_NEAR(p.get_y(0), (2 + 102) / 2.0, 1e-4);
  profili bottom;
  bottom.set_start_point(2, 9);  // k = -1 reads row 10, past the last row
  bottom.line_profile(im, 6, 9, 1);
  EXPECT_NEAR(bottom.get_y(0), 902, 1e-4);
}

TEST(ProfileFromImage, StepFollowsTheCalibration) {
  immagini im = ramp(100, 50);
  im.size_x = 200;
  im.size_y = 50;
  profili h, v;
  h.set_start_point(5, 50);
  h.line_profile(im, 15, 50, 1);
  v.set_start_point(20, 10);
  v.line_profile(im, 20, 20, 1);
  EXPECT_NEAR(h.get_x(1), 1.0, 1e-9);
  EXPECT_NEAR(v.get_x(1), 2.0, 1e-9);
}

TEST(ProfileFromImage, SumVariantClampsAndAnglesAndColumns) {
  immagini im = ramp(5, 4);
  profili p;
  p.set_start_point(2, 2);
  EXPECT_EQ(p.line_profile_sum(im, 12, 2, 1), 10);
  EXPECT_NEAR(p.get_y(9), (303 + 203) / 2.0, 1e-4);  // past the last column: the border pixels

  profili a;
  a.set_start_point(0, 0);
  a.set_end_point(10, 0, 1);
  EXPECT_DOUBLE_EQ(a.line_angle(), M_PI / 2);

  profili col;
  col.image_y_line(im, 3);
  ASSERT_EQ(col.get_len(), 5);
  EXPECT_STREQ(col.name_text(), "liney 3");
  EXPECT_EQ(col.get_y(4), 403);
  profili row;
  row.image_x_line(im, 2);
  EXPECT_EQ(row.get_len(), 4);
  EXPECT_STREQ(row.name_text(), "profili_x_at2");
}

TEST(ProfileFromImage, DirectionOptimiserNeverEndsOnAWorseLine) {
  // A soft vertical edge 10 / (1 + exp(-(c - 32) / 1.5)). A line drawn along the row and one drawn
  // 14 degrees off keep their start and length and end no less sharp (1 / abruptness no larger)
  // than they were drawn: the drawn angle takes part in the search.
  immagini im(64, 64, 1);
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 64; c++) im.re[r][c] = static_cast<float>(10 / (1 + std::exp(-(c - 32) / 1.5)));
  const double ends[2][2] = {{44, 30}, {44, 36}};
  for (const auto& e : ends) {
    profili p;
    p.set_start_point(20, 30);
    p.line_profile(im, e[0], e[1], 2);
    const double drawn = p.abruptness();
    const int length = p.get_len();
    testing::internal::CaptureStdout();
    p.adjust_direction(im, 2);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(p.name_text(), "adjusted");
    EXPECT_NE(console.find("angle="), std::string::npos);
    double start[2], end[2];
    int w = 0;
    p.get_line(start, end, w);
    EXPECT_EQ(start[0], 20);
    EXPECT_EQ(start[1], 30);
    EXPECT_NEAR(std::hypot(end[0] - 20, end[1] - 30), length, 1e-9);
    EXPECT_GE(p.abruptness(), drawn);
  }
}

}  // namespace
