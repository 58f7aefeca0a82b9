// SPDX-License-Identifier: GPL-3.0-or-later
// Series of parallel line profiles, the image of a profile list and the radial-profile images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "image/immagini.h"
#include "profile/proflist.h"

namespace {

profili ramp(int n, double slope, double offset = 0) {
  profili p;
  for (int i = 0; i < n; i++) p.add_point(i, offset + slope * i);
  return p;
}

}  // namespace

TEST(ProflistImages, ToImageStacksEntriesOverOneX) {
  proflist list;
  list.add(ramp(8, 1));
  list.add(ramp(8, 2));
  list.add(ramp(8, 3));
  immagini image(2, 2, 2);
  image.set_log(1);
  EXPECT_EQ(list.to_image(image), "");
  ASSERT_EQ(image.nx, 3);
  ASSERT_EQ(image.ny, 8);
  EXPECT_EQ(image.type, 1);
  EXPECT_EQ(image.im, nullptr);
  EXPECT_EQ(image.log_display, 0);
  EXPECT_FLOAT_EQ(image.re[1][7], 14);
  EXPECT_FLOAT_EQ(image.re[2][3], 9);
  EXPECT_DOUBLE_EQ(image.size_y, 8);      // 8 columns of the first entry's step 1
  EXPECT_DOUBLE_EQ(image.size_x, 1 * 1 * 3);  // width x x[1] x rows

  // A column holds one x: entries of the same step that start 3 apart (x = 0.5 i next to
  // 3 + 0.5 i), or that are longer or shorter, are refused and the image is left as it was.
  auto halves = [](int n, double from) {
    profili p;
    for (int i = 0; i < n; i++) p.add_point(from + 0.5 * i, i);
    return p;
  };
  for (const auto& [n, from] : {std::pair{10, 3.0}, std::pair{14, 0.0}, std::pair{8, 0.0}}) {
    proflist mixed;
    mixed.add(halves(10, 0.0));
    mixed.add(halves(n, from));
    const std::string why = mixed.to_image(image);
    EXPECT_NE(why.find("the columns of one image share their x"), std::string::npos) << n << " " << from << ": " << why;
    EXPECT_EQ(image.ny, 8);
  }
  EXPECT_STREQ(image.name, "profile serie");

  // Rows are the first entry's width times its x step apart, wherever its x starts: six
  // profiles whose x runs 50, 51, ... give 6 rows of 1.
  proflist offset;
  for (int i = 0; i < 6; i++) {
    profili shifted;
    for (int k = 0; k < 4; k++) shifted.add_point(50 + k, k);
    offset.add(shifted);
  }
  immagini rows;
  offset.to_image(rows);
  EXPECT_DOUBLE_EQ(rows.size_x, 6);

  // An empty list leaves the image alone.
  proflist empty;
  empty.to_image(image);
  EXPECT_EQ(image.nx, 3);
}

TEST(ProflistImages, SerieOfParallelLines) {
  immagini image(40, 40, 1);
  for (int r = 0; r < 40; r++)
    for (int c = 0; c < 40; c++) image.re[r][c] = static_cast<float>(r);
  profili line;
  line.set_start_point(10, 20);
  line.set_end_point(30, 20, 1);
  proflist list;
  list.make_serie(image, line, 4);
  ASSERT_EQ(list.get_count(), 4);
  // The step runs along (0, -1): rows 21, 20, 19, 18, one grey level apart.
  for (int i = 0; i < 4; i++) {
    const profili& p = list.get_item(i);
    EXPECT_EQ(std::string(p.name_text()), "serie_prof" + std::to_string(i + 1));
    double s[2], e[2];
    int w = 0;
    p.get_line(s, e, w);
    EXPECT_DOUBLE_EQ(s[1], 21 - i);
    EXPECT_DOUBLE_EQ(e[0], 30);
    ASSERT_GT(p.get_len(), 0);
    EXPECT_NEAR(p.get_y(p.get_len() / 2) - list.get_item(0).get_y(p.get_len() / 2), -i, 1e-4);
  }

  // Pixels of 2 A along the rows and 1 A along the columns: a horizontal line's parallels are one
  // row, 2 A, apart, and the series' image has 4 rows of 2 A.
  image.size_x = 80;
  image.size_y = 40;
  proflist tall;
  double row_step = 0;
  EXPECT_EQ(tall.make_serie(image, line, 4, &row_step), 4);
  EXPECT_DOUBLE_EQ(row_step, 2.0);
  immagini stacked;
  tall.to_image(stacked, row_step);
  EXPECT_DOUBLE_EQ(stacked.size_x, 8.0);
  // A curve with no image line makes nothing, and says so by its count.
  proflist none;
  EXPECT_EQ(none.make_serie(image, ramp(5, 1), 4), 0);
  EXPECT_EQ(none.get_count(), 0);

  // Near the edge the series stops at the first line that leaves the image.
  profili edge;
  edge.set_start_point(10, 1);
  edge.set_end_point(30, 1, 1);
  proflist cut;
  cut.make_serie(image, edge, 10);
  // Back to row 6, then forward 5, 4, 3, 2, 1, 0; row -1 is outside and ends the series.
  ASSERT_EQ(cut.get_count(), 6);
  EXPECT_STREQ(cut.get_item(5).name_text(), "serie_prof6");
}

TEST(ProflistImages, AbelImageOfTwoProfiles) {
  const profili a = ramp(50, 0.5, 1), b = ramp(50, 0.1);
  immagini image;
  a.abel_image(image, b);
  ASSERT_EQ(image.nx, 100);
  ASSERT_EQ(image.ny, 100);
  EXPECT_STREQ(image.name, "abel im");
  EXPECT_DOUBLE_EQ(image.size_x, 100);  // 100 pixels of the profiles' step 1
  EXPECT_DOUBLE_EQ(image.size_y, 100);
  // Centre row, right half: phi = 0 so A + B; left half: phi = pi so A - B.
  for (int rho : {0, 7, 49}) EXPECT_NEAR(image.re[50][50 + std::min(rho, 49)], a.get_y(rho) + b.get_y(rho), 1e-5);
  EXPECT_NEAR(image.re[50][40], a.get_y(10) - b.get_y(10), 1e-5);
  EXPECT_NEAR(image.re[0][0], a.get_y(49), 1e-5 + std::fabs(b.get_y(49)));  // corners clamp to the last point
}

TEST(ProflistImages, AbelImagePairsCurvesByRadius) {
  // A: 20 points 0.5 apart, all 0; B: y = x on 5 points 2.5 apart (0 .. 10). Along the centre
  // row's right half (phi = 0) the pixel at radius index rho shows B at A's x = 0.5 rho:
  // numpy.interp(0.5 * rho, [0, 2.5, 5, 7.5, 10], [0, 2.5, 5, 7.5, 10]) = 0.5 rho.
  profili a, b;
  for (int i = 0; i < 20; i++) a.add_point(0.5 * i, 0);
  for (int i = 0; i < 5; i++) b.add_point(2.5 * i, 2.5 * i);
  immagini image;
  a.abel_image(image, b);
  ASSERT_EQ(image.nx, 40);
  for (int rho : {1, 4, 7, 19}) EXPECT_NEAR(image.re[20][20 + rho], 0.5 * rho, 1e-5) << rho;
}

TEST(ProflistImages, AbelImageWithMatchingKeepsMatchProfile) {
  const profili p = ramp(8, 1, 0.5), q = ramp(8, 1, 0.5);
  profili r;
  immagini image;
  testing::internal::CaptureStdout();
  r.abel_image2(p, image, q);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(image.nx, 16);
  EXPECT_STREQ(image.name, "abel im");
  ASSERT_EQ(r.get_len(), 8);
  EXPECT_DOUBLE_EQ(r.get_x(0), -1e-5);
  EXPECT_DOUBLE_EQ(r.get_y(0), -1e-5);
  // Identical P and Q: each value of P is reached by Q at its own x.
  EXPECT_NEAR(r.get_y(3), 3, 1e-6);
  EXPECT_NE(out.find("ii=3 x1=3.000000 x2=3.000000 \n"), std::string::npos) << out;
  for (int row = 0; row < 16; row++)
    for (int c = 0; c < 16; c++) EXPECT_TRUE(std::isfinite(image.re[row][c]));
}
