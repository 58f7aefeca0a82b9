// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the geometric and point transforms: shapes, round trips, padding, crops, thresholds,
// levels, morphology and warping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/random.h"
#include "image/immagini.h"

namespace {

// rows x cols image with distinct values; complex images get a distinct imaginary plane too.
immagini numbered(int rows, int cols, int type = 1) {
  immagini img(rows, cols, type);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) {
      img.re[i][j] = static_cast<float>(100 * i + j);
      if (type == 2) img.im[i][j] = static_cast<float>(-(100 * i + j) - 1);
    }
  img.set_name("img");
  img.roi_full();
  return img;
}

::testing::AssertionResult same_pixels(const immagini& a, const immagini& b) {
  if (a.nx != b.nx || a.ny != b.ny || a.type != b.type)
    return ::testing::AssertionFailure() << "dims " << a.nx << "x" << a.ny << " vs " << b.nx << "x" << b.ny;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      if (a.re[i][j] != b.re[i][j]) return ::testing::AssertionFailure() << "re at " << i << "," << j;
      if (a.type == 2 && a.im[i][j] != b.im[i][j]) return ::testing::AssertionFailure() << "im at " << i << "," << j;
    }
  return ::testing::AssertionSuccess();
}

struct Shape {
  int rows, cols;
};
// Square, tall, wide, power of two and not, one row, one column.
const Shape shapes[] = {{4, 4}, {6, 3}, {3, 7}, {8, 8}, {5, 5}, {1, 9}, {9, 1}, {16, 8}};

}  // namespace

TEST(GeometryShapes, RotationFlipAndTranslationRoundTrips) {
  for (const Shape& s : shapes) {
    for (int type : {1, 2}) {
      SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols) + " type " + std::to_string(type));
      const immagini src = numbered(s.rows, s.cols, type);
      immagini r;
      r.rotate90(src);
      ASSERT_EQ(r.nx, s.cols);
      ASSERT_EQ(r.ny, s.rows);
      for (int i = 0; i < r.nx; i++)
        for (int c = 0; c < r.ny; c++) ASSERT_EQ(r.re[i][c], src.re[s.rows - 1 - c][i]);
      for (int k = 0; k < 3; k++) r.rotate90(r);  // the source may be the image itself
      EXPECT_TRUE(same_pixels(r, src));

      immagini f;
      f.flip(src, 1, 1);
      EXPECT_EQ(f.re[0][0], src.re[s.rows - 1][s.cols - 1]);
      f.flip(f, 1, 1);
      EXPECT_TRUE(same_pixels(f, src));
      f.flip(src, 0, 1);
      EXPECT_EQ(f.re[0][0], src.re[0][s.cols - 1]);

      immagini t;
      t.translate(src, 3, -5);
      EXPECT_EQ(t.re[3 % s.rows][((-5 % s.cols) + s.cols) % s.cols], src.re[0][0]);
      t.translate(t, -3, 5);
      EXPECT_TRUE(same_pixels(t, src));

      // numpy.fft.fftshift puts pixel (0, 0) at (rows // 2, cols // 2); ifftshift takes it back.
      immagini q;
      q.swap_quadrants(src);
      EXPECT_EQ(q.re[s.rows / 2][s.cols / 2], src.re[0][0]);
      q.unswap_quadrants(q);
      EXPECT_TRUE(same_pixels(q, src));
    }
  }
}

TEST(GeometryShapes, ReplicasTileAndMirror) {
  for (const Shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols));
    immagini src = numbered(s.rows, s.cols);
    src.size_x = 2.0;
    immagini r;
    r.replica(src, 2, 3);
    ASSERT_EQ(r.nx, 2 * s.rows);
    ASSERT_EQ(r.ny, 3 * s.cols);
    EXPECT_EQ(r.re[s.rows + s.rows - 1][2 * s.cols + 0], src.re[s.rows - 1][0]);
    EXPECT_EQ(r.size_x, 4.0);
    EXPECT_STREQ(r.name, "replica of img");

    r.replica_sim(src);
    ASSERT_EQ(r.nx, 2 * s.rows);
    const int R = 2 * s.rows, S = 2 * s.cols;
    for (int i = 0; i < s.rows; i++)
      for (int j = 0; j < s.cols; j++) {
        EXPECT_EQ(r.re[R - 1 - i][S - 1 - j], src.re[i][j]);
        EXPECT_EQ(r.re[i][S - 1 - j], src.re[i][j]);
      }
  }
  immagini r = numbered(2, 2);
  r.replica(r, 0, 2);  // no tiles: unchanged
  EXPECT_EQ(r.nx, 2);
}

// The quadrant swap is numpy.fft.fftshift and its inverse numpy.fft.ifftshift, on odd oblong sides
// as on even ones. Values of numpy 1.24 on the image 100 i + j.
TEST(GeometryRearrange, SwapIsFftshiftAndUnswapIfftshift) {
  // numpy.fft.fftshift and numpy.fft.ifftshift of the whole 5 x 7 image.
  const int fft5x7[5][7] = {{304, 305, 306, 300, 301, 302, 303},
                            {404, 405, 406, 400, 401, 402, 403},
                            {4, 5, 6, 0, 1, 2, 3},
                            {104, 105, 106, 100, 101, 102, 103},
                            {204, 205, 206, 200, 201, 202, 203}};
  const int ifft5x7[5][7] = {{203, 204, 205, 206, 200, 201, 202},
                             {303, 304, 305, 306, 300, 301, 302},
                             {403, 404, 405, 406, 400, 401, 402},
                             {3, 4, 5, 6, 0, 1, 2},
                             {103, 104, 105, 106, 100, 101, 102}};
  const immagini src = numbered(5, 7, 2);
  immagini f, i;
  f.swap_quadrants(src);
  i.unswap_quadrants(src);
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 7; c++) {
      EXPECT_EQ(f.re[r][c], fft5x7[r][c]) << r << "," << c;
      EXPECT_EQ(f.im[r][c], -fft5x7[r][c] - 1) << r << "," << c;
      EXPECT_EQ(i.re[r][c], ifft5x7[r][c]) << r << "," << c;
    }
  // Larger odd oblong sides: where fftshift puts pixel (0, 0), and a few values of both.
  struct Case {
    int rows, cols, zero_row, zero_col;
    float fft00, fft12, ifft00, ifft12;
  };
  for (const Case& k : {Case{41, 63, 20, 31, 2132, 2234, 2031, 2133}, Case{97, 131, 48, 65, 4966, 5068, 4865, 4967}}) {
    SCOPED_TRACE(std::to_string(k.rows) + "x" + std::to_string(k.cols));
    const immagini big = numbered(k.rows, k.cols);
    f.swap_quadrants(big);
    i.unswap_quadrants(big);
    EXPECT_EQ(f.re[k.zero_row][k.zero_col], 0.0f);
    EXPECT_EQ(f.re[0][0], k.fft00);
    EXPECT_EQ(f.re[1][2], k.fft12);
    EXPECT_EQ(i.re[0][0], k.ifft00);
    EXPECT_EQ(i.re[1][2], k.ifft12);
    // The centre (pixel (0, 0)) is recorded where that pixel lands.
    EXPECT_FLOAT_EQ(f.centre[0], static_cast<float>(k.zero_col));
    EXPECT_FLOAT_EQ(f.centre[1], static_cast<float>(k.zero_row));
    i.unswap_quadrants(f);
    EXPECT_TRUE(same_pixels(i, big));
  }
}

TEST(GeometryRearrange, OddSwapCentreAndNames) {
  immagini src = numbered(5, 5);
  src.centre[0] = 4.0f;
  src.centre[1] = 1.0f;
  immagini q;
  q.swap_quadrants(src);
  EXPECT_EQ(q.re[0][0], 303.0f);  // numpy.fft.fftshift(100 * i + j)[0, 0] on 5 x 5
  // The centre (column 4, row 1) moves with its pixel, to where fftshift puts a delta there.
  EXPECT_FLOAT_EQ(q.centre[0], 1.0f);
  EXPECT_FLOAT_EQ(q.centre[1], 3.0f);
  EXPECT_EQ(q.re[3][1], src.re[1][4]);
  EXPECT_STREQ(q.name, "swap of img");
  immagini u;
  u.unswap_quadrants(q);
  EXPECT_TRUE(same_pixels(u, src));
  EXPECT_FLOAT_EQ(u.centre[0], 4.0f);
  EXPECT_FLOAT_EQ(u.centre[1], 1.0f);

  immagini f;
  f.flip(src, 1, 0);
  EXPECT_STREQ(f.name, "Rot90 of img");
  // The centre is mirrored with the rows: x stays, y = 5 - 1 - 1.
  EXPECT_FLOAT_EQ(f.centre[0], 4.0f);
  EXPECT_FLOAT_EQ(f.centre[1], 3.0f);

  const std::string long_name(115, 'x');
  src.set_name(long_name.c_str());
  q.translate(src, 1, 1);
  EXPECT_EQ(std::string(q.name), "translated " + std::string(104, 'x'));
}

TEST(GeometryCrops, CropKeepsPixelSizeAndReadsZeroOutside) {
  immagini src = numbered(8, 6);
  src.size_x = 16.0;
  src.size_y = 3.0;
  immagini c;
  ASSERT_EQ(c.crop(src, 3, 2, 4, 1), 0);
  EXPECT_EQ(c.re[0][0], src.re[4][1]);
  EXPECT_EQ(c.re[2][1], src.re[6][2]);
  EXPECT_DOUBLE_EQ(c.size_x, 6.0);
  EXPECT_DOUBLE_EQ(c.size_y, 1.0);
  EXPECT_STREQ(c.name, "crop of img");

  ASSERT_EQ(c.crop(src, 4, 4, 6, 4), 0);  // reaches past the source
  EXPECT_EQ(c.re[1][1], src.re[7][5]);
  EXPECT_EQ(c.re[3][3], 0.0f);
  EXPECT_EQ(c.crop(src, -1, 2, 0, 0), -1);

  c.crop_centre_half(src);
  ASSERT_EQ(c.nx, 4);
  ASSERT_EQ(c.ny, 3);
  EXPECT_EQ(c.re[0][0], src.re[2][1]);
  c.crop_rect(src, image_rect{1, 2, 4, 7});
  ASSERT_EQ(c.nx, 5);
  ASSERT_EQ(c.ny, 3);
  EXPECT_EQ(c.re[0][0], src.re[2][1]);
}

TEST(GeometryCrops, ZeroWindowKeepsTheMiddle) {
  immagini src = numbered(8, 8);
  immagini w;
  w.zero_window(src);
  EXPECT_EQ(w.re[2][2], src.re[2][2]);
  EXPECT_EQ(w.re[6][6], src.re[6][6]);  // 6 <= 0.75 x 8
  EXPECT_EQ(w.re[1][4], 0.0f);
  EXPECT_EQ(w.re[4][7], 0.0f);
  EXPECT_STREQ(w.name, "0win of img");
}

TEST(GeometryPadding, SizesAreStrictlyLargerPowersOfTwo) {
  immagini p;
  p.zero_pad(numbered(256, 256), 0);
  EXPECT_EQ(p.nx, 512);
  EXPECT_EQ(p.ny, 512);
  immagini src = numbered(300, 200);
  src.size_x = 300.0;
  p.zero_pad(src, 1);
  EXPECT_EQ(p.nx, 512);
  EXPECT_EQ(p.ny, 256);
  EXPECT_DOUBLE_EQ(p.size_x, 512.0);
  EXPECT_STREQ(p.name, "0 pad of img");
  // Centred: offsets 106 and 28, the source's first and last rows and columns kept.
  EXPECT_EQ(p.re[106 + 5][28 + 7], src.re[5][7]);
  EXPECT_EQ(p.re[106][28], src.re[0][0]);
  EXPECT_EQ(p.re[106 + 299][28 + 199], src.re[299][199]);
  EXPECT_EQ(p.re[105][28], 0.0f);
}

// Every value is kept, as numpy.pad(x, ((0, P - n), (0, Q - m))) does: real and complex sources alike,
// down to a single pixel.
TEST(GeometryPadding, EveryValueIsKept) {
  struct pad_case {
    int rows, columns, type;
  };
  for (const pad_case c : {pad_case{5, 6, 1}, pad_case{5, 6, 2}, pad_case{1, 1, 1}, pad_case{4, 4, 2}}) {
    const immagini src = numbered(c.rows, c.columns, c.type);
    immagini p;
    p.zero_pad(src, 0);
    int differ = 0;
    for (int i = 0; i < p.nx; i++)
      for (int j = 0; j < p.ny; j++) {
        const bool inside = i < c.rows && j < c.columns;
        differ += p.re[i][j] != (inside ? src.re[i][j] : 0.0f);
        if (c.type == 2) differ += p.im[i][j] != (inside ? src.im[i][j] : 0.0f);
      }
    EXPECT_EQ(differ, 0) << c.rows << "x" << c.columns << " type " << c.type;
  }
}

TEST(GeometryPointRules, ThresholdsBinariseAndLevels) {
  immagini img(1, 5, 1);
  const float v[5] = {10, 12, 17, 24, 30};
  for (int j = 0; j < 5; j++) img.re[0][j] = v[j];
  img.set_name("lv");
  immagini levels(img);
  levels.discrete_levels(4);
  // Four levels from 10 to 30: k = min(floor((v - 10) / 20 * 4), 3), level 10 + k 20 / 3.
  const float expect[5] = {10, 10, 10 + 20.0f / 3, 10 + 40.0f / 3, 30};
  for (int j = 0; j < 5; j++) EXPECT_FLOAT_EQ(levels.re[0][j], expect[j]) << j;
  EXPECT_STREQ(levels.name, "disc4 of lv");
  immagini flat(2, 2, 1);
  flat.discrete_levels(3);  // no range: unchanged
  EXPECT_FLOAT_EQ(flat.re[0][0], 0.0f);

  immagini cut(img);
  cut.threshold_cut(17.0, 0.0, 1, 0);
  const float bin[5] = {0, 0, 1, 1, 1};
  for (int j = 0; j < 5; j++) EXPECT_FLOAT_EQ(cut.re[0][j], bin[j]) << j;
  EXPECT_STREQ(cut.name, "cut   17 of lv");
  immagini clip(img);
  clip.threshold_cut(20.0, 11.0, 0, 1);
  const float clipped[5] = {11, 12, 17, 20, 20};
  for (int j = 0; j < 5; j++) EXPECT_FLOAT_EQ(clip.re[0][j], clipped[j]) << j;

  immagini c(1, 2, 2);
  c.re[0][0] = 3.0f;
  c.im[0][0] = 4.0f;
  c.re[0][1] = 1.0f;
  c.binarise(0.5);  // 0.5 x 5 = 2.5 against the intensities 25 and 1
  EXPECT_EQ(c.type, 1);
  EXPECT_FLOAT_EQ(c.re[0][0], 1.0f);
  EXPECT_FLOAT_EQ(c.re[0][1], 0.0f);
  // The moduli are compared with the fraction of the largest modulus: 4, 1.5, 1 at 0.5 give 1 0 0.
  immagini m(1, 3, 2);
  m.re[0][0] = 4.0f;
  m.im[0][1] = 1.5f;
  m.re[0][2] = 0.6f;
  m.im[0][2] = 0.8f;
  m.binarise(0.5);
  const float want[3] = {1, 0, 0};
  for (int j = 0; j < 3; j++) EXPECT_FLOAT_EQ(m.re[0][j], want[j]) << j;
}

TEST(GeometryPointRules, MaskDeltaAndDither) {
  immagini src(2, 3, 1);
  src.re[0][1] = 1.0f;
  src.re[1][2] = 0.5f;
  immagini m;
  m.invert_mask(src);
  EXPECT_FLOAT_EQ(m.re[0][1], 0.0f);
  EXPECT_FLOAT_EQ(m.re[1][2], 1.0f);
  m.delta(src, 1, 2);
  EXPECT_FLOAT_EQ(m.re[1][2], 1.0f);
  EXPECT_STREQ(m.name, "delta");
  m.delta(src, 5, 0);  // outside: all zero
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_FLOAT_EQ(m.re[i][j], 0.0f);

  random_seed(7);
  immagini binary(2, 3, 1);
  binary.re[0][0] = binary.re[1][2] = 1.0f;
  binary.set_name("b");
  m.dither(binary);  // t is 0 or 1: the draw cannot change such pixels
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_FLOAT_EQ(m.re[i][j], binary.re[i][j]);
  EXPECT_STREQ(m.name, "dither of b");
  immagini constant(2, 2, 1);
  m.dither(constant);
  EXPECT_FLOAT_EQ(m.re[1][1], 0.0f);
}

TEST(GeometryMorphology, ErosionActsOnlyStrictlyInsideTheRegion) {
  immagini src(7, 7, 1);
  for (int i = 0; i < 7; i++)
    for (int j = 0; j < 7; j++) src.re[i][j] = 1.0f;
  src.re[3][3] = 0.0f;
  src.re[0][0] = 0.0f;
  src.set_roi(image_rect{1, 1, 6, 6});
  immagini e;
  e.erode_dilate(src, 0, 1);
  EXPECT_FLOAT_EQ(e.re[2][2], 0.0f);  // next to the hole, inside
  EXPECT_FLOAT_EQ(e.re[4][4], 0.0f);
  EXPECT_FLOAT_EQ(e.re[2][5], 1.0f);  // not near the hole
  EXPECT_FLOAT_EQ(e.re[1][1], 1.0f);  // on the region's border: unchanged despite (0, 0)
  EXPECT_FLOAT_EQ(e.re[0][0], 0.0f);
  EXPECT_EQ(e.roi().right, 6);

  e.erode_dilate(src, 1, 1);  // one opposite neighbour is allowed
  EXPECT_FLOAT_EQ(e.re[2][2], 1.0f);

  immagini d;
  d.erode_dilate(src, 0, 0);  // dilation: the ones grow over the hole inside the region
  EXPECT_FLOAT_EQ(d.re[3][3], 1.0f);
  EXPECT_FLOAT_EQ(d.re[2][2], 1.0f);
  EXPECT_FLOAT_EQ(d.re[0][0], 0.0f);  // outside the region: kept

  // A mirror-symmetric mask erodes mirror-symmetrically over the whole-image region: the last
  // column and row are the region's border as the first ones are.
  immagini sym(6, 8, 1);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 8; j++) sym.re[i][j] = j == 1 || j == 6 ? 0.0f : 1.0f;
  sym.set_roi(image_rect{0, 0, 8, 6});
  immagini es;
  es.erode_dilate(sym, 0, 1);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 8; j++) {
      EXPECT_EQ(es.re[i][j], es.re[i][7 - j]) << i << "," << j;
      EXPECT_EQ(es.re[i][j], es.re[5 - i][j]) << i << "," << j;
    }
  EXPECT_FLOAT_EQ(es.re[3][7], 1.0f);  // border column kept
  EXPECT_FLOAT_EQ(es.re[3][2], 0.0f);  // next to the zero column, inside
}

TEST(GeometryWarp, ZeroFieldKeepsTheSourceAndUnitFieldShifts) {
  const immagini src = numbered(4, 5, 2);
  immagini field(4, 5, 2);
  immagini w;
  w.warp(src, field, 1.0);
  EXPECT_TRUE(same_pixels(w, src));

  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 5; j++) field.im[i][j] = 1.0f;  // one column to the right
  w.warp(src, field, 0.5);
  EXPECT_FLOAT_EQ(w.re[1][1], src.re[1][1] + 0.5f);
  EXPECT_FLOAT_EQ(w.re[1][4], src.re[1][4]);  // clamped to the last column
}

TEST(GeometryShapes, SwapAxesUnits) {
  immagini img;
  img.size_x = 2.0;
  img.size_y = 5.0;
  img.swap_axes_units();
  EXPECT_EQ(img.size_x, 5.0);
  EXPECT_EQ(img.size_y, 2.0);
}

// Every operation on empty, single-pixel and mismatched images: results keep the expected
// dimensions and nothing is read or written outside an image (checked under valgrind too).
TEST(GeometryShapes, OperationsAcceptEmptySinglePixelAndMismatchedImages) {
  const Shape odd_shapes[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {2, 1}};
  const immagini big = numbered(6, 5, 2);
  for (const Shape& s : odd_shapes) {
    for (int type : {1, 2}) {
      SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols) + " type " + std::to_string(type));
      const immagini src = numbered(s.rows, s.cols, type);
      immagini d;
      auto dims = [&](int rows, int cols) {
        EXPECT_EQ(d.nx, rows);
        EXPECT_EQ(d.ny, cols);
      };
      d.rotate90(src), dims(s.cols, s.rows);
      d.flip(src, 1, 1), dims(s.rows, s.cols);
      d.swap_quadrants(src), dims(s.rows, s.cols);
      d.translate(src, -3, 7), dims(s.rows, s.cols);
      d.replica(src, 2, 2), dims(2 * s.rows, 2 * s.cols);
      d.replica_sim(src), dims(2 * s.rows, 2 * s.cols);
      d.crop_centre_half(src), dims(s.rows / 2, s.cols / 2);
      d.crop(src, 3, 3, -1, -1), dims(3, 3);
      d.zero_window(src), dims(s.rows, s.cols);
      d.zero_pad(src, 1);
      d.zero_pad(src, 0);
      d.invert_mask(src), dims(s.rows, s.cols);
      d.erode_dilate(src, 0, 1), dims(s.rows, s.cols);
      d.delta(src, 0, 0), dims(s.rows, s.cols);
      d.warp(src, big, 2.0), dims(s.rows, s.cols);
      d.warp(big, src, 2.0), dims(6, 5);
      d.assign(src);
      d.threshold_cut(1.0, 0.0, 1, 0);
      d.binarise(0.5);
      d.assign(src);
      d.discrete_levels(3);
      d.dither(src), dims(s.rows, s.cols);

      d.square(src), dims(s.rows, s.cols);
      d.sqrt_of(src), dims(s.rows, s.cols);
      d.atan2_of(src, big), dims(s.rows, s.cols);
      d.atan2_of(big, src), dims(6, 5);
      d.complex_from(big, src), dims(6, 5);
      d.amp_phase_combine(big, src), dims(6, 5);
      d.neighbour_sum(src, 0.0, 0.0), dims(s.rows, s.cols);
      d.half_step(src), dims(s.rows, s.cols);
      const float k[2] = {1.0f, 1.0f};
      d.make_plane_wave(src, k), dims(s.rows, s.cols);
      d.assign(src);
      d.tilt(1.0, 1.0);
      d.mul_phase_ramp(0.1f, 0.1f);
      EXPECT_EQ(d.shift_fourier(1.0, 1.0, 0), -1);

      float out[8], v, second;
      d.assign(src);
      d.set_roi(image_rect{-2, -2, 9, 9});
      testing::internal::CaptureStdout();
      d.statistics(out, 1);
      d.roi_average(v, second);
      d.masked_roi_average(big);
      big.masked_roi_average(d);
      d.barycentre(1, 1);
      d.subtract_minimum();
      d.normalise_background(0.0);
      immagini e;
      d.norm_rows_at_sides(e);
      d.rect_interp_x_sides(e);
      e.subtract_corner_plane(d);
      e.subtract_edge_mean(d, 1);
      e.subtract_edge_line(d, 2);

      immagini target = numbered(4, 4, 1);
      target.set_roi(image_rect{1, 1, 9, 9});
      target.paste_into_roi(src);
      target.paste_at(src, 3, 3);
      target.copy_right_half(big);
      target.paste_rescaled(src);
      d.paste_rescaled(big);
      d.symmetrise(src, 0), dims(s.rows, s.cols);
      d.join(src, big, 0, 0);
      d.join(big, src, 5, 4);
      testing::internal::GetCapturedStdout();
    }
  }
}
