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

// The whole line is sampled, both picked ends included: (10, 20) -> (20, 20) gives columns 10..20.
// A band of width 1 averages the two lines half a pixel either side (rows 19.5 and 20.5, linear
// between the rows: 100 * 20 + c); width 0 reads the line itself.
TEST(ProfileFromImage, HorizontalLineTakesBothEndsAndItsBand) {
  immagini im = ramp(40, 40);
  im.background = 0.5f;
  for (int w : {1, 0}) {
    profili p;
    p.set_start_point(10, 20);
    p.line_profile(im, 20, 20, w);
    ASSERT_EQ(p.get_len(), 11) << w;
    for (int i = 0; i <= 10; i++) EXPECT_NEAR(p.get_y(i), 2000 + 10 + i + 0.5, 1e-4) << w << " " << i;
    EXPECT_STREQ(p.get_x_label(), "pos (A)");
  }
}

// Between pixels the profile is interpolated: a line along row 20.25 of the ramp from column 3.5
// reads 2025 + 3.5 + i (bilinear interpolation of 100 r + c is exact).
TEST(ProfileFromImage, SamplesBetweenPixelsAreInterpolated) {
  immagini im = ramp(40, 40);
  profili p;
  p.set_start_point(3.5, 20.25);
  p.line_profile(im, 8.5, 20.25, 0);
  ASSERT_EQ(p.get_len(), 6);
  for (int i = 0; i < 6; i++) EXPECT_NEAR(p.get_y(i), 2025 + 3.5 + i, 1e-3) << i;
}

TEST(ProfileFromImage, RowZeroIsReadAndOffImageSamplesAreLeftOut) {
  immagini im = ramp(10, 10);
  profili p;
  p.set_start_point(2, 0);  // the band's rows -0.5 (off the image) and 0.5 (50 + c)
  p.line_profile(im, 6, 0, 1);
  ASSERT_EQ(p.get_len(), 5);
  EXPECT_NEAR(p.get_y(0), 52, 1e-4);
  profili bottom;
  bottom.set_start_point(2, 9);  // rows 8.5 (852) and 9.5, inside the last row (902)
  bottom.line_profile(im, 6, 9, 1);
  EXPECT_NEAR(bottom.get_y(0), (852 + 902) / 2.0, 1e-4);
  // A line wholly off the image gives no profile.
  profili outside;
  outside.set_start_point(-50, -40);
  outside.line_profile(im, -20, -30, 1);
  EXPECT_EQ(outside.get_len(), 0);
}

// x runs from 0 to the line's physical length: 10 columns of 1 A are 10 A, 10 rows of 2 A are 20 A.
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
  EXPECT_NEAR(h.get_x(h.get_len() - 1), 10.0, 1e-9);
  EXPECT_NEAR(v.get_x(1), 2.0, 1e-9);
  EXPECT_NEAR(v.get_x(v.get_len() - 1), 20.0, 1e-9);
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

// A clean edge tanh((c - 32) / 2) along the columns has its normal along the rows (closed form):
// lines drawn 0.2 rad and 0.45 rad either side of it turn onto the normal, keeping their start and
// length, and a line drawn on the normal stays there.
TEST(ProfileFromImage, DirectionOptimiserTurnsTheLineOntoTheEdgesNormal) {
  immagini im(64, 64, 1);
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 64; c++) im.re[r][c] = static_cast<float>(std::tanh((c - 32) / 2.0));
  for (double drawn : {0.0, 0.2, -0.2, 0.45, -0.45}) {
    profili p;
    p.set_start_point(20, 30);
    p.line_profile(im, 20 + 24 * std::cos(drawn), 30 + 24 * std::sin(drawn), 2);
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
    EXPECT_NEAR(std::hypot(end[0] - 20, end[1] - 30), 24, 1e-9);
    EXPECT_NEAR(std::atan2(end[1] - 30, end[0] - 20), 0.0, 0.01) << "drawn at " << drawn;
  }
}

}  // namespace
