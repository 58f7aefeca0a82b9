// SPDX-License-Identifier: GPL-3.0-or-later
// Rebinning commands of the workbench: bin labels, integrals over unit bins, counts that no
// curve can hold, and the step that "show detail" prints.
#include <string>
#include <vector>

#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

TEST_F(Workbench, RebinsLabelTheirBinsAndIntegrateExactly) {
  // y = 1 every 0.3 from x = 0.1 to 3.1: the unit bins centred on 0, 1, 2, 3 hold the lengths of
  // curve inside them, 0.4, 1, 1 and 0.6 (closed form).
  put(curve("one", 11, [](int i) { return 0.1 + 0.3 * i; }, [](double) { return 1.0; }));
  // y = x on x = 3.8, 4.2, 4.6, 5.0: bins of two points stand at their mean x, 4.0 and 4.8.
  put(curve("pairs", 4, [](int i) { return 3.8 + 0.4 * i; }, [](double x) { return x; }));
  Tprofchooser* w = open();
  select(w, {0});
  answer({"1"});
  w->rebinint1Click(nullptr);
  const double integrals[] = {0.4, 1, 1, 0.6};
  ASSERT_EQ(last().get_len(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(last().get_y(i), integrals[i], 1e-12) << i;
    EXPECT_DOUBLE_EQ(last().get_x(i), i);
  }

  select(w, {1});
  answer({"2", "0", "0"}, {0});
  w->rebin1Click(nullptr);
  ASSERT_EQ(last().get_len(), 2);
  EXPECT_NEAR(last().get_x(0), 4.0, 1e-12);
  EXPECT_NEAR(last().get_x(1), 4.8, 1e-12);
  EXPECT_NEAR(last().get_y(0), 4.0, 1e-12);
  // One bin of every point for a bin as wide as the curve.
  select(w, {1});
  answer({"4", "0", "0"}, {0});
  w->rebin1Click(nullptr);
  ASSERT_EQ(last().get_len(), 1);
  EXPECT_NEAR(last().get_y(0), 4.4, 1e-12);

  // show detail: 4 points 0.4 apart.
  w->arg1 = 1;
  EXPECT_EQ(run(w, &Tprofchooser::showdetail1Click), "size=4dx=0.400000 A\n");
}

TEST_F(Workbench, RebinsRefuseBinsNoCurveCanHold) {
  put(curve("wide", 3, [](int i) { return 1.5e9 * i; }, [](double) { return 1.0; }));
  put(curve("short", 5, [](int i) { return 0.1 * i; }, [](double) { return 1.0; }));
  Tprofchooser* w = open();
  const int before = count();
  // A span of 3e9 in unit bins, and bins of 1e-9 over 0.4: far more bins than any curve holds.
  select(w, {0});
  answer({"1"});
  mt::respond_message(ui::mrOk, "choose a wider bin");
  w->rebinint1Click(nullptr);
  select(w, {1});
  answer({"1e-9"});
  mt::respond_message(ui::mrOk, "choose a wider bin");
  w->realspacerebin1Click(nullptr);
  // Averaged bins below 0 and a starting point beyond the curve.
  select(w, {1});
  answer({"2", "-3", "0"}, {1});
  mt::respond_message(ui::mrOk, "averaged bins");
  w->rebin1Click(nullptr);
  select(w, {1});
  answer({"2", "0", "1000000000"}, {0});
  mt::respond_message(ui::mrOk, "starting point");
  w->rebin1Click(nullptr);
  EXPECT_EQ(count(), before);
}

// On the ramp y = x every bin's value stands at the mean x of the very points it averages, so
// each rebinned point lies on y = x, whatever the averaged count and the starting point.
TEST_F(Workbench, RebinnedPointsOfARampLieOnIt) {
  put(curve("ramp", 8, [](int i) { return double(i); }, [](double x) { return x; }));
  Tprofchooser* w = open();
  const struct {
    const char* n;
    const char* averaged;
    const char* start;
    int reduced;
    int points;
  } cases[] = {{"4", "1", "0", 1, 2}, {"4", "2", "1", 1, 2}, {"2", "0", "1", 0, 4}, {"3", "0", "0", 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.n) + " " + c.averaged + " " + c.start);
    select(w, {0});
    answer({c.n, c.averaged, c.start}, {c.reduced});
    w->rebin1Click(nullptr);
    ASSERT_EQ(last().get_len(), c.points);
    for (int i = 0; i < c.points; ++i) EXPECT_NEAR(last().get_y(i), last().get_x(i), 1e-12) << i;
  }
}

// Resampling a curve given by falling x: the spline is taken through the points sorted by x, so
// y = x^2 on x = 4 .. 0 gives back 16, 9, 4, 1, 0. A repeated x has no spline: refused, nothing added.
TEST_F(Workbench, ResampleSortsFallingXAndRefusesARepeatedX) {
  put(curve("falling", 5, [](int i) { return 4.0 - i; }, [](double x) { return x * x; }));
  put(curve("repeated", 5, [](int i) { return i == 0 ? 0.0 : double(i - 1); }, [](double x) { return x * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  answer({"5"});
  run(w, &Tprofchooser::resample1Click);
  ASSERT_EQ(count(), 3);
  ASSERT_EQ(last().get_len(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(last().get_x(i), 4.0 - i, 1e-12);
    EXPECT_NEAR(last().get_y(i), (4.0 - i) * (4.0 - i), 1e-9) << i;
  }
  w->arg1 = 1;
  answer({"4"});
  mt::respond_message(ui::mrOk, "x = 0 occurs twice");
  run(w, &Tprofchooser::resample1Click);
  EXPECT_EQ(count(), 3);
}
