// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > utils and smoothing of the workbench through its menu: measurements, statistics over
// the selected curves, smoothing and the rebinning commands.
#include <cmath>
#include <string>
#include <vector>

#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

profili ramp(const char* name, int n, double scale) {
  return curve(name, n, [](int i) { return static_cast<double>(i); }, [scale](double x) { return scale * (x + 1); });
}

std::string click(Tprofchooser* w, const char* item) {
  ui::MenuItem* m = w->MainMenu1->find_item(item);
  EXPECT_NE(m, nullptr) << item;
  ::testing::internal::CaptureStdout();
  if (m) m->Click();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace

// Smoothing and rebinning of y = x + 1 on x = 0..9: lengths, names and values.
TEST_F(Workbench, SmoothingAndRebinning) {
  struct Case {
    const char* item;
    std::vector<std::string> answers;
    std::vector<int> checks;
    int appended;
    int length;      // of the last curve
    const char* name;
    double last_y;   // its last value
  };
  const std::vector<Case> cases = {
      {"adiacentaver1", {"0"}, {}, 1, 10, "r", 10},
      {"adiacentaver1", {"2"}, {}, 1, 6, "2_pts smooth_of r", (6 + 7 + 8 + 9) / 4.0},
      // Bins of 3: the last holds only the tenth value.
      {"rebin1", {"3", "0", "0"}, {0}, 1, 4, "3_pts rebin_of r", 10},
      // Two averaged values per bin of 3 when the reduced sum is asked for.
      {"rebin1", {"3", "2", "0"}, {1}, 1, 4, "3_pts rebin_of r", 10},
      // The default bin of 1 % of the x range sums the points that fall into it.
      {"realspacerebin1", {"0"}, {}, 1, 101, " 0.09 rebin_of r", 10},
      {"realspacerebin1", {"3"}, {}, 1, 4, " 3.00 rebin_of r", 10},
      // Whatever the answer, the bins are 1 wide; the last, [8.5, 9.5], holds the integral of
      // x + 1 from 8.5 to the curve's end at 9: 4.875.
      {"rebinint1", {"7"}, {}, 1, 10, " 1.00 rebin_of r", 4.875},
      // Starting at point 2: two bins of four points, 2..5 and 6..9; no empty bin is added as a
      // false point. The last holds the mean of y = 7, 8, 9, 10: 8.5.
      {"rebinvar1", {"4", "0", "0"}, {0}, 3, 2, "4_pts rebin_of r", 8.5},
  };
  put(ramp("r", 10, 1));
  Tprofchooser* w = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    while (count() > 1) list().remove(count() - 1);
    w->arg1 = 0;
    w->refresh_list();
    w->elenco->SetSelected(0, true);
    answer(c.answers, c.checks);
    click(w, c.item);
    ASSERT_EQ(count(), 1 + c.appended);
    EXPECT_EQ(last().get_len(), c.length);
    EXPECT_STREQ(last().name_text(), c.name);
    EXPECT_NEAR(last().get_y(last().get_len() - 1), c.last_y, 1e-9);
    EXPECT_EQ(w->elenco->Count(), count());  // every one of these refreshes
    // The running means of the ramp lie on it: each stands at the middle of its values' x (they
    // stood half a step after it, so every smoothed feature moved by half a step).
    if (c.item == std::string("adiacentaver1")) {
      for (int i = 0; i < last().get_len(); ++i) EXPECT_NEAR(last().get_y(i), last().get_x(i) + 1, 1e-12) << i;
    }
  }
}

TEST_F(Workbench, MeasurementsOfCurves) {
  put(ramp("a", 5, 1));   // y = 1..5
  put(ramp("b", 5, -2));  // perfectly anti-correlated with a
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  const int before = w->notem->Lines().Count();
  click(w, "statistics1");
  click(w, "Crosscorr1");
  click(w, "abruptness1");
  std::string memo;
  for (int i = before; i < w->notem->Lines().Count(); ++i) memo += w->notem->Lines()[i] + "\n";
  EXPECT_EQ(memo,
            "sum |y| =15\n xmed =2.6667 xsig =1.2472\n ymed=     3 ysig=1.4142\n"
            "area =12\n"  // numpy.trapz of 1..5 over x = 0..4
            "min =1 max=5\n"
            "Ccor coeff=-1.000000\n"
            "abruptness was 0.000000e+00\n");
  EXPECT_EQ(click(w, "entropy1").substr(0, 10), "entropy =1");
  EXPECT_EQ(click(w, "showdetail1"), "size=5dx=1.000000 A\n");  // five points one apart

  // stat_serie and <X> over three selected curves: a three-point curve at x = 0, 1, 2.
  put(ramp("c", 5, 3));
  w->refresh_list();
  for (int i = 0; i < 3; ++i) w->elenco->SetSelected(i, true);
  EXPECT_EQ(click(w, "statserie1"), "aver =3.000000\naver =6.000000\naver =9.000000\n");
  EXPECT_STREQ(last().name_text(), "average series");
  ASSERT_EQ(last().get_len(), 3);
  EXPECT_DOUBLE_EQ(last().get_x(2), 2);
  click(w, "X1");
  EXPECT_NEAR(last().get_y(0), 40.0 / 15, 1e-12);
}

// "ortogonalize" does nothing without a second profile.
TEST_F(Workbench, OrtogonalizeNeedsASecondProfile) {
  put(ramp("a", 5, 1));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = -1;
  click(w, "ortogonalize1");
  EXPECT_EQ(count(), 1);
}

// Cross_corr of a curve without variance (over arg1's points) is refused with a message naming
// that curve, where 0 / 0 gave "Ccor coeff=nan"; a one-point curve is constant as well. A varying
// pair still gets its coefficient: y = x + 1 against y = (x + 1)^2 on x = 0..4 gives 0.98109
// (closed form: 60 / sqrt(10 x 374)).
TEST_F(Workbench, CrossCorrelationRefusesAConstantCurve) {
  put(ramp("a", 5, 1));
  put(curve("flat", 5, [](int i) { return static_cast<double>(i); }, [](double) { return 7.0; }));
  put(curve("dot", 1, [](int) { return 2.0; }, [](double) { return 3.0; }));
  put(curve("sq", 5, [](int i) { return static_cast<double>(i); }, [](double x) { return (x + 1) * (x + 1); }));
  Tprofchooser* w = open();
  struct Case {
    int a, b;
    const char* named;
  } cases[] = {{0, 1, "flat is constant"}, {1, 0, "flat is constant"}, {2, 0, "dot is constant"}, {0, 2, "dot is constant"}};
  const int before = w->notem->Lines().Count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    w->arg1 = c.a;
    w->arg2 = c.b;
    mt::respond_message(ui::mrOk, std::string(c.named) + " over arg1's points (zero variance)");
    click(w, "Crosscorr1");
  }
  EXPECT_EQ(w->notem->Lines().Count(), before);
  w->arg1 = 0;
  w->arg2 = 3;
  click(w, "Crosscorr1");
  ASSERT_EQ(w->notem->Lines().Count(), before + 1);
  EXPECT_EQ(w->notem->Lines()[before], "Ccor coeff=0.981105");
}
