// SPDX-License-Identifier: GPL-3.0-or-later
// Point-list image: the ".ask"/".asc" readers and the indexed and real-size drawings.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "platform/headless/answers.h"
#include "strain/dali_im_cl.h"

using marvitel::testing::respond_message;

namespace {

void write_file(const char* path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(DaliPoints, IndexAndValueFilesGiveTheIndexedImage) {
  write_file("p.asc", "1 1\n2 5\n3 2\n");
  write_file("p.ask", "7 header\n3\nignored\n0 0 1.5\n0 0 -899.9\n0 0 999.9\n");
  dali_im_cl d;
  ASSERT_EQ(d.read_indices("p.asc"), 0);
  EXPECT_EQ(d.count, 3);
  ASSERT_EQ(d.read_values("p.ask"), 0);
  d.make_indexed_image(0);
  EXPECT_EQ(d.nx, 5);
  EXPECT_EQ(d.ny, 7);
  EXPECT_NEAR(d.size_x, 14.1, 1e-9);
  EXPECT_NEAR(d.size_y, 14.0, 1e-9);
  EXPECT_FLOAT_EQ(d.re[1][1], 1.5f);
  EXPECT_FLOAT_EQ(d.re[2][5], -899.9f);
  EXPECT_FLOAT_EQ(d.re[3][2], 999.9f);
  double total = 0;
  for (int i = 0; i < d.nx; i++)
    for (int j = 0; j < d.ny; j++) total += d.re[i][j];
  EXPECT_NEAR(total, 1.5 - 899.9 + 999.9, 1e-3);
  EXPECT_STREQ(d.name, "DALImap ");
}

TEST(DaliPoints, SkippedValuesModesClampingAndKeptSize) {
  dali_im_cl d;
  d.set_points(4);
  const int is[4] = {1, 2, 3, 3}, js[4] = {1, 2, 4, 1};
  const double vs[4] = {1000.0, -900.0, 7.0, NAN};
  for (int p = 0; p < 4; p++) {
    d.index_i[p] = is[p];
    d.index_j[p] = js[p];
    d.values[p] = vs[p];
  }
  d.keep_size = 1;
  d.set_size(3.0, 4.0);
  d.make_indexed_image(3);  // 5 x 6; the point at the largest indices fills a 2 x 2 block
  ASSERT_EQ(d.nx, 5);
  ASSERT_EQ(d.ny, 6);
  EXPECT_EQ(d.re[1][1], 0.0f);
  EXPECT_EQ(d.re[2][2], 0.0f);
  for (int a = 3; a <= 4; a++)
    for (int b = 4; b <= 5; b++) EXPECT_EQ(d.re[a][b], 7.0f) << a << "," << b;
  EXPECT_EQ(d.size_x, 3.0);
  EXPECT_EQ(d.size_y, 4.0);

  // Modes 1 and 2 fill one neighbour; indices beyond the image are drawn on its edge.
  d.set_points(1);
  d.index_i[0] = 2;
  d.index_j[0] = 2;
  d.values[0] = 5.0;
  d.make_indexed_image(1);
  EXPECT_EQ(d.re[3][2], 5.0f);
  EXPECT_EQ(d.re[2][3], 0.0f);
  d.make_indexed_image(2);
  EXPECT_EQ(d.re[2][3], 5.0f);
  EXPECT_EQ(d.re[3][2], 0.0f);
  d.index_i[0] = -4;
  d.index_j[0] = 5000;
  d.make_indexed_image(0);
  EXPECT_EQ(d.nx, 3);
  EXPECT_EQ(d.ny, 1024);
  EXPECT_EQ(d.re[0][1023], 5.0f);

  d.set_points(0);  // an empty list gives a 3 x 3 zero image
  d.make_indexed_image(0);
  EXPECT_EQ(d.nx, 3);
  EXPECT_EQ(d.ny, 3);
}

TEST(DaliPoints, FilesOfDifferentLengthsDrawTheShorterList) {
  write_file("p.asc", "1 1\n2 2\n3 3\n4 4\n5 5\n");
  write_file("p.ask", "0\n2\n\n0 0 1\n0 0 2\n");
  dali_im_cl d;
  ASSERT_EQ(d.read_indices("p.asc"), 0);
  ASSERT_EQ(d.read_values("p.ask"), 0);
  EXPECT_EQ(d.count, 2);
  EXPECT_EQ(d.indexed_points(), 2);
  d.make_indexed_image(0);
  EXPECT_EQ(d.nx, 4);  // only the points with both an index and a value are drawn
  EXPECT_EQ(d.re[1][1], 1.0f);
  EXPECT_EQ(d.re[2][2], 2.0f);
}

// Blank and comment lines hold no point, line ends may be CRLF, and the last line needs no end.
TEST(DaliPoints, BlankAndCommentLinesAndCrlfAreRead) {
  write_file("c.asc", "# i j\r\n1 1\r\n\r\n2 5\r\n3 2");
  write_file("c.ask", "7 header\r\n3\r\ncaption\r\n0 0 1.5\r\n\r\n# a comment\r\n0 0 2.5\r\n0 0 3.5");
  dali_im_cl d;
  ASSERT_EQ(d.read_indices("c.asc"), 0);
  EXPECT_EQ(d.count, 3);
  ASSERT_EQ(d.read_values("c.ask"), 0);
  d.make_indexed_image(0);
  EXPECT_FLOAT_EQ(d.re[1][1], 1.5f);
  EXPECT_FLOAT_EQ(d.re[2][5], 2.5f);
  EXPECT_FLOAT_EQ(d.re[3][2], 3.5f);
  // The count's points are read; a closing line after them and fields after the third are not.
  write_file("end.ask", "7\n3 points\ncap\n0 0 1.5 9\n0 0 2.5\n0 0 3.5\nEND\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(d.read_values("end.ask"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("from line 7 on follow its 3 points"), std::string::npos);
  EXPECT_EQ(d.count, 3);
  EXPECT_EQ(d.values[0], 1.5);
  EXPECT_EQ(d.values[2], 3.5);
}

TEST(DaliPoints, BadFilesLeaveTheListUnchanged) {
  struct Case {
    const char* file;
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"missing.ask", nullptr, "cannot be opened"},
      {"short.ask", "0\n5\n\n1 2 3\n", "shorter"},
      {"huge.ask", "0\n2000000000\n\n1 2 3\n", "shorter"},
      {"word.ask", "0\nmany\n\n", "no point count"},
      {"bad.ask", "0\n2\n\n1 2 3\n1 x 3\n", "line 5"},
      {"bad.asc", "1 1\n2 two\n", "pair 2"},
      {"wide_i.asc", "1 1\n2147483648 3\n", "pair 2 holds a negative index or one beyond the integer range"},
      {"wide_j.asc", "1 -99999999999999999999\n", "pair 1 holds a negative index or one beyond the integer range"},
      // A negative index would be drawn onto node 0's pixel, over another point's value.
      {"negative.asc", "0 1\n-1 1\n2 0\n", "pair 2 holds a negative index or one beyond the integer range (line 2)"},
      {"three.asc", "0 1\n1 1 7\n", "pair 2 is not two integers (line 2)"},
      {"nan.ask", "0\n2\n\n1 2 3\nnan 2 3\n", "line 5 does not hold three finite numbers"},
      {"inf.ask", "0\n1\n\n1 -inf 3\n", "line 4 does not hold three finite numbers"},
      {"exponent.asc", "3 1e999\n", "pair 1 is not two integers"},
      {"fraction.asc", "1 1\n2.5 3\n", "pair 2 is not two integers"},
  };
  for (const Case& c : cases) {
    if (c.text) write_file(c.file, c.text);
    dali_im_cl d;
    d.set_points(1);
    d.values[0] = 42.0;
    d.index_i[0] = 9;
    respond_message(ui::mrOk, c.reason);
    const std::string name = c.file;
    const int r = name.substr(name.size() - 4) == ".asc" ? d.read_indices(c.file) : d.read_values(c.file);
    EXPECT_EQ(r, -1) << c.file;
    EXPECT_EQ(d.count, 1) << c.file;
    EXPECT_EQ(d.values[0], 42.0) << c.file;
    EXPECT_EQ(d.index_i[0], 9) << c.file;
  }
}

// Indices at the ends of the int range are drawn clamped into the largest image (1024 x 1024):
// adding the margin of 2 must not wrap to a negative size.
TEST(DaliPoints, IndicesAtTheIntLimitsAreClampedIntoTheLargestImage) {
  write_file("edge.asc", "2147483647 2147483647\n0 5\n");
  dali_im_cl d;
  ASSERT_EQ(d.read_indices("edge.asc"), 0);
  ASSERT_EQ(d.count, 2);
  EXPECT_EQ(d.index_i[0], 2147483647);
  EXPECT_EQ(d.index_i[1], 0);
  d.values = {3.0, 4.0};
  d.make_indexed_image(3);
  ASSERT_EQ(d.nx, 1024);
  ASSERT_EQ(d.ny, 1024);
  EXPECT_FLOAT_EQ(d.re[1023][1023], 3.0f);
  EXPECT_FLOAT_EQ(d.re[0][5], 4.0f);
  EXPECT_FLOAT_EQ(d.re[1][6], 4.0f);  // mode 3 fills the three neighbours inside the image
  double total = 0;
  for (int i = 0; i < d.nx; i++)
    for (int j = 0; j < d.ny; j++) total += d.re[i][j];
  EXPECT_DOUBLE_EQ(total, 3.0 + 4 * 4.0);
}

TEST(DaliPoints, RealSizeImageSquaresAndDisks) {
  dali_im_cl d;
  d.set_points(2);  // a new list; its producer then gives the real size
  d.image_nx = 20;
  d.image_ny = 30;
  d.pos_x[0] = 10.7;
  d.pos_y[0] = 12.2;
  d.values[0] = 3.0;
  d.pos_x[1] = 1.0;  // the square reaches rows -4 .. 5: row 0 is covered
  d.pos_y[1] = 25.0;
  d.values[1] = 4.0;
  d.make_realdim_image(5, 0);
  ASSERT_EQ(d.nx, 20);
  ASSERT_EQ(d.ny, 30);
  EXPECT_EQ(d.re[5][7], 3.0f);   // -5 .. +4 around (10, 12)
  EXPECT_EQ(d.re[14][16], 3.0f);
  EXPECT_EQ(d.re[15][12], 0.0f);
  EXPECT_EQ(d.re[10][17], 0.0f);
  EXPECT_EQ(d.re[0][25], 4.0f);
  EXPECT_EQ(d.re[1][25], 4.0f);
  EXPECT_EQ(d.re[6][25], 0.0f);
  d.make_realdim_image(5, 1);
  EXPECT_EQ(d.re[5][7], 0.0f);  // a corner of the square lies outside the disk
  EXPECT_EQ(d.re[6][12], 3.0f);
  // One point at (2.5, 3.5), half width 5, in a 10 x 12 image: the square covers rows -3 .. 6 and
  // columns -2 .. 7, so rows 0..6 and columns 0..7 of the image, row 0 and column 0 included.
  dali_im_cl c;
  c.set_points(1);
  c.image_nx = 10;
  c.image_ny = 12;
  c.pos_x[0] = 2.5;
  c.pos_y[0] = 3.5;
  c.values[0] = 2.0;
  c.make_realdim_image(5, 0);
  int filled = 0;
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 12; j++) {
      const bool inside = i <= 6 && j <= 7;
      EXPECT_EQ(c.re[i][j], inside ? 2.0f : 0.0f) << i << " " << j;
      filled += c.re[i][j] != 0.0f;
    }
  EXPECT_EQ(filled, 7 * 8);
}
