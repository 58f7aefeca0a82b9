// SPDX-License-Identifier: GPL-3.0-or-later
// Wavelength, interaction constant, Bessel functions, splines, the propagator step, the caller-state
// random generators, the processor clock and the line reader.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/bessel.h"
#include "foundation/random.h"
#include "foundation/slice_numerics.h"

namespace {

TEST(ElectronOptics, WavelengthAndInteractionConstant) {
  // Relativistic wavelength in ångström for an accelerating voltage in kV: 200 kV gives 0.0250793.
  EXPECT_NEAR(wavelength(100), 0.0370144, 5e-8);
  EXPECT_NEAR(wavelength(200), 0.0250793, 5e-8);
  EXPECT_NEAR(wavelength(300), 0.0196875, 5e-8);
  // returned per kV; the published figures are per V
  EXPECT_NEAR(interaction_sigma(200) / 1000, 0.000728840, 5e-10);
  EXPECT_NEAR(interaction_sigma(300) / 1000, 0.000652616, 5e-10);
}

TEST(Bessel, AgreesWithReferenceValues) {
  struct Case {
    double x, i0, k0;
  };
  // Cases run from 0.001 to 30, on both sides of x = 2, where the check switches from absolute to
  // relative error.
  const Case cases[] = {
      {0.001, 1.00000025000002, 7.02368880056238},  {0.1, 1.0025015629341, 2.42706902470202},
      {1, 1.26606587775201, 0.421024438240708},     {2, 2.27958530233607, 0.113893872749533},
      {3.75, 9.11894586084457, 0.0147742508771287}, {5, 27.2398718236044, 0.00369109833404259},
      {10, 2815.71662846625, 1.77800623161677e-5},  {30, 781672297823.978, 2.13247749646306e-14}};
  for (const Case& c : cases) {
    EXPECT_NEAR(bessel_i0(c.x) / c.i0, 1, 2e-7) << "x=" << c.x;
    EXPECT_NEAR(bessel_i0(-c.x) / c.i0, 1, 2e-7) << "x=" << -c.x;
    // absolute error of the small-argument fit, relative error of the large-argument one
    if (c.x <= 2)
      EXPECT_NEAR(bessel_k0(c.x), c.k0, 2e-8) << "x=" << c.x;
    else
      EXPECT_NEAR(bessel_k0(c.x) / c.k0, 1, 2e-7) << "x=" << c.x;
    // K0 of a negative argument equals K0 of its magnitude.
    EXPECT_EQ(bessel_k0(-c.x), bessel_k0(c.x));
  }
  EXPECT_EQ(bessel_i0(0), 1);
  // At 0 and for NaN, K0 gives the finite value 1e20 instead of an infinity or NaN.
  EXPECT_EQ(bessel_k0(0), 1e20);
  EXPECT_EQ(bessel_k0(std::nan("")), 1e20);
}

TEST(Splines, EvaluationPicksTheIntervalAndExtrapolates) {
  const double x[] = {0, 1, 2, 3};
  const double y[] = {0, 10, 20, 30}, zero[] = {0, 0, 0, 0};
  const struct {
    double x0, value;
  } cases[] = {{-3, 0}, {0.5, 0}, {1, 10}, {1.99, 10}, {2, 20}, {2.5, 20}, {7, 20}};
  // With b, c and d all zero, the result is y of the interval holding x0. A knot starts its own
  // interval, so 1 gives 10. Below x[0] the first interval is used, giving 0. Beyond the last knot
  // the last interval, which starts at x[2], is used, so 7 gives 20, not 30.
  for (const auto& c : cases) EXPECT_EQ(spline_eval(x, y, zero, zero, zero, 4, c.x0), c.value) << c.x0;
  const double y1[] = {1, 0, 0, 0}, b[] = {2, 0, 0, 0}, cc[] = {3, 0, 0, 0}, d[] = {4, 0, 0, 0};
  // dx = -1 gives 1 - 2 + 3 - 4 = -2.
  EXPECT_EQ(spline_eval(x, y1, b, cc, d, 4, -1), 1 - 2 + 3 - 4);  // first interval's cubic below x[0]
}

TEST(Splines, AkimaReproducesLinesAndJoinsSmoothly) {
  const std::vector<double> x = {0, 0.5, 1.7, 2, 3.1, 4, 5.5};
  const int n = static_cast<int>(x.size());
  std::vector<double> y(n), b(n), c(n), d(n);
  for (int i = 0; i < n; i++) y[i] = 1 - 2 * x[i];
  // Akima coefficients on a straight line reproduce it exactly, even at -1 and 7, outside the
  // knots.
  akima_coeffs(x.data(), y.data(), b.data(), c.data(), d.data(), n);
  for (double x0 : {-1.0, 0.2, 1.9, 4.4, 7.0})
    EXPECT_NEAR(spline_eval(x.data(), y.data(), b.data(), c.data(), d.data(), n, x0), 1 - 2 * x0, 1e-12);

  for (int i = 0; i < n; i++) y[i] = std::sin(x[i]);
  akima_coeffs(x.data(), y.data(), b.data(), c.data(), d.data(), n);
  // Each interior join is checked for matching value and first derivative b + 2ch + 3dh². The last
  // interval has no successor, hence k + 1 < n - 1.
  for (int k = 0; k + 1 < n - 1; k++) {
    const double h = x[k + 1] - x[k];
    // interval k ends at y[k + 1] with the slope interval k + 1 starts with
    EXPECT_NEAR(y[k] + h * (b[k] + h * (c[k] + h * d[k])), y[k + 1], 1e-12);
    EXPECT_NEAR(b[k] + h * (2 * c[k] + 3 * h * d[k]), b[k + 1], 1e-12);
  }

  // on a fine grid the interpolant follows the function
  const int m = 25;
  std::vector<double> xf(m), yf(m), bf(m), cf(m), df(m);
  for (int i = 0; i < m; i++) {
    xf[i] = 0.25 * i;
    yf[i] = std::sin(xf[i]);
  }
  // With knots 0.25 apart over 0..6, the interpolant must follow sin to 2e-3 at points between
  // knots.
  akima_coeffs(xf.data(), yf.data(), bf.data(), cf.data(), df.data(), m);
  for (double x0 = 0.1; x0 < 6; x0 += 0.37)
    EXPECT_NEAR(spline_eval(xf.data(), yf.data(), bf.data(), cf.data(), df.data(), m, x0), std::sin(x0), 2e-3)
        << x0;

  double b3[3] = {7, 7, 7}, c3[3] = {7, 7, 7}, d3[3] = {7, 7, 7};
  // With n = 3 the output arrays keep their 7s, so nothing is written.
  akima_coeffs(x.data(), y.data(), b3, c3, d3, 3);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(b3[i] == 7 && c3[i] == 7 && d3[i] == 7);
}

TEST(MultisliceStep, FrequencyAxis) {
  float k[8], k2[8], xpos[8];
  // For n = 8 and length 4, the frequencies are i/4 up to n/2 and (i - 8)/4 after it, so i = 5
  // gives -0.75. Positions run as i·4/7, ending exactly at 4.
  freq_axis(k, k2, xpos, 8, 4.0f);
  const float expected[8] = {0, 0.25f, 0.5f, 0.75f, 1.0f, -0.75f, -0.5f, -0.25f};
  for (int i = 0; i < 8; i++) {
    EXPECT_FLOAT_EQ(k[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(k2[i], expected[i] * expected[i]);
    EXPECT_FLOAT_EQ(xpos[i], 4.0f * i / 7);
  }
}

TEST(MultisliceStep, PropagateMultipliesInsideApertureAndClearsOutside) {
  const int nx = 3, ny = 2;
  // float2D allocations are released with free2D using the same first dimension.
  float** wr = float2D(nx, ny, "wr");
  float** wi = float2D(nx, ny, "wi");
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      wr[i][j] = 1;
      wi[i][j] = 2;
    }
  const float px_re[] = {2, 0, 1}, px_im[] = {0, 1, 0}, py_re[] = {1, 0}, py_im[] = {0, 1};
  // A point is multiplied by px[i]·py[j] only when kx2[i] + ky2[j] is below 3; otherwise it is set
  // to 0. This clears the whole row i = 2, where kx2 = 5.
  const float kx2[] = {0, 1, 5}, ky2[] = {0, 2};
  propagate(wr, wi, px_re, px_im, py_re, py_im, kx2, ky2, 3.0f, nx, ny);
  // (1 + 2i) py px
  EXPECT_FLOAT_EQ(wr[0][0], 2);
  EXPECT_FLOAT_EQ(wi[0][0], 4);
  EXPECT_FLOAT_EQ(wr[0][1], -4);  // (1 + 2i) i 2
  EXPECT_FLOAT_EQ(wi[0][1], 2);
  EXPECT_FLOAT_EQ(wr[1][0], -2);  // (1 + 2i) i
  EXPECT_FLOAT_EQ(wi[1][0], 1);
  EXPECT_EQ(wr[1][1], 0);  // 1 + 2 is not below 3
  EXPECT_EQ(wi[1][1], 0);
  for (int j = 0; j < ny; j++) EXPECT_TRUE(wr[2][j] == 0 && wi[2][j] == 0);
  free2D<float>(nx, wr);
  free2D<float>(nx, wi);
}

TEST(CallerStateRandom, FlatStepAndGaussianMoments) {
  unsigned state = 0;
  // From state 0 the new state is 150889, and the result is that state over 714025. The state is
  // held by the caller.
  EXPECT_DOUBLE_EQ(rand_flat(&state), 150889.0 / 714025.0);
  EXPECT_EQ(state, 150889u);

  // Two states with the same seed must give the same sequence, showing no hidden shared state.
  // With n = 20000, the standard error is about 0.007 for the mean and about 0.01 for the mean
  // square, so each tolerance is several standard errors.
  unsigned s1 = 42, s2 = 42;
  double sum = 0, sum2 = 0;
  const int n = 20000;
  for (int i = 0; i < n; i++) {
    const double g = rand_gauss(&s1);
    EXPECT_EQ(g, rand_gauss(&s2));
    sum += g;
    sum2 += g * g;
  }
  EXPECT_NEAR(sum / n, 0, 0.03);
  EXPECT_NEAR(sum2 / n, 1, 0.05);
}

TEST(ProcessorClock, CountsSeconds) {
  const auto wall0 = std::chrono::steady_clock::now();
  const double t0 = cpu_time();
  // volatile makes every write to sink happen, so the loop cannot be removed. It runs until 0.05 s
  // of processor time or 2 s of wall time has passed.
  volatile double sink = 0;
  double wall = 0;
  while (cpu_time() - t0 < 0.05 && wall < 2) {
    for (int i = 0; i < 10000; i++) sink = sink + std::sqrt(double(i));
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  }
  // one thread cannot use more processor time than wall time
  EXPECT_GE(wall, 0.045);
  // Staying under 2 s shows the processor clock reached 0.05 s before the wall-time cap.
  EXPECT_LT(wall, 2);
}

}  // namespace
