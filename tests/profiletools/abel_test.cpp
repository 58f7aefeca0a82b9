// SPDX-License-Identifier: GPL-3.0-or-later
// Abel inversions checked on projections of discs, whose radial profile is known in closed form:
// a uniform disc of radius R projects to 2 sqrt(R^2 - x^2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "profiletools/abel.h"

namespace {

// Projection of a unit-density disc of radius radius, n points on [0, 1].
profili disc_projection(int n, double radius) {
  profili p;
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / (n - 1);
    p.add_point(x, x < radius ? 2.0 * std::sqrt(radius * radius - x * x) : 0.0);
  }
  return p;
}

}  // namespace

TEST(AbelInverse, UniformDiscComesBackFlatAndTheLastValueIsZero) {
  // The error shrinks with the sampling: both grids are checked against the same bound for n = 201.
  double worst[2] = {0.0, 0.0};
  const int sizes[2] = {101, 201};
  for (int k = 0; k < 2; ++k) {
    const profili f = disc_projection(sizes[k], 1.0);
    profili r;
    abel_inverse(r, f, 0.0);
    ASSERT_EQ(r.get_len(), sizes[k]);
    EXPECT_EQ(r.get_y(sizes[k] - 1), 0.0);
    for (int i = 0; i < sizes[k]; ++i) {
      EXPECT_DOUBLE_EQ(r.get_x(i), f.get_x(i));
      if (r.get_x(i) <= 0.9 + 1e-12) worst[k] = std::max(worst[k], std::fabs(r.get_y(i) - 1.0));
    }
  }
  EXPECT_LT(worst[1], 0.05);
  EXPECT_LT(worst[1], worst[0]);
}

TEST(AbelInverse, SmallDiscIsExactlyZeroOutsideAndFlatInside) {
  // The zero slopes beyond the disc reach the end of the curve; nothing past it may enter the sum.
  const profili f = disc_projection(201, 0.5);
  profili r;
  abel_inverse(r, f, 0.0);
  for (int i = 0; i < r.get_len(); ++i) {
    if (r.get_x(i) > 0.55) {
      EXPECT_EQ(r.get_y(i), 0.0) << "x=" << r.get_x(i);
    }
    if (r.get_x(i) <= 0.4) {
      EXPECT_NEAR(r.get_y(i), 1.0, 0.05) << "x=" << r.get_x(i);
    }
  }
}

TEST(AbelInverse, ShortCurvesAndTheResultAsInput) {
  profili none, r;
  abel_inverse(r, none, 0.0);
  EXPECT_EQ(r.get_len(), 0);
  profili one;
  one.add_point(0.0, 3.0);
  abel_inverse(r, one, 0.0);
  ASSERT_EQ(r.get_len(), 1);
  EXPECT_EQ(r.get_y(0), 0.0);
  profili two;
  two.add_point(0.0, 2.0);
  two.add_point(1.0, 0.0);
  abel_inverse(r, two, 0.0);
  ASSERT_EQ(r.get_len(), 2);
  // One interval, slope -2 at both ends: -(-2 / 0.5) / pi at r = 0.
  EXPECT_NEAR(r.get_y(0), 4.0 / M_PI, 1e-7);
  EXPECT_EQ(r.get_y(1), 0.0);

  profili f = disc_projection(101, 1.0);
  profili expected;
  abel_inverse(expected, f, 0.0);
  abel_inverse(f, f, 0.0);
  for (int i = 0; i < f.get_len(); ++i) EXPECT_DOUBLE_EQ(f.get_y(i), expected.get_y(i));
}

TEST(AbelInverse, ByPartsAndIntegratingMethodsOnTheUniformDisc) {
  const profili f = disc_projection(201, 1.0);
  for (int method : {1, 3}) {
    profili r;
    if (method == 1)
      abel_inverse_1(r, f, 0.0);
    else
      abel_inverse_3(r, f);
    ASSERT_EQ(r.get_len(), 201);
    for (int i = 0; i < r.get_len(); ++i)
      if (r.get_x(i) <= 0.9) {
        EXPECT_NEAR(r.get_y(i), 1.0, 0.01) << "method " << method << " x=" << r.get_x(i);
      }
  }
}

TEST(AbelInverse, GaussianProjectionGivesTheGaussianDensity) {
  // F(x) = sqrt(pi) exp(-x^2) is the projection of f(r) = exp(-r^2) (closed form).
  profili f;
  for (int i = 0; i <= 60; ++i) f.add_point(0.05 * i, std::sqrt(M_PI) * std::exp(-0.0025 * i * i));
  for (int method : {1, 3, 4}) {
    profili r;
    if (method == 1)
      abel_inverse_1(r, f, 0.0);
    else if (method == 3)
      abel_inverse_3(r, f);
    else
      abel_mem(r, f);
    ASSERT_EQ(r.get_len(), 61);
    for (int i : {0, 10, 20, 30})
      EXPECT_NEAR(r.get_y(i), std::exp(-0.0025 * i * i), 0.04) << "method " << method << " x=" << r.get_x(i);
  }
}

// The projection of a uniform disc of radius 1, F = 2 sqrt(1 - x^2), cut at x = 0.98 before it
// falls to 0: the maximum-entropy inversion gave 1.42 in its last ring, where the density is 1
// (closed form) and the integrating methods stay within 0.01.
TEST(AbelInverse, MaximumEntropyOnADiscCutBeforeItsEdge) {
  profili f;
  for (int i = 0; i < 50; ++i) f.add_point(0.02 * i, 2 * std::sqrt(1 - 0.0004 * i * i));
  profili r;
  ::testing::internal::CaptureStdout();
  abel_mem(r, f);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.get_len(), 50);
  for (int i = 0; i < 50; ++i) EXPECT_NEAR(r.get_y(i), 1.0, 0.03) << "x=" << r.get_x(i);
}
