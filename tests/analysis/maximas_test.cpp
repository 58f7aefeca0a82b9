// SPDX-License-Identifier: GPL-3.0-or-later
// The vector and maximum records: arithmetic, assignment, and the refinements onto an image.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "analysis/maximas.h"
#include "analysis/vettore.h"
#include "image/immagini.h"

namespace {

immagini image_of(int rows, int columns, const std::function<double(int, int)>& f) {
  immagini im(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) im.re[i][j] = static_cast<float>(f(i, j));
  im.zoom = 1;
  return im;
}

}  // namespace

TEST(Vettore, DivisionByZeroKeepsTheVectorAndAnglesUseTheShortPeriod) {
  const vettore v = vettore(3.0, -4.0) / 0.0;
  EXPECT_EQ(v.x, 3.0);
  EXPECT_EQ(v.y, -4.0);
  EXPECT_DOUBLE_EQ(vettore(3.0, 4.0).norm(), 5.0);
  EXPECT_DOUBLE_EQ(vettore(1.0, 2.0).dot(vettore(3.0, -1.0)), 1.0);
  EXPECT_EQ(angle_difference(0.0, 6.28312), 0.0);
  EXPECT_NEAR(angle_difference(0.0, 2 * M_PI), 2 * M_PI - 6.28312, 1e-12);
  EXPECT_GT(angle_difference(0.0, 2 * M_PI), 6e-5);
  EXPECT_NEAR(angle_difference(3.0, -3.0), 6.28312 - 6.0, 1e-12);
}

TEST(Maximas, AssignmentCopiesPositionAndParametersOnly) {
  maximas a, b;
  a.set(4, 7, 2.5);
  a.set_param(20, 9.0);
  a.links[0] = 3;
  a.indices[0] = 5;
  a.label = 1;
  b.links[1] = 8;
  b.scores[1] = 0.25;
  b.indices[1] = -4;
  b.label = 0;
  b = a;
  EXPECT_EQ(b.position().x, 4.0);
  EXPECT_EQ(b.position().y, 7.0);
  EXPECT_EQ(b.get_param(0), 2.5);
  EXPECT_EQ(b.get_param(20), 9.0);
  EXPECT_EQ(b.links[0], -1);
  EXPECT_EQ(b.links[1], 8);
  EXPECT_EQ(b.scores[1], 0.25);
  EXPECT_EQ(b.indices[0], maximas::unset_index);
  EXPECT_EQ(b.indices[1], -4);
  EXPECT_EQ(b.label, 0);
  // The four-argument form places the maximum the same way.
  maximas c;
  c.set(2, 3, 0, 0);
  EXPECT_EQ(c.position().x, 2.0);
  EXPECT_STREQ(maximas::param_name(4), "LD1           ");
}

TEST(Maximas, BrightestAndCentroidsMoveOntoThePeak) {
  immagini spot = image_of(64, 64, [](int i, int j) { return i == 20 && j == 30 ? 9.0 : 0.0; });
  maximas m;
  m.set(23, 27, 0);
  const vettore b = m.to_brightest(spot, m.position());
  EXPECT_EQ(b.x, 20.0);
  EXPECT_EQ(b.y, 30.0);
  m.set(22, 32, 0);
  m.centroid5(spot);
  EXPECT_EQ(m.get_param(1), 20.0);
  EXPECT_EQ(m.get_param(2), 30.0);
  // Nothing inside the window: the weighted sum is empty and the maximum goes to (0, 0).
  m.set(500, 500, 0);
  m.centroid(spot, 3.0f);
  EXPECT_EQ(m.position().x, 0.0);
  EXPECT_EQ(m.position().y, 0.0);
  // A flat image has nothing brighter than the start.
  immagini flat = image_of(32, 32, [](int, int) { return 1.0; });
  m.set(10, 11, 0);
  const vettore f = m.to_brightest(flat, vettore(10.0, 11.0));
  EXPECT_EQ(f.x, 10.0);
  EXPECT_EQ(f.y, 11.0);
}

TEST(Maximas, CentroidInUnitsWeighsModulusOrItsLogarithm) {
  // Moduli 5 at (20, 30) and 15 at (22, 30): centroid row (20 * 5 + 22 * 15) / 20 = 21.5.
  immagini c(64, 64, 2);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) c.re[i][j] = c.im[i][j] = 0;
  c.re[20][30] = 3;
  c.im[20][30] = 4;
  c.re[22][30] = 9;
  c.im[22][30] = 12;
  c.zoom = 2;
  maximas m;
  m.set(42, 60, 0);  // view coordinates at zoom 2: pixel (21, 30)
  const vettore p = m.centroid_units(c, 4.0f, 0);
  EXPECT_DOUBLE_EQ(p.x, 21.5);
  EXPECT_DOUBLE_EQ(p.y, 30.0);
  EXPECT_DOUBLE_EQ(m.get_param(1), 21.5);
  // Logarithmic weights: ln 1 = 0 everywhere but the one bright pixel, which takes it all.
  immagini ones = image_of(64, 64, [](int i, int j) { return i == 12 && j == 40 ? std::exp(3.0) : 1.0; });
  m.set(14, 38, 0);
  m.centroid_units(ones, 4.0f, 1);
  EXPECT_DOUBLE_EQ(m.get_param(1), 12.0);
  EXPECT_DOUBLE_EQ(m.get_param(2), 40.0);
}

TEST(Maximas, RingBrightestSamplesTheCircle) {
  immagini im = image_of(32, 32, [](int i, int j) { return i == 15 && j == 10 ? 2.0 : (i == 5 && j == 10 ? 3.0 : 0.0); });
  maximas m;
  m.set(10, 10, 0);
  const vettore p = m.ring_brightest(im, 5.0f);
  EXPECT_EQ(static_cast<int>(p.x), 5);
  EXPECT_EQ(static_cast<int>(p.y), 10);
  EXPECT_EQ(m.position().x, 10.0);  // moves nothing
  // Below one pixel: the single sample at angle 0.
  const vettore q = m.ring_brightest(im, 0.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(q.x), 10.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(q.y), 10.0f);
}

TEST(Maximas, ParabolaFitsTakeVerticesWithinTwoPixels) {
  maximas::refine_window = 1;  // profiles of 4 points, run width 2
  struct fit_case {
    const char* what;
    std::function<double(int, int)> f;
    double row, column, peak;  // peak < 0: not checked
  };
  const fit_case cases[] = {
      {"paraboloid", [](int i, int j) { return 100 - (i - 20.3) * (i - 20.3) - (j - 30.6) * (j - 30.6); }, 20.3, 30.6,
       // Each line averages 4 parallel lines (rows 19..22, columns 29..32): the peaks are 100 less
       // the mean squared offsets 1.29 and 1.26.
       98.725},
      {"vertex 2 pixels away or more is not taken", [](int i, int j) { return 100 - (i - 22.0) * (i - 22.0) - (j - 30.6) * (j - 30.6); },
       20.0, 30.6, -1},
  };
  for (const fit_case& c : cases) {
    immagini im = image_of(64, 64, c.f);
    maximas m;
    m.set(20, 31, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.fit_position(im, 0), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(m.get_param(1), c.row, 2e-3) << c.what;
    EXPECT_NEAR(m.get_param(2), c.column, 2e-3) << c.what;
    EXPECT_NEAR(m.position().y, c.column, 2e-3) << c.what;
    if (c.peak >= 0) {
      EXPECT_NEAR(m.get_param(3), c.peak, 1e-2) << c.what;
    }
  }
}
