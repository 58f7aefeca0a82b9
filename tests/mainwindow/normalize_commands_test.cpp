// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Normalize and Tools > Background through their menu items: background levels from two
// materials, gain from counting statistics, rescaling between levels and subtracted backgrounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "menu_fixture.h"

using marvitel::testing::respond_message;

namespace {

class NormalizeCommands : public menu_testing::MenuFixture {
 protected:
  double number_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << key << " in\n" << text;
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + key.size());
  }
  void select(int left, int top, int right, int bottom) {
    arg1().set_roi(image_rect{left, top, right, bottom});
  }
};

const std::vector<std::string> calc_background = {"Tools", "Background", "Explicit ", "calc background"};
const std::vector<std::string> x_known = {"Tools", "Background", "Explicit ", "calc backgr. (x known)"};

std::string text(double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%.9g", v);
  return s;
}

}  // namespace

// Two materials (gains g1, g2) at two thicknesses over one background: the level comes back.
TEST_F(NormalizeCommands, CalcBackgroundRecoversTheSharedLevel) {
  put("i", 16, 16, [](int, int) { return 1.0; });
  answer({"10", "20", "20", "50"});
  const std::string out = run(calc_background);
  EXPECT_NE(out.find("num=100.000000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("den=20.000000\n"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(arg1().get_background(), 5.0f);
  // The spread from an error of 100 on each intensity (sympy: the gradient of (a d - b c) /
  // (a + d - b - c) at 10, 20, 20, 50 is (2.25, -0.75, -0.75, 0.25), |gradient| x 100 = 250).
  EXPECT_NE(out.find("b=5.000000 +  250.000000 \n"), std::string::npos) << out;

  struct sample {
    double bg, g1, g2, t1, t2;
  };
  for (const sample& s : {sample{37.5, 3.2, 1.7, 10, 25}, sample{-12.25, 0.8, 2.9, 3, 40}, sample{0, 5, 1, 1, 2},
                          sample{250, 0.01, 0.05, 100, 900}}) {
    answer({text(s.bg + s.g1 * s.t1), text(s.bg + s.g2 * s.t1), text(s.bg + s.g1 * s.t2), text(s.bg + s.g2 * s.t2)});
    run(calc_background);
    EXPECT_NEAR(arg1().get_background(), s.bg, 1e-4 * std::max(1.0, std::fabs(s.bg))) << s.bg;
  }
}

// Inputs that leave the level undefined are refused and store nothing.
TEST_F(NormalizeCommands, UndefinedLevelsAreRefused) {
  put("i", 16, 16, [](int, int) { return 1.0; });
  arg1().set_background(7);
  answer({"10", "20", "30", "40"});  // a + d - b - c = 0
  respond_message(ui::mrOk);
  run(calc_background);
  answer({"100", "150", "1"});  // ratio 1
  respond_message(ui::mrOk);
  run(x_known);
  answer({"100", "150", "1.5"}, {1});  // b0 = 0 with the gain fit
  respond_message(ui::mrOk);
  run(x_known);
  answer({"100", "abc", "2"});  // not a number
  respond_message(ui::mrOk);
  run(x_known);
  answer({"10", "20", "20", "50"}, {}, ui::mrCancel);
  run(calc_background);
  EXPECT_FLOAT_EQ(arg1().get_background(), 7.0f);
}

TEST_F(NormalizeCommands, KnownRatioGivesTheLevel) {
  put("i", 16, 16, [](int, int) { return 1.0; });
  answer({"100", "150", "2"});
  const std::string out = run(x_known);
  EXPECT_NE(out.find("background is set to 50\n"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(arg1().get_background(), 50.0f);
}

// With the gain fit: the ratio curve and the gain model are listed and the level lies among the
// levels tried (b0 / 2 down to 20 b0).
TEST_F(NormalizeCommands, KnownRatioWithGainFitListsItsCurves) {
  std::mt19937 random(3);
  std::poisson_distribution<int> counts(20);
  put("i", 64, 64, [&](int, int) { return 3.0 * counts(random) + 10; });
  arg1().set_param(0.2f, 30);
  select(0, 0, 64, 64);
  // I1 = 70, I2 = 40, R = 0.6: b0 = 70 - (-30) / (-0.4) = -5.
  answer({"70", "40", "0.6"}, {1});
  const int before = form->profiles.get_count();
  const std::string out = run(x_known);
  ASSERT_EQ(form->profiles.get_count(), before + 2) << out;
  EXPECT_STREQ(form->profiles.get_item(before).name_text(), "10_pts smooth_of R vs b");
  EXPECT_STREQ(form->profiles.get_item(before + 1).name_text(), "gain cal");
  const float level = arg1().get_background();
  EXPECT_LE(level, -2.5f);
  EXPECT_GE(level, -100.0f);
  EXPECT_NE(out.find("g="), std::string::npos);

  // A positive level cannot come from a gain fit.
  answer({"100", "150", "2"}, {1});
  respond_message(ui::mrOk, "B>0 error");
  run(x_known);
  EXPECT_FLOAT_EQ(arg1().get_background(), level);
}

// An 8-bit detector reads n electrons of a frame as 10 n - 5 grey levels, clipped to 0 .. 255, and
// five frames are summed (dwell 1: k = 5), so the background level is 5 x -5 = -25. Material 2
// gets R times the electrons of material 1. I1, I2 and the spread s of material 1 are the exact
// Poisson expectations (numpy/scipy: sums of poisson.pmf(n, m) * clip(10 n - 5, 0, 255) over n);
// the image holds I1 +- s, so its selection has exactly that mean and spread. The straight-line
// level b0 misses the clipping (-22.525 with saturation, -24.093 with the zero clip); the gain
// fit must find -25. Tolerance 0.1: the command's model is tabulated at 1 % steps of its largest
// dose and inverted linearly (<= 0.03 here, from the ratio's slope dR/dH of 1.4e-3 and 5e-3 per
// level), and it takes the spread as unclipped, which the zero clip lowers by 0.9 % (0.07).
TEST_F(NormalizeCommands, GainFitFindsTheBackgroundOfAClippedPoissonDetector) {
  struct detector_case {
    const char* what;
    double I1, I2, s, R;
  };
  for (const detector_case& c :
       {detector_case{"10 electrons, material 2 saturates", 475.0006446616746, 823.2685217582092, 70.7079332185985, 1.7},
        detector_case{"4 electrons, the zero clip", 175.4578909722162, 375.00837937625903, 44.335270882833285, 2}}) {
    put("i", 16, 16, [&](int i, int j) { return c.I1 + ((i + j) % 2 ? c.s : -c.s); });
    arg1().set_param(1.0f, 30);
    select(0, 0, 16, 16);
    answer({text(c.I1), text(c.I2), text(c.R)}, {1});
    const std::string out = run(x_known);
    EXPECT_NEAR(arg1().get_background(), -25.0, 0.1) << c.what << "\n" << out;
    EXPECT_EQ(out.find("clamped"), std::string::npos) << c.what << "\n" << out;
    // The gain of the level found: 10 grey levels per electron.
    EXPECT_NEAR(number_after(out, "g="), 10, 0.25) << c.what;
  }
}

// A ratio that no level tried reaches gives the nearest level tried, and the console says so: a
// spread of 400 about 475 makes the gain so coarse (about 60 levels per electron) that every
// level from b0 / 2 to 20 b0 maps 823 and 475 to a dose ratio above 1.9.
TEST_F(NormalizeCommands, GainFitSaysWhenTheRatioIsOutOfReach) {
  put("i", 16, 16, [](int i, int j) { return 475.0 + ((i + j) % 2 ? 400 : -400); });
  arg1().set_param(1.0f, 30);
  select(0, 0, 16, 16);
  answer({"475", "823", "1.7"}, {1});  // b0 = 475 - 348 / 0.7 = -22.14
  const std::string out = run(x_known);
  EXPECT_NE(out.find("clamped"), std::string::npos) << out;
  EXPECT_LE(arg1().get_background(), -22.14f / 2);
  EXPECT_GE(arg1().get_background(), -22.15f * 20);
}

// A Poisson count of mean 20 read with gain 3 over a background of 10 (dwell 0.2: k = 1).
TEST_F(NormalizeCommands, GainCurveFindsElectronsAndGain) {
  std::mt19937 random(7);
  std::poisson_distribution<int> counts(20);
  put("i", 128, 128, [&](int, int) { return 3.0 * counts(random) + 10; });
  arg1().set_param(0.2f, 30);
  arg1().set_background(10);
  select(0, 0, 128, 128);
  const std::string out = run({"Tools", "Normalize", "Gain curve", "get gain curve"});
  EXPECT_NEAR(number_after(out, "n electron ="), 20, 0.6) << out;
  EXPECT_NEAR(number_after(out, "g ="), 3, 0.09) << out;
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& model = form->profiles.get_item(0);
  EXPECT_STREQ(model.name_text(), "gain cal");
  // Far below saturation the recorded level is the Poisson mean of b + g n, g m + b: x + 10
  // (closed form; the probabilities take the mean in single precision).
  int checked = 0;
  for (int i = 0; i < model.get_len() && model.get_x(i) < 12 * number_after(out, "g ="); i++) {
    const double x = model.get_x(i);
    EXPECT_NEAR(model.get_y(i), x + 10, 1e-6 * (x + 10)) << x;
    checked++;
  }
  EXPECT_GE(checked, 3);

  const std::string n_line = run({"Tools", "Normalize", "Gain curve", "check N"});
  EXPECT_NEAR(number_after(n_line, "N="), 20, 0.6);
}

// Five frames summed (dwell 1: k = 5), each a Poisson count of mean 10 read with gain 3 over an
// offset of 2, so a background level of 10 for the sum: mean 160, variance 5 x 9 x 10 = 450. Every
// estimate gives 10 electrons per frame and gain 3 ((160 - 10)^2 / 450 / 5); subtracting 5 x 10
// read 5.4.
TEST_F(NormalizeCommands, SummedFramesGiveTheElectronsOfOneFrame) {
  std::mt19937 random(11);
  std::poisson_distribution<int> counts(10);
  put("i", 128, 128, [&](int, int) {
    double v = 0;
    for (int f = 0; f < 5; f++) v += 2 + 3.0 * counts(random);
    return v;
  });
  arg1().set_param(1.0f, 30);
  arg1().set_background(10);
  select(0, 0, 128, 128);
  const std::string gain = run({"Tools", "Normalize", "Gain curve", "get gain curve"});
  EXPECT_NEAR(number_after(gain, "n electron ="), 10, 0.3) << gain;
  EXPECT_NEAR(number_after(gain, "g ="), 3, 0.09) << gain;
  const std::string n_line = run({"Tools", "Normalize", "Gain curve", "check N"});
  EXPECT_NEAR(number_after(n_line, "N="), 10, 0.3) << n_line;
  answer({text(std::sqrt(450.0))});
  const std::string prompted = run({"Tools", "Normalize", "Gain curve", "prompted gain curve"});
  EXPECT_NEAR(number_after(prompted, "nexp ="), 10, 0.3) << prompted;
}

TEST_F(NormalizeCommands, ToRefAreaDividesByTheSelectionAboveBackground) {
  put("i", 8, 8, [](int i, int) { return i < 4 ? 110.0 : 210.0; });
  arg1().set_background(10);
  select(0, 0, 8, 4);
  const int count = form->archive.count();
  run({"Tools", "Normalize", "to ref area"});
  EXPECT_EQ(form->archive.count(), count);  // in place
  EXPECT_FLOAT_EQ(arg1().re[0][0], 1.0f);
  EXPECT_FLOAT_EQ(arg1().re[7][7], 2.0f);
  EXPECT_FLOAT_EQ(arg1().get_background(), 0.0f);
}

TEST_F(NormalizeCommands, IbdbMapsTheSelectionsMaximumToZeroAndMinimumToOne) {
  put("i", 8, 8, [](int i, int j) { return 2.0 + (i + j) % 7; });
  select(0, 0, 8, 8);
  answer({});
  run({"Tools", "Normalize", "(I-b)/(d-b)"});
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      lo = std::min(lo, arg1().re[i][j]);
      hi = std::max(hi, arg1().re[i][j]);
    }
  EXPECT_FLOAT_EQ(lo, 0.0f);  // the maximum 8
  EXPECT_FLOAT_EQ(hi, 1.0f);  // the minimum 2
  EXPECT_FLOAT_EQ(arg1().re[0][0], 1.0f);
}

TEST_F(NormalizeCommands, NormSidesGoesToTheSecondList) {
  put("i", 16, 16, [](int, int j) { return 1.0 + j; });
  select(4, 0, 12, 16);
  const int first = form->archive.count(), second = form->archive.count_all() - first;
  run({"Tools", "Normalize", "norm sides", "Norm profiles (x sides)"});
  run({"Tools", "Normalize", "norm sides", "Rect interp (x sides)"});
  EXPECT_EQ(form->archive.count(), first);
  EXPECT_EQ(form->archive.count_all() - form->archive.count(), second + 2);
}

// Rows that are straight lines are their own baseline: every row of a tilted plane divided by the
// line through its means beside the selection is 1 (it read 0.89 to 1.12 with the means joined
// over the selection's width instead of between their own middles).
TEST_F(NormalizeCommands, NormSidesFlattensATiltedPlane) {
  put("plane", 40, 96, [](int i, int j) { return 100 + 0.5 * i + 2.0 * j; });
  select(25, 10, 70, 30);
  run({"Tools", "Normalize", "norm sides", "Norm profiles (x sides)"});
  const immagini& r = form->archive.get_image_in(form->archive.count_all() - form->archive.count() - 1, 2);
  ASSERT_EQ(r.nx, 40);
  ASSERT_EQ(r.ny, 96);
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 96; j++) ASSERT_NEAR(r.re[i][j], 1.0, 1e-5) << i << "," << j;
}

// The 20 x 20 corner means stand half a pixel before the corners (or farther in where clipped):
// interpolated from where they stand, a tilted plane is removed exactly ("Interpolate rect " left
// 0.5 x 0.5 + 0.5 x 2 = 1.25 everywhere; "Rect interp (x sides)" read 1.004 to 1.013).
TEST_F(NormalizeCommands, CornerInterpolationsRemoveATiltedPlane) {
  auto plane = [](int i, int j) { return 100 + 0.5 * i + 2.0 * j; };
  put("plane", 40, 96, plane);
  select(25, 5, 70, 30);  // the top-left window is clipped by row 0
  run({"Tools", "Background", "Subtract", "Interpolate rect "});
  ASSERT_EQ(arg1().nx, 40);
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 96; j++) ASSERT_NEAR(arg1().re[i][j], 0.0, 1e-3) << i << "," << j;
  // The same over the whole image, whose corner windows are clipped on two sides each.
  put("plane", 40, 96, plane);
  arg1().reset_roi();
  run({"Tools", "Background", "Subtract", "Interpolate rect "});
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 96; j++) ASSERT_NEAR(arg1().re[i][j], 0.0, 1e-3) << "whole " << i << "," << j;
  put("plane", 40, 96, plane);
  select(25, 5, 70, 30);
  run({"Tools", "Normalize", "norm sides", "Rect interp (x sides)"});
  const immagini& r = form->archive.get_image_in(form->archive.count_all() - form->archive.count() - 1, 2);
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 96; j++) ASSERT_NEAR(r.re[i][j], 1.0, 1e-5) << i << "," << j;
}

// "Average rect" and "Rem sel bkg intensity" take the selection's complex mean off a complex image
// (numpy: the mean of exp(0.3 i j), j = 0..7, is 0.3879161+0.6762601i, so pixel 3 becomes
// 0.2336939+0.1070668i); an image of 1+2i becomes 0 (its RMS modulus, sqrt 5, came off the real
// plane before: -1.236+2i).
TEST_F(NormalizeCommands, AverageSubtractionsTakeTheComplexMeanOff) {
  put("wave", 8, 8, [](int, int j) { return std::cos(0.3 * j); }, [](int, int j) { return std::sin(0.3 * j); });
  select(0, 0, 8, 8);
  run({"Tools", "Background", "Subtract", "Average rect"});
  ASSERT_EQ(arg1().type, 2);
  EXPECT_NEAR(arg1().re[5][3], 0.2336938646259919, 1e-5);
  EXPECT_NEAR(arg1().im[5][3], 0.10706682715470728, 1e-5);
  for (const char* item : {"Average rect", "Rem sel bkg intensity"}) {
    SCOPED_TRACE(item);
    put("c", 4, 4, [](int, int) { return 1.0; }, [](int, int) { return 2.0; });
    select(0, 0, 4, 4);
    const std::vector<std::string> path = {"Tools", "Background", std::string(item) == "Average rect" ? "Subtract" : "Explicit ", item};
    run(path);
    EXPECT_NEAR(arg1().re[2][1], 0.0, 1e-6);
    EXPECT_NEAR(arg1().im[2][1], 0.0, 1e-6);
  }
}

// A selection wholly off the image ({100,100,120,120} on 30 x 41, values 110 over a background of
// 10) holds no pixel: every normalisation and subtraction by it is refused and changes nothing
// ("to ref area" made 110 into -11.1111 and reset the background, the subtractions appended 119).
TEST_F(NormalizeCommands, SelectionOffTheImageIsRefused) {
  put("i", 30, 41, [](int, int) { return 110.0; });
  arg1().set_background(10);
  select(100, 100, 120, 120);
  const int first = form->archive.count(), all = form->archive.count_all();
  const struct {
    std::vector<std::string> path;
    const char* said;
  } cases[] = {{{"Tools", "Normalize", "to ref area"}, "to ref area: the selection (columns 100..120, rows 100..120) lies "
                                                       "outside the 30 x 41 image"},
               {{"Tools", "Background", "Explicit ", "Rem sel bkg intensity"}, "Rem sel bkg intensity: the selection"},
               {{"Tools", "Background", "Subtract", "Average rect"}, "Average rect: the selection"},
               {{"Tools", "Normalize", "norm sides", "Norm profiles (x sides)"}, "Norm profiles (x sides): the selection"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    respond_message(ui::mrOk, c.said);
    run(c.path);
    EXPECT_EQ(form->archive.count(), first);
    EXPECT_EQ(form->archive.count_all(), all);
    EXPECT_EQ(arg1().re[3][4], 110.0f);
    EXPECT_EQ(arg1().get_background(), 10.0f);
  }
  // A selection whose mean is the background leaves nothing to divide by.
  select(0, 0, 41, 30);
  arg1().set_background(110);
  respond_message(ui::mrOk, "to ref area: the selection's mean less the background is 0");
  run({"Tools", "Normalize", "to ref area"});
  EXPECT_EQ(arg1().re[3][4], 110.0f);
}

// Norm profiles (x sides) with the selection from column 0 takes its left level from the
// selection's first columns: a tilted plane still flattens to 1 (the image was put in list 2
// unnormalised). Rows that are 0 beside the selection have nothing to divide by: refused (90 NaN
// pixels were appended).
TEST_F(NormalizeCommands, NormSidesAtTheImageEdgeAndOverZeroRows) {
  put("plane", 20, 48, [](int i, int j) { return 100 + 0.5 * i + 2.0 * j; });
  select(0, 5, 30, 15);
  const int second = form->archive.count_all() - form->archive.count();
  run({"Tools", "Normalize", "norm sides", "Norm profiles (x sides)"});
  ASSERT_EQ(form->archive.count_all() - form->archive.count(), second + 1);
  const immagini& r = form->archive.get_image_in(second, 1);
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 48; j++) ASSERT_NEAR(r.re[i][j], 1.0, 1e-5) << i << "," << j;

  put("rows", 30, 30, [](int i, int j) { return i < 3 ? 0.0 : 5.0 + j; });
  select(10, 5, 20, 25);
  const int all = form->archive.count_all();
  respond_message(ui::mrOk, "Norm profiles (x sides): a row has no pixels beside the selection, or its level beside "
                            "it is 0");
  run({"Tools", "Normalize", "norm sides", "Norm profiles (x sides)"});
  EXPECT_EQ(form->archive.count_all(), all);
}

// "line by line parabolic" over columns 5..24 draws each row's line through columns 5 and 24, the
// region's own edges: on rows (j - 10)^2 both give 0, and column 25, outside, keeps
// 225 - (25 + 9 x 20) = 20 (closed form). The line through column 25 left -19 at column 24 and 0
// at column 25.
TEST_F(NormalizeCommands, ParabolicLinePassesThroughTheSelectionsEdgeColumns) {
  put("rows", 6, 40, [](int, int j) { return (j - 10.0) * (j - 10.0); });
  select(5, 0, 25, 6);
  run({"Tools", "Background", "Subtract", "line by line parabolic"});
  for (int i = 0; i < 6; i++) {
    EXPECT_NEAR(arg1().re[i][5], 0.0, 1e-4);
    EXPECT_NEAR(arg1().re[i][24], 0.0, 1e-4);
    EXPECT_NEAR(arg1().re[i][25], 20.0, 1e-4);
  }
}

// Masked average takes a mask of the image's size only (a 32 x 16 mask was taken for 64 x 64).
TEST_F(NormalizeCommands, MaskedAverageRefusesAMaskOfAnotherSize) {
  const int mask = put("mask", 32, 16, [](int, int) { return 1.0; });
  put("i", 64, 64, [](int, int) { return 3.0; });
  set_arg(2, mask);
  respond_message(ui::mrOk, "the sizes must agree");
  const std::string out = run({"Tools", "Mask", "Masked average"});
  EXPECT_EQ(out.find("average="), std::string::npos);
}

// A mask of the image's count over other pixels selects other places of the specimen, and a
// complex image has no one real average: both refused, nothing printed.
TEST_F(NormalizeCommands, MaskedAverageRefusesAMaskOverOtherPixelsAndAComplexMask) {
  struct mask_case {
    double mask_extent;
    bool complex_mask;
    const char* why;
  } cases[] = {{32.0, false, "the calibrations must agree"}, {16.0, true, "a real mask of 0 and 1"}};
  for (const mask_case& c : cases) {
    SCOPED_TRACE(c.why);
    const int mask = put("mask", 16, 16, [](int, int) { return 1.0; },
                         c.complex_mask ? std::function<double(int, int)>([](int, int) { return 2.0; }) : nullptr,
                         c.mask_extent);
    put("i", 16, 16, [](int, int) { return 3.0; }, nullptr, 16.0);
    set_arg(2, mask);
    respond_message(ui::mrOk, c.why);
    const std::string out = run({"Tools", "Mask", "Masked average"});
    EXPECT_EQ(out.find("average="), std::string::npos);
  }
}

// The subtractions append an image; the average ones leave the selection at mean 0.
TEST_F(NormalizeCommands, SubtractionsAppendImages) {
  for (const char* item : {"Interpolate rect ", "Average rect", "line_by_line", "line by line parabolic"}) {
    put("i", 32, 32, [](int i, int j) { return 5.0 + 0.5 * i + 0.25 * j; });
    select(4, 4, 28, 28);
    const int count = form->archive.count();
    run({"Tools", "Background", "Subtract", item});
    EXPECT_EQ(form->archive.count(), count + 1) << item;
  }
  // A plane minus its corner plane or its edge line is flat.
  put("i", 32, 32, [](int i, int j) { return 5.0 + 0.5 * i + 0.25 * j; });
  select(4, 4, 28, 28);
  run({"Tools", "Background", "Subtract", "line by line parabolic"});
  EXPECT_NEAR(arg1().re[10][20], 0.0f, 1e-4);

  put("i", 8, 8, [](int i, int) { return i; });
  select(0, 0, 8, 8);
  run({"Tools", "Background", "Explicit ", "Rem sel bkg intensity"});
  EXPECT_FLOAT_EQ(arg1().re[0][0], -3.5f);
  EXPECT_FLOAT_EQ(arg1().re[7][0], 3.5f);
}

TEST_F(NormalizeCommands, SetAndSubtractTheLevel) {
  put("i", 4, 4, [](int, int) { return 12.0; });
  answer({"2.5"});
  run({"Tools", "Background", "Explicit ", "set background"});
  EXPECT_FLOAT_EQ(arg1().get_background(), 2.5f);
  run({"Tools", "Background", "Explicit ", "I=I-b"});
  EXPECT_FLOAT_EQ(arg1().re[1][1], 9.5f);
  EXPECT_FLOAT_EQ(arg1().get_background(), 0.0f);
}

// A background of 0 (a d = b c) has a finite spread, the formula's limit 100 / |den| *
// sqrt(a^2 + b^2 + c^2 + d^2) = 10 * 50; "check N" without a dwell time says why instead of "inf".
TEST_F(NormalizeCommands, ZeroBackgroundAndMissingDwellTimeGiveNumbersOrReasons) {
  put("i", 16, 16, [](int i, int j) { return 5.0 + ((i + j) % 2); });
  answer({"10", "20", "20", "40"});
  const std::string out = run(calc_background);
  EXPECT_NE(out.find("b=0.000000 +  500.000000"), std::string::npos) << out;
  arg1().set_param(0.0f, 30);
  respond_message(ui::mrOk, "no N follows");
  const std::string n = run({"Tools", "Normalize", "Gain curve", "check N"});
  EXPECT_EQ(n.find("N="), std::string::npos) << n;
}

// Ok without an edit proposes m, 2m, 2m and 5m with m the mean of arg1's region (here the whole
// image: 1 + 0.1 k for k = 0 .. 47, mean 3.35), whose level is (5 - 4) m^2 / 2m = m / 2 = 1.675.
TEST_F(NormalizeCommands, CalcBackgroundProposesLevelsOnTheImagesScale) {
  put("i", 6, 8, [](int i, int j) { return 1 + 0.1 * (8 * i + j); });
  answer({});
  run(calc_background);
  EXPECT_NEAR(arg1().get_background(), 1.675f, 1e-5);
}

// No region set (a click without a drag) is the whole image, bit for bit: each row less the mean
// of its first five pixels and its last one. On i + j^2 / 2 over 6 x 10 that is j^2 / 2 - 21.75 on
// every row (numpy: v - (v[:, 0:5].mean(1) + v[:, 9]) / 2).
TEST_F(NormalizeCommands, LineByLineWithoutARegionTakesTheWholeImage) {
  const double expected[10] = {-21.75, -21.25, -19.75, -17.25, -13.75, -9.25, -3.75, 2.75, 10.25, 18.75};
  std::vector<float> results[2];
  const image_rect regions[2] = {{0, 0, 0, 0}, {0, 0, 10, 6}};
  for (int k = 0; k < 2; k++) {
    put("i", 6, 10, [](int i, int j) { return i + 0.5 * j * j; });
    arg1().set_roi(regions[k]);
    run({"Tools", "Background", "Subtract", "line_by_line"});
    for (int i = 0; i < 6; i++)
      for (int j = 0; j < 10; j++) {
        EXPECT_NEAR(arg1().re[i][j], expected[j], 1e-5) << k << ": " << i << "," << j;
        results[k].push_back(arg1().re[i][j]);
      }
  }
  EXPECT_EQ(results[0], results[1]);
}
