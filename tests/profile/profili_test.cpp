// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/profili.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

profili make(std::initializer_list<double> xs, std::initializer_list<double> ys) {
  profili p;
  auto yi = ys.begin();
  for (double xv : xs) p.add_point(xv, *yi++);
  return p;
}

TEST(Profili, NewProfileDefaults) {
  profili p;
  char name[120];
  p.get_name(name);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(p.get_len(), 0);
  EXPECT_EQ(p.get_plot_style(), 1);
  EXPECT_EQ(p.get_line_width(), 1);
  EXPECT_STREQ(p.get_x_label(), "X");
  EXPECT_STREQ(p.get_y_label(), "Y");
  EXPECT_EQ(p.get_y(0), 0.0);
}

TEST(Profili, PointsAreAppendedRemovedAndCopiedDeeply) {
  profili p = make({1, 2, 3}, {10, 20, 30});
  ASSERT_EQ(p.get_len(), 3);
  EXPECT_EQ(p.get_x(2), 3);
  EXPECT_EQ(p.get_y(3), 0.0);  // past the end
  profili copy = p;
  copy.set_y(0, 99);
  EXPECT_EQ(p.get_y(0), 10);
  p.remove_point(0);
  ASSERT_EQ(p.get_len(), 2);
  EXPECT_EQ(p.get_x(0), 2);
  EXPECT_EQ(p.get_x(1), 3);
  profili one = make({5}, {6});
  one.remove_point(0);
  EXPECT_EQ(one.get_len(), 1);
  const profili& same = p;
  p = same;  // self-assignment keeps the points
  EXPECT_EQ(p.get_len(), 2);
}

TEST(Profili, InterpolationTakesTheEnclosingSegmentAsNumpyInterp) {
  // y = 10 x^2 sampled at 0, 1, 2; expected values from numpy.interp (clamped outside the range).
  const profili p = make({0, 1, 2}, {0, 10, 40});
  struct {
    double v, y;
  } cases[] = {{1.5, 25}, {0.5, 5}, {1, 10}, {2, 40}, {0, 0}, {-2, 0}, {3, 40}, {1.999, 39.97}};
  for (auto c : cases) EXPECT_NEAR(p.interp_y(c.v), c.y, 1e-9) << c.v;
  // Outside the range interp_y2 gives 0, inside the same line.
  EXPECT_DOUBLE_EQ(p.interp_y2(2.5), 0.0);
  EXPECT_DOUBLE_EQ(p.interp_y2(-0.1), 0.0);
  EXPECT_DOUBLE_EQ(p.interp_y2(1.5), 25.0);
  EXPECT_DOUBLE_EQ(p.interp_y2(2.0), 40.0);
  EXPECT_TRUE(std::isnan(p.interp_y(std::nan(""))));
  EXPECT_EQ(profili().interp_y(1), 0.0);
  // x running downwards: numpy.interp on the reversed arrays.
  const profili down = make({2, 1, 0}, {40, 10, 0});
  EXPECT_DOUBLE_EQ(down.interp_y(1.5), 25.0);
  EXPECT_DOUBLE_EQ(down.interp_y(5), 40.0);
  EXPECT_DOUBLE_EQ(down.interp_y(-5), 0.0);
  // A step (two points at one x) takes the value after it, as numpy.interp; x not monotonic: the
  // first segment that holds v.
  const profili step = make({0, 1, 1, 2}, {0, 10, 20, 30});
  EXPECT_DOUBLE_EQ(step.interp_y(1), 20.0);
  EXPECT_DOUBLE_EQ(step.interp_y(0.5), 5.0);
  const profili loop = make({0, 2, 1}, {0, 20, 50});
  EXPECT_DOUBLE_EQ(loop.interp_y(1.5), 15.0);
  // Single point: its value everywhere.
  EXPECT_DOUBLE_EQ(make({3}, {7}).interp_y(-1), 7.0);
}

TEST(Profili, NamesAndLabelsAreCut) {
  profili p;
  p.set_name(std::string(150, 'n').c_str());
  EXPECT_EQ(std::string(p.name_text()).size(), 119u);
  p.set_axis_names(std::string(30, 'x').c_str(), "counts");
  EXPECT_EQ(std::string(p.get_x_label()).size(), 19u);
  EXPECT_STREQ(p.get_y_label(), "counts");
  p.set_line_width(9);
  EXPECT_EQ(p.get_line_width(), 5);
  p.set_plot_style(0);
  EXPECT_EQ(p.get_point_size(), 8);
}

TEST(Profili, PlotScaledRampsOverTheDisplayWindow) {
  profili hist;
  for (int i = -2; i <= 12; i++) hist.add_point(i, i == 4 ? 50 : 1);
  profili ramp;
  ramp.plot_scaled(hist, 0, 10);
  ASSERT_EQ(ramp.get_len(), hist.get_len());
  for (int i = 0; i < ramp.get_len(); i++) {
    double xv = ramp.get_x(i);
    double expected = xv <= 0 ? 0 : xv >= 10 ? 50 : 5 * xv;
    EXPECT_NEAR(ramp.get_y(i), expected, 1e-4) << xv;
  }
}

TEST(Profili, PrintSizeReportsStep) {
  profili p = make({0, 1, 2, 3}, {0, 0, 0, 0});
  testing::internal::CaptureStdout();
  double dx = p.print_size();
  profili empty;
  empty.print_size();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(dx, 1.0);  // four points one apart
  EXPECT_EQ(out, "size=4dx=1.000000 A\nsize=0vector is empty\n\n");
}

}  // namespace
