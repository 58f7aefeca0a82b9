// SPDX-License-Identifier: GPL-3.0-or-later
// Charts: series data, axes, drawing at known pixels, zoom, conversions, mouse events and copies.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/chart/chart.h"
#include "platform/chart/format_float.h"
#include "platform/ui/clipboard.h"

namespace {

using chart::Chart;

TEST(ChartSeries, PointsAddDeleteAndMoveBetweenCharts) {
  chart::LineSeries s;
  EXPECT_EQ(s.AddXY(1, 10), 0);
  s.AddXY(2, 20, "b", clBlue);
  s.AddXY(3, 5);
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(s.ValueColor(0), s.SeriesColor);
  EXPECT_EQ(s.ValueColor(1), clBlue);
  EXPECT_EQ(s.YValues.MaxValue(), 20);
  EXPECT_EQ(s.XValues.MinValue(), 1);
  s.Delete(1);
  s.Delete(7);
  s.Delete(-1);
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.YValues[1], 5);
  EXPECT_EQ(s.YValues[9], 0);

  Chart a, b;
  s.SetParentChart(&a);
  EXPECT_EQ(a.SeriesCount(), 1);
  b.AddSeries(&s);
  EXPECT_EQ(a.SeriesCount(), 0);
  EXPECT_EQ(b.SeriesAt(0), &s);
  EXPECT_EQ(s.ParentChart(), &b);
  b.RemoveAllSeries();
  EXPECT_EQ(s.ParentChart(), nullptr);
  s.Clear();
  EXPECT_EQ(s.Count(), 0);

  // A series that goes away leaves its chart; a chart that goes away frees its series.
  Chart c;
  {
    chart::PointSeries temporary;
    c.AddSeries(&temporary);
  }
  EXPECT_EQ(c.SeriesCount(), 0);
  chart::BarSeries bars;
  {
    Chart gone;
    gone.AddSeries(&bars);
  }
  EXPECT_EQ(bars.ParentChart(), nullptr);
}

TEST(ChartFormat, LabelPictures) {
  struct Case {
    const char* picture;
    double value;
    const char* text;
  } cases[] = {
      {"#,##0.###", 1234.5, "1,234.5"}, {"#,##0.###", 0, "0"},         {"#,##0.###", -0.25, "-0.25"},
      {"#,####", 1234567.4, "1,234,567"}, {"0.00", 3.14159, "3.14"},     {"#.####E+", 12345, "1.2345E+4"},
      {"#.####E+", 0.0005, "5E-4"},       {"#,##0.###", 1e-17, "0"},     {"0.0", -0.04, "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(chart::format_float(c.picture, c.value), c.text) << c.picture << " " << c.value;
}

// A chart with fixed axes 0..10 both ways and a red line series from (0, 0) to (10, 10).
struct FixedChart : ::testing::Test {
  Chart chart;
  chart::LineSeries line;
  void SetUp() override {
    chart.Width = 600;
    chart.Height = 200;
    chart.Legend.Visible = false;
    chart.BottomAxis.SetMinMax(0, 10);
    chart.LeftAxis.SetMinMax(0, 10);
    line.SeriesColor = clRed;
    line.AddXY(0, 0);
    line.AddXY(10, 10);
    chart.AddSeries(&line);
  }
};

TEST_F(FixedChart, LineLandsAtAxisPixels) {
  const gfx::Bitmap& picture = chart.Paint();
  const gfx::TRect plot = chart.ChartRect();
  ASSERT_GT(plot.Width(), 100);
  ASSERT_GT(plot.Height(), 100);
  // Axis ends at the plot's edges.
  EXPECT_EQ(chart.BottomAxis.CalcPosValue(0), plot.Left);
  EXPECT_EQ(chart.BottomAxis.CalcPosValue(10), plot.Right);
  EXPECT_EQ(chart.LeftAxis.CalcPosValue(0), plot.Bottom);
  EXPECT_EQ(chart.LeftAxis.CalcPosValue(10), plot.Top);
  // Along the line, at a value where both pixels are exact.
  for (double v : {2.5, 5.0, 7.5}) {
    const int x = plot.Left + static_cast<int>(std::lround(v / 10 * plot.Width()));
    const int y = plot.Bottom - static_cast<int>(std::lround(v / 10 * plot.Height()));
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy) found |= picture.GetPixel(x, y + dy) == clRed;
    EXPECT_TRUE(found) << v;
  }
  // Nothing red off the diagonal (far corners of the plot).
  EXPECT_NE(picture.GetPixel(plot.Right - 5, plot.Bottom - 5), clRed);
  EXPECT_NE(picture.GetPixel(plot.Left + 5, plot.Top + 5), clRed);
  // Frame in black; outside the plot nothing of the series.
  EXPECT_EQ(picture.GetPixel(plot.Left, (plot.Top + plot.Bottom) / 2), clBlack);
}

TEST_F(FixedChart, ScreenValueConversionRoundTrips) {
  chart.Paint();
  for (double v : {0.0, 1.25, 5.0, 9.5, 10.0}) {
    EXPECT_NEAR(line.XScreenToValue(line.CalcXPosValue(v)), v, 10.0 / chart.ChartRect().Width());
    EXPECT_NEAR(line.YScreenToValue(line.CalcYPosValue(v)), v, 10.0 / chart.ChartRect().Height());
  }
  const gfx::TRect plot = chart.ChartRect();
  EXPECT_NEAR(line.XScreenToValue((plot.Left + plot.Right) / 2), 5.0, 0.05);
  // Without any drawing the chart lays itself out for the conversion.
  Chart fresh;
  chart::PointSeries p;
  fresh.AddSeries(&p);
  fresh.BottomAxis.SetMinMax(-1, 1);
  EXPECT_NEAR(p.XScreenToValue(p.CalcXPosValue(0.5)), 0.5, 0.02);

  chart.LeftAxis.Logarithmic = true;
  chart.LeftAxis.SetMinMax(1, 1000);
  chart.Paint();
  EXPECT_EQ(line.CalcYPosValue(10), (2 * plot.Bottom + plot.Top + 1) / 3);
  EXPECT_NEAR(line.YScreenToValue(line.CalcYPosValue(100)), 100, 3);
}

TEST_F(FixedChart, ZoomAndUndoZoomChangeRange) {
  int zooms = 0;
  chart.OnZoom = [&] { ++zooms; };
  chart.Paint();
  const int x0 = chart.BottomAxis.CalcPosValue(2), x1 = chart.BottomAxis.CalcPosValue(4);
  const int y0 = chart.LeftAxis.CalcPosValue(8), y1 = chart.LeftAxis.CalcPosValue(6);
  chart.MouseDown(chart::mbLeft, 0, x0, y0);
  chart.MouseMove(0, x1, y1);
  chart.MouseUp(chart::mbLeft, 0, x1, y1);
  EXPECT_EQ(zooms, 1);
  EXPECT_TRUE(chart.Zoomed());
  EXPECT_NEAR(chart.BottomAxis.Minimum, 2, 0.05);
  EXPECT_NEAR(chart.BottomAxis.Maximum, 4, 0.05);
  EXPECT_NEAR(chart.LeftAxis.Minimum, 6, 0.1);
  EXPECT_NEAR(chart.LeftAxis.Maximum, 8, 0.1);
  chart.Paint();  // the zoomed range fills the plot
  EXPECT_NEAR(chart.BottomAxis.CalcPosPoint(chart.ChartRect().Left), 2, 0.05);
  EXPECT_NEAR(chart.LeftAxis.CalcPosPoint(chart.ChartRect().Top), 8, 0.1);

  // Dragging up-left undoes the zoom.
  chart.MouseDown(chart::mbLeft, 0, x1, y1);
  chart.MouseUp(chart::mbLeft, 0, x0, y0);
  EXPECT_FALSE(chart.Zoomed());
  EXPECT_EQ(chart.BottomAxis.Minimum, 0);
  EXPECT_EQ(chart.BottomAxis.Maximum, 10);

  // A shifted drag and a click do not zoom.
  chart.MouseDown(chart::mbLeft, chart::ssShift, x0, y0);
  chart.MouseUp(chart::mbLeft, chart::ssShift, x1, y1);
  chart.MouseDown(chart::mbLeft, 0, x0, y0);
  chart.MouseUp(chart::mbLeft, 0, x0 + 1, y0);
  EXPECT_FALSE(chart.Zoomed());
  EXPECT_EQ(zooms, 1);

  // Automatic axes come back automatic after UndoZoom.
  chart.BottomAxis.SetAutomatic(true);
  line.AddXY(20, 5);
  chart.Paint();
  EXPECT_EQ(chart.BottomAxis.Maximum, 20);
  chart.ZoomPercent(80);
  EXPECT_NEAR(chart.BottomAxis.Maximum - chart.BottomAxis.Minimum, 25, 0.3);
  chart.UndoZoom();
  line.AddXY(40, 5);
  chart.Paint();
  EXPECT_EQ(chart.BottomAxis.Maximum, 40);
}

TEST(ChartAxes, AutomaticRangeFollowsActiveSeries) {
  Chart chart;
  chart::LineSeries a;
  chart::BarSeries bars;
  a.AddXY(-2, 3);
  a.AddXY(5, 7);
  bars.AddXY(0, 4);
  bars.AddXY(1, 6);
  chart.AddSeries(&a);
  chart.AddSeries(&bars);
  chart.Paint();
  EXPECT_EQ(chart.BottomAxis.Minimum, -2);
  EXPECT_EQ(chart.BottomAxis.Maximum, 5);
  EXPECT_EQ(chart.LeftAxis.Minimum, 0);  // bars stand on 0
  EXPECT_EQ(chart.LeftAxis.Maximum, 7);
  a.Active = false;
  chart.Paint();
  EXPECT_EQ(chart.LeftAxis.Maximum, 6);
  EXPECT_EQ(chart.BottomAxis.Minimum, -0.5);  // half a bar of room
  // Turning automatic off keeps the range shown; a reversed fixed range is put in order.
  chart.LeftAxis.SetAutomatic(false);
  bars.AddXY(2, 100);
  chart.Paint();
  EXPECT_EQ(chart.LeftAxis.Maximum, 6);
  chart.AdjustMaxMin(chart.LeftAxis);
  EXPECT_EQ(chart.LeftAxis.Maximum, 100);
  EXPECT_FALSE(chart.LeftAxis.Automatic());
  chart.LeftAxis.SetMinMax(9, 3);
  chart.Paint();
  EXPECT_EQ(chart.LeftAxis.Minimum, 3);
  EXPECT_EQ(chart.LeftAxis.Maximum, 9);
  // An empty chart and a single point still draw.
  Chart empty;
  EXPECT_EQ(empty.Paint().Width(), 400);
  chart::PointSeries one;
  one.AddXY(5, 5);
  empty.AddSeries(&one);
  empty.Paint();
  EXPECT_LT(empty.BottomAxis.Minimum, 5);
  EXPECT_GT(empty.BottomAxis.Maximum, 5);
  // Increment sets the label step.
  chart.LeftAxis.SetMinMax(0, 10);
  chart.LeftAxis.Increment = 2.5;
  chart.Paint();
  EXPECT_EQ(chart.LeftAxis.ticks(), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
}

TEST(ChartAxes, LastBottomLabelStaysInsideTheChart) {
  Chart chart;
  chart::LineSeries line;
  line.AddXY(0, 1);
  line.AddXY(50000, 2);
  chart.AddSeries(&line);
  chart.Width = 600;
  chart.BottomAxis.SetMinMax(0, 50000);
  chart.BottomAxis.Increment = 10000;
  const gfx::Bitmap& shot = chart.Paint();
  ASSERT_EQ(chart.BottomAxis.ticks().back(), 50000);
  gfx::Bitmap scratch;
  scratch.Canvas().Font.Size = chart.BottomAxis.LabelFontSize;
  const std::string last = chart::format_float(chart.BottomAxis.LabelFormat, 50000);
  const int w = scratch.Canvas().TextWidth(last);
  // The label centred on the plot's right end fits, so the plot leaves room for its half.
  EXPECT_LE(chart.ChartRect().Right + (w + 1) / 2, chart.Width - 1) << last;
  // Its rightmost ink lies inside the picture, right of the plot's end.
  int ink = -1;
  const int label_top = chart.ChartRect().Bottom + 6;  // below the ticks
  for (int y = label_top; y < std::min(shot.Height(), label_top + 14); y++)
    for (int x = chart.ChartRect().Right; x < shot.Width(); x++)
      if ((shot.Pixels(x, y) & 0xFF) < 128) ink = std::max(ink, x);
  EXPECT_GT(ink, chart.ChartRect().Right + w / 4);
  EXPECT_LT(ink, shot.Width() - 1);
}

TEST(ChartAxes, UnplottableValuesAreSkipped) {
  Chart chart;
  chart::LineSeries line;
  line.AddXY(1, 10);
  line.AddXY(2, std::nan(""));
  line.AddXY(3, 0);  // no place on a logarithmic axis
  line.AddXY(4, 1000);
  line.AddXY(5, HUGE_VAL);
  chart.AddSeries(&line);
  chart.LeftAxis.Logarithmic = true;
  chart.Paint();
  EXPECT_EQ(chart.LeftAxis.Minimum, 10);
  EXPECT_EQ(chart.LeftAxis.Maximum, 1000);
  EXPECT_EQ(chart.LeftAxis.ticks(), (std::vector<double>{10, 100, 1000}));
  // A zoom far into the data keeps every segment's drawing short.
  chart.LeftAxis.Logarithmic = false;
  chart.BottomAxis.SetMinMax(1.0, 1.0 + 1e-9);
  chart.LeftAxis.SetMinMax(10, 10 + 1e-9);
  EXPECT_EQ(chart.Paint().Width(), 400);
}

TEST(ChartEvents, ClickSeriesLegendAndAfterDraw) {
  Chart chart;
  chart::PointSeries points;
  points.Title = "marchi";
  points.AddXY(1, 1);
  points.AddXY(2, 2);
  points.AddXY(3, 1);
  chart.AddSeries(&points);
  chart::LineSeries second;
  second.Title = "second";
  second.AddXY(1, 2);
  second.AddXY(3, 2);
  chart.AddSeries(&second);
  std::vector<int> asked;
  chart.OnGetLegendText = [&](int index, std::string& text) {
    asked.push_back(index);
    if (index == 1) text = "renamed\n";
  };
  int after = 0;
  chart.OnAfterDraw = [&](gfx::Canvas& canvas) {
    ++after;
    canvas.Pixels(0, 0) = clRed;
  };
  const gfx::Bitmap& picture = chart.Paint();
  EXPECT_EQ(after, 1);
  EXPECT_EQ(picture.GetPixel(0, 0), clRed);
  EXPECT_EQ(asked, (std::vector<int>{0, 1}));

  chart::Series* clicked = nullptr;
  int index = -1;
  chart.OnClickSeries = [&](chart::Series* s, int i, chart::MouseButton, unsigned, int, int) {
    clicked = s;
    index = i;
  };
  chart.MouseDown(chart::mbRight, 0, points.CalcXPos(2), points.CalcYPos(2));
  EXPECT_EQ(clicked, &points);
  EXPECT_EQ(index, 2);
  clicked = nullptr;
  chart.MouseDown(chart::mbRight, 0, second.CalcXPosValue(2), second.CalcYPosValue(2));  // on the line
  EXPECT_EQ(clicked, &second);
  clicked = nullptr;
  chart.MouseDown(chart::mbRight, 0, points.CalcXPosValue(2), points.CalcYPosValue(1.5));
  EXPECT_EQ(clicked, nullptr);
}

TEST(ChartCopies, BitmapAndSvgGoToClipboard) {
  Chart chart;
  chart.Width = 200;
  chart.Height = 120;
  chart.Title = "profile <1>";
  chart.LeftAxis.Title = "y";
  chart::LineSeries line;
  line.AddXY(0, 1);
  line.AddXY(1, 3);
  chart.AddSeries(&line);
  chart.Paint();
  const gfx::TRect screen = chart.ChartRect();

  chart.CopyToClipboardBitmap();
  gfx::Bitmap copied;
  ASSERT_TRUE(ui::clipboard().GetBitmap(copied));
  EXPECT_EQ(copied.Width(), 200);
  EXPECT_EQ(copied.Height(), 120);

  chart.CopyToClipboardMetafile({0, 0, 400, 240});
  const std::string svg = ui::clipboard().GetData("image/svg+xml").value_or("");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"400\""), std::string::npos);
  EXPECT_NE(svg.find("profile &lt;1&gt;"), std::string::npos);
  EXPECT_NE(svg.find("<line"), std::string::npos);
  EXPECT_NE(svg.find("rotate(-90)"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // The copy leaves the screen layout alone.
  EXPECT_EQ(chart.ChartRect(), screen);
}

}  // namespace
