// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "profile/profili.h"

namespace {

// Before each test the fixture registers its six series, two each of line, bar and point, as the
// targets of profile plotting. TearDown registers an empty set, so no later test draws into the
// members of a fixture that is already destroyed.
class ProfilePlot : public testing::Test {
 protected:
  void SetUp() override {
    profile_chart_series six;
    six.line[0] = &line1;
    six.line[1] = &line2;
    six.bar[0] = &bar1;
    six.bar[1] = &bar2;
    six.point[0] = &point1;
    six.point[1] = &point2;
    set_profile_chart_series(six);
  }
  void TearDown() override { set_profile_chart_series({}); }
  chart::LineSeries line1, line2;
  chart::BarSeries bar1, bar2;
  chart::PointSeries point1, point2;
  chart::Chart graf;
};

TEST_F(ProfilePlot, FirstProfileDrawsItsStyleIntoTheFirstSeries) {
  profili p;
  p.set_name("curve");
  p.set_axis_names("q", "I");
  for (int i = 0; i < 4; i++) p.add_point(i, i * i);
  p.set_line_width(9);
  // Index 0 draws into the first series of each kind, in blue (0x0000FF). A line width of 9 is
  // capped at 5 both in the series' pen and in the profile itself.
  p.plot(&graf, 0);
  EXPECT_EQ(p.get_line_width(), 5);
  EXPECT_EQ(line1.Pen.Width, 5);
  ASSERT_EQ(line1.Count(), 4);
  EXPECT_EQ(line1.YValues[3], 9);
  EXPECT_EQ(line1.ValueColor(0), 0x0000FF);
  EXPECT_EQ(line1.Title, "curve");
  EXPECT_EQ(line1.ParentChart(), &graf);
  EXPECT_EQ(graf.BottomAxis.Title, "q");
  EXPECT_EQ(graf.LeftAxis.Title, "I");
  EXPECT_EQ(point1.Count(), 0);

  // With style 3, set 0 fills the line series and the point series alike.
  p.set_plot_style(3);  // line and points
  p.plot(&graf, 0);
  EXPECT_EQ(line1.Count(), 4);
  EXPECT_EQ(point1.Count(), 4);
}

TEST_F(ProfilePlot, SecondProfileAndLogDrawing) {
  profili p;
  p.add_point(1, 0);
  p.add_point(2, 1);
  p.toggle_log(1);
  p.set_plot_style(3);
  p.plot(&graf, 1);
  EXPECT_EQ(line2.Count(), 0);  // the second set draws other styles as points
  ASSERT_EQ(point2.Count(), 2);
  // Taking the log turns y = 0 into log(1e-15), so the first point lands there rather than at
  // minus infinity.
  EXPECT_DOUBLE_EQ(point2.YValues[0], std::log(1e-15));
  EXPECT_EQ(point2.ValueColor(0), 0xFF0000);

  profili bars;
  bars.add_point(0, 3);
  // A negative width is raised to 1. Style 2 fills the first bar series, with its marks hidden.
  bars.set_line_width(-2);
  bars.set_plot_style(2);
  bars.plot(&graf, 0);
  EXPECT_EQ(bars.get_line_width(), 1);
  EXPECT_EQ(bar1.Count(), 1);
  EXPECT_FALSE(bar1.MarksVisible);
}

TEST_F(ProfilePlot, PlotCanvasFillsOneSeries) {
  profili p;
  p.add_point(0, 5);
  p.add_point(1, 6);
  chart::BarSeries histogram;
  histogram.AddXY(9, 9);
  // The pre-existing (9, 9) point is dropped: the series ends up holding only the profile's two
  // points, coloured red for index 1.
  p.plot_canvas(&histogram, 1);
  ASSERT_EQ(histogram.Count(), 2);
  EXPECT_EQ(histogram.YValues[1], 6);
  EXPECT_EQ(histogram.ValueColor(0), 0xFF0000);
}

}  // namespace
