// SPDX-License-Identifier: GPL-3.0-or-later
// Composition routines: Vegard's law for the indium and nitrogen fractions, segregation against
// its geometric series, the variance of a diffusion walk, and the sampling estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/random.h"
#include "profiletools/composition.h"

namespace {

// Lattice constants (nm) of GaAs, InAs and GaN.
constexpr double a0 = 0.5653, dIn = 0.60585 - 0.5653;

profili sampled(int n, double dx, double x0, double (*f)(double)) {
  profili p;
  for (int i = 0; i < n; ++i) p.add_point(x0 + i * dx, f(x0 + i * dx));
  return p;
}

template <class F>
std::string quiet(F&& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Composition, IndiumAndNitrogenFollowVegard) {
  // Strain on one grid, amplitude on another: the amplitude is read at the strain's x.
  profili S, A;
  for (int i = 0; i < 6; ++i) S.add_point(2.0 * i, -0.01 * i + 0.004);
  for (int i = 0; i < 13; ++i) A.add_point(i, 0.2 + 0.05 * i);
  profili In, N;
  const std::string out = quiet([&] { EXPECT_EQ(in_n_from_profiles(S, A, In, N, 0, 0.1f), 0); });
  EXPECT_NE(out.find("\nii=2 ix=4\n"), std::string::npos);
  EXPECT_STREQ(In.name_text(), "indio1");
  EXPECT_STREQ(N.name_text(), "azoto1");
  ASSERT_EQ(In.get_len(), 6);
  const double dN = 0.4503 - a0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(In.get_x(i), S.get_x(i));
    EXPECT_NEAR(dIn * In.get_y(i) + dN * N.get_y(i), a0 * -S.get_y(i), 1e-6) << i;
  }
  // Different amplitudes give different fractions.
  EXPECT_GT(std::fabs(In.get_y(1) - In.get_y(4)), 1e-3);
  // The same straight amplitude sampled half a step off: read between its points on the line
  // through them (numpy.interp is exact on a straight line), the fractions are the same.
  profili half, InH, NH;
  for (int i = -1; i < 13; ++i) half.add_point(i + 0.5, 0.2 + 0.05 * (i + 0.5));
  quiet([&] { EXPECT_EQ(in_n_from_profiles(S, half, InH, NH, 0, 0.1f), 0); });
  ASSERT_EQ(InH.get_len(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(InH.get_y(i), In.get_y(i), 1e-9) << i;
    EXPECT_NEAR(NH.get_y(i), N.get_y(i), 1e-9) << i;
  }
  // An offset of 1 would divide by 0.
  profili In2, N2;
  EXPECT_EQ(in_n_from_profiles(S, A, In2, N2, 0, 1.0f), -1);
  EXPECT_EQ(In2.get_len(), 0);

  const float k[2] = {21, 11};
  const double dN2 = 0.45 - a0;
  for (double e : {-0.03, 0.0, 0.02}) {
    for (double a : {0.0, 0.3, -0.5}) {
      double X[2], Y[2];
      ASSERT_EQ(in_n_from_values(e, a, X, Y, k), 0);
      for (int s = 0; s < 2; ++s) EXPECT_NEAR(dIn * X[s] + dN2 * Y[s], a0 * 0.5 * e, 1e-6) << e << " " << a;
      // The two solutions differ by the sign of the amplitude term, so coincide without amplitude.
      if (a == 0.0)
        EXPECT_DOUBLE_EQ(X[0], X[1]);
      else
        EXPECT_GT(std::fabs(X[0] - X[1]), 1e-6);
    }
  }
  const float zero[2] = {0, 11};
  double X[2] = {7, 7}, Y[2] = {7, 7};
  EXPECT_EQ(in_n_from_values(0.01, 0.1, X, Y, zero), -1);
  EXPECT_EQ(X[0], 7);
}

TEST(Composition, SegregationIsAGeometricSeries) {
  // A constant layer of 1: what reaches monolayer i is v_i = 1 + x v_(i-1) = (1 - x^(i+1)) / (1 - x).
  const profili F = sampled(301, 0.1, 0.0, [](double) { return 1.0; });
  for (double x : {0.0, 0.3, 0.8}) {
    profili in, fl;
    quiet([&] {
      segregation_incorporated(in, F, x);
      segregation_floating(fl, F, x);
    });
    // The curve spans 30 A: monolayers at 2.826 i for i = 0 .. floor(30 / 2.826) = 10, all within it.
    ASSERT_EQ(in.get_len(), 11) << x;
    ASSERT_EQ(fl.get_len(), 11);
    for (int i = 0; i < 11; ++i) {
      EXPECT_NEAR(in.get_x(i), 2.826 * i, 1e-12);
      const double v = x == 0 ? 1 : (1 - std::pow(x, i + 1)) / (1 - x);
      EXPECT_NEAR(in.get_y(i), (1 - x) * v, 1e-12) << x << " " << i;
      EXPECT_NEAR(fl.get_y(i), x * v, 1e-12) << x << " " << i;
    }
  }
  // Without segregation the layer is sampled every monolayer, between its points on the straight
  // line through its neighbours: within h^2/8 = 0.00125 of sin (the nearest lower point is off by
  // up to 0.1).
  const profili R = sampled(301, 0.1, 0.0, [](double t) { return std::sin(t); });
  profili in;
  quiet([&] { segregation_incorporated(in, R, 0.0); });
  ASSERT_EQ(in.get_len(), 11);
  for (int i = 0; i < in.get_len(); ++i) EXPECT_NEAR(in.get_y(i), std::sin(2.826 * i), 0.00125) << i;

  // A layer lying at x = 500 .. 599 (step 1, all 1) is counted from its own start: floor(99 /
  // 2.826) + 1 = 36 monolayers at 500 + 2.826 i (the last at 598.91), each 1 without segregation.
  const profili far = sampled(100, 1.0, 500.0, [](double) { return 1.0; });
  quiet([&] { segregation_incorporated(in, far, 0.0); });
  ASSERT_EQ(in.get_len(), 36);
  double sum = 0;
  for (int i = 0; i < 36; ++i) sum += in.get_y(i);
  EXPECT_NEAR(sum, 36.0, 1e-12);
  EXPECT_NEAR(in.get_x(34), 500 + 2.826 * 34, 1e-9);
}

TEST(Composition, DiffusionWalkSpreadsBySqrtOfDTime) {
  random_seed(11);
  profili spike = sampled(401, 0.1, -20.0, [](double) { return 0.0; });
  spike.set_y(200, 1.0);  // x = 0
  const profili D = sampled(401, 0.1, -20.0, [](double) { return 1.0; });
  profili r;
  diffuse_walk(spike, D, r, 100, 20000, 4.0, 12345u);
  ASSERT_EQ(r.get_len(), 401);
  double n = 0, m1 = 0, m2 = 0;
  for (int i = 0; i < r.get_len(); ++i) {
    n += r.get_y(i);
    m1 += r.get_y(i) * r.get_x(i);
    m2 += r.get_y(i) * r.get_x(i) * r.get_x(i);
  }
  EXPECT_EQ(n, 20000);
  const double mean = m1 / n, variance = m2 / n - mean * mean;
  // One-dimensional diffusion from a point: variance 2 D t = 8 (closed form); the sample variance
  // of 20000 walkers scatters by 8 sqrt(2 / 20000) = 0.08.
  EXPECT_NEAR(mean, 0.0, 0.1);
  EXPECT_NEAR(variance, 8.0, 0.4);

  // A diffusion curve on its own coarse grid is read at the walker's place, not by the start
  // curve's index: 1 everywhere again gives the variance 2 D t = 8.
  const profili coarse = sampled(5, 10.0, -20.0, [](double) { return 1.0; });
  diffuse_walk(spike, coarse, r, 100, 5000, 4.0, 99u);
  n = m1 = m2 = 0;
  for (int i = 0; i < r.get_len(); ++i) {
    n += r.get_y(i);
    m1 += r.get_y(i) * r.get_x(i);
    m2 += r.get_y(i) * r.get_x(i) * r.get_x(i);
  }
  EXPECT_EQ(n, 5000);
  EXPECT_NEAR(m2 / n - (m1 / n) * (m1 / n), 8.0, 0.6);

  // Each walker counts at the point nearest to where it ends: on a grid of step 1 with a spread
  // sigma = sqrt(2 * 0.02 * 1) = 0.2, a walker leaves its bin (|z| > 0.5) with probability
  // erfc(0.5 / (0.2 sqrt 2)) = 0.0124 (scipy.special.erfc); truncating to the point below would
  // move about half of them one bin low.
  {
    profili one = sampled(11, 1.0, -5.0, [](double) { return 0.0; });
    one.set_y(5, 1.0);
    const profili slow = sampled(11, 1.0, -5.0, [](double) { return 0.02; });
    diffuse_walk(one, slow, r, 20, 4000, 1.0, 5u);
    EXPECT_GT(r.get_y(5), 0.97 * 4000);
    EXPECT_LT(r.get_y(4), 0.03 * 4000);
  }

  // No diffusion (or a negative one) keeps every walker at the spike; walkers leaving on the left
  // count at the first point, not the last.
  for (double d : {0.0, -1.0}) {
    const profili still = sampled(401, 0.1, -20.0, [](double) { return 0.0; });
    profili D0 = still;
    for (int i = 0; i < 401; ++i) D0.set_y(i, d);
    diffuse_walk(spike, D0, r, 100, 50, 4.0, 7u);
    EXPECT_EQ(r.get_y(200), 50) << d;
  }
  profili edge = sampled(5, 0.1, 0.0, [](double) { return 0.0; });
  edge.set_y(0, 1.0);
  const profili fast = sampled(5, 0.1, 0.0, [](double) { return 100.0; });
  diffuse_walk(edge, fast, r, 10, 2000, 1.0, 3u);
  EXPECT_GT(r.get_y(0), 600);  // about half the walkers end left of the grid,
  EXPECT_GT(r.get_y(4), 600);  // half right of it
  profili empty;
  diffuse_walk(empty, fast, r, 10, 5, 1.0, 3u);
  EXPECT_EQ(r.get_len(), 0);
}

TEST(Composition, SamplingEstimateOfAProfile) {
  random_seed(5);
  profili F;
  for (int i = 0; i < 30; ++i) F.add_point(i, i % 2 ? -2.0 : 3.0);
  // Every point taken: the sum of |y| over the first a points.
  EXPECT_DOUBLE_EQ(po_estimate(F, 1.0, 10, 15), 25.0);
  EXPECT_DOUBLE_EQ(po_estimate(F, 1.0, 100, 4), 75.0);  // a is limited to the points there are
  EXPECT_DOUBLE_EQ(po_estimate(F, 0.0, 10, 15), 0.0);
  EXPECT_DOUBLE_EQ(po_estimate(F, 0.5, 10, 0), 0.0);
  // A constant |y| gives exactly the count taken; a mixed one about its mean share.
  profili ones;
  for (int i = 0; i < 40; ++i) ones.add_point(i, -1.0);
  EXPECT_DOUBLE_EQ(po_estimate(ones, 0.25, 40, 15), 10.0);
  EXPECT_NEAR(po_estimate(F, 0.5, 30, 400), 0.5 * 75.0, 1.0);
}
