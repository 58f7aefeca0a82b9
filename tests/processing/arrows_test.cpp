// SPDX-License-Identifier: GPL-3.0-or-later
// Vector-field arrows drawn into the rendered bitmap, asserted as pixels and console lines.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "platform/headless/answers.h"

namespace mt = marvitel::testing;

namespace {

// A unit-modulus wave whose phase grows by k_col per column and k_row per row, rendered.
immagini phase_wave(int n, double k_row, double k_col) {
  immagini img(n, n, 2);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      img.re[i][j] = static_cast<float>(std::cos(k_row * i + k_col * j));
      img.im[i][j] = static_cast<float>(std::sin(k_row * i + k_col * j));
    }
  img.renderable = 1;
  img.reset_roi();
  img.render(nullptr, 360, 360);
  return img;
}

bool red_at(const immagini& img, int x, int y) { return img.bitmap->GetPixel(x, y) == gfx::clRed; }

// Red pixels but the renderer's own marker at (1, 1).
int red_pixels(const immagini& img) {
  int count = 0;
  for (int y = 0; y < img.bitmap->Height(); y++)
    for (int x = 0; x < img.bitmap->Width(); x++) count += red_at(img, x, y) && !(x == 1 && y == 1);
  return count;
}

struct arrow_line {
  double row, col, a, b;
};

std::vector<arrow_line> arrows_of(const std::string& out) {
  std::vector<arrow_line> v;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    arrow_line a{};
    if (std::sscanf(line.c_str(), "arrow %le %le %lf %lf", &a.row, &a.col, &a.a, &a.b) == 4) v.push_back(a);
  }
  return v;
}

}  // namespace

TEST(Arrows, PhaseAlongColumnsGivesHorizontalArrowsAndTheTurnedSamplerVerticalOnes) {
  for (int sampler : {1, 0}) {
    SCOPED_TRACE(sampler);
    immagini wave = phase_wave(256, 0.0, 0.3);
    ASSERT_EQ(red_pixels(wave), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(wave.draw_arrows(1.0f, 12.0f, 8.0f, sampler), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Seven rings (radii 16 .. 112) of eight angles 2 pi / 8 apart.
    const std::vector<arrow_line> arrows = arrows_of(out);
    EXPECT_EQ(arrows.size(), 56u);
    std::set<int> radii;
    for (const arrow_line& a : arrows) {
      if (a.col == 128 && a.row > 128) radii.insert(static_cast<int>(a.row) - 128);  // angle 0
      if (sampler) {
        EXPECT_NEAR(a.a, 0.0, 1e-5);
        EXPECT_NEAR(a.b, std::sin(0.3), 1e-5);
      } else {
        EXPECT_NEAR(a.a, std::sin(0.3), 1e-5);
        EXPECT_NEAR(a.b, 0.0, 1e-5);
      }
    }
    EXPECT_EQ(radii, (std::set<int>{16, 32, 48, 64, 80, 96, 112}));
    // The outermost arrow at angle 0 starts at view (x = column 128, y = row 240), 12 pixels long.
    for (int k = 1; k < 10; k++) {
      EXPECT_EQ(red_at(wave, 128 + k, 240), sampler != 0) << k;
      EXPECT_EQ(red_at(wave, 128, 240 + k), sampler == 0) << k;
    }
    // A new rendering removes every arrow.
    wave.render(nullptr, 360, 360);
    EXPECT_EQ(red_pixels(wave), 0);
  }
}

TEST(Arrows, SecondFieldHasFourteenRingsAndShortArrowsDrawNothing) {
  immagini wave = phase_wave(256, 0.0, 0.3);
  immagini zero(256, 256, 2);
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) zero.re[i][j] = zero.im[i][j] = 0.0f;
  testing::internal::CaptureStdout();
  ASSERT_EQ(wave.draw_arrows2(zero, 1.0f, 12.0f, 8.0f, 1), 0);
  const std::vector<arrow_line> arrows = arrows_of(testing::internal::GetCapturedStdout());
  EXPECT_EQ(arrows.size(), 14u * 8u);  // 8 angles 2 pi / 8 apart on each ring, the full turn not repeated

  // Scale 3: every arrow is exactly 3 pixels long, which is not drawn.
  immagini short_arrows = phase_wave(256, 0.0, 0.3);
  testing::internal::CaptureStdout();
  ASSERT_EQ(short_arrows.draw_arrows(1.0f, 3.0f, 8.0f, 1), 0);
  EXPECT_TRUE(arrows_of(testing::internal::GetCapturedStdout()).empty());
  EXPECT_EQ(red_pixels(short_arrows), 0);

  // A uniform phase has no current: vmax is 0 and nothing is drawn.
  immagini flat = phase_wave(64, 0.0, 0.0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(flat.draw_arrows(1.0f, 12.0f, 4.0f, 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("vmax=0.000000e+00"), std::string::npos);
  EXPECT_EQ(red_pixels(flat), 0);
}

TEST(Arrows, SpinArrowsOfEqualComponentsPointDownTheRows) {
  immagini first = phase_wave(128, 0.1, 0.2);
  const immagini second = phase_wave(128, 0.1, 0.2);
  testing::internal::CaptureStdout();
  ASSERT_EQ(first.draw_spin_arrows(second, 1.0f, 10.0f, 4.0f), 0);
  const std::vector<arrow_line> arrows = arrows_of(testing::internal::GetCapturedStdout());
  ASSERT_FALSE(arrows.empty());
  for (const arrow_line& a : arrows) {
    EXPECT_NEAR(a.a, 2 * std::sqrt(std::sqrt(0.5)), 1e-5);  // J P: J = 2, o = 1/sqrt 2, no phase difference
    EXPECT_NEAR(a.b, 0.0, 1e-6);
  }
  // Ring 1 at angle 0: the point (row 80, column 64) gets a shaft down to row 90.
  for (int k = 1; k < 8; k++) EXPECT_TRUE(red_at(first, 64, 80 + k)) << k;
  EXPECT_FALSE(red_at(first, 64 + 5, 80));
}

TEST(Arrows, RefusedCases) {
  immagini wave = phase_wave(64, 0.0, 0.3);
  immagini small(32, 32, 2);
  mt::respond_message(ui::mrOk, "the second image must be at least as large as the first");
  EXPECT_EQ(wave.draw_spin_arrows(small, 1.0f, 10.0f, 4.0f), -1);
  mt::respond_message(ui::mrOk, "the second image must be at least as large as the first");
  EXPECT_EQ(wave.draw_arrows2(small, 1.0f, 10.0f, 4.0f, 1), -1);

  immagini real(64, 64, 1);
  real.renderable = 1;
  real.render(nullptr, 360, 360);
  mt::respond_message(ui::mrOk, "arrows need a complex image (a wave)");
  EXPECT_EQ(real.draw_arrows(1.0f, 10.0f, 4.0f, 1), -1);
  EXPECT_EQ(red_pixels(wave), 0);
}

// On pixels of 0.5 A down the rows and 0.8 A along the columns, a phase growing by 0.2 rad/A along
// both axes carries a current along the diagonal in lengths; drawn on the view's pixels it spans
// 0.2 / 0.5 rows for 0.2 / 0.8 columns, a column-to-row ratio of 0.5 / 0.8 = 0.625 (closed form;
// the per-pixel steps gave 0.8 / 0.5 = 1.6). With the steps' sines, sin(0.16) / sin(0.1) x 0.625^2.
TEST(Arrows, CurrentOnOblongPixelsPointsWhereItFlowsInLengths) {
  immagini wave = phase_wave(256, 0.2 * 0.5, 0.2 * 0.8);
  wave.set_size(128.0, 204.8);
  wave.render(nullptr, 360, 360);
  testing::internal::CaptureStdout();
  ASSERT_EQ(wave.draw_arrows(1.0f, 12.0f, 8.0f, 1), 0);
  const std::vector<arrow_line> arrows = arrows_of(testing::internal::GetCapturedStdout());
  ASSERT_FALSE(arrows.empty());
  const double expected = std::sin(0.16) / std::sin(0.1) * 0.625 * 0.625;
  for (const arrow_line& a : arrows) EXPECT_NEAR(a.b / a.a, expected, 1e-4 * expected);
}
