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

TEST(Vettore, DivisionByZeroKeepsTheVectorAndAnglesWrapAtAFullTurn) {
  const vettore v = vettore(3.0, -4.0) / 0.0;
  EXPECT_EQ(v.x, 3.0);
  EXPECT_EQ(v.y, -4.0);
  EXPECT_DOUBLE_EQ(vettore(3.0, 4.0).norm(), 5.0);
  EXPECT_DOUBLE_EQ(vettore(1.0, 2.0).dot(vettore(3.0, -1.0)), 1.0);
  // Directions just either side of the negative axis are 2 pi - 6 apart, not 6.
  EXPECT_NEAR(angle_difference(0.0, 2 * M_PI), 0.0, 1e-12);
  EXPECT_NEAR(angle_difference(3.0, -3.0), 2 * M_PI - 6.0, 1e-12);
  EXPECT_NEAR(angle_difference(0.5, 0.2), 0.3, 1e-12);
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
  // +-5 both ways: a peak 5 pixels above and left of the start is found.
  m.set(25, 35, 0);
  const vettore b = m.to_brightest(spot, m.position());
  EXPECT_EQ(b.x, 20.0);
  EXPECT_EQ(b.y, 30.0);
  m.set(25, 25, 0);
  m.centroid5(spot);
  EXPECT_EQ(m.get_param(1), 20.0);
  EXPECT_EQ(m.get_param(2), 30.0);
  // Nothing inside the window: no centroid, and the maximum stays where it was.
  m.set(500, 500, 0);
  m.centroid(spot, 3.0f);
  EXPECT_EQ(m.position().x, 500.0);
  EXPECT_EQ(m.position().y, 500.0);
  // A flat image has nothing brighter than the start and no spot.
  immagini flat = image_of(32, 32, [](int, int) { return 1.0; });
  m.set(10, 11, 0);
  const vettore f = m.to_brightest(flat, vettore(10.0, 11.0));
  EXPECT_EQ(f.x, 10.0);
  EXPECT_EQ(f.y, 11.0);
  m.centroid5(flat);
  EXPECT_EQ(m.get_param(1), 10.0);
  EXPECT_EQ(m.get_param(2), 11.0);
}

// The centroid of a spot is its centre whatever the display does to the background: a gaussian at
// a fractional position (the sampled centroid of a gaussian of width 1.5 is within 0.1 pixel of
// its centre), a single bright pixel on an empty background shown as logarithms (the empty
// pixels' large negative logarithms must not pull it towards the middle of the window), a centred
// display (read half a period shifted, as the view draws it), and a brighter spot whose flank
// reaches into the window.
TEST(Maximas, CentroidIsTheSpotsCentreWhateverTheBackground) {
  struct centroid_case {
    const char* what;
    std::function<double(int, int)> f;
    bool log, centred;
    int start_row, start_column;
    double row, column, tolerance;
    int rows = 64, columns = 64;
  };
  auto gauss = [](double i, double j, double r, double c) {
    return std::exp(-((i - r) * (i - r) + (j - c) * (j - c)) / (2 * 1.5 * 1.5));
  };
  const centroid_case cases[] = {
      {"gaussian on a background", [&](int i, int j) { return 10 + 5 * gauss(i, j, 20.3, 30.6); }, false, false, 22,
       28, 20.3, 30.6, 0.1},
      {"one pixel, logarithms of 1e-20", [](int i, int j) { return i == 20 && j == 30 ? 1e4 : 1e-20; }, true, false,
       17, 33, 20, 30, 1e-9},
      {"centred display", [](int i, int j) { return i == 52 && j == 62 ? 5.0 : 0.0; }, false, true, 21, 29, 20, 30, 1e-9},
      // 63 x 65: the view draws stored (41, 50) at ((41 + 31) mod 63, (50 + 32) mod 65) = (9, 17).
      {"centred display of odd sizes", [](int i, int j) { return i == 41 && j == 50 ? 5.0 : 0.0; }, false, true, 10,
       15, 9, 17, 1e-9, 63, 65},
      {"second spot at the window's edge",
       [&](int i, int j) { return gauss(i, j, 20, 30) + 2 * gauss(i, j, 20, 37); }, false, false, 20, 28, 20, 30, 0.01},
  };
  for (const centroid_case& c : cases) {
    immagini im = image_of(c.rows, c.columns, c.f);
    im.set_log(c.log ? 1 : 0);
    if (c.centred) im.toggle_centred();
    maximas m;
    m.set(c.start_row, c.start_column, 0);
    const vettore p = m.centroid5(im);
    EXPECT_NEAR(p.x, c.row, c.tolerance) << c.what;
    EXPECT_NEAR(p.y, c.column, c.tolerance) << c.what;
    EXPECT_EQ(m.get_param(1), p.x) << c.what;
    EXPECT_EQ(m.get_param(2), p.y) << c.what;
  }
}

TEST(Maximas, CentroidInUnitsWeighsModulusOrItsLogarithmInTheRegion) {
  // Moduli 15 at (22, 30) and 5 at (22, 31), nothing else: the window's background is 0, the level a
  // quarter of the way up 3.75, so the weights are 11.25 and 1.25: column 30 + 1.25 / 12.5 = 30.1.
  immagini c(64, 64, 2);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) c.re[i][j] = c.im[i][j] = 0;
  c.re[22][30] = 9;
  c.im[22][30] = 12;
  c.re[22][31] = 3;
  c.im[22][31] = 4;
  c.zoom = 2;
  maximas m;
  m.set(42, 60, 0);  // view coordinates at zoom 2: pixel (21, 30)
  bool found = false;
  const vettore p = m.centroid_units(c, 4.0f, 0, &found);
  EXPECT_TRUE(found);
  EXPECT_DOUBLE_EQ(p.x, 22.0);
  EXPECT_DOUBLE_EQ(p.y, 30.1);
  EXPECT_DOUBLE_EQ(m.get_param(2), 30.1);
  // Inside a region that leaves out column 31, the one pixel stands alone.
  c.set_roi({0, 0, 31, 64});
  m.set(42, 60, 0);
  m.centroid_units(c, 4.0f, 0);
  EXPECT_DOUBLE_EQ(m.get_param(2), 30.0);
  // Logarithmic weights of a squared gaussian spot at (12.4, 40.7) on a faint ramp: the logarithm
  // of a gaussian is a paraboloid, its centroid above a level is its vertex.
  immagini g = image_of(64, 64, [](int i, int j) {
    return 1e-3 * (1 + 0.01 * j) + 1e6 * std::exp(-((i - 12.4) * (i - 12.4) + (j - 40.7) * (j - 40.7)) / 4.0);
  });
  m.set(14, 38, 0);
  m.centroid_units(g, 6.0f, 1, &found);
  EXPECT_TRUE(found);
  EXPECT_NEAR(m.get_param(1), 12.4, 0.05);
  EXPECT_NEAR(m.get_param(2), 40.7, 0.05);
  // A window with nothing above 0 has no logarithms: no centroid, the maximum stays at its pixel.
  immagini zero = image_of(64, 64, [](int, int) { return 0.0; });
  m.set(14, 38, 0);
  m.centroid_units(zero, 4.0f, 1, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(m.get_param(1), 14.0);
  EXPECT_EQ(m.get_param(2), 38.0);
  // One pixel left by a mask is a spot of one pixel.
  zero.re[16][35] = 5;
  m.centroid_units(zero, 4.0f, 1, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(m.get_param(1), 16.0);
  EXPECT_EQ(m.get_param(2), 35.0);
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

TEST(Maximas, FitPositionRecoversSampledGaussianPeaks) {
  // Peaks whose centre and height are known by construction; the fit starts from the nearest
  // whole pixel (20, 31).
  struct fit_case {
    const char* what;
    std::function<double(int, int)> f;
    double row, column, peak;  // peak < 0: not checked
  };
  auto gauss = [](double r, double c, double sr, double sc, double a) {
    return [=](int i, int j) { return a * std::exp(-(i - r) * (i - r) / (2 * sr * sr) - (j - c) * (j - c) / (2 * sc * sc)); };
  };
  const fit_case cases[] = {
      {"narrow (sigma 0.8)", gauss(20.3, 30.6, 0.8, 0.8, 105.0), 20.3, 30.6, 105.0},
      {"elongated", gauss(19.55, 31.45, 2.5, 1.1, 7.0), 19.55, 31.45, 7.0},
      {"on a background", [](int i, int j) {
         return 2.0 + 50.0 * std::exp(-((i - 20.2) * (i - 20.2) + (j - 30.9) * (j - 30.9)) / (2 * 1.5 * 1.5));
       }, 20.2, 30.9, 52.0},  // the peak's value, background included
      {"vertex beyond the fitted pixels is not taken", gauss(23.0, 30.6, 1.0, 1.0, 10.0), 20.0, 30.6, -1},
  };
  for (const fit_case& c : cases) {
    immagini im = image_of(64, 64, c.f);
    maximas m;
    m.set(20, 31, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.fit_position(im, 0), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(m.get_param(1), c.row, 0.05) << c.what;
    EXPECT_NEAR(m.get_param(2), c.column, 0.05) << c.what;
    EXPECT_NEAR(m.position().y, c.column, 0.05) << c.what;
    if (c.peak >= 0) {
      EXPECT_NEAR(m.get_param(3), c.peak, 0.03 * c.peak) << c.what;
    }
  }
}

// A gaussian of sigma 1.5 px, height 100, on a background of 10, centred 1.3 px from the first row:
// the 5 x 5 window reaches beyond the image, and the fit takes the pixels inside it. The model is
// exact for these samples, so a least-squares fit of it (scipy curve_fit on the same pixels) gives
// the centre and the peak value 110.000; the 3 x 3 log fit without background gave 104.28. A complex
// peak of constant phase is fitted on its modulus.
TEST(Maximas, FitPositionNearTheBorderAndOnAComplexPeak) {
  struct border_case {
    double row, column;
    int start_row, start_column;
  };
  for (const border_case& c : {border_case{1.3, 30.4, 1, 30}, border_case{0.4, 30.4, 0, 30}, border_case{30.6, 62.7, 31, 63}}) {
    immagini im = image_of(64, 64, [&](int i, int j) {
      return 10.0 + 100.0 * std::exp(-((i - c.row) * (i - c.row) + (j - c.column) * (j - c.column)) / (2 * 1.5 * 1.5));
    });
    maximas m;
    m.set(c.start_row, c.start_column, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.fit_position(im, 0), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(m.get_param(1), c.row, 1e-3) << c.row;
    EXPECT_NEAR(m.get_param(2), c.column, 1e-3) << c.row;
    EXPECT_NEAR(m.get_param(3), 110.0, 1e-2) << c.row;
  }
  immagini complex_peak(64, 64, 2);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      const double a = 40.0 * std::exp(-((i - 20.3) * (i - 20.3) + (j - 30.6) * (j - 30.6)) / (2 * 1.2 * 1.2));
      complex_peak.re[i][j] = static_cast<float>(a * std::cos(2.5));
      complex_peak.im[i][j] = static_cast<float>(a * std::sin(2.5));
    }
  maximas m;
  m.set(20, 31, 0);
  testing::internal::CaptureStdout();
  m.fit_position(complex_peak, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(m.get_param(1), 20.3, 1e-2);
  EXPECT_NEAR(m.get_param(2), 30.6, 1e-2);
  EXPECT_NEAR(m.get_param(3), 40.0, 0.1);
}
