// SPDX-License-Identifier: GPL-3.0-or-later
// Histograms of images, the joint block plot, density maps and grey-level remapping by profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/immagini.h"
#include "profile/profili.h"

namespace {

// A real image filled row by row with the given values.
immagini filled(int rows, int columns, std::initializer_list<float> values) {
  immagini image(rows, columns, 1);
  auto it = values.begin();
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++) image.re[r][c] = it != values.end() ? *it++ : 0.0f;
  image.set_roi(image_rect{0, 0, columns, rows});
  return image;
}

profili curve(std::initializer_list<double> xs, std::initializer_list<double> ys) {
  profili p;
  p.set_data(xs.begin(), ys.begin(), static_cast<int>(xs.size()));
  return p;
}

}  // namespace

TEST(ImageHistogram, OwnRangeCountsTheLargestValueInTheLastBin) {
  immagini image = filled(2, 2, {0, 1, 2, 3});
  profili h;
  h.histogram2(image, 3);
  ASSERT_EQ(h.get_len(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_DOUBLE_EQ(h.get_x(i), i);
    EXPECT_DOUBLE_EQ(h.get_y(i), i == 2 ? 2 : 1) << i;  // numpy.histogram: 1, 1, 2
  }
  EXPECT_STREQ(h.name_text(), "histo");
}

TEST(ImageHistogram, DisplayWindowBinsRegionAndLog) {
  immagini image = filled(2, 3, {0, 1, 2, 3, 9, -1});
  image.set_contrast_window(0, 4);
  profili h;
  h.histogram(image, 4, 1);
  // 9 lies past the top edge and -1 below the bottom: neither counts.
  EXPECT_EQ(h.get_y(0) + h.get_y(1) + h.get_y(2) + h.get_y(3), 4);
  EXPECT_DOUBLE_EQ(h.get_x(2), 2);

  image.set_roi(image_rect{1, 0, 3, 1});  // first row, columns 1 and 2
  h.histogram(image, 4, 0);
  EXPECT_EQ(h.get_y(0), 0);
  EXPECT_EQ(h.get_y(1), 1);
  EXPECT_EQ(h.get_y(2), 1);

  // A window of no width still bins: everything at its value falls in bin 0.
  immagini flat = filled(2, 2, {2, 2, 2, 5});
  flat.set_contrast_window(2, 2);
  h.histogram(flat, 4, 1);
  EXPECT_EQ(h.get_y(0), 3);
  EXPECT_NEAR(h.get_x(1) - h.get_x(0), 1e-15, 4.5e-16);  // 2 + 1e-15 rounds to a double step

  // Under log display the bins are in ln(|v| + 0.001) and x is given back in values.
  immagini logged = filled(1, 2, {1, 10});
  logged.set_log(1);
  logged.set_contrast_window(-1, 3);
  h.histogram(logged, 4, 1);
  EXPECT_NEAR(h.get_x(1), std::exp(0.0), 1e-12);
  EXPECT_EQ(h.get_y(0) + h.get_y(1) + h.get_y(2) + h.get_y(3), 2);
  EXPECT_EQ(h.get_y(1), 1);  // ln(1.001)
  EXPECT_EQ(h.get_y(3), 1);  // ln(10.001)
}

TEST(ImageHistogram, DifferencesOfPixelPairs) {
  immagini image = filled(2, 2, {0, 1, 3, 7});
  image.set_roi(image_rect{0, 0, 1, 1});
  profili h;
  h.diff_histogram(image, 5, 10);
  EXPECT_EQ(h.get_y(0), 1);  // the pixel with itself
  EXPECT_STREQ(h.name_text(), "diff histo");

  // Whole image; range 0 takes the display window's upper limit (8 here, bins of 2).
  image.set_roi(image_rect{0, 0, 2, 2});
  image.set_contrast_window(0, 8);
  h.diff_histogram(image, 4, 0);
  EXPECT_DOUBLE_EQ(h.get_x(1), 2);
  // Every unordered pair once, each pixel with itself: values 0, 1, 3, 7 give the differences
  // 0, 0, 0, 0, 1, 3, 7, 2, 6, 4 (the pair (0,1)-(1,0) of difference 2 included).
  EXPECT_EQ(h.get_y(0), 5);
  EXPECT_EQ(h.get_y(1), 2);
  EXPECT_EQ(h.get_y(2), 1);
  EXPECT_EQ(h.get_y(3), 2);

  // A 3 x 4 region has 12 * 13 / 2 = 78 pairs; bins as numpy.histogram of the pair differences
  // of v = (r * 4 + c)^2 / 10 over 5 bins of 4 on [0, 20).
  immagini big(3, 4, 1);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) big.re[r][c] = static_cast<float>((r * 4 + c) * (r * 4 + c) / 10.0);
  big.set_roi(image_rect{0, 0, 4, 3});  // left, top, right, bottom
  big.set_contrast_window(0, 100);
  h.diff_histogram(big, 200, 200);
  double total = 0;
  for (int i = 0; i < 200; i++) total += h.get_y(i);
  EXPECT_EQ(total, 78);
  h.diff_histogram(big, 5, 20);
  const double numpy_counts[5] = {44, 20, 12, 2, 0};
  for (int i = 0; i < 5; i++) EXPECT_EQ(h.get_y(i), numpy_counts[i]) << i;
}

TEST(ImageHistogram, BlockMeansOfTwoImages) {
  immagini a(4, 4, 1), b(4, 4, 1);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      a.re[r][c] = static_cast<float>(r * 4 + c);
      b.re[r][c] = 1.0f;
    }
  a.set_roi(image_rect{0, 0, 4, 4});
  profili p;
  testing::internal::CaptureStdout();
  EXPECT_EQ(p.f1_vs_f2(a, b, 2, 2), 4);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("kk=3/4 itot=4 jtot=4\n"), std::string::npos) << out;
  ASSERT_EQ(p.get_len(), 4);
  EXPECT_DOUBLE_EQ(p.get_y(0), (0 + 1 + 4 + 5) / 4.0);
  EXPECT_DOUBLE_EQ(p.get_y(3), (10 + 11 + 14 + 15) / 4.0);
  EXPECT_DOUBLE_EQ(p.get_x(1), 1);
  EXPECT_STREQ(p.name_text(), "f1-f2 plot");

  // A block reaching past the image takes the means of the pixels it has: row 3 alone.
  EXPECT_EQ(p.f1_vs_f2(a, b, 3, 4), 2);
  EXPECT_DOUBLE_EQ(p.get_x(1), 1.0);
  EXPECT_DOUBLE_EQ(p.get_y(1), (12 + 13 + 14 + 15) / 4.0);

  immagini rows(3, 4, 1), columns(4, 3, 1), empty_roi(4, 4, 1);
  empty_roi.set_roi(image_rect{2, 2, 2, 2});
  struct Case {
    const immagini* first;
    const immagini* second;
    int br, bc, expected;
  } cases[] = {{&a, &rows, 2, 2, -1}, {&a, &columns, 2, 2, -2}, {&a, &b, 0, 2, -3}, {&empty_roi, &b, 2, 2, -4}};
  for (const Case& k : cases) {
    profili q = curve({5}, {6});
    EXPECT_EQ(q.f1_vs_f2(*k.first, *k.second, k.br, k.bc), k.expected);
    EXPECT_EQ(q.get_len(), 1);  // unchanged on failure
  }
}

TEST(ImageHistogram, DensityMapAndSupport) {
  const profili p = curve({0, 1, 2, 4}, {10, 20, 20, 30});
  immagini out = filled(1, 1, {7});
  p.freq_count(out, 2, 2);
  ASSERT_EQ(out.nx, 2);
  ASSERT_EQ(out.ny, 2);
  EXPECT_EQ(out.type, 1);
  // numpy.histogram2d(x, y, bins=2): [[1, 1], [0, 2]] (x cells [0, 2) and [2, 4], y cells [10, 20)
  // and [20, 30]: the top edges belong to the last cells).
  EXPECT_EQ(out.re[0][0], 1);
  EXPECT_EQ(out.re[0][1], 1);
  EXPECT_EQ(out.re[1][0], 0);
  EXPECT_EQ(out.re[1][1], 2);

  // Support of a 0..1 curve over 6 columns: bars from the middle column, mirrored.
  const profili s = curve({0, 1, 2, 3, 4}, {0.1, 0.1, 0.9, 0.9, 0.9});
  s.to_support(out, 6, 10, 0, 1);
  ASSERT_EQ(out.nx, 6);
  ASSERT_EQ(out.ny, 10);
  // y = 0.9 is in the last y cell (k = 7): q = 5 + 3 = 8, so j = 0 .. 1 fills columns 5, 6 and 5, 4.
  EXPECT_EQ(out.re[1][5] + out.re[1][6] + out.re[1][4], 3);
  EXPECT_EQ(out.re[1][7], 0);
  EXPECT_EQ(out.re[1][3], 0);
  // Row 0 holds x = 0 and x = 1 (the first x is in no cell): y = 0.1 gives q = 5 and no bar.
  for (int c = 0; c < 10; c++) EXPECT_EQ(out.re[0][c], 0) << c;
  s.to_support(out, 6, 10, 0, 0);
  EXPECT_EQ(out.re[1][4], 0);
  EXPECT_EQ(out.re[1][6], 1);
}

TEST(ImageHistogram, RemapThroughProfile) {
  immagini image = filled(1, 4, {1.5f, 5, -1, 1});
  const profili identity = curve({0, 1, 2}, {0, 1, 2});
  identity.map_image_y(image);
  // numpy.interp clamps at the curve's ends.
  EXPECT_FLOAT_EQ(image.re[0][0], 1.5f);
  EXPECT_FLOAT_EQ(image.re[0][1], 2);
  EXPECT_FLOAT_EQ(image.re[0][2], 0);
  EXPECT_FLOAT_EQ(image.re[0][3], 1);

  immagini levels = filled(1, 3, {3, 1, 0.5f});
  const profili doubling = curve({0, 1, 2}, {0, 2, 4});
  doubling.map_image_x(levels);
  EXPECT_FLOAT_EQ(levels.re[0][0], 1.5f);
  EXPECT_FLOAT_EQ(levels.re[0][1], 0.5f);
  EXPECT_FLOAT_EQ(levels.re[0][2], 0.25f);

  // A complex pixel maps its modulus and keeps its phase: 6 + 8i (modulus 10) through y = 2x
  // becomes modulus 20 (12 + 16i), and through the inverse of y = 2x modulus 5 (3 + 4i).
  const profili twice = curve({0, 10, 20}, {0, 20, 40});
  struct Case {
    bool to_y;
    float re, im;
  } cases[] = {{true, 12, 16}, {false, 3, 4}};
  for (const Case& c : cases) {
    immagini z(1, 1, 2);
    z.re[0][0] = 6;
    z.im[0][0] = 8;
    if (c.to_y)
      twice.map_image_y(z);
    else
      twice.map_image_x(z);
    EXPECT_NEAR(z.re[0][0], c.re, 1e-4) << c.to_y;
    EXPECT_NEAR(z.im[0][0], c.im, 1e-4) << c.to_y;
  }
}
