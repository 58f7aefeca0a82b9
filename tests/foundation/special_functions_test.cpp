// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the special functions, the ODE integrator, root searches, splines and the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/ode.h"
#include "foundation/roots_splines.h"
#include "foundation/sine_transform.h"
#include "foundation/special_functions.h"
#include "platform/ui/application.h"
#include "tests/support/recording_backend.h"

namespace {

class SpecialTest : public marvitel::testing::MessageRecordingTest {};

}  // namespace

TEST_F(SpecialTest, ErrorFunctionAndIncompleteGamma) {
  EXPECT_EQ(error_function(0.0), 0.0);
  for (double x : {0.1, 0.5, 1.0, 1.7, 2.5, 3.0, 4.0}) {
    EXPECT_NEAR(error_function(x), std::erf(x), 2e-7) << x;  // accuracy of the series, 3e-7 relative
    EXPECT_EQ(error_function(-x), -error_function(x));
  }
  EXPECT_NEAR(error_function(3.0), 0.999978, 5e-7);
  for (double x : {0.2, 1.0, 1.9, 2.1, 5.0}) EXPECT_NEAR(gammp(1.0, x), 1.0 - std::exp(-x), 1e-7) << x;
  EXPECT_NEAR(gamma_ln(1.0), 0.0, 1e-10);
  EXPECT_NEAR(gamma_ln(2.0), 0.0, 1e-10);
  EXPECT_NEAR(gamma_ln(10.0), std::lgamma(10.0), 1e-10);
  EXPECT_NEAR(gamma_ln(0.3), std::lgamma(0.3), 1e-10);
  EXPECT_TRUE(backend.texts.empty());
  gammp(1.0, -1.0);
  ASSERT_GE(backend.texts.size(), 1u);
  EXPECT_EQ(backend.texts[0], "Invalid arguments in routine gammp");
}

TEST_F(SpecialTest, BesselFunctionsOfTheFirstKind) {
  EXPECT_EQ(bessel_j0(0.0), 1.0);
  EXPECT_EQ(bessel_j1(0.0), 0.0);
  EXPECT_EQ(bessj(2, 0.0), 0.0);
  // Both sides of the switch to the asymptotic form at 8, and far out.
  for (double x : {0.3, 2.404825557695773, 5.0, 7.99, 8.0, 8.5, 15.0, 60.0}) {
    EXPECT_NEAR(bessel_j0(x), std::cyl_bessel_j(0.0, x), 1e-7) << x;
    EXPECT_NEAR(bessel_j1(x), std::cyl_bessel_j(1.0, x), 1e-7) << x;
    EXPECT_EQ(bessel_j1(-x), -bessel_j1(x));
    EXPECT_EQ(bessel_j0(-x), bessel_j0(x));
    EXPECT_NEAR(bessj(2, x), 2.0 / x * bessel_j1(x) - bessel_j0(x), 1e-7) << x;
  }
  // Downward (x < n) and upward (x > n) recurrences, and the sign for negative x and odd n.
  // The upward recurrence just above x = n amplifies the 1e-8 errors of J0 and J1 a little.
  for (int n : {2, 3, 7, 20})
    for (double x : {0.5, 3.0, 10.0, 25.0}) EXPECT_NEAR(bessj(n, x), std::cyl_bessel_j(double(n), x), 1e-6);
  EXPECT_NEAR(bessj(3, -2.0), -std::cyl_bessel_j(3.0, 2.0), 1e-8);
  EXPECT_NEAR(bessj(4, -2.0), std::cyl_bessel_j(4.0, 2.0), 1e-8);
  EXPECT_TRUE(backend.texts.empty());
}

TEST_F(SpecialTest, OdeIntegratesForwardAndBackward) {
  auto grow = [](double, double* y, double* dydx) { dydx[1] = y[1]; };
  int nok = 0, nbad = 0;
  double y[2] = {0, 1.0};
  odeint(y, 1, 0.0, 1.0, 1e-8, 0.1, 0.0, nok, nbad, grow, rkqs);
  EXPECT_NEAR(y[1], std::exp(1.0), 1e-7);
  EXPECT_GT(nok, 0);
  y[1] = std::exp(1.0);
  odeint(y, 1, 1.0, 0.0, 1e-8, 0.1, 0.0, nok, nbad, grow, rkqs);
  EXPECT_NEAR(y[1], 1.0, 1e-7);
  // A harmonic oscillator over one period returns to its start.
  auto osc = [](double, double* v, double* d) {
    d[1] = v[2];
    d[2] = -v[1];
  };
  double z[3] = {0, 1.0, 0.0};
  odeint(z, 2, 0.0, 2.0 * M_PI, 1e-10, 0.5, 0.0, nok, nbad, osc, rkqs);
  EXPECT_NEAR(z[1], 1.0, 1e-7);
  EXPECT_NEAR(z[2], 0.0, 1e-7);
  EXPECT_TRUE(backend.texts.empty());
}

TEST_F(SpecialTest, OdeStopsAfterTooManySteps) {
  auto grow = [](double, double* y, double* dydx) { dydx[1] = y[1]; };
  // A stepper that never grows its step cannot cross the interval in 10000 steps.
  auto tiny = [](double* y, double* dydx, int n, double& x, double, double eps, double* yscal, double& hdid,
                 double& hnext, const ode_derivs& d) {
    rkqs(y, dydx, n, x, 1e-6, eps, yscal, hdid, hnext, d);
    hnext = 1e-6;
  };
  int nok = 0, nbad = 0;
  double y[2] = {0, 1.0};
  odeint(y, 1, 0.0, 1.0, 1e-6, 1e-6, 0.0, nok, nbad, grow, tiny);
  EXPECT_EQ(y[1], 1.0);  // result not copied
  ASSERT_EQ(backend.texts.size(), 1u);
  EXPECT_EQ(backend.texts[0], "Too many steps in routine odeint");

  // A stepper whose next step is 0 can never reach x2: one message and the integration ends.
  auto stuck = [](double* y, double* dydx, int n, double& x, double htry, double eps, double* yscal,
                  double& hdid, double& hnext, const ode_derivs& d) {
    rkqs(y, dydx, n, x, htry, eps, yscal, hdid, hnext, d);
    hnext = 0.0;
  };
  backend.texts.clear();
  odeint(y, 1, 0.0, 1.0, 1e-6, 0.01, 0.0, nok, nbad, grow, stuck);
  EXPECT_EQ(y[1], 1.0);
  ASSERT_EQ(backend.texts.size(), 1u);
  EXPECT_EQ(backend.texts[0], "Step size too small in odeint");
}

TEST_F(SpecialTest, RootSearches) {
  auto f = [](double x) { return x * x - 2.0; };
  EXPECT_NEAR(rtbis(f, 0.0, 2.0, 1e-10), std::sqrt(2.0), 1e-10);
  EXPECT_NEAR(rtbis(f, 2.0, 0.0, 1e-10), std::sqrt(2.0), 1e-10);
  EXPECT_NEAR(brent_root(f, 0.0, 2.0, 1e-12), std::sqrt(2.0), 1e-11);
  EXPECT_TRUE(backend.texts.empty());
  // No sign change: a message, and still a point of the interval.
  const double r = rtbis(f, 2.0, 3.0, 1e-6);
  EXPECT_GE(r, 2.0);
  EXPECT_LE(r, 3.0);
  ASSERT_EQ(backend.texts.size(), 1u);
  EXPECT_EQ(backend.texts[0], "Root must be bracketed for bisection in rtbis");

  double xb1[4], xb2[4];
  int nb = 3;
  bracket_roots([](double x) { return std::sin(x); }, 0.5, 10.0, 19, xb1, xb2, nb);
  ASSERT_EQ(nb, 3);  // roots at pi, 2 pi, 3 pi
  for (int i = 1; i <= 3; ++i) {
    EXPECT_LT(xb1[i], i * M_PI);
    EXPECT_GT(xb2[i], i * M_PI);
  }
  nb = 2;
  bracket_roots([](double x) { return std::sin(x); }, 0.5, 10.0, 19, xb1, xb2, nb);
  EXPECT_EQ(nb, 2);
}

TEST_F(SpecialTest, CubicSplines) {
  // Natural spline through collinear points: second derivatives 0, exact values between.
  double x[6] = {0, 0, 1, 2.5, 3, 5}, y[6], y2[6];
  for (int i = 1; i <= 5; ++i) y[i] = 2.0 * x[i] - 1.0;
  cubic_spline(x, y, 5, 1e30, 1e30, y2);
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(y2[i], 0.0, 1e-12);
  double v;
  splint(x, y, y2, 5, 1.7, v);
  EXPECT_NEAR(v, 2.4, 1e-12);
  // A cubic with its exact end slopes is reproduced; knots give their values.
  for (int i = 1; i <= 5; ++i) y[i] = x[i] * x[i] * x[i];
  cubic_spline(x, y, 5, 0.0, 75.0, y2);
  EXPECT_EQ(splint(x, y, y2, 5, 2.5, v), 4);
  EXPECT_NEAR(v, 15.625, 1e-12);
  splint(x, y, y2, 5, 1.3, v);
  EXPECT_NEAR(v, 1.3 * 1.3 * 1.3, 1e-12);
  EXPECT_TRUE(backend.texts.empty());
  double xd[3] = {0, 1, 1}, yd[3] = {0, 1, 2}, y2d[3] = {0, 0, 0};
  splint(xd, yd, y2d, 2, 1.0, v);
  ASSERT_EQ(backend.texts.size(), 1u);
  EXPECT_EQ(backend.texts[0], "Bad xa input to routine splint");
}

TEST_F(SpecialTest, BicubicSplineReproducesBilinearSurface) {
  const int m = 4, n = 5;
  double x1[m + 1], x2[n + 1];
  std::vector<std::vector<double>> ya(m + 1, std::vector<double>(n + 1)), y2(m + 1, std::vector<double>(n + 1));
  std::vector<double*> rows(m + 1), rows2(m + 1);
  for (int i = 1; i <= m; ++i) x1[i] = i * 0.5;
  for (int j = 1; j <= n; ++j) x2[j] = j * 1.5;
  for (int i = 1; i <= m; ++i) {
    for (int j = 1; j <= n; ++j) ya[i][j] = 1.0 + 2.0 * x1[i] - x2[j] + 0.5 * x1[i] * x2[j];
    rows[i] = ya[i].data();
    rows2[i] = y2[i].data();
  }
  spline_rows(x1, x2, rows.data(), m, n, rows2.data());
  double v;
  spline_2d_eval(x1, x2, rows.data(), rows2.data(), m, n, 1.2, 4.0, v);
  EXPECT_NEAR(v, 1.0 + 2.4 - 4.0 + 0.5 * 1.2 * 4.0, 1e-12);
}

TEST_F(SpecialTest, ComplexFftImpulseLinearityAndRoundTrip) {
  const int nn = 16;
  std::vector<double> d(2 * nn + 1, 0.0);
  d[1] = 1.0;  // unit impulse at the first element
  complex_fft(d.data(), nn, 1);
  for (int k = 0; k < nn; ++k) {
    EXPECT_NEAR(d[2 * k + 1], 1.0, 1e-6);
    EXPECT_NEAR(d[2 * k + 2], 0.0, 1e-6);
  }
  // Against the plain sum with the kernel exp(+2 pi i j k / n), then back: n times the input.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> src(2 * nn + 1), f(2 * nn + 1);
  for (int i = 1; i <= 2 * nn; ++i) f[i] = src[i] = u(gen);
  complex_fft(f.data(), nn, 1);
  for (int k = 0; k < nn; ++k) {
    double re = 0, im = 0;
    for (int j = 0; j < nn; ++j) {
      const double t = 2 * M_PI * j * k / nn;
      re += src[2 * j + 1] * std::cos(t) - src[2 * j + 2] * std::sin(t);
      im += src[2 * j + 1] * std::sin(t) + src[2 * j + 2] * std::cos(t);
    }
    EXPECT_NEAR(f[2 * k + 1], re, 1e-5);  // single-precision butterflies
    EXPECT_NEAR(f[2 * k + 2], im, 1e-5);
  }
  complex_fft(f.data(), nn, -1);
  for (int i = 1; i <= 2 * nn; ++i) EXPECT_NEAR(f[i], nn * src[i], 1e-4);
}

TEST_F(SpecialTest, RealFftPackingAndSineTransformInverse) {
  const int n = 16;
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> src(n + 1), d(n + 1);
  for (int i = 1; i <= n; ++i) d[i] = src[i] = u(gen);
  real_fft(d.data(), n, 1);
  std::vector<double> c(2 * n + 1, 0.0);
  for (int j = 0; j < n; ++j) c[2 * j + 1] = src[j + 1];
  complex_fft(c.data(), n, 1);
  EXPECT_NEAR(d[1], c[1], 1e-5);
  EXPECT_NEAR(d[2], c[n + 1], 1e-5);  // the n/2 term
  for (int k = 1; k < n / 2; ++k) {
    EXPECT_NEAR(d[2 * k + 1], c[2 * k + 1], 1e-5);
    EXPECT_NEAR(d[2 * k + 2], c[2 * k + 2], 1e-5);
  }
  real_fft(d.data(), n, -1);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(d[i], 0.5 * n * src[i], 1e-5);

  // The sine transform is its own inverse up to n/2 (the first value is taken as 0).
  std::vector<double> s(src);
  s[1] = 0.0;
  std::vector<double> t(s);
  sine_transform(t.data(), n);
  EXPECT_EQ(t[1], 0.0);
  double direct = 0;
  for (int j = 1; j < n; ++j) direct += s[j + 1] * std::sin(M_PI * j * 3 / n);
  EXPECT_NEAR(t[4], direct, 1e-5);
  sine_transform(t.data(), n);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(t[i], 0.5 * n * s[i], 1e-4);
}

TEST_F(SpecialTest, FftsRefuseLengthsThatAreNotPowersOfTwo) {
  std::vector<double> d(2 * 6 + 1), before;
  for (size_t i = 1; i < d.size(); ++i) d[i] = static_cast<double>(i);
  before = d;
  complex_fft(d.data(), 6, 1);
  real_fft(d.data(), 6, 1);
  EXPECT_EQ(d, before);
  ASSERT_EQ(backend.texts.size(), 2u);
  EXPECT_EQ(backend.texts[0], "complex_fft: the length must be a power of two");
  EXPECT_EQ(backend.texts[1], "real_fft: the length must be a power of two");
}
