// SPDX-License-Identifier: GPL-3.0-or-later
// Workbench commands that read curves between their points: inversions, mappings, level finds,
// composition, arithmetic of curves on different grids, averages, correlation, integrals and the
// image rescales through a curve. Expected values come from numpy (interp, corrcoef, trapz).
#include <cmath>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

profili points(const char* name, const std::vector<double>& xs, const std::vector<double>& ys) {
  profili p;
  p.set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  p.set_name(name);
  return p;
}

profili sampled(const char* name, int n, double x0, double dx, double (*f)(double)) {
  return curve(name, n, [=](int i) { return x0 + dx * i; }, f);
}

}  // namespace

TEST_F(Workbench, InversionsAndMappingsReadTheEnclosingSegment) {
  put(points("v", {0, 1, 2, 3, 4}, {4, 2, 150, 0, 30.25}));
  put(sampled("sq", 11, 0, 1, [](double x) { return x * x; }));  // y = x^2 on 0..10
  put(points("w", {0, 1, 2, 3}, {2.5, 0.3, -3, 12}));
  put(sampled("hill", 11, 0, 1, [](double x) { return 25 - (x - 5) * (x - 5); }));
  Tprofchooser* w = open();
  w->arg2 = 1;

  // fast invert to x: numpy.interp(v, x^2, x) = 2, 1.3333, 10 (150 beyond the curve: clamped), 0, 5.4773.
  select(w, {0});
  w->arg1 = 0;
  w->fastinverttox1Click(nullptr);
  const double inverted[] = {2, 4.0 / 3.0, 10, 0, 5.4772727272727275};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(last().get_y(i), inverted[i], 1e-12) << i;

  // fast direct x->y: numpy.interp(w, x, x^2) = 6.5, 0.3; -3 and 12 lie outside x^2's x range
  // 0..10 and have no value (they were given the end values 0 and 100).
  w->arg1 = 2;
  const std::string direct = run(w, &Tprofchooser::fastdirectxy1Click);
  const double mapped[] = {6.5, 0.3};
  ASSERT_EQ(last().get_len(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(last().get_y(i), mapped[i], 1e-12) << i;
  EXPECT_NE(direct.find("fast direct x->y: 2 of 4 points of arg1 have their y outside arg2's x range (0 .. 10) and were dropped"),
            std::string::npos);

  // point_invert: the first x where y = x^2 reaches the level; a level equal to a point's y counts.
  w->arg1 = 1;
  answer({"6.5"});
  EXPECT_EQ(run(w, &Tprofchooser::pointinvert1Click), "x1=2.500000\n");
  answer({"4"});
  EXPECT_EQ(run(w, &Tprofchooser::pointinvert1Click), "x1=2.000000\n");

  // limit find at 16 on 25 - (x - 5)^2: the two points x = 2 and x = 8 where it equals 16.
  select(w, {3});
  w->arg1 = 3;
  answer({"16"});
  EXPECT_EQ(run(w, &Tprofchooser::limitfind1Click), "x1 =2.000000 x2 =8.000000 \n");
}

TEST_F(Workbench, ComposeInterpolatesTheOuterCurve) {
  put(points("P", {0, 1, 2}, {5, 6, 7}));
  put(points("Q", {10, 20, 30, 40}, {0.5, 1.7, -3, 9}));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  run(w, &Tprofchooser::arClick);
  // numpy.interp(Q.y, P.x, P.y) at Q's y inside P's x range 0..2: 5.5 and 6.7 at Q's x 10 and 20;
  // -3 and 9 have no value (they were given P's end values 5 and 7).
  const double expected[] = {5.5, 6.7};
  ASSERT_EQ(last().get_len(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(last().get_y(i), expected[i], 1e-12) << i;
    EXPECT_EQ(last().get_x(i), 10.0 * (i + 1));
  }
  // Q's y all outside P's x: refused, nothing added.
  w->arg2 = put(points("far", {0, 1}, {20, 30}));
  const int before = count();
  marvitel::testing::respond_message(ui::mrOk, "compose arg1(arg2): arg2's y (20 .. 30) and arg1's x (0 .. 2) share no range");
  run(w, &Tprofchooser::arClick);
  EXPECT_EQ(count(), before);
}

TEST_F(Workbench, ArithmeticOfCurvesOnDifferentGrids) {
  put(points("a", {-1, 0.5, 1.5, 3}, {0, 0, 0, 0}));
  put(points("b", {0, 1, 2}, {0, 10, 40}));
  // c: y = x + 1 every 0.5 on 0..10 (21 points); d: y = x^2 every 0.7 on 0..9.1 (14 points).
  put(sampled("c", 21, 0, 0.5, [](double x) { return x + 1; }));
  put(sampled("d", 14, 0, 0.7, [](double x) { return x * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  run(w, &Tprofchooser::arg1arg21Click);  // arg1 + arg2
  // Over the x both curves have (0 to 2): a's points 0.5 and 1.5, where numpy.interp(a.x, b.x, b.y)
  // = 5, 25. b is not extended past its ends (it gave 0 and 40 at -1 and 3).
  ASSERT_EQ(last().get_len(), 2);
  EXPECT_DOUBLE_EQ(last().get_x(0), 0.5);
  EXPECT_NEAR(last().get_y(0), 5, 1e-12);
  EXPECT_NEAR(last().get_y(1), 25, 1e-12);

  // Product and ratio cover the x range both curves have: c's points at x <= 9.1, 19 of them.
  w->arg1 = 2;
  w->arg2 = 3;
  run(w, &Tprofchooser::arg1arg23Click);  // arg1 * arg2
  ASSERT_EQ(last().get_len(), 19);
  EXPECT_DOUBLE_EQ(last().get_x(18), 9.0);
  // (x + 1) * numpy.interp(x, d.x, d.y) at x = 2.5, 6, 9: 22.295, 252.84, 810.6
  EXPECT_NEAR(last().get_y(5), 22.295, 1e-9);
  EXPECT_NEAR(last().get_y(12), 252.84, 1e-9);
  EXPECT_NEAR(last().get_y(18), 810.6, 1e-9);
  w->arg1 = 3;
  w->arg2 = 2;
  run(w, &Tprofchooser::arg1ag21Click);  // arg1 / arg2 at d's points, all inside c's range
  ASSERT_EQ(last().get_len(), 14);
  EXPECT_NEAR(last().get_y(13), 9.1 * 9.1 / 10.1, 1e-12);
}

TEST_F(Workbench, AverageCorrelationAndIntegralsOnDifferentGrids) {
  put(sampled("f0", 5, 0, 1, [](double x) { return x * x; }));
  put(sampled("f1", 6, 0, 0.8, [](double x) { return 3 * x + 1; }));
  Tprofchooser* w = open();
  select(w, {0, 1});
  w->averageClick(nullptr);
  ASSERT_EQ(count(), 4);
  // numpy: mean and std over axis 0 of [f0.y, interp(f0.x, f1.x, f1.y)].
  const double mean[] = {0.5, 2.5, 5.5, 9.5, 14.5}, dev[] = {0.5, 1.5, 1.5, 0.5, 1.5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(at(2).get_y(i), mean[i], 1e-12) << i;
    EXPECT_NEAR(at(3).get_y(i), dev[i], 1e-12) << i;
  }

  // Cross_corr: numpy.corrcoef(sin x on 25 points of 0..6, interp of sin x + 0.1 x on 9 points
  // of -0.5..6.5) = 0.977333.
  put(sampled("s", 25, 0, 0.25, [](double x) { return std::sin(x); }));
  put(sampled("t", 9, -0.5, 0.875, [](double x) { return std::sin(x) + 0.1 * x; }));
  w->arg1 = 4;
  w->arg2 = 5;
  w->Crosscorr1Click(nullptr);
  const int lines = w->notem->Lines().Count();
  ASSERT_GT(lines, 0);
  EXPECT_EQ(w->notem->Lines()[lines - 1], "Ccor coeff=0.977333");

  // x^2 on 0..10 in 101 points: numpy.trapz gives 333.35 (the exact integral 1000/3).
  put(sampled("x2", 101, 0, 0.1, [](double x) { return x * x; }));
  w->arg1 = 6;
  w->integrate1Click(nullptr);
  EXPECT_NEAR(last().get_y(100), 333.35, 1e-9);
  EXPECT_NEAR(last().get_y(50), 41.675, 1e-9);  // scipy cumulative_trapezoid at x = 5
  w->arg1 = 6;
  answer({"1"});
  w->totalarea1Click(nullptr);
  EXPECT_NEAR(last().get_y(100), 100 / 333.35, 1e-12);
}

TEST_F(Workbench, RescaleImageThroughACurve) {
  put(points("P", {0, 1, 2, 3}, {0, 10, 40, 90}));
  immagini image(2, 3, 1);
  const float values[2][3] = {{1.5f, 2.25f, -1}, {4, 0.5f, 3}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) image.re[r][c] = values[r][c];
  main->archive.add_image(image);
  Tprofchooser* w = open();
  w->arg1 = 0;
  // "I=x": each intensity is an x on the curve, numpy.interp(I, P.x, P.y).
  w->rescaleimage1Click(nullptr);
  const immagini& by_x = main->archive.get_arg(1);
  const float expected_x[2][3] = {{25, 52.5f, 0}, {90, 5, 90}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(by_x.re[r][c], expected_x[r][c]) << r << c;

  immagini levels(2, 3, 1);
  const float level_values[2][3] = {{25, 65, -5}, {100, 5, 40}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) levels.re[r][c] = level_values[r][c];
  main->archive.add_image(levels);
  // "I=y": each intensity is a level of the curve, numpy.interp(I, P.y, P.x).
  w->rescaleImageIy1Click(nullptr);
  const immagini& by_y = main->archive.get_arg(1);
  const float expected_y[2][3] = {{1.5f, 2.5f, 0}, {3, 0.5f, 2}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(by_y.re[r][c], expected_y[r][c]) << r << c;

  // A curve that rises and falls meets a level twice (y = x^2 on -2..2 has I = 2 at x = -1.41 and
  // 1.41): no one x to give, so it is refused and no image is added.
  w->arg1 = put(points("U", {-2, -1, 0, 1, 2}, {4, 1, 0, 1, 4}));
  const int images = main->archive.count();
  marvitel::testing::respond_message(ui::mrOk, "does not rise or fall steadily");
  w->rescaleImageIy1Click(nullptr);
  EXPECT_EQ(main->archive.count(), images);
}
