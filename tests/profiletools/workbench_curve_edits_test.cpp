// SPDX-License-Identifier: GPL-3.0-or-later
// Workbench commands that reshape one curve or read a table, checked against closed forms and
// numpy: mirroring by coordinate, rescaling, sorting, the two rebins, level inversion, tables read
// by their data, the statistics, the parabola series, the exponential fit, the CTF sweep and the
// sampling estimate.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/chart/series.h"
#include "platform/headless/answers.h"
#include "profiletools/atomform.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

profili points(const char* name, std::vector<double> xs, std::vector<double> ys) {
  profili p;
  p.set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  p.set_name(name);
  return p;
}

void write(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string memo_after(Tprofchooser* w, int from) {
  std::string s;
  for (int i = from; i < w->notem->Lines().Count(); ++i) s += w->notem->Lines()[i] + "\n";
  return s;
}

void expect_points(const profili& p, const std::vector<double>& xs, const std::vector<double>& ys, double tol = 1e-12) {
  ASSERT_EQ(p.get_len(), static_cast<int>(xs.size()));
  for (int i = 0; i < p.get_len(); ++i) {
    EXPECT_NEAR(p.get_x(i), xs[static_cast<size_t>(i)], tol) << i;
    EXPECT_NEAR(p.get_y(i), ys[static_cast<size_t>(i)], tol) << i;
  }
}

}  // namespace

// revert around 0 and revert x reversed y by index: (1,10), (2,20), (4,40), (7,70) gave (-7,70),
// (-6,40), ... where the mirror image is (-7,70), (-4,40), (-2,20), (-1,10).
TEST_F(Workbench, RevertsMirrorTheCurveByCoordinate) {
  put(points("c", {1, 2, 4, 7}, {10, 20, 40, 70}));
  Tprofchooser* w = open();
  w->arg1 = 0;
  run(w, &Tprofchooser::revertaround01Click);
  expect_points(last(), {-7, -4, -2, -1}, {70, 40, 20, 10});
  // Within its own range 1..7: x goes to 8 - x.
  run(w, &Tprofchooser::revertx1Click);
  expect_points(last(), {1, 4, 6, 7}, {70, 40, 20, 10});
  // An unsorted curve is mirrored over its smallest and largest x (1..7), not its first and last.
  put(points("u", {4, 1, 7, 2}, {40, 10, 70, 20}));
  w->arg1 = count() - 1;
  run(w, &Tprofchooser::revertx1Click);
  expect_points(last(), {6, 1, 7, 4}, {20, 70, 10, 40});
}

// rescale x with a scaling of 0 collapsed every x to 0.
TEST_F(Workbench, RescaleByZeroIsRefused) {
  put(points("c", {1, 2, 4}, {1, 2, 3}));
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"0", "0"}, {0, -1, 0, -1, 0});
  mt::respond_message(ui::mrOk, "rescale x: the scaling must be a number other than 0");
  run(w, &Tprofchooser::rescalex1Click);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(at(0).get_x(2), 4.0);
}

// sort_x was a bubble sort: 80 000 points took 27.7 s. Points of equal x keep their order.
TEST_F(Workbench, SortXIsFastAndStable) {
  const int n = 200000;
  std::vector<double> xs(n), ys(n);
  for (int i = 0; i < n; ++i) {
    xs[static_cast<size_t>(i)] = (i * 7919) % 1000;  // every x 200 times, scrambled
    ys[static_cast<size_t>(i)] = i;
  }
  put(points("many", xs, ys));
  Tprofchooser* w = open();
  w->arg1 = 0;
  const auto start = std::chrono::steady_clock::now();
  run(w, &Tprofchooser::sortx1Click);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 20.0);  // a quadratic sort takes hours here
  const profili& s = last();
  ASSERT_EQ(s.get_len(), n);
  for (int i = 1; i < n; ++i) {
    ASSERT_LE(s.get_x(i - 1), s.get_x(i)) << i;
    if (s.get_x(i - 1) == s.get_x(i)) {
      ASSERT_LT(s.get_y(i - 1), s.get_y(i)) << i;
    }
  }
}

// rebin_int put data from -5.35 into an empty (-6) bin before its own, and on a curve whose x falls
// it lost all the data in one point (4, 0).
TEST_F(Workbench, IntegerRebinStartsAtTheBinOfTheFirstXWhicheverWayXRuns) {
  std::vector<double> xs, ones;
  for (int i = 0; i < 7; ++i) {
    xs.push_back(-5.35 + 0.5 * i);
    ones.push_back(1);
  }
  put(points("from -5.35", xs, ones));
  put(points("falling", {4, 2, 0}, {1, 2, 2}));
  Tprofchooser* w = open();
  // scipy.integrate.quad of np.interp over each unit bin centred on an integer, within the data.
  const struct {
    int line;
    std::vector<double> x, y;
  } cases[] = {
      {0, {-5, -4, -3, -2}, {0.85, 1.0, 1.0, 0.15}},
      {1, {0, 1, 2, 3, 4}, {1.0, 2.0, 1.9375, 1.5, 0.5625}},
  };
  for (const auto& c : cases) {
    select(w, {c.line});
    answer({"1"});
    run(w, &Tprofchooser::rebinint1Click);
    expect_points(last(), c.x, c.y, 1e-9);
  }
}

// The real-space rebin labelled each bin at its left edge: a Gaussian at 6.25 moved to 5.0009.
TEST_F(Workbench, RealSpaceRebinLabelsBinsAtTheirCentres) {
  put(curve("g", 151, [](int i) { return 0.1 * i; }, [](double x) { return std::exp(-0.5 * (x - 6.25) * (x - 6.25)); }));
  Tprofchooser* w = open();
  select(w, {0});
  answer({"2.5"});
  run(w, &Tprofchooser::realspacerebin1Click);
  // numpy: b = floor(x / 2.5); np.bincount(b, weights=y), labelled at 2.5 (b + 0.5).
  expect_points(last(), {1.25, 3.75, 6.25, 8.75, 11.25, 13.75, 16.25},
                {0.0018019445766680794, 2.422298710144586, 19.76024806776003, 2.8792482456092623, 0.002685767589889011,
                 6.961642857688827e-09, 2.369541747340176e-17},
                1e-12);
}

// multi invert to x on y = x^2 over 0..5: a level below the curve gave a first point (0, -1e10),
// and levels 50 and 100 above it were bridged or invented. Only levels the curve reaches remain.
TEST_F(Workbench, MultiInvertKeepsOnlyLevelsTheCurveReaches) {
  put(points("levels", {0, 1, 2, 3, 4}, {-3, 4, 9, 50, 100}));
  put(curve("square", 11, [](int i) { return 0.5 * i; }, [](double x) { return x * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  run(w, &Tprofchooser::multiinverttox1Click);
  // sqrt(4) = 2 and sqrt(9) = 3 (both on points of the curve).
  expect_points(last(), {1, 2}, {2, 3}, 1e-6);
  // A curve none of whose levels it reaches adds nothing.
  put(points("high", {0, 1}, {30, 40}));
  w->arg1 = 3;
  const int before = count();
  mt::respond_message(ui::mrOk, "multi invert to x: arg2 reaches none of the levels of arg1, nothing added");
  run(w, &Tprofchooser::multiinverttox1Click);
  EXPECT_EQ(count(), before);
}

// multi invert to x on a parabola sampled at step 0.5 (x 0..10, y = (x - 5)^2) with levels falling
// along x: the path stays on the left branch from the first level on, wherever the levels' x
// start. A start at x = -1 or -2 divided by zero and took the right branch. Expected values:
// numpy.interp(levels, y, x) over the left branch (x 0..5, reversed to rising y).
TEST_F(Workbench, MultiInvertFollowsOneBranchWhereverXStarts) {
  put(curve("parabola", 21, [](int i) { return 0.5 * i; }, [](double x) { return (x - 5) * (x - 5); }));
  const std::vector<double> levels = {15, 8.5, 3.7, 1.3, 0.6};
  const std::vector<double> left = {1.13333333, 2.09090909, 3.08571429, 3.88, 4.26666667};
  Tprofchooser* w = open();
  for (double x0 : {-1.0, -0.999, -2.0, -1.999, 4.0}) {
    SCOPED_TRACE(x0);
    std::vector<double> xs;
    for (size_t k = 0; k < levels.size(); ++k) xs.push_back(x0 + static_cast<double>(k));
    put(points("levels", xs, levels));
    w->arg1 = count() - 1;
    w->arg2 = 0;
    run(w, &Tprofchooser::multiinverttox1Click);
    expect_points(last(), xs, left, 2e-6);
  }
}

// import serie: a header line (or a short first line) fixed the column count and later columns
// were dropped; every curve was named by the whole path cut at 119 characters.
TEST_F(Workbench, ImportSerieTakesItsColumnsFromTheData) {
  write("serie_head.txt", "x a b\n0 1 2 3\n1 4 5 6\n\n2 7 8 9\n");
  Tprofchooser* w = open();
  mt::respond_open_file("serie_head.txt");
  run(w, &Tprofchooser::importserie1Click);
  ASSERT_EQ(count(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(std::string(at(k).name_text()), "serie_head.txt_" + std::to_string(k));
    expect_points(at(k), {0, 1, 2}, {1.0 + k, 4.0 + k, 7.0 + k});
  }
  // A row with another number of values is refused, naming its line; nothing is added.
  write("serie_short.txt", "0 1\n1 2 3\n");
  mt::respond_open_file("serie_short.txt");
  mt::respond_message(ui::mrOk, "line 2 has 3 values where the first data line has 2");
  run(w, &Tprofchooser::importserie1Click);
  EXPECT_EQ(count(), 3);
}

// A UTF-8 byte-order mark made import profile and import col drop the first data row.
TEST_F(Workbench, ByteOrderMarkIsNoPartOfTheFirstRow) {
  write("bom.txt", "\xEF\xBB\xBF" "1 10\n2 20\n3 30\n");
  write("bom_cols.txt", "\xEF\xBB\xBF" "0 1 2\n1 3 4\n");
  Tprofchooser* w = open();
  mt::respond_open_file("bom.txt");
  run(w, &Tprofchooser::importprofile1Click);
  ASSERT_EQ(count(), 1);
  expect_points(at(0), {1, 2, 3}, {10, 20, 30});
  mt::respond_open_file("bom_cols.txt");
  run(w, &Tprofchooser::importcolasprofi1Click);
  ASSERT_EQ(count(), 3);
  expect_points(at(1), {0, 1}, {1, 3});
  expect_points(at(2), {0, 1}, {2, 4});
}

// The memo's ymed was the mean of |y| and ysig the deviation about it: y = -1 .. -5 gave 3 / 6.16.
TEST_F(Workbench, StatisticsShowMeanAndStandardDeviationOfY) {
  put(points("neg", {0, 1, 2, 3, 4}, {-1, -2, -3, -4, -5}));
  put(curve("sin", 64, [](int i) { return 2 * M_PI * i / 64; }, [](double x) { return std::sin(x); }));
  Tprofchooser* w = open();
  // numpy: mean and std of -1..-5 (-3, 1.4142) and of sin over one period sampled 64 times (0, 0.70711).
  const char* expect[2] = {"ymed=    -3 ysig=1.4142", "ysig=0.70711"};
  for (int k = 0; k < 2; ++k) {
    w->arg1 = k;
    const int before = w->notem->Lines().Count();
    run(w, &Tprofchooser::statistics1Click);
    const std::string memo = memo_after(w, before);
    EXPECT_NE(memo.find(expect[k]), std::string::npos) << memo;
  }
  const int before = w->notem->Lines().Count();
  run(w, &Tprofchooser::statistics1Click);
  const std::string memo = memo_after(w, before);
  const size_t at_ymed = memo.find("ymed=");
  ASSERT_NE(at_ymed, std::string::npos);
  EXPECT_LT(std::fabs(std::stod(memo.substr(at_ymed + 5))), 1e-6) << memo;
}

// para_serie over a parabola, a straight line and a 2-point curve gave a vertex at -5.7e15, and the
// 2-point curve was dropped silently, shifting the numbering.
TEST_F(Workbench, ParabolaSeriesKeepsNumberingAndNamesCurvesWithoutVertex) {
  put(curve("p1", 7, [](int i) { return i; }, [](double x) { return (x - 3) * (x - 3) + 1; }));
  put(curve("line", 7, [](int i) { return i; }, [](double x) { return 2 * x + 1; }));
  put(points("two", {0, 1}, {1, 2}));
  put(curve("p2", 7, [](int i) { return 0.5 * i; }, [](double x) { return 6 - 2 * (x - 1.5) * (x - 1.5); }));
  Tprofchooser* w = open();
  select(w, {0, 1, 2, 3});
  mt::respond_message(ui::mrOk, "these curves have no vertex and no point in the series:\nline: no curvature");
  run(w, &Tprofchooser::paraserie1Click);
  ASSERT_EQ(count(), 7);
  // Closed form: the vertices of (x - 3)^2 + 1 and 6 - 2 (x - 1.5)^2, numbered 1 and 4 among the four.
  expect_points(last(), {1, 4}, {3, 1.5}, 1e-6);
}

// The exponential fit on (0,1), (1,3), (2,2) appended xmed = 2.28e41: no decay length fits a rise
// and a fall (scipy's curve_fit runs the length to 0 or to infinity as well).
TEST_F(Workbench, ExponentialFitThatFindsNoDecayLengthIsRefused) {
  put(points("updown", {0, 1, 2}, {1, 3, 2}));
  // 1 + 2 exp(-x / 1.5): the fit finds the decay length 1.5 (closed form data).
  put(curve("decay", 12, [](int i) { return 0.5 * i; }, [](double x) { return 1 + 2 * std::exp(-x / 1.5); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  mt::respond_message(ui::mrOk, "no exponential fits these data, nothing added");
  run(w, &Tprofchooser::exp1Click);
  EXPECT_EQ(count(), 2);
  w->arg1 = 1;
  const int before = w->notem->Lines().Count();
  run(w, &Tprofchooser::exp1Click);
  EXPECT_EQ(count(), 3);
  const std::string memo = memo_after(w, before);
  // The decay length is reported as xmed.
  const size_t at = memo.find("xmed =");
  ASSERT_NE(at, std::string::npos) << memo;
  EXPECT_NEAR(std::stod(memo.substr(at + 6)), 1.5, 1e-3) << memo;
}

// CTF vs def with "defocus 0" = 0 started at 50 and dropped the first point asked for.
TEST_F(Workbench, CtfVersusDefocusStartsAtTheFirstDefocus) {
  put(points("four", {0, 1, 2, 3}, {0, 0, 0, 0}));
  main->param_table.set(8, 1.0f);    // Cs 1 mm
  main->param_table.set(18, 200.0f); // 200 kV
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"0", "50", "0.3"});
  run(w, &Tprofchooser::vsdef1Click);
  // Closed form: cos(pi k^2 (Cs lambda^3 k^2 / 2 - lambda df)) with lambda(200 kV) = 0.0250794 A,
  // Cs = 1e7 A, k = 0.3 1/A.
  expect_points(last(), {0, 50, 100, 150}, {-0.42254214, -0.08160562, 0.26948229, 0.58704777}, 2e-4);
}

// probe_2d > mtf_vs foc with probe pix 200 appended zeros, and with 16 read pixel 25 as pixel 9.
TEST_F(Workbench, ProbeGridsThatCannotCarryTheFrequencyAreRefused) {
  put(points("any", {0, 1}, {0, 0}));
  main->param_table.set(18, 200.0f);
  Tprofchooser* w = open();
  for (float pixels : {200.0f, 16.0f}) {
    main->param_table.set(54, pixels);
    main->param_table.set(55, pixels);
    mt::respond_message(ui::mrOk, "probe_2d > mtf_vs foc: the probe grid is");
    run(w, &Tprofchooser::mtf2Click);
    EXPECT_EQ(count(), 1) << pixels;
  }
}

// P.O. estimate built its mask at x = i and multiplied it with the curve by x: on x = 0.5 i it gave
// random sums. The sum over the marked cells of a constant curve is the marked count times it.
TEST_F(Workbench, SamplingEstimateDoesNotDependOnTheXUnit) {
  put(curve("half", 10, [](int i) { return 0.5 * i; }, [](double) { return 2.0; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"", "10"});
  run(w, &Tprofchooser::POestimate1Click);
  const profili& r = last();
  ASSERT_EQ(r.get_len(), 20);
  // floor(10 v / 100) cells of 2 at percentage v.
  for (int i = 0; i < 20; ++i) EXPECT_DOUBLE_EQ(r.get_y(i), 2.0 * std::floor(10 * (5 * i) / 100.0)) << i;
}

// " Cu" added carbon's line labelled Cu, " Si" sulfur's; "cu" and "CU" added nothing with only a
// console line. Typed symbols are read without blanks and in any case; others are refused.
TEST_F(Workbench, EdxPickerReadsTypedSymbols) {
  put(points("s", {0, 1}, {0, 0}));
  Tprofchooser* w = open();
  w->EDX2->Click();
  TAtomform* p = w->atom_picker;
  ASSERT_NE(p, nullptr);
  for (const char* typed : {" Cu", "cu", "CU", "Cu "}) {
    p->lista1->Items().Clear();
    p->atomp->SetText(typed);
    ::testing::internal::CaptureStdout();
    p->BitBtn1->Click();
    ::testing::internal::GetCapturedStdout();
    ASSERT_GT(p->lista1->Count(), 0) << typed;
    EXPECT_EQ(p->lista1->Items().lines()[0].rfind("Cu ", 0), 0u) << typed;
  }
  p->lista1->Items().Clear();
  p->atomp->SetText("Qq");
  mt::respond_message(ui::mrOk, "\"Qq\" is no element symbol: no line added");
  p->BitBtn1->Click();
  EXPECT_EQ(p->lista1->Count(), 0);
}

// gen auto checked the centre against arg1 only: a shorter selected profile appended a stray
// curve ("no fit") or nothing at all. And on a profile centred on x = 0 the x normalisation divided
// by x_last + x_0 = 0, so "no fit" added nothing and said nothing.
TEST_F(Workbench, GenAutoChecksEverySelectedProfileAndTakesCentredProfiles) {
  auto chord = [](double R, double s) { return std::fabs(s) < R ? 2 * std::sqrt(R * R - s * s) : 0.0; };
  put(curve("disc", 121, [](int i) { return -30.0 + 0.5 * i; }, [&](double x) { return chord(29.5, x); }));
  put(curve("short", 50, [](int i) { return 0.5 * i; }, [](double x) { return x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  select(w, {0, 1});
  const int images = main->archive.count();
  answer({"60"}, {0, -1, 0});
  mt::respond_message(ui::mrOk, "gen auto no fit: the selected profile short has 50 points, so i center 60");
  run(w, &Tprofchooser::nofit1Click);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(main->archive.count(), images);

  select(w, {0});
  answer({"60"}, {0, -1, 0});
  run(w, &Tprofchooser::nofit1Click);
  // U, leftside, rightside, n0, n1 and the image.
  ASSERT_EQ(count(), 2 + 5);
  EXPECT_EQ(main->archive.count(), images + 1);
  const profili& n0 = at(5);
  ASSERT_STREQ(n0.name_text(), "n0");
  // x stays in A: n0 is the disc's density, 1 (closed form of the inverse Abel transform of
  // 2 sqrt(R^2 - x^2), R = 29.5 A).
  for (int i = 5; i < n0.get_len() * 7 / 10; ++i) EXPECT_NEAR(n0.get_y(i), 1.0, 0.05) << i;
}

// EDX fit with no selected line (a total area of 0) wrote "Comp=-nan" into report.txt.
TEST_F(Workbench, EdxFitWithoutSelectedLinesWritesNoReport) {
  put(curve("edx", 1024, [](int i) { return 10.0 * i; }, [](double x) {
    return 0.5 * x * std::exp(-x / 440) + 100 * std::exp(-std::pow((x - 3286) / 60, 2));
  }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->replot();
  w->mouse_x = 3286;
  w->Add1Click(nullptr);
  std::remove("report.txt");
  answer({"0", "50"});
  mt::respond_message(ui::mrOk, "no composition can be given and report.txt is not written");
  run(w, &Tprofchooser::EDX1Click);
  EXPECT_FALSE(std::ifstream("report.txt").good());
}

// Choosing as arg1 a curve named like the current one did not redraw: the chart kept y0 = 100 while
// arg1 held 1000.
TEST_F(Workbench, ChoosingAnOperandOfTheSameNameRedrawsIt) {
  put(curve("same", 3, [](int i) { return i; }, [](double) { return 100.0; }));
  put(curve("same", 3, [](int i) { return i; }, [](double) { return 1000.0; }));
  Tprofchooser* w = open();
  w->refresh_list();
  w->elenco->SetItemIndex(0);
  w->setarg1Click(nullptr);
  chart::Series* drawn = get_profile_chart_series().line[0];
  ASSERT_NE(drawn, nullptr);
  ASSERT_GT(drawn->Count(), 0);
  EXPECT_DOUBLE_EQ(drawn->YValues[0], 100.0);
  w->elenco->SetItemIndex(1);
  w->setarg1Click(nullptr);
  EXPECT_EQ(w->arg1, 1);
  EXPECT_DOUBLE_EQ(drawn->YValues[0], 1000.0);
}

// On a curve whose x falls (11 .. 1), "movepoint" at 5.4 moved the last point (1, 1); and Add put
// markers at the y of the point below the pointer (1.0 at 1.5 on y = x^2, where the curve is 2.5
// between its points 1 and 4).
TEST_F(Workbench, PointerPlacesOnFallingCurvesAndMarkersOnTheCurve) {
  put(curve("falling", 11, [](int i) { return 11.0 - i; }, [](double x) { return x * x; }));
  put(curve("square", 5, [](int i) { return i; }, [](double x) { return x * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->replot();
  w->mouse_x = 5.4;
  w->mouse_y = -99;
  w->Move1Click(nullptr);
  // The point nearest x = 5.4 is (5, 25): it takes the pointer's y; the others keep theirs.
  const profili& moved = last();
  ASSERT_EQ(moved.get_len(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(moved.get_y(i), moved.get_x(i) == 5.0 ? -99.0 : moved.get_x(i) * moved.get_x(i)) << i;
  w->arg1 = 1;
  w->replot();
  w->mouse_x = 1.5;
  w->Add1Click(nullptr);
  // numpy.interp(1.5, [0, 1, 2, 3, 4], [0, 1, 4, 9, 16]) = 2.5
  EXPECT_DOUBLE_EQ(w->Series1->YValues[w->Series1->Count() - 1], 2.5);
}

// strain-d->In & N: GaAs gave In -0.2510 and In0.1Ga0.9As -0.2315 (the other root, negated), where
// (0, 0) and (0.1, 0) are right. The strain and amplitude of a known composition come back.
TEST_F(Workbench, IndiumAndNitrogenOfKnownCompositionsComeBack) {
  // Forward model with the command's constants: a0 st = dIn X + dN Y (nm) and the amplitude
  // 1 - kIn X - kN Y (kIn = 4.7619047, kN = 9.090909), given as its square (offset DF 0).
  const double a0 = 0.5653, dIn = 0.60585 - 0.5653, dN = 0.4503 - 0.5653;
  const double X[3] = {0.0, 0.1, 0.05}, Y[3] = {0.0, 0.0, 0.02};
  std::vector<double> xs, strain, amplitude;
  for (int i = 0; i < 3; ++i) {
    xs.push_back(i);
    strain.push_back(-(dIn * X[i] + dN * Y[i]) / a0);  // the command reads -y as the strain
    const double amp = 1 - 4.7619047 * X[i] - 9.090909 * Y[i];
    amplitude.push_back(amp * amp);
  }
  put(points("strain", xs, strain));
  put(points("amplitude", xs, amplitude));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  answer({"0"});
  run(w, &Tprofchooser::CALCInN1Click);
  ASSERT_EQ(count(), 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(at(2).get_y(i), X[i], 2e-6) << i;
    EXPECT_NEAR(at(3).get_y(i), Y[i], 2e-6) << i;
  }
}

// segrega dropped the last monolayer inside the data: 35 for 36 on 0..99 A.
TEST_F(Workbench, SegregationCountsEveryMonolayerInTheData) {
  put(curve("layer", 100, [](int i) { return i; }, [](double) { return 1.0; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"0.5"}, {0});
  run(w, &Tprofchooser::segregation1Click);
  // floor(99 / 2.826) + 1 monolayers at 2.826 k A.
  EXPECT_EQ(last().get_len(), 36);
  EXPECT_NEAR(last().get_x(35), 35 * 2.826, 1e-9);
}

// profiles to image stacked curves of dx 0.5 and 2.0 by index under the first one's calibration,
// and a 1-point entry gave an image of size_y 0 and cut the others to one point.
TEST_F(Workbench, ProfilesToImageRefusesRowsOfAnotherStep) {
  put(curve("fine", 10, [](int i) { return 0.5 * i; }, [](double x) { return x; }));
  put(curve("coarse", 10, [](int i) { return 2.0 * i; }, [](double x) { return x; }));
  put(points("one", {3}, {1}));
  Tprofchooser* w = open();
  const int images = main->archive.count();
  select(w, {0, 1});
  mt::respond_message(ui::mrOk, "profile 2 (coarse) has the x step 2 where the first has 0.5");
  run(w, &Tprofchooser::profilestoimage1Click);
  select(w, {0, 2});
  mt::respond_message(ui::mrOk, "profile 2 (one) has 1 point(s)");
  run(w, &Tprofchooser::profilestoimage1Click);
  EXPECT_EQ(main->archive.count(), images);
}

// bg_calc_min set the image's background to 0, then refused "too few profiles": the image lost its
// background although nothing was estimated.
TEST_F(Workbench, BackgroundEstimateThatIsRefusedKeepsTheImagesBackground) {
  immagini image(20, 20, 1);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) image.re[i][j] = 10.0f + i;
  image.set_background(7.0f);
  main->archive.add_image(image);
  // A line of no length on the image's corner: its map has no room for a series of profiles.
  profili line = points("line", {0, 1, 2}, {1, 1, 1});
  line.set_start_point(0, 0);
  line.set_end_point(0, 0, 1);
  put(line);
  Tprofchooser* w = open();
  w->arg1 = 0;
  mt::respond_message(ui::mrOk, "profile map: no profile to stack");
  mt::respond_message(ui::mrOk, "too few profiles");
  run(w, &Tprofchooser::bgcalcmin1Click);
  EXPECT_FLOAT_EQ(main->archive.get_arg(1).get_background(), 7.0f);
}

// Abel method 1 on a centred disc profile with an even point count (240 points from -1.195, none on
// the axis): f(-0.005) was 0 where its neighbours were 1.003. The projection 2 sqrt(R^2 - x^2) of
// a disc of density 1 inverts to 1 (closed form) on both sides of the axis.
TEST_F(Workbench, AbelMethodOneOnACentredProfileWithoutAnAxisPoint) {
  put(curve("disc", 240, [](int i) { return -1.195 + 0.01 * i; }, [](double x) { return 2 * std::sqrt(1.44 - x * x); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  run(w, &Tprofchooser::met11Click);
  ASSERT_EQ(last().get_len(), 240);
  for (int i : {100, 119, 120, 140}) EXPECT_NEAR(last().get_y(i), 1.0, 0.02) << i;
}
