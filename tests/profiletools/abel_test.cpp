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

// Length of the line at height y inside the ring r0 < r < r1.
double chord_in_ring(double y, double r0, double r1) {
  auto half = [y](double r) { return r > y ? std::sqrt(r * r - y * y) : 0.0; };
  return 2.0 * (half(r1) - half(r0));
}

// Line projections of a ring-wise density, on the sampling of the iterative inversion: line p at
// height (p - 0.5) / n (0 for p = 0), ring i between (i - 1) / n and i / n.
profili ring_projection(const std::vector<double>& density) {
  const int n = static_cast<int>(density.size());
  profili p;
  for (int row = 0; row < n; ++row) {
    const double y = std::max(0.0, (row - 0.5) / n);
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += density[i] * chord_in_ring(y, std::max(0.0, (i - 1.0) / n), double(i) / n);
    p.add_point(double(row) / n, s);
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

TEST(AbelInverse, ByPartsMethodOnTheUniformDisc) {
  const profili f = disc_projection(201, 1.0);
  profili r;
  abel_inverse_3(r, f);
  ASSERT_EQ(r.get_len(), 201);
  EXPECT_EQ(r.get_y(0), f.get_y(0));
  for (int i = 1; i < r.get_len(); ++i)
    if (r.get_x(i) <= 0.9) {
      EXPECT_NEAR(r.get_y(i), 1.0, 0.03) << "x=" << r.get_x(i);
    }
}

TEST(AbelInverse, IntegrateThenDifferentiateMethodOnTheUniformDisc) {
  // Unscaled sums: for a flat density the result grows with r (it carries the factor pi r / dx) and
  // stays positive away from the axis; the last point is lost to the derivative.
  const int n = 201;
  const profili f = disc_projection(n, 1.0);
  profili r;
  abel_inverse_1(r, f, 0.0);
  ASSERT_EQ(r.get_len(), n - 1);
  for (int i = 1; i < r.get_len(); ++i) {
    const double x = r.get_x(i);
    if (x >= 0.1 && x <= 0.8) {
      EXPECT_GT(r.get_y(i), r.get_y(i - 1)) << "x=" << x;
      EXPECT_GT(r.get_y(i), 0.0) << "x=" << x;
    }
  }
}

TEST(AbelMem, ChordProjectionsOfDiscsAreRecovered) {
  const int n = 64;
  {
    const profili f = ring_projection(std::vector<double>(n, 1.0));
    profili r;
    abel_mem(r, f);
    ASSERT_EQ(r.get_len(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_DOUBLE_EQ(r.get_x(i), double(i) / n);
      EXPECT_NEAR(r.get_y(i), r.get_y(n / 2), 1e-5 * r.get_y(n / 2));
    }
  }
  {
    std::vector<double> half(n, 0.0);
    for (int i = 0; i <= n / 2; ++i) half[i] = 1.0;
    const profili f = ring_projection(half);
    profili r;
    abel_mem(r, f);
    double inside = 0.0;
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(std::isfinite(r.get_y(i)));
      if (r.get_x(i) > 0.5 + 1.0 / n) {
        EXPECT_EQ(r.get_y(i), 0.0) << "x=" << r.get_x(i);
      }
      if (i > 0 && i <= n / 2) inside = std::max(inside, r.get_y(i));
    }
    EXPECT_GT(inside, 0.0);
  }
}
