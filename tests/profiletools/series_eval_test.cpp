// SPDX-License-Identifier: GPL-3.0-or-later
// The quietest-region search and the two evaluations of image series held in an archive.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "image/gestore.h"
#include "profile/profili.h"
#include "profiletools/series_eval.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct quiet {
  quiet() { testing::internal::CaptureStdout(); }
  ~quiet() { testing::internal::GetCapturedStdout(); }
};

immagini filled(int n, const std::function<float(int, int)>& f) {
  immagini im(n, n, 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) im.re[i][j] = f(i, j);
  im.roi_full();
  return im;
}

// Noise of sigma about 10 on the columns below `split` when noisy_left, above it otherwise; 5 elsewhere.
immagini half_noisy(bool noisy_left) {
  std::mt19937 gen(7);
  std::normal_distribution<float> noise(0.0f, 10.0f);
  return filled(64, [&](int, int j) { return (j < 32) == noisy_left ? 5.0f + noise(gen) : 5.0f; });
}

}  // namespace

TEST(RegionMinimise, FindsTheFlatHalfOfAHalfNoisyImage) {
  for (bool noisy_left : {true, false}) {
    immagini im = half_noisy(noisy_left);
    float r[2] = {-1, -1};
    float sigma;
    {
      quiet q;
      sigma = region_minimise(im, 20, r);
    }
    EXPECT_EQ(im.roi().left, noisy_left ? 32 : 0);
    EXPECT_EQ(im.roi().right, noisy_left ? 64 : 32);
    EXPECT_EQ(im.roi().top, 0);
    EXPECT_EQ(im.roi().bottom, 64);
    EXPECT_FLOAT_EQ(r[0], 5.0f);
    EXPECT_FLOAT_EQ(r[1], 0.0f);
    EXPECT_FLOAT_EQ(sigma, 0.0f);
  }
}

TEST(RegionMinimise, ARegionAsNarrowAsTheLimitStaysWhole) {
  immagini im = filled(64, [](int, int j) { return float(j); });
  im.set_roi(image_rect{10, 5, 30, 40});  // 20 columns
  float r[2];
  testing::internal::CaptureStdout();
  const float sigma = region_minimise(im, 20, r);
  const std::string out = testing::internal::GetCapturedStdout();
  // Columns 10..29 hold 10..29 on every row: the deviation of 20 consecutive integers.
  EXPECT_NEAR(sigma, std::sqrt((20.0 * 20.0 - 1) / 12.0), 1e-4);
  EXPECT_NEAR(r[0], 19.5, 1e-4);
  EXPECT_EQ(im.roi().left, 10);
  EXPECT_EQ(im.roi().right, 30);
  const auto split = out.find("suddivido w=10\n");
  ASSERT_NE(split, std::string::npos) << out;
  EXPECT_EQ(out.find("minum reached\n"), out.find('\n', split) + 1) << out;
  EXPECT_NE(out.find("minimum 20\n"), std::string::npos);
}

TEST(RegionMinimise, ZeroWidthRegionEnds) {
  immagini im = filled(16, [](int, int) { return 1.0f; });
  im.set_roi(image_rect{4, 0, 4, 16});
  float r[2];
  quiet q;
  EXPECT_FLOAT_EQ(region_minimise(im, -5, r), 0.0f);
}

TEST(RegionCompare, MeansWithinTheToleranceAreEqual) {
  regione a, b;
  a.stats[0] = 10, a.stats[1] = 3;
  b.stats[0] = 14, b.stats[1] = 4;  // sqrt(9 + 16) = 5
  EXPECT_EQ(compare_regions(a, b, 1.0f), 0);
  EXPECT_EQ(compare_regions(a, b, 0.7f), -1);
  EXPECT_EQ(compare_regions(b, a, 0.0f), 1);
  regione c(image_rect{3, 1, 10, 5});
  regione l, r;
  c.split_x(l, r);
  EXPECT_EQ(l.left, 3);
  EXPECT_EQ(l.right, 6);
  EXPECT_EQ(r.left, 6);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.bottom, 5);
}

TEST(FftMethodSeries, PowerSumOverZeroFrequencyPowerOfACosineFringe) {
  gestore archive;
  const int n = 32;
  // a + c cos(2 pi 4 j / n): total power over the zero-frequency power is 1 + c^2 / (2 a^2).
  const double a[3] = {2.0, 3.0, 4.0}, c = 1.5;
  quiet q;
  for (double ai : a)
    archive.add_image(filled(n, [&](int, int j) { return float(ai + c * std::cos(kTwoPi * 4 * j / n)); }));
  archive.get_arg(1).roi_full();
  const int flags[3] = {1, 0, 1};
  double first_zero = 0;
  for (int mode : {0, 1}) {
    archive.set_selection(flags);
    profili p1, p2;
    fft_method_series(archive, 50.0f, mode, p1, p2);
    EXPECT_STREQ(p1.name_text(), "fft1 vs def");
    EXPECT_STREQ(p2.name_text(), "med vs def");
    ASSERT_EQ(p1.get_len(), 2);
    ASSERT_EQ(p2.get_len(), 2);
    EXPECT_DOUBLE_EQ(p1.get_x(0), 50.0);
    EXPECT_DOUBLE_EQ(p1.get_x(1), 100.0);
    const double used[2] = {a[0], a[2]};
    for (int k = 0; k < 2; ++k)
      EXPECT_NEAR(p1.get_y(k) / p2.get_y(k), 1 + c * c / (2 * used[k] * used[k]), 1e-4) << mode << " " << k;
    // The zero-frequency power goes as a^2 whatever the transform's scale.
    EXPECT_NEAR(p2.get_y(1) / p2.get_y(0), (a[2] * a[2]) / (a[0] * a[0]), 1e-4);
    EXPECT_TRUE(archive.sel_mask.empty());
    if (mode == 0) {
      first_zero = p2.get_y(0);
    } else {
      EXPECT_NEAR(p2.get_y(0) * 100000, first_zero, 1e-6 * first_zero);
    }
  }
}

// A series that gives no point (nothing selected, or no selected image a power of two in size) is
// refused saying why: the curves are left as they were and the selection is released.
TEST(FftMethodSeries, ASeriesWithoutAPointIsRefused) {
  const struct {
    int size;
    int selected;
    const char* says;
  } cases[] = {{16, 0, "FFT_method: no image is selected: nothing added"},
               {12, 1, "FFT_method: none of the 1 selected image(s) is a power of two in size"}};
  for (const auto& c : cases) {
    gestore archive;
    quiet q;
    archive.add_image(filled(c.size, [](int i, int) { return 1.0f + i; }));
    const int flags[1] = {c.selected};
    archive.set_selection(flags);
    profili p1, p2;
    p1.add_point(1.0, 2.0);
    std::string refused;
    EXPECT_EQ(fft_method_series(archive, 10.0f, 0, p1, p2, &refused), -1) << c.size;
    EXPECT_EQ(refused.rfind(c.says, 0), 0u) << refused;
    EXPECT_EQ(p1.get_len(), 1);
    EXPECT_EQ(p2.get_len(), 0);
    EXPECT_TRUE(archive.sel_mask.empty());
  }
}

TEST(StemDefocusSeries, ContrastFollowsTheFringeAmplitudeOfEachImage) {
  gestore archive;
  const int n = 64;
  const float amplitude[3] = {0.0f, 5.0f, 20.0f};
  std::mt19937 gen(3);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  quiet q;
  for (float amp : amplitude)
    archive.add_image(filled(n, [&](int i, int) { return 100.0f + amp * std::cos(float(kTwoPi) * 8 * i / n) + noise(gen); }));
  archive.get_arg(1).roi_full();
  profili contrast, mean;
  stem_defocus_series(archive, 100.0f, 2, contrast, mean);
  EXPECT_STREQ(contrast.name_text(), "contr vs def");
  EXPECT_STREQ(mean.name_text(), "med vs def");
  ASSERT_EQ(contrast.get_len(), 3);
  ASSERT_EQ(mean.get_len(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(contrast.get_x(i), 100.0 * i);
  // The fringes (whole rows of one value) survive the filter; their deviation is amp / sqrt 2.
  EXPECT_LT(contrast.get_y(0), 1.0);
  EXPECT_NEAR(contrast.get_y(1), 5.0 / std::sqrt(2.0), 0.5);
  EXPECT_NEAR(contrast.get_y(2), 20.0 / std::sqrt(2.0), 1.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(mean.get_y(i), 100.0, 0.1);
}
