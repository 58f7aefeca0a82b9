// SPDX-License-Identifier: GPL-3.0-or-later
// Workbench commands of two or more curves over different x: each works on the x range the curves
// share, the second read between its points as numpy.interp reads it, and curves that share no x
// range are refused with nothing added.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {
// y = x on 0..10 (step 1) and y = x^2 on 5.9, 6.65, ... 9.65 (step 0.75).
profili line_a() {
  return curve("A", 11, [](int i) { return i; }, [](double x) { return x; });
}
profili parabola_c() {
  return curve("C", 6, [](int i) { return 5.9 + 0.75 * i; }, [](double x) { return x * x; });
}
}  // namespace

// arg1+arg2 of A and a curve over 6..10 gave 12 at x = 0 (the second clamped to its end value);
// disjoint ranges gave arg1 plus arg2's end value everywhere.
TEST_F(Workbench, TwoCurveArithmeticCoversTheSharedXRange) {
  put(line_a());
  put(parabola_c());
  put(curve("far", 4, [](int i) { return 20.0 + i; }, [](double x) { return x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  // numpy: xs = [6, 7, 8, 9]; b = np.interp(xs, cx, cx**2); then xs + b, xs - b, xs * b, xs / b,
  // xs**2 + b**2.
  const struct {
    handler_fn h;
    std::vector<double> y;
  } cases[] = {
      {&Tprofchooser::arg1arg21Click, {42.065, 56.14, 72.09, 90.065}},
      {&Tprofchooser::arg1arg22Click, {-30.065, -42.14, -56.09, -72.065}},
      {&Tprofchooser::arg1arg23Click, {216.39, 343.98, 512.72, 729.585}},
      {&Tprofchooser::arg1ag21Click, {0.1663662830999584, 0.14245014245014245, 0.12482446559525669, 0.1110220193671745}},
      {&Tprofchooser::arg1arg1arg2arg21Click, {1336.684225, 2463.7396, 4171.5281, 6652.534225}},
  };
  for (const auto& c : cases) {
    const int before = count();
    run(w, c.h);
    ASSERT_EQ(count(), before + 1);
    ASSERT_EQ(last().get_len(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(last().get_x(i), 6.0 + i);
      EXPECT_NEAR(last().get_y(i), c.y[static_cast<size_t>(i)], 1e-9 * std::fabs(c.y[static_cast<size_t>(i)]));
    }
  }
    // A + (y = 2x on 6..10): x + 2x = 3x on 6..10 only; it gave 12 at x = 0 (arg2's end value held).
  const int c2 = put(curve("C2", 5, [](int i) { return 6.0 + i; }, [](double x) { return 2 * x; }));
  w->arg2 = c2;
  const std::string said = run(w, &Tprofchooser::arg1arg21Click);
  ASSERT_EQ(last().get_len(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(last().get_y(i), 3.0 * (6 + i));
  EXPECT_NE(said.find("arg1+arg2: 6 of 11 points of arg1 have their x outside arg2's x range (6 .. 10) and were dropped"),
            std::string::npos);
  // A over 0..10 and a curve over 20..23 share nothing: each command says so and adds nothing.
  w->arg2 = 2;
  const struct {
    handler_fn h;
    const char* said;
  } refused[] = {
      {&Tprofchooser::arg1arg21Click, "arg1+arg2: arg1's x (0 .. 10) and arg2's x (20 .. 23) share no range: nothing added"},
      {&Tprofchooser::arg1arg22Click, "arg1-arg2: arg1's x (0 .. 10) and arg2's x (20 .. 23) share no range"},
      {&Tprofchooser::arg1arg23Click, "arg1*arg2: arg1's x (0 .. 10) and arg2's x (20 .. 23) share no range"},
      {&Tprofchooser::arg1ag21Click, "arg1/arg2: arg1's x (0 .. 10) and arg2's x (20 .. 23) share no range"},
      {&Tprofchooser::arg1arg1arg2arg21Click, "ar1*ar1+ar2*ar2: arg1's x (0 .. 10) and arg2's x (20 .. 23) share no range"},
      {&Tprofchooser::arg1vsarg21Click, "arg1 vs arg2: arg1's x (0 .. 10) and arg2's x (20 .. 23) share no range"},
      {&Tprofchooser::atansarg1arg21Click, "atan2(arg1,arg2): arg1's x (0 .. 10) and arg2's x (20 .. 23) share no range"},
      {&Tprofchooser::Crosscorr1Click, "Cross_corr: arg1 and arg2 share no x range"},
  };
  const int before = count();
  for (const auto& c : refused) {
    mt::respond_message(ui::mrOk, c.said);
    run(w, c.h);
    EXPECT_EQ(count(), before) << c.said;
  }
}

TEST_F(Workbench, AverageOfCurvesOverTheirSharedXRange) {
  // y = x on 0..8, sin x on 2..11.5 (step 0.5) and 3 - x on -1, 1, 3, 5: they share 2..5.
  put(curve("p0", 9, [](int i) { return i; }, [](double x) { return x; }));
  put(curve("p1", 20, [](int i) { return 2 + 0.5 * i; }, [](double x) { return std::sin(x); }));
  put(curve("p2", 4, [](int i) { return -1.0 + 2 * i; }, [](double x) { return 3 - x; }));
  put(curve("far", 3, [](int i) { return 50.0 + i; }, [](double x) { return x; }));
  Tprofchooser* w = open();
  select(w, {0, 1, 2});
  run(w, &Tprofchooser::averageClick);
  ASSERT_EQ(count(), 6);
  const profili& mean = at(4);
  const profili& deviation = at(5);
  // numpy: v = [xs, np.interp(xs, p1x, sin p1x), np.interp(xs, p2x, 3 - p2x)] at xs = 2..5;
  // v.mean(0) and v.std(0).
  const double m[4] = {1.30309914, 1.04704, 0.7477325, 0.68035858};
  const double s[4] = {0.4941726, 1.38215249, 2.30184262, 3.08387594};
  ASSERT_EQ(mean.get_len(), 4);
  ASSERT_EQ(deviation.get_len(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(mean.get_x(i), 2.0 + i);
    EXPECT_NEAR(mean.get_y(i), m[i], 1e-7);
    EXPECT_NEAR(deviation.get_y(i), s[i], 1e-7);
  }
  select(w, {0, 3});
  mt::respond_message(ui::mrOk, "average args: the selected profiles share no x range, nothing added");
  run(w, &Tprofchooser::averageClick);
  EXPECT_EQ(count(), 6);
}

// arg1 vs arg2 paired by index: x^2 on step 1 against 2x on step 0.5 gave (2, 4) where (4, 4) belongs.
// Points are taken at arg1's x, arg2 read there: (2x, x^2) at x = 0..4 exactly, 2x being linear.
TEST_F(Workbench, Arg1VsArg2PairsByX) {
  put(curve("sq", 5, [](int i) { return i; }, [](double x) { return x * x; }));
  put(curve("twice", 9, [](int i) { return 0.5 * i; }, [](double x) { return 2 * x; }));
  put(curve("short", 3, [](int i) { return 1.5 + i; }, [](double x) { return 2 * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  run(w, &Tprofchooser::arg1vsarg21Click);
  ASSERT_EQ(count(), 4);
  ASSERT_EQ(last().get_len(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(last().get_x(i), 2.0 * i);
    EXPECT_DOUBLE_EQ(last().get_y(i), 1.0 * i * i);
  }
  // arg2 over 1.5..3.5 covers arg1's x = 2 and 3 only: the other three points are dropped, and
  // the console says so.
  w->arg2 = 2;
  const std::string out = run(w, &Tprofchooser::arg1vsarg21Click);
  ASSERT_EQ(count(), 5);
  ASSERT_EQ(last().get_len(), 2);
  EXPECT_DOUBLE_EQ(last().get_x(0), 4.0);
  EXPECT_DOUBLE_EQ(last().get_y(0), 4.0);
  EXPECT_DOUBLE_EQ(last().get_x(1), 6.0);
  EXPECT_DOUBLE_EQ(last().get_y(1), 9.0);
  EXPECT_NE(out.find("arg1 vs arg2: 3 of 5 points of arg1 have their x outside arg2's x range (1.5 .. 3.5) and were dropped"),
            std::string::npos)
      << out;
}

// sin on 0..10 against sin on 0..5 gave 0.468177; over the x they share the curves are one.
TEST_F(Workbench, CrossCorrelationOverTheSharedXRange) {
  put(curve("long", 101, [](int i) { return 0.1 * i; }, [](double x) { return std::sin(x); }));
  put(curve("short", 51, [](int i) { return 0.1 * i; }, [](double x) { return std::sin(x); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  run(w, &Tprofchooser::Crosscorr1Click);
  // numpy: np.corrcoef(sin x1[x1 <= 5], np.interp(...))[0, 1] = 1.0
  ASSERT_GT(w->notem->Lines().Count(), 0);
  EXPECT_EQ(w->notem->Lines()[w->notem->Lines().Count() - 1], "Ccor coeff=1.000000");
}

// deconv read a kernel sampled at step 1 by index against a signal at step 0.5, so the kernel was
// taken half as wide as it is. The kernel is now read at the signal's x: given at step 1 it gives
// the result of the same Gaussian sampled at the signal's own step 0.5.
TEST_F(Workbench, DeconvolutionReadsTheKernelAtTheSignalsStep) {
  auto gauss = [](double x, double c, double s) { return std::exp(-0.5 * (x - c) * (x - c) / (s * s)); };
  // The signal: two Gaussians of width 3 at 12 and 20 on 0..31.5 (step 0.5).
  put(curve("signal", 64, [](int i) { return 0.5 * i; },
            [&](double x) { return 0.1 + gauss(x, 12, 3) + 0.5 * gauss(x, 20, 3); }));
  put(curve("k1", 19, [](int i) { return -9.0 + i; }, [&](double x) { return gauss(x, 0, 3); }));
  put(curve("k05", 37, [](int i) { return -9.0 + 0.5 * i; }, [&](double x) { return gauss(x, 0, 3); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  std::vector<double> peak;
  for (int kernel : {1, 2}) {
    w->arg2 = kernel;
    answer({"20"}, {-1, -1, -1, -1, -1});
    run(w, &Tprofchooser::doconv1Click);
    const profili& estimate = at(count() - 2);
    double top = 0;
    for (int i = 0; i < estimate.get_len(); ++i)
      if (estimate.get_x(i) >= 10 && estimate.get_x(i) <= 14) top = std::max(top, estimate.get_y(i));
    peak.push_back(top);
  }
  // Linear interpolation of a Gaussian of width 3 at step 1 is within 0.6 % of it.
  EXPECT_NEAR(peak[0], peak[1], 0.02 * peak[1]);
}

// strain-d->In & N read the amplitude at the strain's x with an end value held past the
// amplitude's range. An amplitude linear in x on 2..6 (step 0.5) read at the strain's x 0..10
// gives, at x = 2..6, what the same amplitude sampled on the strain's own x gives; the strain's
// other six points have no amplitude and no result.
TEST_F(Workbench, StrainToInAndNReadsTheAmplitudeOverTheSharedX) {
  auto strain = [](double x) { return 0.01 * x - 0.02; };
  auto amplitude = [](double x) { return 0.5 + 0.02 * x; };
  put(curve("strain", 11, [](int i) { return i; }, strain));
  put(curve("amp same x", 11, [](int i) { return i; }, amplitude));
  put(curve("amp fine", 9, [](int i) { return 2 + 0.5 * i; }, amplitude));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  answer({"0.2"});
  run(w, &Tprofchooser::CALCInN1Click);
  ASSERT_EQ(count(), 5);
  w->arg2 = 2;
  answer({"0.2"});
  const std::string out = run(w, &Tprofchooser::CALCInN1Click);
  ASSERT_EQ(count(), 7);
  EXPECT_NE(out.find("strain-d->In & N: 6 of 11 points of arg1 have their x outside arg2's x range (2 .. 6) and were dropped"),
            std::string::npos);
  for (int r = 0; r < 2; ++r) {
    const profili& same = at(3 + r);
    const profili& fine = at(5 + r);
    ASSERT_EQ(fine.get_len(), 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_DOUBLE_EQ(fine.get_x(i), 2.0 + i);
      EXPECT_NEAR(fine.get_y(i), same.get_y(2 + i), 1e-9) << r << " " << i;
    }
  }
  // No shared x: refused, nothing added.
  put(curve("amp far", 3, [](int i) { return 30.0 + i; }, amplitude));
  w->arg2 = 7;
  answer({"0.2"});
  mt::respond_message(ui::mrOk, "strain-d->In & N: arg1's x (0 .. 10) and arg2's x (30 .. 32) share no range");
  run(w, &Tprofchooser::CALCInN1Click);
  EXPECT_EQ(count(), 8);
}

// multi invert 2 gave a level outside the reference's range the x of its end (clamped), and a
// level the reference never reaches the value of the point before.
TEST_F(Workbench, MultiInvert2DropsLevelsTheReferenceNeverReaches) {
  // Reference y = (x - 5)^2 on 0..10; levels 16, 9, 30 (beyond its top 25), 4.
  put(curve("levels", 4, [](int i) { return i; }, [](double x) {
    const double v[] = {16, 9, 30, 4};
    return v[static_cast<int>(x)];
  }));
  put(curve("parabola", 11, [](int i) { return i; }, [](double x) { return (x - 5) * (x - 5); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  answer({"4", "4"});
  const std::string out = run(w, &Tprofchooser::multiinvert21Click);
  EXPECT_NE(out.find("multi invert 2: 1 level(s) of arg1 lie outside arg2's range and have no point"), std::string::npos);
  ASSERT_EQ(count(), 3);
  // The left branch: x = 5 - sqrt(level) (exact on the sampled parabola at 16, 9 and 4).
  const double x[] = {0, 1, 3}, y[] = {1, 2, 3};
  ASSERT_EQ(last().get_len(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(last().get_x(i), x[i]);
    EXPECT_NEAR(last().get_y(i), y[i], 1e-12);
  }
}
