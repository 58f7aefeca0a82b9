// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles over areas of an image: region means and maxima, radial and angular profiles, and the
// Radon projection from the Fourier transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "image/immagini.h"
#include "profile/profili.h"

namespace {

immagini make_image(int rows, int columns, const std::function<float(int, int)>& f) {
  immagini image(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) image.re[i][j] = f(i, j);
  return image;
}

}  // namespace

TEST(RegionProfiles, MeansAcrossTheRegion) {
  // v = 10 row + column on 10 rows x 8 columns, region rows 2..4, columns 1..5.
  immagini image = make_image(10, 8, [](int i, int j) { return static_cast<float>(10 * i + j); });
  image.size_x = 5;
  image.size_y = 16;
  image.set_roi(image_rect{1, 2, 6, 5});
  profili p;
  ASSERT_EQ(p.sum_along_x(image), 0);
  ASSERT_EQ(p.get_len(), 3);
  const double xs[] = {1, 1.5, 2};
  for (int i = 0; i < 3; i++) {
    EXPECT_DOUBLE_EQ(p.get_x(i), xs[i]);
    EXPECT_DOUBLE_EQ(p.get_y(i), 10 * (2 + i) + 3);  // mean of columns 1..5 is 3
  }
  EXPECT_STREQ(p.name_text(), "sum along x");
  EXPECT_STREQ(p.get_x_label(), "pos (A)");

  ASSERT_EQ(p.sum_along_y(image), 0);
  ASSERT_EQ(p.get_len(), 5);
  for (int i = 0; i < 5; i++) {
    EXPECT_DOUBLE_EQ(p.get_x(i), (1 + i) * 16.0 / 8);
    EXPECT_DOUBLE_EQ(p.get_y(i), 30 + 1 + i);  // mean of rows 2..4 is 3
  }
  // x in the image's unit, under the label "pos (A)": column 1 of 8 over 16 A is at 2 A.
  ASSERT_EQ(p.max_along_y(image), 0);
  EXPECT_DOUBLE_EQ(p.get_y(0), 41);
  EXPECT_DOUBLE_EQ(p.get_x(0), 2);
  EXPECT_DOUBLE_EQ(p.get_x(4), 10);
  EXPECT_STREQ(p.name_text(), "max along y");

  // Only mask pixels of 1 or more count; a row without any gives 0.
  immagini mask = make_image(10, 8, [](int i, int j) { return i == 3 ? 0.0f : (j == 2 ? 1.5f : 0.0f); });
  ASSERT_EQ(p.sum_along_x_masked(image, mask), 0);
  EXPECT_DOUBLE_EQ(p.get_y(0), 22);
  EXPECT_DOUBLE_EQ(p.get_y(1), 0);
  EXPECT_DOUBLE_EQ(p.get_y(2), 42);
}

TEST(RegionProfiles, ComplexColumnSumsAndNegativeMaxima) {
  immagini image(4, 3, 2);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) {
      image.re[i][j] = static_cast<float>(j + 1);
      image.im[i][j] = i % 2 == 0 ? 2.0f : -1.0f;
    }
  image.set_roi(image_rect{0, 0, 3, 4});
  profili p;
  ASSERT_EQ(p.sum_comp_along_y(image), 0);
  EXPECT_STREQ(p.name_text(), "sum abs along y");
  // Column 1: sum re 8, sum im 2, over 4 rows.
  EXPECT_NEAR(p.get_y(1), std::sqrt(64.0 + 4.0) / 4, 1e-12);

  immagini negative = make_image(4, 3, [](int i, int j) { return -1.0f - i - j; });
  negative.set_roi(image_rect{0, 0, 3, 4});
  // The maximum of a column of negative values is its largest one (-1 - j at row 0), not 0.
  ASSERT_EQ(p.max_along_y(negative), 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(p.get_y(i), -1.0 - i);
}

TEST(RegionProfiles, BadRegionsLeaveTheProfile) {
  immagini image = make_image(10, 8, [](int, int) { return 1.0f; });
  profili p;
  p.add_point(7, 7);
  struct bad_case {
    image_rect roi;
    int result;
  };
  const bad_case cases[] = {
      {{3, 2, 3, 6}, -1},   // no width
      {{1, 5, 4, 5}, -1},   // no height
      {{1, 2, 9, 6}, -2},   // beyond the columns
      {{1, 2, 4, 11}, -2},  // beyond the rows
      {{-1, 2, 4, 6}, -2},  // negative edge
      {{1, -3, 4, 6}, -2},
  };
  for (const bad_case& c : cases) {
    image.set_roi(c.roi);
    EXPECT_EQ(p.sum_along_x(image), c.result);
    EXPECT_EQ(p.sum_along_y(image), c.result);
    EXPECT_EQ(p.max_along_y(image), c.result);
    EXPECT_EQ(p.sum_comp_along_y(image), c.result);
    EXPECT_EQ(p.sum_along_x_masked(image, image), c.result);
    ASSERT_EQ(p.get_len(), 1);
    EXPECT_EQ(p.get_y(0), 7);
  }
}

TEST(RegionProfiles, RadialProfiles) {
  immagini wide = make_image(64, 32, [](int, int) { return 3.0f; });
  profili p;
  p.radial_profile(wide);
  EXPECT_EQ(p.get_len(), 16);
  EXPECT_STREQ(p.name_text(), "radial profile");

  // A cone |r| about the centre (16, 16) of a 32 x 32 image with half an angstrom a pixel.
  immagini cone = make_image(32, 32, [](int i, int j) { return static_cast<float>(std::hypot(i - 16, j - 16)); });
  cone.size_x = cone.size_y = 16;
  cone.centre[0] = cone.centre[1] = 16;
  p.radial_profile(cone);
  ASSERT_EQ(p.get_len(), 16);
  EXPECT_EQ(p.get_x(0), 0);
  EXPECT_EQ(p.get_y(0), 0);
  for (int i = 1; i < 16; i++) {
    EXPECT_DOUBLE_EQ(p.get_x(i), i * 0.5);
    // Samples fall on whole pixels near the ring: within a pixel of its radius.
    EXPECT_NEAR(p.get_y(i), i, 1.0) << i;
  }
  // A sector holds only its own angles: the right half of a left-right step.
  immagini step = make_image(32, 32, [](int, int j) { return j >= 16 ? 2.0f : 1.0f; });
  p.radial_profile_sector(step, -M_PI / 4, M_PI / 4);
  for (int i = 1; i < 16; i++) EXPECT_DOUBLE_EQ(p.get_y(i), 2) << i;
  p.radial_profile_sector(step, 3 * M_PI / 4, 5 * M_PI / 4);
  for (int i = 2; i < 16; i++) EXPECT_DOUBLE_EQ(p.get_y(i), 1) << i;
}

TEST(RegionProfiles, AngularProfilesOnAPlane) {
  // v = 2 row + 3 column, 65 x 65 pixels over 65 A: pixel k sits at k A, so the value at a
  // position (a, b) in A is 2 a + 3 b.
  immagini plane = make_image(65, 65, [](int i, int j) { return static_cast<float>(2 * i + 3 * j); });
  plane.size_x = plane.size_y = 65;
  plane.centre[0] = 34;  // x: column 34
  plane.centre[1] = 30;  // y: row 30
  const double a0 = 30, b0 = 34;
  profili p;
  testing::internal::CaptureStdout();
  p.theta_profile(plane, 4, 10);
  p.theta_profile(plane, 7, 12.5);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(p.get_len(), 7);
  EXPECT_STREQ(p.name_text(), "teta profile");
  for (int i = 0; i < 7; i++) {
    const double theta = (i + 1) * 2 * M_PI / 7;
    const double expected = 2 * (a0 + 12.5 * std::sin(theta)) + 3 * (b0 + 12.5 * std::cos(theta));
    EXPECT_NEAR(p.get_x(i), theta * 180 / M_PI, 1e-9);
    EXPECT_NEAR(p.get_y(i), expected, 1e-5 * expected);
  }
  testing::internal::CaptureStdout();
  p.theta_profile(plane, 4, 10);
  testing::internal::GetCapturedStdout();
  const double degrees[] = {90, 180, 270, 360};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(p.get_x(i), degrees[i], 1e-9);

  // The ring's mean over the band 4 .. 8 at each angle: on a plane, the value at the middle radius 6
  // (closed form; twenty radii from the inner edge, 4 .. 7.8, gave the value at 5.9).
  testing::internal::CaptureStdout();
  p.sector_theta_profile(plane, 2, 4, 8, 0, M_PI);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(p.get_len(), 2);
  EXPECT_NEAR(p.get_y(0), 2 * (a0 + 6 * std::sin(M_PI / 2)) + 3 * (b0 + 6 * std::cos(M_PI / 2)), 1e-4);
  EXPECT_NEAR(p.get_x(0), 90, 1e-9);
}

TEST(RegionProfiles, RadonProjectionsOfAGaussian) {
  // A Gaussian about pixel (0, 0), periodic on 64 x 64, sigma 2 pixels along the rows and 2.5
  // along the columns (so that the two projections differ).
  const int n = 64;
  auto g = [](int i, int j) {
    const double di = std::min(i, n - i), dj = std::min(j, n - j);
    return static_cast<float>(std::exp(-di * di / 8.0 - dj * dj / 12.5));
  };
  immagini image = make_image(n, n, g);
  image.set_size(n, n);  // 1 A pixels: the line integrals across are the sums of the pixels
  std::vector<double> row_sums(n, 0), column_sums(n, 0);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      row_sums[i] += g(i, j);
      column_sums[j] += g(i, j);
    }
  immagini transform;
  transform.fft_backward(image);
  profili p;
  p.radon(transform, 0);
  ASSERT_EQ(p.get_len(), n);
  EXPECT_STREQ(p.name_text(), "radon");
  for (int i = 0; i < n; i++) {
    EXPECT_NEAR(p.get_y(i), row_sums[(i + n / 2) % n], 1e-5) << i;
  }
  p.radon(transform, M_PI / 2);
  for (int i = 0; i < n; i++) EXPECT_NEAR(p.get_y(i), column_sums[(i + n / 2) % n], 1e-5) << i;

  // A round Gaussian in the middle of the image (pixel coordinates 0 .. 63) projects at 30 degrees
  // to a peak at 32 (cos 30 + sin 30) = 43.7 pixels, wrapped to -20, of the height of the exact
  // Fourier slice (numpy: the transform summed over the pixels at k (cos, sin), |k| < 32, inverted):
  // 4.961815.
  immagini round = make_image(n, n, [](int i, int j) {
    return static_cast<float>(std::exp(-((i - 32.0) * (i - 32.0) + (j - 32.0) * (j - 32.0)) / 8.0));
  });
  round.set_size(n, n);
  transform.fft_backward(round);
  profili at30;
  at30.radon(transform, 30 * 0.01745311111111111);
  int best = 0;
  for (int i = 1; i < n; i++)
    if (at30.get_y(i) > at30.get_y(best)) best = i;
  EXPECT_EQ(best, 32 - 20);
  EXPECT_NEAR(at30.get_y(best), 4.961815, 1e-3);
}

// The centre is x (column) then y (row) wherever it is set or read: on an image with more columns
// than rows, the radial profile about the middle that transforms keep follows a round spot there,
// and swapping the quadrants carries the centre with the pixel it marks.
TEST(RegionProfiles, CentreIsColumnThenRowOnOblongImages) {
  const int rows = 64, columns = 128;
  const double s = 6.0;
  immagini spot = make_image(rows, columns, [&](int i, int j) {
    const double r2 = (i - rows / 2) * (i - rows / 2) + (j - columns / 2) * (j - columns / 2);
    return static_cast<float>(std::exp(-r2 / (s * s)));
  });
  spot.size_x = rows;  // 1 A pixels both ways
  spot.size_y = columns;
  spot.centre_at_middle(0.0);
  EXPECT_FLOAT_EQ(spot.centre[0], columns / 2);
  EXPECT_FLOAT_EQ(spot.centre[1], rows / 2);
  profili p;
  p.radial_profile(spot);
  ASSERT_GE(p.get_len(), 12);
  EXPECT_DOUBLE_EQ(p.get_y(0), 1.0);
  for (int r = 1; r < 12; r++) EXPECT_NEAR(p.get_y(r), std::exp(-r * r / (s * s)), 0.02) << "r=" << r;

  immagini marked = make_image(rows, columns, [](int i, int j) { return i == 5 && j == 10 ? 1.0f : 0.0f; });
  marked.centre[0] = 10;
  marked.centre[1] = 5;
  immagini swapped;
  swapped.swap_quadrants(marked);
  ASSERT_FLOAT_EQ(swapped.centre[0], 10 + columns / 2);
  ASSERT_FLOAT_EQ(swapped.centre[1], 5 + rows / 2);
  EXPECT_EQ(swapped.re[static_cast<int>(swapped.centre[1])][static_cast<int>(swapped.centre[0])], 1.0f);
}

// A centred transform of odd oblong size (9 x 15) is shown as numpy.fft.fftshift lays it out:
// stored (0, 0) at (4, 7). The sector profile about the shown middle starts from that pixel.
TEST(RegionProfiles, SectorProfileOfAnOddCentredTransformStartsAtItsZeroFrequency) {
  immagini t = make_image(9, 15, [](int i, int j) { return i == 0 && j == 0 ? 1000.0f : 0.0f; });
  t.size_x = 9;  // 1 per pixel both ways
  t.size_y = 15;
  t.centred = 1;
  profili p;
  p.radial_profile_sector(t, 0.0, 8.0 * std::atan(1.0));
  ASSERT_GE(p.get_len(), 2);
  EXPECT_DOUBLE_EQ(p.get_y(0), 1000.0);
}
