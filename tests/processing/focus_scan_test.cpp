// SPDX-License-Identifier: GPL-3.0-or-later
// The deconvolution scorer of the focus searches against the image class's regularised
// deconvolution and entropy, for the regularised and the cut inverse filters.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "image/immagini.h"
#include "processing/focus_scan.h"

namespace {

immagini random_image(int rows, int columns, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(0.5f, 1.5f);
  immagini img(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) img.re[i][j] = u(gen);
  img.set_size(rows, columns);
  return img;
}

TEST(FocusScan, ScoreMatchesTheRegularisedDeconvolution) {
  const immagini g = random_image(32, 16, 1);
  immagini kernel;
  kernel.gauss_fourier(g, 1.5);
  deconvolution_scorer scorer(g);
  ASSERT_TRUE(scorer.ready());
  const double settings[][2] = {{0.0, 1e-3}, {0.5, 1e-2}, {-1.0, 1e-2}};
  for (const auto& s : settings) {
    immagini gc(g), h(kernel);
    ASSERT_EQ(immagini::deconvolve_regularised(gc, h, s[0], s[1]), 0);
    immagini kept;
    const double e = scorer.score(kernel, s[0], s[1], &kept);
    EXPECT_NEAR(e, h.entropy(), 1e-5 * std::fabs(h.entropy())) << s[0];
    ASSERT_EQ(kept.nx, 32);
    ASSERT_EQ(kept.type, 2);
    double worst = 0, top = 0;
    for (int i = 0; i < 32; i++)
      for (int j = 0; j < 16; j++) {
        worst = std::max(worst, static_cast<double>(std::fabs(kept.re[i][j] - h.re[i][j])));
        top = std::max(top, static_cast<double>(std::fabs(h.re[i][j])));
      }
    EXPECT_LT(worst, 1e-4 * top) << s[0];
    EXPECT_DOUBLE_EQ(kept.size_x, 32.0);
  }
  immagini wrong(8, 8, 1);
  EXPECT_TRUE(std::isnan(scorer.score(wrong, 0, 0, nullptr)));
}

// The automatic offset is the one the image class's focus search takes: equal entropies.
TEST(FocusScan, AutomaticOffsetMatchesSearchFocus) {
  const immagini g = random_image(16, 16, 2);
  immagini kernel;
  kernel.gauss_fourier(g, 1.0);
  immagini h(kernel);
  const double reference = immagini::search_focus(g, h);
  deconvolution_scorer scorer(g);
  EXPECT_NEAR(scorer.score(kernel, 0.0, scorer.noise_offset(), nullptr), reference, 1e-5 * std::fabs(reference));
}

// The Gaussian written straight into the scorer's buffer scores as the kernel image does.
TEST(FocusScan, GaussianKernelInPlaceScoresAsTheImage) {
  const immagini g = random_image(32, 32, 3);
  deconvolution_scorer scorer(g);
  for (double width : {0.0, 0.7, 2.5}) {
    // The kernel written straight into the buffer has a sum of 1, as a blur keeps the level.
    immagini kernel;
    kernel.gauss_fourier(g, width);
    kernel.scale_inplace_d(1.0 / kernel.total());
    immagini a, b;
    const double e1 = scorer.score(kernel, 0.1, 1e-3, &a);
    const double e2 = scorer.score_gaussian(width, 0.1, 1e-3, &b);
    EXPECT_NEAR(e1, e2, 1e-5 * std::fabs(e1)) << width;
    EXPECT_NEAR(a.re[3][5], b.re[3][5], 1e-5 * std::fabs(a.re[3][5]) + 1e-6);
  }
}

// The library path of the blur (kernel straight into the transform buffer) against the
// step-by-step convolution with the radix-2 transform.
TEST(FocusScan, GaussianBlurPathsAgree) {
  const immagini a = random_image(32, 64, 4);
  const int saved = immagini::get_fftw();
  immagini fast, slow, k_fast, k_slow;
  immagini::set_fftw(1);
  gaussian_blur(a, 2.0, 0, fast, &k_fast);
  immagini::set_fftw(0);
  gaussian_blur(a, 2.0, 0, slow, &k_slow);
  immagini::set_fftw(saved);
  ASSERT_EQ(fast.nx, 32);
  ASSERT_EQ(fast.ny, 64);
  ASSERT_EQ(fast.type, 1);
  EXPECT_DOUBLE_EQ(fast.size_y, 64.0);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 64; j++) {
      ASSERT_NEAR(fast.re[i][j], slow.re[i][j], 1e-5) << i << "," << j;
      ASSERT_NEAR(k_fast.re[i][j], k_slow.re[i][j], 1e-7);
    }
  EXPECT_NEAR(k_fast.total(), 1.0, 1e-5);
}

// A Gaussian of zero width is the origin pixel alone.
TEST(FocusScan, ZeroWidthGaussianIsADelta) {
  immagini g(8, 8, 1);
  g.set_size(8, 8);
  immagini k;
  k.gauss_fourier(g, 0.0);
  EXPECT_EQ(k.re[0][0], 1.0f);
  EXPECT_EQ(k.total(), 1.0);
}

}  // namespace
