// SPDX-License-Identifier: GPL-3.0-or-later
// Stitching two crops on a common feature, padded translation, rotation and tensor transforms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "image/immagini.h"
#include "processing/stitch_refusal.h"

namespace {

immagini smooth_random(int rows, int columns) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  immagini img(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) img.re[i][j] = u(gen) + 0.1f * i - 0.05f * j;
  return img;
}

// rows x columns from (r0, c0) of src, scaled and raised.
immagini crop_of(const immagini& src, int r0, int c0, int rows, int columns, float gain, float offset) {
  immagini c(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) c.re[i][j] = gain * src.re[r0 + i][c0 + j] + offset;
  return c;
}

}  // namespace

TEST(Stitch, TwoOverlappingCropsRebuildTheImage) {
  const immagini base = smooth_random(40, 50);
  // A: rows 0..29, columns 0..34. B: rows 10..39, columns 15..49, raised by 5 (and for stitch2 also
  // scaled by 2). Both regions frame the same 10 x 10 feature at base (15, 20).
  immagini A = crop_of(base, 0, 0, 30, 35, 1.0f, 0.0f);
  A.set_roi(image_rect{20, 15, 30, 25});
  A.set_size(35.0, 70.0);
  immagini B = crop_of(base, 10, 15, 30, 35, 1.0f, 5.0f);
  B.set_roi(image_rect{5, 5, 15, 15});
  B.set_size(35.0, 70.0);
  immagini joined;
  joined.set_name("kept");
  testing::internal::CaptureStdout();
  EXPECT_EQ(joined.stitch(A, B), 50);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("med "), std::string::npos);
  ASSERT_EQ(joined.nx, 40);
  ASSERT_EQ(joined.ny, 50);
  EXPECT_STREQ(joined.name, "kept");
  // A's pixels (35 / 30 along the rows) over the frame's 40 rows.
  EXPECT_DOUBLE_EQ(joined.size_x, 35.0 / 30 * 40);

  // The frame covers the union of both crops, their first rows and columns included; left out are
  // only the two corners that neither crop covers.
  auto left_out = [](int i, int j) { return (i < 10 && j >= 35) || (i >= 30 && j < 15); };
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 50; j++) {
      if (left_out(i, j))
        ASSERT_EQ(joined.re[i][j], 0.0f) << i << "," << j;
      else
        ASSERT_NEAR(joined.re[i][j], base.re[i][j], 1e-5) << i << "," << j;
    }

  // With contrast matching both parts lose their region mean; B's contrast is brought to A's.
  immagini B2 = crop_of(base, 10, 15, 30, 35, 2.0f, 5.0f);
  B2.set_roi(B.roi());
  B2.set_size(35.0, 70.0);
  double mean = 0;
  for (int i = 15; i < 25; i++)
    for (int j = 20; j < 30; j++) mean += base.re[i][j];
  mean /= 100;
  immagini matched;
  testing::internal::CaptureStdout();
  matched.stitch2(A, B2);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("sig "), std::string::npos);
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 50; j++)
      if (!left_out(i, j)) {
        ASSERT_NEAR(matched.re[i][j], base.re[i][j] - mean, 1e-4) << i << "," << j;
      }
}

TEST(Stitch, ComplexCropsKeepTheirImaginaryPlanes) {
  // Two crops of one complex wave on one feature: the join is the wave, both planes, row 0 and
  // column 0 included (B raised by 2 in its real plane and levelled back).
  const immagini base = smooth_random(20, 24);
  auto crop = [&](int r0, int c0, float offset) {
    immagini c(14, 16, 2);
    for (int i = 0; i < 14; i++)
      for (int j = 0; j < 16; j++) {
        c.re[i][j] = base.re[r0 + i][c0 + j] + offset;
        c.im[i][j] = 0.5f * base.re[r0 + i][c0 + j] - 1.0f;
      }
    return c;
  };
  immagini A = crop(0, 0, 0.0f), B = crop(6, 8, 2.0f);
  A.set_roi(image_rect{10, 8, 14, 12});
  B.set_roi(image_rect{2, 2, 6, 6});
  immagini joined;
  testing::internal::CaptureStdout();
  ASSERT_EQ(joined.stitch(A, B), 24);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(joined.type, 2);
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 24; j++) {
      if ((i < 6 && j >= 16) || (i >= 14 && j < 8)) continue;
      ASSERT_NEAR(joined.re[i][j], base.re[i][j], 1e-5) << i << "," << j;
      ASSERT_NEAR(joined.im[i][j], 0.5f * base.re[i][j] - 1.0f, 1e-5) << i << "," << j;
    }
}

TEST(Stitch, RefusesPixelsOfAnotherSizeAndARegionOnOneImageOnly) {
  immagini A = smooth_random(20, 24), B = smooth_random(20, 24);
  A.set_roi(image_rect{4, 4, 10, 10});
  B.set_roi(image_rect{2, 2, 8, 8});
  A.set_size(4.0, 7.2);  // 0.2 x 0.3 A pixels
  B.set_size(8.0, 12.0);  // 0.4 x 0.5 A pixels
  immagini r(3, 5, 1);
  r.set_name("kept");
  EXPECT_NE(stitch_refusal(A, B).find("pixels of one size"), std::string::npos);
  EXPECT_EQ(r.stitch(A, B), -1);
  r.stitch2(A, B);
  EXPECT_EQ(r.nx, 3);
  EXPECT_EQ(r.ny, 5);
  B.set_size(4.0, 7.2);
  EXPECT_EQ(stitch_refusal(A, B), "");
  // B's region reset to none (or to its whole image) marks no feature.
  for (const image_rect none : {image_rect{0, 0, 0, 0}, image_rect{0, 0, 24, 20}}) {
    B.set_roi(none);
    EXPECT_NE(stitch_refusal(A, B).find("set a region"), std::string::npos);
    EXPECT_EQ(r.stitch(A, B), -1);
  }
}

TEST(Stitch, PaddedTranslationKeepsAComplexImage) {
  immagini src(3, 4, 2);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) {
      src.re[i][j] = 1.0f + i;
      src.im[i][j] = 10.0f + j;
    }
  immagini t;
  t.translate_padded(src, 1, 2);
  ASSERT_EQ(t.type, 2);
  EXPECT_EQ(t.im[1][2], 10.0f);
  EXPECT_EQ(t.im[3][5], 13.0f);
  EXPECT_EQ(t.re[3][5], 3.0f);
  EXPECT_EQ(t.im[0][0], 0.0f);
}

TEST(Stitch, PaddedTranslation) {
  immagini src(6, 4, 1);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 4; j++) src.re[i][j] = 1.0f + i * 4 + j;
  src.set_size(12.0, 8.0);
  src.set_name("s");
  struct Case {
    int a, b;
  } cases[] = {{0, 0}, {5, 0}, {2, 3}, {-2, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.a) + "," + std::to_string(k.b));
    immagini t;
    t.translate_padded(src, k.a, k.b);
    ASSERT_EQ(t.nx, 6 + k.a);
    ASSERT_EQ(t.ny, 4 + k.b);
    for (int i = 0; i < t.nx; i++)
      for (int j = 0; j < t.ny; j++) {
        const int si = i - k.a, sj = j - k.b;
        const float expect = si >= 0 && si < 6 && sj >= 0 && sj < 4 ? src.re[si][sj] : 0.0f;
        ASSERT_EQ(t.re[i][j], expect);
      }
    EXPECT_STREQ(t.name, "trans of s");
    // Pixels of 2 x 2 A whatever the count: the extents follow the counts.
    EXPECT_DOUBLE_EQ(t.size_x, 2.0 * (6 + k.a));
    EXPECT_DOUBLE_EQ(t.size_y, 2.0 * (4 + k.b));
    EXPECT_FLOAT_EQ(t.get_param(14), 2.0f);
  }
}

TEST(Stitch, RotationFramesTheWholePicture) {
  immagini src(20, 12, 1);
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 12; j++) src.re[i][j] = 1.0f + i + 0.1f * j * j;
  immagini same;
  same.rotate(src, 0.0f);
  ASSERT_EQ(same.nx, 20);
  ASSERT_EQ(same.ny, 12);
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 12; j++) EXPECT_EQ(same.re[i][j], src.re[i][j]);

  // A quarter turn: 20 x 12 becomes 12 x 20 (or one less where the sum rounds down).
  immagini turned;
  turned.rotate(src, static_cast<float>(3.14159265358979 / 2));
  EXPECT_GE(turned.nx, 11);
  EXPECT_LE(turned.nx, 12);
  EXPECT_GE(turned.ny, 19);
  EXPECT_LE(turned.ny, 20);
  // Row r, column c of the result shows the source pixel (c, 11 - r): a quarter turn counter-clockwise
  // on the view, the pixels permuted without a shift.
  EXPECT_NEAR(turned.re[5][7], src.re[7][11 - 5], 1e-3);
}

TEST(Stitch, TensorTransformKeepsInvariantsAndSwaps) {
  auto field = [](float a, float b, float c, float d) {
    immagini t[4] = {immagini(3, 2, 1), immagini(3, 2, 1), immagini(3, 2, 1), immagini(3, 2, 1)};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 2; j++) {
        t[0].re[i][j] = a + i;
        t[1].re[i][j] = b - j;
        t[2].re[i][j] = c * (i + 1);
        t[3].re[i][j] = d + i * j;
      }
    return std::to_array(t);
  };
  auto t = field(1.0f, 0.3f, -0.7f, 2.0f);
  const auto before = field(1.0f, 0.3f, -0.7f, 2.0f);
  const double th = 0.6;
  const double rot[4] = {std::cos(th), -std::sin(th), std::sin(th), std::cos(th)};
  tensor_transform(t[0], t[1], t[2], t[3], rot);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) {
      auto at = [&](const std::array<immagini, 4>& f, int k) { return double(f[k].re[i][j]); };
      EXPECT_NEAR(at(t, 0) + at(t, 3), at(before, 0) + at(before, 3), 1e-6);
      EXPECT_NEAR(at(t, 0) * at(t, 3) - at(t, 1) * at(t, 2), at(before, 0) * at(before, 3) - at(before, 1) * at(before, 2),
                  1e-5);
    }
  auto s = field(1.0f, 0.3f, -0.7f, 2.0f);
  const double swap[4] = {0, 1, 1, 0};
  tensor_transform(s[0], s[1], s[2], s[3], swap);
  EXPECT_EQ(s[0].re[2][1], before[3].re[2][1]);
  EXPECT_EQ(s[3].re[2][1], before[0].re[2][1]);
  EXPECT_EQ(s[1].re[2][1], before[2].re[2][1]);
  EXPECT_EQ(s[2].re[2][1], before[1].re[2][1]);

  immagini flags(2, 2, 1);
  flags.overlay_flags[1] = 1;
  flags.clear_flag(1);
  EXPECT_EQ(flags.overlay_flags[1], 0);
}
