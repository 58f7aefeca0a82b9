// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the number helpers: powers of two, centred indexes, rotations, sorting, unwrapping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/build_info.h"
#include "foundation/number_utils.h"

// pow2_exponent returns k when n is exactly 2^k. It returns -1 for other values, zero and
// negatives, so 2^30 gives 30 and 2^30 + 1 gives -1.
TEST(NumberUtils, PowerOfTwoExponent) {
  struct Case { int n, k; };
  const Case cases[] = {{1, 0}, {2, 1}, {1024, 10}, {1000, -1}, {0, -1}, {-4, -1},
                        {3, -1}, {1 << 29, 29}, {(1 << 30) + 1, -1}, {1 << 30, 30}};
  for (const auto& c : cases) EXPECT_EQ(pow2_exponent(c.n), c.k) << c.n;
}

TEST(NumberUtils, CenteredIndexAndSafeArcTangent) {
  // centered_index maps an index of an n-long array to a signed offset. Indexes from n/2 up become
  // i - n, so for n = 8, 5 gives -3 and 4 gives -4, while for n = 7, 4 gives -3.
  EXPECT_EQ(centered_index(8, 5), -3);
  EXPECT_EQ(centered_index(8, 3), 3);
  EXPECT_EQ(centered_index(8, 4), -4);
  EXPECT_EQ(centered_index(7, 4), -3);
  // With n = 0 the index comes back unchanged.
  EXPECT_EQ(centered_index(0, 5), 5);
  EXPECT_EQ(centered_index(8, -6), -6);  // (-2) % 8 keeps the dividend's sign

  // The arguments follow atan2(y, x): (1, 0) is π/2 and (-1, -1) is -3π/4. (0, 0) gives 0.
  EXPECT_EQ(atan2_safe(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(atan2_safe(1, 0), M_PI / 2);
  EXPECT_DOUBLE_EQ(atan2_safe(-1, -1), -3 * M_PI / 4);
}

TEST(NumberUtils, RotateAboutEachAxis) {
  // A quarter turn about axis k moves the first other axis onto minus the second.
  struct Case { int k; double in[3], out[3]; };
  const Case cases[] = {
      {0, {0, 1, 0}, {0, 0, -1}},
      {1, {1, 0, 0}, {0, 0, -1}},
      {2, {1, 0, 0}, {0, -1, 0}},
      {2, {0, 0, 5}, {0, 0, 5}},  // the axis itself is unchanged
  };
  for (const auto& c : cases) {
    double v[3] = {c.in[0], c.in[1], c.in[2]};
    rotate_about_axis(v, M_PI / 2, c.k);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.out[i], 1e-12) << "axis " << c.k << " component " << i;
  }
  double v[3] = {1.0, 2.0, 3.0};
  rotate_about_axis(v, 0.3, 1);
  // Turning about axis 1 only mixes components 0 and 2, so their combined length stays the same.
  EXPECT_NEAR(std::hypot(v[0], v[2]), std::hypot(1.0, 3.0), 1e-12);  // lengths are kept
}

TEST(NumberUtils, ShiftCopyAndSort) {
  const int src[] = {1, 2, 3, 4, 5};
  int left[3] = {0, 0, 0};
  shift_copy(left, src, 3, -2);  // offset < 1 reads further along the source
  EXPECT_EQ(left[0], 3);
  EXPECT_EQ(left[2], 5);
  int right[5] = {0, 0, 0, 0, 0};
  // A positive offset writes src[0..2] into right[2..4]. The slots before the offset are not
  // touched and keep their zeros.
  shift_copy(right, src, 3, 2);
  EXPECT_EQ(right[1], 0);
  EXPECT_EQ(right[2], 1);
  EXPECT_EQ(right[4], 3);

  // The input has a duplicate and negatives, which stay in ascending order with the duplicate
  // kept.
  int a[] = {5, -1, 3, 3, 0, 9, -7};
  sort_ints(a, 7);
  const int sorted[] = {-7, -1, 0, 3, 3, 5, 9};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(a[i], sorted[i]);
}

// Reference values from numpy.unwrap (discont = period / 2 = pi).
TEST(NumberUtils, UnwrapPhaseAsNumpy) {
  const float pi = static_cast<float>(M_PI);
  struct unwrap_case {
    std::vector<float> src, expected;
  };
  // A jump larger than π in either direction is corrected by a whole number of 2π steps. From 1.0
  // to -2.5 the step is -3.5, so 2π is added: -2.5 + 6.283 = 3.783. From 0 to 7, 7 - 2π gives
  // 0.717.
  const std::vector<unwrap_case> cases = {
      // numpy.unwrap([1.0, -2.5, -2.4]) = [1, 3.78318531, 3.88318531]
      {{1.0f, -2.5f, -2.4f}, {1.0f, 3.78318531f, 3.88318531f}},
      // numpy.unwrap([3.0, -3.0, -2.9]) = [3, 3.28318531, 3.38318531]
      {{3.0f, -3.0f, -2.9f}, {3.0f, 3.28318531f, 3.38318531f}},
      // numpy.unwrap([0, -3, 3, 2]) = [0, -3, -3.28318531, -4.28318531]
      {{0.0f, -3.0f, 3.0f, 2.0f}, {0.0f, -3.0f, -3.28318531f, -4.28318531f}},
      // numpy.unwrap([0, 7, 14, 1]) = [0, 0.71681469, 1.43362939, 1]: several periods at once
      {{0.0f, 7.0f, 14.0f, 1.0f}, {0.0f, 0.71681469f, 1.43362939f, 1.0f}},
      {{1.5f}, {1.5f}},
  };
  for (const unwrap_case& c : cases) {
    std::vector<float> dst(c.src.size());
    // unwrap_phase_1d prints progress lines. They are captured here only to keep them off the test
    // output.
    testing::internal::CaptureStdout();
    unwrap_phase_1d(c.src.data(), dst.data(), static_cast<int>(c.src.size()), pi);
    testing::internal::GetCapturedStdout();
    for (size_t k = 0; k < dst.size(); k++) EXPECT_NEAR(dst[k], c.expected[k], 2e-6) << c.src[0] << " at " << k;
  }
  float dst[3];
  const float up_src[] = {1.0f, -2.5f, -2.4f};
  testing::internal::CaptureStdout();
  unwrap_phase_1d(up_src, dst, 3, pi);
  // The exact printed text for this input is pinned down. It includes the first two samples with
  // six decimals.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "phase unwrap 1.000000 -2.500000 0\nphase unwrap up\n");
}

TEST(BuildInfo, DebugBuildFlagPrintsItsLabel) {
  testing::internal::CaptureStdout();
  // debug_build_flag returns 0 and prints its label with no trailing newline.
  EXPECT_EQ(debug_build_flag(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "tryDebug version");
}
