// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Trasform > Polar through the menu: the angular analysis of a six-fold pattern, the
// angular band filter, the shifted analyses and the layouts' dialog defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "menu_fixture.h"

using marvitel::testing::respond_message;

namespace {

const std::vector<std::string> polar = {"Tools", "Trasform", "Polar"};

std::vector<std::string> item(const char* caption) {
  std::vector<std::string> path = polar;
  path.push_back(caption);
  return path;
}

class PolarCommands : public menu_testing::MenuFixture {
 protected:
  // 1 + cos 6 theta on the annulus 10 <= r < 50 about (n/2, n/2), 0 elsewhere; the selection is
  // the whole image, so its centre is the pattern's.
  void put_sixfold(int n) {
    const double c = n / 2.0;
    put("six", n, n, [c](int i, int j) {
      const double r = std::hypot(i - c, j - c);
      return r >= 10 && r < 50 ? 1 + std::cos(6 * std::atan2(j - c, i - c)) : 0.0;
    });
    arg1().set_roi(image_rect{0, 0, n, n});
  }
};

}  // namespace

TEST_F(PolarCommands, AnalysisOfASixfoldPatternPeaksAtSix) {
  put_sixfold(128);
  const int images = form->archive.count();
  run(item("analize unpolar"));
  EXPECT_EQ(form->archive.count(), images + 2);
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& Y = form->profiles.get_item(0);
  // The strongest point away from the zero order.
  int best = -1;
  for (int i = 0; i < Y.get_len(); i++) {
    if (std::fabs(Y.get_x(i)) < 0.5) continue;
    if (best < 0 || Y.get_y(i) > Y.get_y(best)) best = i;
  }
  ASSERT_GE(best, 0);
  // The angular spectrum counts cycles per turn.
  EXPECT_NEAR(std::fabs(Y.get_x(best)), 6, 1e-6);
  EXPECT_STREQ(form->archive.get_image(form->archive.count() - 1).unit_y, "1/turn");
  // The spectrum is symmetric: -6 is as strong.
  double at_minus6 = -1;
  for (int i = 0; i < Y.get_len(); i++)
    if (std::fabs(Y.get_x(i) + Y.get_x(best)) < 1e-6) at_minus6 = Y.get_y(i);
  EXPECT_NEAR(at_minus6, Y.get_y(best), 1e-3 * Y.get_y(best));
}

// Keeping one angular frequency leaves, at every radius, one exponential along the angle.
TEST_F(PolarCommands, FilterKeepsOneAngularFrequency) {
  put_sixfold(64);
  answer({"6", "0"});
  run(item("filter polar freq"));
  const int n = form->archive.count();
  immagini& P = form->archive.get_image(n - 2);
  immagini& Q = form->archive.get_image(n - 1);
  EXPECT_STREQ(Q.name, "filt 6 +- 0");
  EXPECT_EQ(Q.nx, 2 * P.nx);
  ASSERT_EQ(P.type, 2);
  int rows_with_signal = 0;
  for (int r = 0; r < P.nx - 2; r++) {
    double lo = 1e30, hi = 0;
    for (int j = 0; j < P.ny; j++) {
      const double m = std::hypot(P.re[r][j], P.im[r][j]);
      lo = std::min(lo, m);
      hi = std::max(hi, m);
    }
    if (hi > 1e-3) rows_with_signal++;
    EXPECT_LE(hi - lo, 1e-4 + 1e-3 * hi) << "row " << r;
  }
  EXPECT_GT(rows_with_signal, 10);

  // Frequency -6 keeps the conjugate exponential: the band lies at column c - 6, not beyond the
  // row; each row again has one modulus along the angle.
  put_sixfold(64);
  answer({"-6", "0"});
  run(item("filter polar freq"));
  immagini& N = form->archive.get_image(form->archive.count() - 2);
  rows_with_signal = 0;
  for (int r = 0; r < N.nx - 2; r++) {
    double lo = 1e30, hi = 0;
    for (int j = 0; j < N.ny; j++) {
      const double m = std::hypot(N.re[r][j], N.im[r][j]);
      lo = std::min(lo, m);
      hi = std::max(hi, m);
    }
    if (hi > 1e-3) rows_with_signal++;
    EXPECT_LE(hi - lo, 1e-4 + 1e-3 * hi) << "row " << r;
  }
  EXPECT_GT(rows_with_signal, 10);

  // A band beyond the columns, or a negative width, is refused.
  for (auto [f, d] : {std::pair{"1000", "0"}, {"6", "-1"}}) {
    put_sixfold(64);
    const int before = form->archive.count();
    answer({f, d});
    respond_message(ui::mrOk, "\" is out of range; give a whole number from ");
    run(item("filter polar freq"));
    EXPECT_EQ(form->archive.count(), before) << f;
  }
}

TEST_F(PolarCommands, AnalysisVersusShiftMakesOneImageAndCurvePerStep) {
  put_sixfold(64);
  const int images = form->archive.count();
  answer({"501", "50"});
  run(item("Analize vs shift"));
  EXPECT_EQ(form->archive.count(), images + 11);
  ASSERT_EQ(form->profiles.get_count(), 11);
  EXPECT_STREQ(form->profiles.get_item(10).name_text(), "analysis shift 500.000000");
  // The unshifted pattern 1 + cos 6 theta has the angular orders 0 and +-6: the curve peaks at x = 0,
  // and away from it at x = 6 and -6 (they were at 0.5, 6.5 and -5.5).
  {
    const profili& c = form->profiles.get_item(0);
    int top = 0, side_plus = -1, side_minus = -1;
    for (int i = 0; i < c.get_len(); i++) {
      if (c.get_y(i) > c.get_y(top)) top = i;
      if (c.get_x(i) > 1.5 && (side_plus < 0 || c.get_y(i) > c.get_y(side_plus))) side_plus = i;
      if (c.get_x(i) < -1.5 && (side_minus < 0 || c.get_y(i) > c.get_y(side_minus))) side_minus = i;
    }
    EXPECT_DOUBLE_EQ(c.get_x(top), 0.0);
    ASSERT_GE(side_plus, 0);
    ASSERT_GE(side_minus, 0);
    EXPECT_DOUBLE_EQ(c.get_x(side_plus), 6.0);
    EXPECT_DOUBLE_EQ(c.get_x(side_minus), -6.0);
  }

  // A step that never advances, or one so small (or a max so large) that the steps would outnumber
  // the distinct shifts of the image, is refused; so is a max of 0 or below, which left no shift
  // to show and said nothing.
  for (auto [m, step] : {std::pair{"501", "0"}, {"501", "-5"}, {"501", "1e-300"}, {"1e9", "50"}, {"-5", "50"},
                         {"0", "50"}}) {
    answer({m, step});
    respond_message(ui::mrOk);
    run(item("Analize vs shift"));
  }
  EXPECT_EQ(form->profiles.get_count(), 11);
  EXPECT_EQ(form->archive.count(), images + 11);

  // make unpolar2 with a zoom whose square does not fit is refused before any allocation.
  for (const char* zoom : {"1e5", "1e9"}) {
    answer({zoom, "4"});
    respond_message(ui::mrOk);
    run(item("make unpolar2"));
  }
  EXPECT_EQ(form->archive.count(), images + 11);

  // make unpolar2 at zoom 100 (linear radius) keeps the console short: its trace of angles and
  // radii printed one entry per pixel of the outer rows, 2400 entries here (1.2 MB for a 64-pixel
  // image); now 16 per row and 256 at most.
  put_sixfold(16);
  answer({"100", "4"}, {0, 0, 0, 0});
  const std::string trace = run(item("make unpolar2"));
  EXPECT_EQ(form->archive.count(), images + 13);
  size_t entries = 0;
  for (size_t at = trace.find("t="); at != std::string::npos; at = trace.find("t=", at + 1)) entries++;
  EXPECT_GT(entries, 0u);
  EXPECT_LE(entries, 256u);
  EXPECT_LT(trace.size(), 20000u);
}

// The dialog's defaults ("simmetrize", "log") rebuild with a span of two half turns and no division.
TEST_F(PolarCommands, MakePolarDefaultsAndUnpolarModes) {
  put("p", 16, 32, [](int i, int j) { return i + 0.1 * j; });
  immagini expected;
  expected.make_polar(arg1(), 2, 0);
  answer({});
  run(item("make polar"));
  ASSERT_EQ(arg1().nx, 32);
  ASSERT_EQ(arg1().ny, 32);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) ASSERT_EQ(arg1().re[i][j], expected.re[i][j]);

  // Both "sqrt (r)" boxes give a linear radius, as no box and no log does.
  put_sixfold(64);
  const int source = form->archive.get_arg1_index();
  answer({"1", "4"}, {1, 1, 0, 0});
  run(item("make unpolar2"));
  immagini both(arg1());
  set_arg(1, source);
  answer({"1", "4"}, {0, 0, 0, 0});
  run(item("make unpolar2"));
  ASSERT_EQ(both.nx, arg1().nx);
  for (int i = 0; i < both.nx; i++)
    for (int j = 0; j < both.ny; j++) ASSERT_EQ(both.re[i][j], arg1().re[i][j]);
}

// No region set (a click without a drag) is the whole image: the centre stored and used is the
// middle (32, 32), where the six-fold pattern lies, so the analysis still peaks at order 6 and
// make unpolar2 gives what the region on the whole image gives, bit for bit.
TEST_F(PolarCommands, NoRegionSetUnrollsAboutTheMiddle) {
  put_sixfold(64);
  arg1().set_roi(image_rect{0, 0, 0, 0});
  run(item("analize unpolar"));
  const immagini& source = form->archive.get_image(form->archive.count() - 3);
  EXPECT_EQ(source.centre[0], 32.0f);
  EXPECT_EQ(source.centre[1], 32.0f);
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& Y = form->profiles.get_item(0);
  int best = -1;
  for (int i = 0; i < Y.get_len(); i++)
    if (std::fabs(Y.get_x(i)) >= 0.5 && (best < 0 || Y.get_y(i) > Y.get_y(best))) best = i;
  ASSERT_GE(best, 0);
  EXPECT_NEAR(std::fabs(Y.get_x(best)), 6, 1e-6);

  immagini unrolled[2];
  const image_rect regions[2] = {{0, 0, 0, 0}, {0, 0, 64, 64}};
  for (int k = 0; k < 2; k++) {
    put_sixfold(64);
    arg1().set_roi(regions[k]);
    answer({});
    run(item("make unpolar2"));
    unrolled[k] = arg1();
  }
  ASSERT_EQ(unrolled[0].nx, unrolled[1].nx);
  ASSERT_EQ(unrolled[0].ny, unrolled[1].ny);
  for (int i = 0; i < unrolled[0].nx; i++)
    for (int j = 0; j < unrolled[0].ny; j++) ASSERT_EQ(unrolled[0].re[i][j], unrolled[1].re[i][j]) << i << "," << j;
}

// A pixel that is no number would spread over its whole row of the polar layout: refused.
TEST_F(PolarCommands, FilterRefusesAPixelThatIsNoNumber) {
  put_sixfold(64);
  arg1().re[40][20] = std::nanf("");
  const int before = form->archive.count();
  answer({"6", "0"});
  respond_message(ui::mrOk, "filter polar freq: arg1 (six) holds 1 pixel that is not a finite number (the first at row 40, column 20)");
  run(item("filter polar freq"));
  EXPECT_EQ(form->archive.count(), before);
}

// Ok without an edit keeps an angular frequency the image holds: a fifth of the 64 angle columns,
// 12 (the 200 of a large image would be refused here).
TEST_F(PolarCommands, FilterProposesAFrequencyInsideTheBand) {
  put_sixfold(64);
  answer({});
  run(item("filter polar freq"));
  EXPECT_STREQ(arg1().name, "filt 12 +- 0");
}
