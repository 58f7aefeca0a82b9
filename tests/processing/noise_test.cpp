// SPDX-License-Identifier: GPL-3.0-or-later
// Noise and signal levels, Wiener filters, repeatable added noise, single-electron images and the
// normalisation of bright images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/random.h"
#include "image/immagini.h"
#include "tests/processing/image_fixtures.h"

using fixtures::real_image;

// Of the 16 pixels, 7 hold 1 (columns 0..1 without the corner), 7 hold 20 (columns 2..3 without
// (3, 3)) and (3, 3) holds 100, so the upper class averages (140 + 100) / 8 = 30.
TEST(NoiseLevel, SplitsAtGeometricMeanOfExtremes) {
  // Extremes 100 (also at (0, 0), which is left out of both classes) and 1: threshold 10.
  immagini p = real_image(4, 4, [](int i, int j) { return i == 0 && j == 0 ? 100.0 : (i == 3 && j == 3 ? 100.0 : (j < 2 ? 1.0 : 20.0)); });
  double lo = -1, hi = -1;
  const double returned = p.noise_level(lo, hi);
  // The method's return value is the lower-class mean.
  EXPECT_DOUBLE_EQ(returned, lo);
  EXPECT_DOUBLE_EQ(lo, 1.0);                        // 7 values of 1
  EXPECT_DOUBLE_EQ(hi, (7 * 20.0 + 100.0) / 8.0);   // 7 of 20 and one of 100
  // A constant power: everything lands at or above the threshold; the empty class has mean 0.
  immagini c = real_image(3, 3, [](int, int) { return 4.0; });
  // Both extremes are 4, so the threshold is sqrt(4 x 4) = 4; a value equal to the threshold falls
  // in the upper class.
  c.noise_level(lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 4.0);
}

TEST(NoiseLevel, CentralMeanCoversStrictInnerQuarterBounds) {
  // The 3 x 3 block holds 27..29, 35..37 and 43..45, whose sum 324 gives a mean of 36.
  immagini p = real_image(8, 8, [](int i, int j) { return i * 8 + j; });
  // Rows and columns 3..5 (2 < i < 6).
  double sum = 0;
  for (int i = 3; i < 6; i++)
    for (int j = 3; j < 6; j++) sum += i * 8 + j;
  EXPECT_NEAR(p.central_mean(), sum / 9.0, 1e-9);  // their mean
}

TEST(Wiener, FiltersInPlaceAndAsImage) {
  ::testing::internal::CaptureStdout();
  immagini S = real_image(2, 3, [](int i, int j) { return i == 0 && j == 0 ? 0.0 : 1.0 + i + j; });
  immagini F = fixtures::complex_image(2, 3, [](int, int) { return 2.0; }, [](int, int) { return -1.0; });
  // With a noise level of 0, F is left as it was (2 - i).
  F.wiener(S, 0.0);
  EXPECT_EQ(F.re[1][2], 2.0f);
  EXPECT_EQ(F.im[0][1], -1.0f);
  // At S = 4 and noise 2 the value is scaled by S / (S + n) = 4 / 6.
  F.wiener(S, 2.0);
  EXPECT_FLOAT_EQ(F.re[1][2], 2.0f * 4.0f / 6.0f);
  immagini w(S);
  // Mode 0 gives 1 where S is 0, 0 where S is at most the noise, and (S - n) / S above it, so S =
  // 4 gives 2 / 4.
  w.wiener2(S, 2.0, 0);
  EXPECT_EQ(w.re[0][0], 1.0f);   // S = 0
  EXPECT_EQ(w.re[0][1], 0.0f);   // 0 < S <= n
  EXPECT_EQ(w.re[1][0], 0.0f);
  EXPECT_FLOAT_EQ(w.re[1][2], 0.5f);
  EXPECT_STREQ(w.name, "wien filter");
  immagini small;
  // Mode 1 gives S / (S + n) and sizes a default-constructed target from S.
  small.wiener2(S, 2.0, 1);  // the target takes S's size
  ASSERT_EQ(small.nx, 2);
  ASSERT_EQ(small.ny, 3);
  EXPECT_FLOAT_EQ(small.re[1][2], 4.0f / 6.0f);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The two modes print the threshold in fixed and in exponent format.
  EXPECT_NE(out.find("thereshold of noise is 2.000000\n"), std::string::npos);
  EXPECT_NE(out.find("thereshold of noise is 2.000000e+00\n"), std::string::npos);
}

TEST(Wiener, ExactNoiseLevelCleansNoisyDots) {
  ::testing::internal::CaptureStdout();
  const int n = 128;
  const double sigma = 0.05;
  for (unsigned seed : {11u, 12u}) {
    const immagini truth = fixtures::dots(n, seed);
    immagini g(truth);
    fixtures::add_gaussian_noise(g, sigma, seed);
    immagini F, S;
    F.fft_backward(g);
    S.square(F);
    // White noise of variance sigma^2 has power N sigma^2 at each frequency of an unscaled
    // transform over N pixels: 16384 x 0.0025 = 40.96.
    F.wiener(S, n * n * sigma * sigma);
    F.fft_inplace_minus();
    F.to_real();
    // The filtered image must cut the noisy image's squared error against the dots by at least a
    // factor of 1.5.
    EXPECT_GT(fixtures::mse(g, truth) / fixtures::mse(F, truth), 1.5) << seed;
  }
  ::testing::internal::GetCapturedStdout();
}

TEST(AddNoise, RepeatableWithVarianceFactorAndOffset) {
  ::testing::internal::CaptureStdout();
  immagini a = real_image(64, 64, [](int i, int j) { return 10.0 + ((i + j) % 2 == 0 ? 1.0 : -1.0); }), b(a), c(a);
  // The pattern follows the shared generator: the same seed repeats it, a later call draws anew.
  random_seed(5);
  a.add_noise(4.0, 0.5f);
  random_seed(5);
  b.add_noise(4.0, 0.5f);
  c.add_noise(4.0, 0.5f);
  EXPECT_EQ(fixtures::max_abs_diff(a, b), 0.0);
  // Without a reseed, c continues from the generator after b and draws a different pattern.
  EXPECT_GT(fixtures::max_abs_diff(b, c), 1.0);
  // Variance 1, factor 4: sigma 2 around the old values plus 0.5.
  immagini base = real_image(64, 64, [](int i, int j) { return 10.0 + ((i + j) % 2 == 0 ? 1.0 : -1.0); });
  double mean = 0, var = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) mean += a.re[i][j] - base.re[i][j];
  mean /= 4096;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) var += std::pow(a.re[i][j] - base.re[i][j] - mean, 2);
  var /= 4096;
  // The added variance scales with the image's own variance, 1 for the checkerboard. Over 4096
  // pixels the mean's standard error is 2 / 64 = 0.031, so 0.1 is about three of them.
  EXPECT_NEAR(mean, 0.5, 0.1);
  EXPECT_NEAR(std::sqrt(var), 2.0, 0.1);
  immagini flat = real_image(4, 4, [](int, int) { return 3.0; });
  // A flat image has variance 0, so only the offset is added, and the console reports sigma 0.
  flat.add_noise(5.0, -4.0f);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(flat.re[i][j], -1.0f);  // 3 - 4: additive noise is not clipped
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("added noise with sigma=2.000000e+00 var=4.000000e+00\n"), std::string::npos);
  EXPECT_NE(out.find("added noise with sigma=0.000000e+00 var=0.000000e+00\n"), std::string::npos);
}

TEST(RandomFill, StaysWithinBounds) {
  immagini r = real_image(16, 16, [](int, int) { return 0.0; });
  // On this 16 x 16 image the call returns 16; values lie in [-2, 3).
  EXPECT_EQ(r.fill_random(-2.0, 3.0), 16);
  float lo = 10, hi = -10;
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) lo = std::min(lo, r.re[i][j]), hi = std::max(hi, r.re[i][j]);
  EXPECT_GE(lo, -2.0f);
  EXPECT_LT(hi, 3.0f);
  // A spread above 4 out of 5 shows that the draws cover most of the range.
  EXPECT_GT(hi - lo, 4.0f);
}

TEST(SingleElectron, CountsFollowProbabilityAndNoPositiveValueIsRefused) {
  random_seed(42);
  // Left half probability 1, right half 3.
  immagini P = real_image(8, 8, [](int, int j) { return j < 4 ? 1.0 : 3.0; });
  immagini r;
  r.set_name("keep");
  ::testing::internal::CaptureStdout();
  const int n = 20000;
  // 0 is success; the count is reported on the console after every 10000 electrons.
  EXPECT_EQ(r.single_electron(P, n), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "10000 \n20000 \n");
  double left = 0, right = 0;
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) (j < 4 ? left : right) += r.re[i][j];
  EXPECT_EQ(left + right, n);
  // Left pixels hold 32 of the 128 units of probability, a share of 0.25; the binomial deviation
  // is about 61, so the bound is about 184.
  const double sd = std::sqrt(n * 0.25 * 0.75);
  EXPECT_NEAR(left, n * 0.25, 3 * sd);
  EXPECT_STREQ(r.name, "keep");

  immagini none = real_image(4, 4, [](int, int) { return -1.0; });
  ::testing::internal::CaptureStdout();
  // An image with no positive value gives -1 and leaves the target resized to 4 x 4 and zeroed.
  EXPECT_EQ(r.single_electron(none, 10), -1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.nx, 4);
  EXPECT_EQ(r.total(), 0.0);
  // No electron is no image.
  for (const int count : {0, -5}) EXPECT_EQ(r.single_electron(P, count), -3);
}

TEST(NormaliseIfLarge, OnlyVeryBrightImagesAreScaled) {
  immagini dim = real_image(4, 4, [](int i, int) { return i < 2 ? 300000.0 : 500000.0; });
  // A mean of 400000 leaves the image unscaled, while a mean of 600000 is scaled to a mean of 1.
  dim.normalise_if_large();
  EXPECT_EQ(dim.re[0][0], 300000.0f);
  immagini bright = real_image(4, 4, [](int i, int) { return i < 2 ? 500000.0 : 700000.0; });
  bright.normalise_if_large();
  EXPECT_NEAR(bright.mean_value(), 1.0, 1e-6);
}
