// SPDX-License-Identifier: GPL-3.0-or-later
// Backward differences with the periodic first row or column, the wrap-free phase difference,
// running sums, the angular operator and the cosine edge window with its correction factor.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>

#include "image/immagini.h"
#include "tests/processing/image_fixtures.h"

using fixtures::real_image;

namespace {

std::string quiet(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Derivative, BackwardDifferenceOfSineMatchesHalfStepClosedForm) {
  for (int period : {32, 64})
    for (int a : {0, 1}) {
      const int n = 64;
      const double k = 2 * M_PI / period;
      immagini src = real_image(n, n, [&](int i, int j) { return std::sin(k * (a == 0 ? i : j)); });
      immagini d;
      d.derivative(src, a, 0);
      double worst_exact = 0.0, worst_half = 0.0;
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
          const int x = a == 0 ? i : j;  // period divides n, so x = 0 wraps smoothly
          const double exact = 2 * std::sin(k / 2) * std::cos(k * (x - 0.5));
          worst_exact = std::max(worst_exact, std::fabs(d.re[i][j] - exact));
          worst_half = std::max(worst_half, std::fabs(d.re[i][j] - k * std::cos(k * (x - 0.5))));
        }
      EXPECT_LT(worst_exact, 2e-6) << period << " " << a;
      EXPECT_LT(worst_half, k * k * k / 24 * 1.01) << period << " " << a;
      EXPECT_GT(worst_half, k * k * k / 24 * 0.9) << period << " " << a;
    }
}

TEST(Derivative, RampWrapsOnlyInFirstRowOrColumnAndStepScales) {
  immagini ramp = real_image(8, 6, [](int i, int j) { return 3.0 * i + 2.0 * j; });
  ramp.set_size(16.0, 6.0);  // X = 2 nx: a physical step of 2 along i
  ramp.set_param(7.5f, 3);
  immagini d;
  d.derivative(ramp, 0, 0);
  for (int j = 0; j < 6; j++) {
    EXPECT_FLOAT_EQ(d.re[0][j], -21.0f);  // s[0] - s[7]
    for (int i = 1; i < 8; i++) EXPECT_FLOAT_EQ(d.re[i][j], 3.0f);
  }
  d.derivative(ramp, 0, 1);
  EXPECT_FLOAT_EQ(d.re[3][2], 1.5f);
  d.derivative(ramp, 1, 0);
  for (int i = 0; i < 8; i++) {
    EXPECT_FLOAT_EQ(d.re[i][0], -10.0f);
    EXPECT_FLOAT_EQ(d.re[i][4], 2.0f);
  }
  EXPECT_STREQ(d.name, "dI/dx1 of src");
  EXPECT_EQ(d.get_param(3), 7.5f);
  EXPECT_DOUBLE_EQ(d.size_x, 16.0);

  immagini flat = real_image(5, 5, [](int, int) { return 4.0; }), z;
  for (int a : {0, 1}) {
    z.derivative(flat, a, 1);
    for (int i = 0; i < 5; i++)
      for (int j = 0; j < 5; j++) EXPECT_EQ(z.re[i][j], 0.0f);
  }
}

TEST(Derivative, ComplexSourceIsDifferentiatedPlaneByPlane) {
  immagini src = fixtures::complex_image(4, 4, [](int i, int) { return i; }, [](int i, int) { return -2.0 * i; });
  immagini d;
  d.derivative(src, 0, 0);
  ASSERT_EQ(d.type, 2);
  EXPECT_FLOAT_EQ(d.re[2][1], 1.0f);
  EXPECT_FLOAT_EQ(d.im[2][1], -2.0f);
  EXPECT_FLOAT_EQ(d.im[0][1], 6.0f);
}

// A ramp of 2.5 rad per pixel, wrapped into [-pi, pi]: the difference to the previous pixel is the
// slope itself (not its sine, 0.598), with no 2 pi jumps; a step of 3 rad reads 3 (its sine is 0.14).
// A wave exp(i 2.5 i) gives the same slope from its argument. Expected values by hand.
TEST(PhaseDerivative, WrappedRampGivesItsSlopeWithoutJumps) {
  const double s = 2.5;
  immagini phase = real_image(16, 8, [&](int i, int) { return std::remainder(s * i, 2 * M_PI); });
  immagini wave = fixtures::complex_image(16, 8, [&](int i, int) { return std::cos(s * i); },
                                          [&](int i, int) { return std::sin(s * i); });
  for (const immagini* src : {&phase, &wave}) {
    immagini d;
    d.phase_derivative(*src, 0);
    ASSERT_EQ(d.type, 1);
    for (int i = 1; i < 16; i++)
      for (int j = 0; j < 8; j++) EXPECT_NEAR(d.re[i][j], s, 2e-6);
    // Row 0 wraps to row 15: -15 s = -37.5 rad, that is -37.5 + 6 * 2 pi = 0.1991 in [-pi, pi].
    EXPECT_NEAR(d.re[0][0], -37.5 + 12 * M_PI, 2e-5);
  }

  // A 2 pi step between two pixels vanishes; a pi/2 step gives pi/2, a 3 rad step 3.
  immagini steps = real_image(1, 4, [](int, int j) { return j == 1 ? 2 * M_PI : (j == 2 ? M_PI / 2 : (j == 3 ? M_PI / 2 + 3 : 0.0)); });
  immagini d;
  d.phase_derivative(steps, 1);
  EXPECT_NEAR(d.re[0][1], 0.0, 1e-6);
  EXPECT_NEAR(d.re[0][2], M_PI / 2, 1e-6);
  EXPECT_NEAR(d.re[0][3], 3.0, 1e-6);
}

// The running integral along the columns undoes the derivative along the columns up to a
// constant per row, with the pixel length as the step; extents, units and centre stay.
TEST(Integrate, UndoesTheDerivativeOfItsAxis) {
  immagini src = real_image(5, 7, [](int i, int j) { return std::cos(i + 0.3 * j) + j; });
  src.set_size(10.0, 14.0);
  std::strcpy(src.unit_x, "1/A");
  src.centre[0] = 3.0f;
  src.centre[1] = 2.0f;
  for (const int axis : {1, 0}) {
    immagini d, s;
    d.derivative(src, axis, 1);
    s.integrate(d, axis);
    EXPECT_DOUBLE_EQ(s.size_x, 10.0);
    EXPECT_DOUBLE_EQ(s.size_y, 14.0);
    EXPECT_STREQ(s.unit_x, "1/A");
    EXPECT_EQ(s.centre[0], 3.0f);
    EXPECT_EQ(s.centre[1], 2.0f);
    // s - src is one constant along the axis (the last pixel's value).
    for (int i = 0; i < 5; i++)
      for (int j = 0; j < 7; j++) {
        const double c = axis == 1 ? s.re[i][0] - src.re[i][0] : s.re[0][j] - src.re[0][j];
        EXPECT_NEAR(s.re[i][j] - src.re[i][j], c, 1e-5) << axis << " " << i << "," << j;
      }
  }
  // On its own: the running sum times the step 14/7 = 2 along the columns.
  immagini s;
  s.integrate(src, 1);
  EXPECT_NEAR(s.re[4][2], 2.0 * (src.re[4][0] + src.re[4][1] + src.re[4][2]), 1e-5);
  // An image without extent keeps it (no infinite extent) and sums with a step of one pixel.
  src.size_x = src.size_y = 0.0;
  s.integrate(src, 0);
  EXPECT_EQ(s.size_x, 0.0);
  EXPECT_NEAR(s.re[1][3], src.re[0][3] + src.re[1][3], 1e-5);
}

TEST(AngularMomentum, ConstantWaveHasNoAngularDerivative) {
  immagini wave = fixtures::complex_image(16, 16, [](int, int) { return 0.6; }, [](int, int) { return 0.8; });
  immagini r;
  double l = 1.0;
  const std::string out = quiet([&] { l = r.angular_momentum(wave, 1); });
  EXPECT_EQ(l, 0.0);
  EXPECT_EQ(out, "L =0.000000 -0.000000 h/2n\n");
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) EXPECT_EQ(r.re[i][j], 0.0f);
  EXPECT_STREQ(r.name, "df/dO of src");
}

TEST(AngularMomentum, VortexOfChargeOneHasUnitExpectation) {
  // psi = (x + i y) exp(-r^2 / w^2) about the integer centre: an eigenstate of charge 1.
  const int n = 64;
  auto x = [](int i) { return i - 32.0; };
  immagini wave = fixtures::complex_image(
      n, n, [&](int i, int j) { return x(i) * std::exp(-(x(i) * x(i) + x(j) * x(j)) / 100.0); },
      [&](int i, int j) { return x(j) * std::exp(-(x(i) * x(i) + x(j) * x(j)) / 100.0); });
  immagini r;
  double l = 0.0;
  quiet([&] { l = r.angular_momentum(wave, 0); });
  EXPECT_NEAR(std::fabs(l), 1.0, 0.05);
}

TEST(AngularMomentum, RoundModesOnOblongPixelsKeepTheirCharge) {
  // psi = (u + i v)^l exp(-(u^2 + v^2) / 30) in lengths: rows 0.25 A apart (u), columns 0.5 A (v),
  // round in the specimen though not in pixels; its charge is l (closed form), whatever the pitch.
  const int rows = 128, columns = 64;
  for (int l : {1, 2}) {
    auto psi = [l](int i, int j) {
      const std::complex<double> z((i - 64) * 0.25, (j - 32) * 0.5);
      return std::pow(z, l) * std::exp(-std::norm(z) / 30.0);
    };
    immagini wave = fixtures::complex_image(
        rows, columns, [&](int i, int j) { return psi(i, j).real(); }, [&](int i, int j) { return psi(i, j).imag(); });
    wave.size_x = rows * 0.25;
    wave.size_y = columns * 0.5;
    immagini r;
    double charge = 0.0;
    quiet([&] { charge = r.angular_momentum(wave, 0); });
    EXPECT_NEAR(std::fabs(charge), l, 0.03 * l) << l;
  }
}

TEST(CosineEdges, WindowPeaksAtCentreAndNearlyVanishesAtEdges) {
  immagini src = real_image(256, 256, [](int, int) { return 0.0; });
  src.set_size(5.0, 7.0);
  immagini w;
  w.cosine_edges(src);
  EXPECT_NEAR(w.re[128][128], 2.46735, 1e-5);
  EXPECT_LT(std::fabs(w.re[0][128]), 0.03);
  EXPECT_LT(std::fabs(w.re[128][0]), 0.03);
  EXPECT_NEAR(w.total() / (256.0 * 256.0), 1.0, 0.01);
  EXPECT_STREQ(w.name, "cosw");
  EXPECT_EQ(w.centre[0], 128.0f);
  EXPECT_DOUBLE_EQ(w.size_y, 7.0);
}

TEST(CosineEdges, CorrectionUndoesTheWindowsDampingOfAFrequency) {
  const int n = 256;
  immagini src = real_image(n, n, [](int, int) { return 0.0; });
  immagini w;
  w.cosine_edges(src);
  std::string out = quiet([&] { EXPECT_DOUBLE_EQ(w.cosine_window_correction(0, 0), 1.0); });
  EXPECT_EQ(out, "peak at  0.000000 0.000000 \n");
  // At half the sampling frequency the correction takes its limit 4/pi, continuous with its
  // neighbours (1 / g(127/256) = 1.268298 by the closed form).
  quiet([&] { EXPECT_NEAR(w.cosine_window_correction(128, 0), 4.0 / M_PI, 1e-12); });
  quiet([&] { EXPECT_NEAR(w.cosine_window_correction(-128, 0), 4.0 / M_PI, 1e-12); });
  quiet([&] { EXPECT_NEAR(w.cosine_window_correction(127, 0), 1.2682978, 1e-6); });
  // A quarter of the sampling frequency along the columns: 1 / g(0.25) = 0.75 / cos(pi / 4).
  double f = 0;
  quiet([&] { f = w.cosine_window_correction(0, 64); });
  EXPECT_NEAR(f, 0.75 / std::cos(M_PI / 4), 1e-9);
  // The polar form reaches the same pixel: r = 32 / Y along theta = 90 degrees.
  w.set_size(256.0 / 2.0, 256.0 / 4.0);
  double polar = 0, direct = 0;
  out = quiet([&] {
    polar = w.blur_factor_polar(0.5, M_PI / 2);
    direct = w.cosine_window_correction(0, 2);
  });
  EXPECT_DOUBLE_EQ(polar, direct);
  EXPECT_NE(out.find("peak init at  0.000000 2.000000 \n"), std::string::npos);
}

TEST(MeanRadialIndex, LaguerreGaussModesGiveTheirRadialIndexWhateverTheGlobalPhase) {
  // Polar layout: row i at r = i / w waists, column j at angle 2 pi j / m. The mode
  // r^|L| L_p^|L|(2 r^2) exp(-r^2) exp(i (L theta + alpha)) has radial index p (closed form), and a
  // global phase alpha cannot change an expectation value.
  const int n = 96, m = 8;
  const float w = 16.0f;
  struct mode {
    int p, L;
  };
  for (const mode md : {mode{0, 1}, mode{1, 1}, mode{2, 2}, mode{1, -2}})
    for (double alpha : {0.0, 0.7, M_PI / 2}) {
      auto psi = [&](int i, int j) {
        const double r = i / static_cast<double>(w), x = 2 * r * r, al = std::abs(md.L);
        const double lag = md.p == 0 ? 1.0 : md.p == 1 ? 1.0 + al - x : 0.5 * (x * x - 2 * (al + 2) * x + (al + 1) * (al + 2));
        return std::polar(std::pow(r, al) * lag * std::exp(-r * r), md.L * 2 * M_PI * j / m + alpha);
      };
      immagini wave = fixtures::complex_image(
          n, m, [&](int i, int j) { return psi(i, j).real(); }, [&](int i, int j) { return psi(i, j).imag(); });
      immagini r;
      double v = -1.0;
      quiet([&] { v = r.mean_radial_index(wave, 0, md.L, w); });
      EXPECT_NEAR(v, md.p, 0.02) << "p " << md.p << " L " << md.L << " alpha " << alpha;
    }
}
