// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Trasform, the rotate tool button and the "Threshold" button, run headless through their
// menu paths: blur widths against the closed form, rotations bit for bit, noise and electron counts
// against their statistics, sizes, symmetries and the threshold rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/vettore.h"
#include "tests/mainwindow/menu_fixture.h"
#include "platform/headless/answers.h"

using marvitel::testing::respond_message;

namespace {

using menu_testing::MenuFixture;

std::string name_of(const immagini& image) {
  char buffer[120];
  image.get_name(buffer);
  return buffer;
}

void expect_same_pixels(const immagini& a, const immagini& b) {
  ASSERT_EQ(a.nx, b.nx);
  ASSERT_EQ(a.ny, b.ny);
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) ASSERT_EQ(a.re[i][j], b.re[i][j]) << i << "," << j;
}

class Trasform : public MenuFixture {
 protected:
  std::vector<std::string> path(const char* item) { return {"Tools", "Trasform", item}; }
  std::vector<std::string> rotate_path(const char* item) { return {"Tools", "Trasform", "rotate", item}; }
  int put_random(const char* name, int rows, int columns, unsigned seed, double lo = 0, double hi = 1) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(static_cast<size_t>(rows) * columns);
    for (double& x : v) x = u(gen);
    return put(name, rows, columns, [&](int i, int j) { return v[static_cast<size_t>(i) * columns + j]; });
  }
};

// Blurring exp(-(d/3)^2) by a normalised Gaussian of radius 4 gives 9/25 exp(-d^2/25): the squared
// widths add. In physical units (pixel 1 A, both transform paths), with "r in pixel" on a grid of
// 2 A pixels, where the widths are the same in pixels, and on odd axes, where the spot stays on
// its pixel (no half-pixel shift).
TEST_F(Trasform, GaussianBlurWidthsAddInQuadrature) {
  struct blur_case {
    int rows, columns;
    double pixel;
    int r_in_pixel;
  } cases[] = {{64, 64, 1, 0}, {60, 60, 1, 0}, {64, 64, 2, 1}, {63, 45, 1, 0}, {45, 63, 2, 1}};
  for (const blur_case& c : cases) {
    const double ci = c.rows / 2, cj = c.columns / 2;
    auto d2 = [&](int i, int j) { return (i - ci) * (i - ci) + (j - cj) * (j - cj); };
    put("spot", c.rows, c.columns, [&](int i, int j) { return std::exp(-d2(i, j) / 9.0); }, nullptr,
        c.rows * c.pixel, c.columns * c.pixel);
    answer({"4"}, {-1, -1, c.r_in_pixel, -1, -1});
    run(path("gaussian blur"));
    const immagini& r = arg1();
    EXPECT_EQ(name_of(r), "Blur 4.000");
    ASSERT_EQ(r.nx, c.rows);
    ASSERT_EQ(r.ny, c.columns);
    ASSERT_EQ(r.type, 1);
    double worst = 0;
    for (int i = 0; i < c.rows; i++)
      for (int j = 0; j < c.columns; j++) worst = std::max(worst, std::fabs(r.re[i][j] - 0.36 * std::exp(-d2(i, j) / 25.0)));
    EXPECT_LT(worst, 1e-5) << c.rows << " x " << c.columns;
  }
}

// "show blur curve" also appends the kernel: unit sum, peak at the origin pixel.
TEST_F(Trasform, GaussianBlurCanShowItsKernel) {
  put("flat", 32, 32, [](int, int) { return 1.0; }, nullptr, 32, 32);
  const int before = form->archive.count();
  answer({"2"}, {1, -1, -1, -1, 1});  // Lorentzian kernel
  run(path("gaussian blur"));
  ASSERT_EQ(form->archive.count(), before + 2);
  const immagini& k = arg1();
  EXPECT_NEAR(k.total(), 1.0, 1e-5);
  EXPECT_NEAR(k.re[0][1] / k.re[0][0], 1.0 / (1.0 + 0.25), 1e-5);  // 1 / (1 + (d / r)^2) at d = 1 A
  EXPECT_NEAR(form->archive.get_image(before).re[5][7], 1.0, 1e-5);  // a flat image stays flat
}

TEST_F(Trasform, QuarterTurnsAndFlips) {
  const int source = put_random("src", 6, 9, 1);
  const immagini original = form->archive.get_image(source + 1);
  for (int k = 0; k < 4; k++) run(rotate_path("rotate +90"));
  expect_same_pixels(arg1(), original);
  EXPECT_EQ(name_of(arg1()), "Rot90 of Rot90 of Rot90 of Rot90 of src");

  set_arg(1, source);
  run(rotate_path("rotate180"));
  EXPECT_EQ(name_of(arg1()), "Rot90 of Rot90 of src");
  EXPECT_EQ(arg1().re[0][0], original.re[5][8]);
  EXPECT_EQ(arg1().re[2][3], original.re[3][5]);

  set_arg(1, source);
  run(rotate_path("flip hor"));
  EXPECT_EQ(name_of(arg1()), "Rot90 of src");
  EXPECT_EQ(arg1().re[1][2], original.re[4][2]);
  set_arg(1, source);
  run(rotate_path("flip ver"));
  EXPECT_EQ(name_of(arg1()), "Rot90 of src");
  EXPECT_EQ(arg1().re[1][2], original.re[1][6]);
}

// "rotate Any" by pi/2 turns the same way as one quarter turn of "rotate +90" (counter-clockwise
// as the view shows it); the tool button in degrees does the same.
TEST_F(Trasform, RotateAnyByRightAngleMatchesQuarterTurns) {
  const int source = put("ramp", 20, 20, [](int i, int j) { return std::sin(0.3 * i) + 0.05 * j * j; });
  run(rotate_path("rotate +90"));
  const immagini three = arg1();
  set_arg(1, source);
  answer({"1.5707963"});
  run(rotate_path("rotate Any"));
  const immagini any = arg1();
  set_arg(1, source);
  answer({"90"});
  form->tool_buttons[23]->Click();
  const immagini button = arg1();
  ASSERT_EQ(any.nx, 20);
  ASSERT_EQ(any.ny, 20);
  const double range = 0.05 * 19 * 19 + 2;
  for (const immagini* r : {&any, &button})
    for (int i = 2; i < 18; i++)
      for (int j = 2; j < 18; j++) EXPECT_NEAR(r->re[i][j], three.re[i][j], 1e-3 * range) << i << "," << j;
}

TEST_F(Trasform, AddNoiseAddsTheAskedShareOfTheVariance) {
  put_random("flat", 256, 256, 3, 90, 110);
  const immagini original = arg1();
  double mean = 0, var = 0;
  const double n = 256.0 * 256.0;
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) mean += original.re[i][j] / n;
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) var += (original.re[i][j] - mean) * (original.re[i][j] - mean) / n;
  std::string default_mean;
  marvitel::testing::respond_modal<Tquest_form>(
      "quest_form",
      [&](Tquest_form& q) {
        default_mean = q.answer2->Text();
        q.answer1->user_set_text("0.03");
        q.answer2->user_set_text("5");
      },
      ui::mrOk);
  const std::string console = run(path("add noise"));
  EXPECT_EQ(default_mean, "0");  // the noise's own mean: the image's mean would double its level
  EXPECT_NE(console.find("added noise with sigma="), std::string::npos);
  double dmean = 0, dvar = 0;
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) dmean += (arg1().re[i][j] - original.re[i][j]) / n;
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) {
      const double d = arg1().re[i][j] - original.re[i][j] - dmean;
      dvar += d * d / n;
    }
  EXPECT_NEAR(dmean, 5.0, 0.05);
  EXPECT_NEAR(dvar / var, 0.03, 0.03 * 0.03);
  EXPECT_EQ(name_of(arg1()), "flat");
}

// Exactly N counts, spread as the intensity: chi-square below the one-in-a-million point for 15
// degrees of freedom (57.6; the generator's state depends on the tests run before). Counts spread
// evenly would give about 16000.
TEST_F(Trasform, SingleElectronsFollowTheIntensity) {
  // 4 x 4 pixels over 5 x 12 A: the counts lie on the same field of 5 x 12 A.
  put("levels", 4, 4, [](int i, int j) { return 1.0 + 4 * i + j; }, nullptr, 5.0, 12.0);
  answer({"20000"});
  run(path("single electron"));
  const immagini& r = arg1();
  EXPECT_EQ(r.size_x, 5.0);
  EXPECT_EQ(r.size_y, 12.0);
  EXPECT_STREQ(r.unit_x, "A");
  EXPECT_STREQ(r.unit_y, "A");
  double total = 0, chi2 = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      total += r.re[i][j];
      const double expected = 20000.0 * (1.0 + 4 * i + j) / 136.0;
      chi2 += (r.re[i][j] - expected) * (r.re[i][j] - expected) / expected;
    }
  EXPECT_EQ(total, 20000.0);
  EXPECT_LT(chi2, 57.6);
}

// A flat map of 3000 x 4 with 3e6 electrons: every row is hit 1000 +- 32 times. Rows whose index
// range does not divide the generator's range were hit 8 % less or more (chi-square 4884); the
// bound is scipy's chi2.ppf(1 - 1e-6, 2999) = 3381.6.
TEST_F(Trasform, SingleElectronsOnAFlatMapHitEveryRowEqually) {
  put("flat", 3000, 4, [](int, int) { return 1.0; });
  answer({"3000000"});
  run(path("single electron"));
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 3000);
  double chi2 = 0;
  for (int i = 0; i < 3000; i++) {
    double row = 0;
    for (int j = 0; j < 4; j++) row += r.re[i][j];
    chi2 += (row - 1000.0) * (row - 1000.0) / 1000.0;
  }
  EXPECT_LT(chi2, 3381.6);
}

// A complex image is a wave: the counts follow |psi|^2. Amplitudes 1 and 2 (phases 0.3 and -1.1)
// take 1/5 and 4/5 of 20000 electrons, a ratio of 4 (by |psi| it would be 2).
TEST_F(Trasform, SingleElectronsOnAWaveFollowItsIntensity) {
  put("wave", 1, 2, [](int, int j) { return j == 0 ? std::cos(0.3) : 2 * std::cos(-1.1); },
      [](int, int j) { return j == 0 ? std::sin(0.3) : 2 * std::sin(-1.1); });
  answer({"20000"});
  run(path("single electron"));
  const immagini& r = arg1();
  EXPECT_EQ(r.re[0][0] + r.re[0][1], 20000.0f);
  // Binomial standard deviation sqrt(20000 * 0.2 * 0.8) = 57: six of them.
  EXPECT_NEAR(r.re[0][0], 4000.0, 340.0);
}

// No electron, or a negative count, is no image: refused naming the field, nothing appended.
TEST_F(Trasform, SingleElectronsRefuseCountsBelowOne) {
  put("levels", 4, 4, [](int i, int j) { return 1.0 + 4 * i + j; });
  const int before = form->archive.count();
  for (const char* n : {"0", "-5"}) {
    answer({n});
    respond_message(ui::mrOk, "N: \"" + std::string(n) + "\" is out of range; give a whole number of at least 1");
    run(path("single electron"));
    EXPECT_EQ(form->archive.count(), before) << n;
  }
}

// Counts live in floats: above 2^24 in one pixel a further electron adds nothing, and 1e9
// electrons on a 1 x 2 image would count 16777216 per pixel after minutes of sampling. Refused.
TEST_F(Trasform, SingleElectronsRefuseCountsFloatsCannotHold) {
  put("pair", 1, 2, [](int, int) { return 1.0; });
  const int before = form->archive.count();
  answer({"1000000000"});
  marvitel::testing::respond_message(ui::mrOk, "at most 16777216 electrons");
  run(path("single electron"));
  EXPECT_EQ(form->archive.count(), before);
}

// "reflect  y" averages each pixel with its point reflection through the recorded centre: on 10 i + j
// of 5 x 7 centred on (row 2, column 3) every pixel becomes (10 i + j + 10 (4 - i) + 6 - j) / 2 = 23.
TEST_F(Trasform, ReflectYAveragesThroughTheCentre) {
  put("ramp", 5, 7, [](int i, int j) { return 10.0 * i + j; });
  arg1().centre[0] = 3;  // column
  arg1().centre[1] = 2;  // row
  run({"Tools", "Trasform", "simmetrize", "reflect  y"});
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 7; j++) EXPECT_FLOAT_EQ(arg1().re[i][j], 23.0f) << i << " " << j;
}

// The reflections average both planes of a complex image (the imaginary plane was left as it was):
// re = 10 i + j, im = 100 i + 3 j^2 on 5 x 4 centred on (row 2, column 1.5), numpy (P + P[::-1, ::-1]) / 2, (P + P[:, ::-1]) / 2
// and both in turn give imaginary row 0 [213.5 207.5 207.5 213.5], [13.5 7.5 7.5 13.5] and
// [213.5 207.5 207.5 213.5].
TEST_F(Trasform, ReflectionsAverageBothPlanesOfAComplexImage) {
  const struct {
    const char* item;
    float im_row0[4];
    float re_00;
  } cases[] = {{"reflect  y", {213.5f, 207.5f, 207.5f, 213.5f}, 21.5f},
               {"reflect x", {13.5f, 7.5f, 7.5f, 13.5f}, 1.5f},
               {"reflect xy", {213.5f, 207.5f, 207.5f, 213.5f}, 21.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    put("wave", 5, 4, [](int i, int j) { return 10.0 * i + j; }, [](int i, int j) { return 100.0 * i + 3.0 * j * j; });
    arg1().centre[0] = 1.5f;
    arg1().centre[1] = 2;
    run({"Tools", "Trasform", "simmetrize", c.item});
    ASSERT_EQ(arg1().type, 2);
    for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(arg1().im[0][j], c.im_row0[j]) << j;
    EXPECT_FLOAT_EQ(arg1().re[0][0], c.re_00);
  }
}

// A pattern with Friedel symmetry, P(k) = P(-k) about its origin, comes back unchanged from
// "reflect  y", whether its centre is recorded at the origin (an unswapped transform: pixel (0, 0))
// or in the middle (a centred one, zero frequency at (nx/2, ny/2)). "reflect x" pairs the columns
// alone: cos(2 pi (3 i + 2 j) / 16) becomes cos(6 pi i / 16) cos(4 pi j / 16) (closed form).
TEST_F(Trasform, ReflectionsPairEachFrequencyWithItsOpposite) {
  constexpr double two_pi = 6.283185307179586;
  auto friedel = [two_pi](int a, int b, int rows) {
    return 1.0 + std::cos(two_pi * (3.0 * a / rows + 2.0 * b / 16)) + (a == 0 && b == 0 ? 5.0 : 0.0);
  };
  put("origin", 16, 16, [&](int i, int j) { return friedel(i, j, 16); });
  const immagini source = arg1();
  run({"Tools", "Trasform", "simmetrize", "reflect  y"});
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) ASSERT_NEAR(arg1().re[i][j], source.re[i][j], 1e-5) << i << " " << j;
  put("centred", 8, 16, [&](int i, int j) { return friedel(i - 4, j - 8, 8); });
  arg1().centre[0] = 8;  // column
  arg1().centre[1] = 4;  // row
  run({"Tools", "Trasform", "simmetrize", "reflect  y"});
  EXPECT_NEAR(arg1().re[4][8], 7.0, 1e-5);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 16; j++) ASSERT_NEAR(arg1().re[i][j], friedel(i - 4, j - 8, 8), 1e-5) << i << " " << j;
  put("wave", 16, 16, [&](int i, int j) { return std::cos(two_pi * (3.0 * i + 2.0 * j) / 16); });
  run({"Tools", "Trasform", "simmetrize", "reflect x"});
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++)
      ASSERT_NEAR(arg1().re[i][j], std::cos(6 * 3.141592653589793 * i / 16) * std::cos(4 * 3.141592653589793 * j / 16), 1e-5)
          << i << " " << j;
}

TEST_F(Trasform, ZeroPadGoesToTheNextPowerOfTwo) {
  const int sizes[][4] = {{300, 200, 512, 256}, {256, 256, 512, 512}, {5, 3, 8, 4}};
  for (const auto& s : sizes) {
    put("x", s[0], s[1], [](int, int) { return 1.0; });
    run(path("0-pad"));
    EXPECT_EQ(arg1().nx, s[2]);
    EXPECT_EQ(arg1().ny, s[3]);
    EXPECT_EQ(name_of(arg1()), "0 pad of x");
  }
}

// The centred 0-pad of a 6 x 10 image holds it whole in the middle of the 8 x 16 frame, as
// numpy.pad(x, ((1, 1), (3, 3))) does; a 1 x 1 image keeps its value.
TEST_F(Trasform, CentredZeroPadKeepsEveryValue) {
  form->edit_options().set0pad = 1;
  put("x", 6, 10, [](int i, int j) { return 1.0 + i * 10 + j; });
  run(path("0-pad"));
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 8);
  ASSERT_EQ(r.ny, 16);
  int differ = 0;
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 16; j++) {
      const bool inside = i >= 1 && i < 7 && j >= 3 && j < 13;
      differ += r.re[i][j] != (inside ? 1.0f + (i - 1) * 10 + (j - 3) : 0.0f);
    }
  EXPECT_EQ(differ, 0);
  put("one", 1, 1, [](int, int) { return 7.0; });
  run(path("0-pad"));
  ASSERT_EQ(arg1().nx, 2);
  double total = 0;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) total += arg1().re[i][j];
  EXPECT_EQ(total, 7.0);
}

// 0-windowing leaves the pixels where they were, and the image's centre too; trasla moves the
// pixels by (5, 7) with wrap and the centre with them.
TEST_F(Trasform, WindowKeepsAndTraslaMovesTheCentre) {
  put("c", 16, 20, [](int i, int j) { return i == 3 && j == 4 ? 9.0 : 1.0; });
  arg1().centre[0] = 4;  // column
  arg1().centre[1] = 3;  // row
  run(path("0-windowing"));
  EXPECT_EQ(arg1().centre[0], 4.0f);
  EXPECT_EQ(arg1().centre[1], 3.0f);
  put("c", 16, 20, [](int i, int j) { return i == 3 && j == 4 ? 9.0 : 1.0; });
  arg1().centre[0] = 4;
  arg1().centre[1] = 3;
  answer({"5", "7"});
  run({"Operations", "Complex", "Move", "trasla"});
  const immagini& r = arg1();
  EXPECT_EQ(r.re[8][11], 9.0f);
  EXPECT_EQ(r.centre[0], 11.0f);
  EXPECT_EQ(r.centre[1], 8.0f);
}

// A non-square image keeps its shape; each axis keeps its own central half.
TEST_F(Trasform, ZeroWindowKeepsTheCentralHalfOfEachAxis) {
  put("ones", 8, 16, [](int, int) { return 1.0; });
  run(path("0-windowing"));
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 8);
  ASSERT_EQ(r.ny, 16);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 16; j++) EXPECT_EQ(r.re[i][j], (i >= 2 && i <= 6 && j >= 4 && j <= 12) ? 1.0f : 0.0f);
  EXPECT_EQ(name_of(r), "0win of ones");
}

TEST_F(Trasform, ReflectXyGivesBothSymmetries) {
  put_random("r", 8, 11, 5);
  arg1().centre[0] = 5;
  arg1().centre[1] = 3.5f;
  run({"Tools", "Trasform", "simmetrize", "reflect xy"});
  const immagini& r = arg1();
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 11; j++) {
      EXPECT_NEAR(r.re[i][j], r.re[i][10 - j], 1e-6);
      EXPECT_NEAR(r.re[i][j], r.re[7 - i][10 - j], 1e-6);
    }
}

TEST_F(Trasform, ThresholdRules) {
  struct threshold_case {
    const char* top;
    const char* bottom;
    int binarize, limit;
    float expected[4];  // for the values -2, 3, 5, 9
    const char* name;
  } cases[] = {
      {"5", "0", -1, -1, {0, 0, 1, 1}, "cut    5 of v"},
      {"5", "0", 0, -1, {0, 0, 5, 9}, "cut    5 of v"},
      {"5", "0", -1, 1, {0, 3, 5, 5}, "cut    5 of v"},
  };
  const float values[4] = {-2, 3, 5, 9};
  for (const threshold_case& c : cases) {
    put("v", 1, 4, [&](int, int j) { return values[j]; });
    answer({c.top, c.bottom}, {c.binarize, -1, c.limit});
    run(path("thereshold"));
    for (int j = 0; j < 4; j++) EXPECT_EQ(arg1().re[0][j], c.expected[j]) << c.top << " " << j;
    EXPECT_EQ(name_of(arg1()), c.name);
  }
  // Limiting the dynamic to [50, 10] would invert the image: refused, nothing appended.
  put("v", 1, 4, [&](int, int j) { return values[j]; });
  const int before = form->archive.count();
  answer({"10", "50"}, {-1, -1, 1});
  respond_message(ui::mrOk, "limit dynamic: min thereshold 50 is above max thereshold 10: nothing done");
  run(path("thereshold"));
  EXPECT_EQ(form->archive.count(), before);
  // The button binarises at the middle of the two values picked on the histogram.
  put("v", 1, 4, [&](int, int j) { return values[j]; });
  form->hist_window[0] = 2;
  form->hist_window[1] = 6;
  form->thcut2->Click();
  const float binary[4] = {0, 0, 1, 1};
  for (int j = 0; j < 4; j++) EXPECT_EQ(arg1().re[0][j], binary[j]);
}

TEST_F(Trasform, ReplicaTilesColumnsByXAndRowsByY) {
  put("t", 2, 3, [](int i, int j) { return 10 * i + j; }, nullptr, 2, 3);
  answer({"2", "3"});
  run(path("replicate image"));
  const immagini& r = arg1();
  ASSERT_EQ(r.nx, 6);
  ASSERT_EQ(r.ny, 6);
  EXPECT_EQ(r.re[5][4], 11.0f);
  EXPECT_DOUBLE_EQ(r.size_x, 6.0);
  EXPECT_DOUBLE_EQ(r.size_y, 6.0);
  EXPECT_EQ(name_of(r), "replica of t");
}

// Cancel or a field that is not a number appends nothing.
TEST_F(Trasform, CancelAndBadInputLeaveTheArchive) {
  put("x", 8, 8, [](int i, int) { return i; });
  const int before = form->archive.count();
  const char* prompted[] = {"replicate image", "add noise", "single electron", "thereshold", "dicretelevels",
                            "gaussian blur"};
  for (const char* item : prompted) {
    answer({}, {}, ui::mrCancel);
    run(path(item));
    answer({"abc"});
    respond_message(ui::mrOk);
    run(path(item));
  }
  EXPECT_EQ(form->archive.count(), before);
}

}  // namespace

// A turn of the specimen keeps lengths: on pixels of 0.5 x 0.25 A two spots 9 A apart stay 9 A
// apart after a quarter turn, and the extents 20 x 15 A become 15 x 20 A. A turn by 0 keeps every
// pixel, row 0 and column 0 included.
TEST_F(Trasform, RotateAnyKeepsLengthsOnOblongPixels) {
  const double px = 0.5, py = 0.25;
  const double spots[2][2] = {{5.0, 3.0}, {5.0, 12.0}};
  const int source = put("spots", 40, 60, [&](int i, int j) {
    double v = 0;
    for (const auto& p : spots) {
      const double dx = i * px - p[0], dy = j * py - p[1];
      v += std::exp(-(dx * dx + dy * dy) / 2.0);
    }
    return v;
  }, nullptr, 40 * px, 60 * py);
  answer({"1.5707963"});
  run(rotate_path("rotate Any"));
  const immagini& r = arg1();
  const double qx = r.size_x / r.nx, qy = r.size_y / r.ny;
  EXPECT_NEAR(qx, qy, 1e-9);
  EXPECT_NEAR(r.size_x, 15.0, 0.3);
  EXPECT_NEAR(r.size_y, 20.0, 0.3);
  // Centroid (in A) of the samples within 3 A of the brightest one farther than `away` A from `from`.
  auto spot = [&](double fx, double fy, double away) {
    int bi = 0, bj = 0;
    float best = -1;
    for (int i = 0; i < r.nx; i++)
      for (int j = 0; j < r.ny; j++)
        if (std::hypot(i * qx - fx, j * qy - fy) > away && r.re[i][j] > best) best = r.re[i][j], bi = i, bj = j;
    double sx = 0, sy = 0, sw = 0;
    for (int i = 0; i < r.nx; i++)
      for (int j = 0; j < r.ny; j++)
        if (std::hypot((i - bi) * qx, (j - bj) * qy) < 3) {
          sx += r.re[i][j] * i * qx, sy += r.re[i][j] * j * qy, sw += r.re[i][j];
        }
    return vettore(sx / sw, sy / sw);
  };
  const vettore a = spot(-100, -100, 0), b = spot(a.x, a.y, 5);
  EXPECT_NEAR((a - b).norm(), 9.0, 0.1);
  // The spots lay along the columns; after a quarter turn they lie along the rows.
  EXPECT_NEAR(std::fabs(a.x - b.x), 9.0, 0.1);

  set_arg(1, source);
  const immagini original = arg1();
  answer({"0"});
  run(rotate_path("rotate Any"));
  EXPECT_NEAR(arg1().size_x, original.size_x, 1e-6);
  EXPECT_NEAR(arg1().size_y, original.size_y, 1e-6);
  // Pixels of 0.5 x 0.25 A become 0.25 A squares: every second row is a source row.
  ASSERT_EQ(arg1().nx, 80);
  ASSERT_EQ(arg1().ny, 60);
  for (int i = 0; i < 80; i += 2)
    for (int j = 0; j < 60; j++) ASSERT_NEAR(arg1().re[i][j], original.re[i / 2][j], 1e-6) << i << "," << j;
}

// The frame is the rotated bounding box of the extent X x Y in square pixels of the smaller side q:
// floor((|cos t| X + |sin t| Y) / q) x floor((|sin t| X + |cos t| Y) / q). A frame that would grow
// with a pixel aspect above 16, or beyond 65536 a side, is refused before anything is made.
TEST_F(Trasform, RotateAnyFramesTheRotatedExtent) {
  struct frame_case {
    int rows, columns;
    double extent_x, extent_y, angle;
  } cases[] = {{40, 60, 20, 15, 0.5}, {40, 60, 20, 15, -2.2}, {64, 64, 64, 64, 0}, {64, 64, 64, 64, 0.5},
               {16, 16, 256, 16, 0}, {16, 16, 16, 256, 1.0}};
  for (const frame_case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rows << "x" << k.columns << " " << k.angle);
    put("src", k.rows, k.columns, [](int i, int j) { return 1.0 + i + j; }, nullptr, k.extent_x, k.extent_y);
    const double q = std::min(k.extent_x / k.rows, k.extent_y / k.columns);
    const double t = static_cast<float>(k.angle);  // the command turns by a float
    const double c = std::fabs(std::cos(t)), s = std::fabs(std::sin(t));
    const int rows = static_cast<int>(std::floor((c * k.extent_x + s * k.extent_y) / q + 1e-6));
    const int columns = static_cast<int>(std::floor((s * k.extent_x + c * k.extent_y) / q + 1e-6));
    answer({std::to_string(k.angle)});
    run(rotate_path("rotate Any"));
    EXPECT_EQ(arg1().nx, rows);
    EXPECT_EQ(arg1().ny, columns);
    EXPECT_NEAR(arg1().size_x, rows * q, 1e-9);
    EXPECT_NEAR(arg1().size_y, columns * q, 1e-9);
  }

  struct refused_case {
    int rows, columns;
    double extent_x, extent_y, angle;
    const char* why;
  } refusals[] = {{64, 64, 64000, 64, 0.5, "differ by more than 16 times"},
                  {64, 64, 64000, 64, 0, "differ by more than 16 times"},
                  {64, 64, 64, 1088, 0, "differ by more than 16 times"},
                  {4097, 1, 4097 * 16, 1, 0, "beyond 65536 pixels a side"}};
  for (const refused_case& k : refusals) {
    SCOPED_TRACE(testing::Message() << k.rows << "x" << k.columns << " " << k.extent_x << " " << k.angle);
    put("src", k.rows, k.columns, [](int i, int j) { return 1.0 + i + j; }, nullptr, k.extent_x, k.extent_y);
    const int before = form->archive.count();
    answer({std::to_string(k.angle)});
    respond_message(ui::mrOk, k.why);
    run(rotate_path("rotate Any"));
    EXPECT_EQ(form->archive.count(), before);
  }
}

// N levels equally spaced from the minimum to the maximum: level k = min(floor((v - 3) / 9.9 N), N - 1)
// is 3 + k 9.9 / (N - 1), N values in all (N + 1 gave one level more than asked).
TEST_F(Trasform, DiscreteLevelsGiveTheCountAskedFromTheMinimumToTheMaximum) {
  for (const int n : {2, 5}) {
    put("ramp", 4, 25, [](int i, int j) { return 3.0 + 0.1 * (25 * i + j); });
    answer({std::to_string(n)});
    run(path("dicretelevels"));
    std::vector<float> values;
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 25; j++) {
        const double v = 3.0 + 0.1 * (25 * i + j);
        const double k = std::min(std::floor((v - 3.0) / 9.9 * n + 1e-9), n - 1.0);
        EXPECT_NEAR(arg1().re[i][j], 3.0 + k * 9.9 / (n - 1), 1e-4);
        if (std::find(values.begin(), values.end(), arg1().re[i][j]) == values.end()) values.push_back(arg1().re[i][j]);
      }
    EXPECT_EQ(static_cast<int>(values.size()), n);
  }
}

// Stitching two 40 x 64 images of 0.5 x 0.25 A pixels whose regions start 32 columns apart gives a
// 40 x 96 frame of the same pixels: 20 x 24 A.
TEST_F(Trasform, StitchKeepsThePixelSize) {
  const int a = put("a", 40, 64, [](int i, int j) { return i + 0.01 * j; }, nullptr, 20, 16);
  arg1().set_roi(image_rect{32, 0, 64, 40});
  const int b = put("b", 40, 64, [](int i, int j) { return 2 * i + 0.02 * j; }, nullptr, 20, 16);
  arg1().set_roi(image_rect{0, 0, 32, 40});
  set_arg(1, a);
  set_arg(2, b);
  for (const char* command : {"Stitch", "Stitch2"}) {
    SCOPED_TRACE(command);
    set_arg(1, a);
    run(path(command));
    ASSERT_EQ(arg1().nx, 40);
    ASSERT_EQ(arg1().ny, 96);
    EXPECT_NEAR(arg1().size_x, 20.0, 1e-9);
    EXPECT_NEAR(arg1().size_y, 24.0, 1e-9);
  }
}

// Ok without an edit runs with the proposed values. On 37 x 53 pixels over 11.1 x 37.1 nm (pixels
// of 0.3 x 0.7): the blur radius is two of the coarser pixels, 1.4; the electrons are ten per
// pixel, 19610, all placed; the levels are 8, so a ramp takes 9 values (numpy: np.unique of the
// quantised ramp).
TEST_F(Trasform, OkWithoutAnEditUsesTheProposedValues) {
  put("pattern", 37, 53, [](int i, int j) { return 2.0 + std::sin(0.3 * i) * std::cos(0.2 * j); }, nullptr, 11.1, 37.1);
  std::string offered;
  marvitel::testing::respond_modal<Tquest_form>(
      "quest_form", [&offered](Tquest_form& q) { offered = q.answer1->Text(); }, ui::mrOk);
  run(path("gaussian blur"));
  EXPECT_EQ(offered, "1.4");
  EXPECT_EQ(name_of(arg1()), "Blur 1.400");
  // A single pixel has no neighbour to blur with: refused, nothing appended.
  put("dot", 1, 1, [](int, int) { return 3.0; });
  const int before = form->archive.count();
  answer({"2"});
  respond_message(ui::mrOk, "gaussian blur: arg1 is a single pixel");
  run(path("gaussian blur"));
  EXPECT_EQ(form->archive.count(), before);

  put("pattern", 37, 53, [](int i, int j) { return 2.0 + std::sin(0.3 * i) * std::cos(0.2 * j); }, nullptr, 11.1, 37.1);
  answer({});
  run(path("single electron"));
  double total = 0;
  for (int i = 0; i < arg1().nx; i++)
    for (int j = 0; j < arg1().ny; j++) total += arg1().re[i][j];
  EXPECT_EQ(total, 19610.0);

  put("ramp", 4, 25, [](int i, int j) { return 3.0 + 0.1 * (25 * i + j); });
  answer({});
  run(path("dicretelevels"));
  std::vector<float> values;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 25; j++)
      if (std::find(values.begin(), values.end(), arg1().re[i][j]) == values.end()) values.push_back(arg1().re[i][j]);
  EXPECT_EQ(values.size(), 8u);
}
