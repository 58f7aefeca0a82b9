// SPDX-License-Identifier: GPL-3.0-or-later
// The histogram chart after commands that change arg1's values or display window in place, and the
// value labels under it for images of small values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/headless/answers.h"

namespace {

namespace mt = marvitel::testing;

std::vector<double> values(const chart::Series& s, bool x) {
  std::vector<double> out;
  for (int i = 0; i < s.Count(); i++) out.push_back(x ? s.XValues.Value(i) : s.YValues.Value(i));
  return out;
}

class HistogramRefresh : public menu_testing::MenuFixture {
 protected:
  // The chart holds what a refresh from arg1 as it is now draws.
  void expect_current() {
    const std::vector<double> x1 = values(*form->Series1, true), y1 = values(*form->Series1, false);
    const std::vector<double> y2 = values(*form->Series2, false);
    form->refresh_plot();
    EXPECT_EQ(x1, values(*form->Series1, true));
    EXPECT_EQ(y1, values(*form->Series1, false));
    EXPECT_EQ(y2, values(*form->Series2, false));
  }
};

}  // namespace

// "to area" divides by the root of the sum of squares: for 1 .. 4096 that is
// sqrt(n (n + 1) (2n + 1) / 6); the histogram starts at 1 / that and its labels read the values.
TEST_F(HistogramRefresh, ToAreaRedrawsTheHistogramWithLabelsOfItsValues) {
  put("k", 64, 64, [](int i, int j) { return 1 + i * 64 + j; });
  form->refresh_plot();
  run({"Tools", "Normalize", "to area"});
  const double n = 4096, norm = std::sqrt(n * (n + 1) * (2 * n + 1) / 6);
  ASSERT_EQ(form->Series1->Count(), form->options().his_bin);
  EXPECT_NEAR(form->Series1->XValues.MinValue(), 1 / norm, 1e-6 / norm);
  EXPECT_LT(form->Series1->XValues.MaxValue(), n / norm);
  EXPECT_GT(form->Series1->XValues.MaxValue(), 0.98 * n / norm);
  expect_current();
}

// The transform button makes the transform arg1: the histogram is the transform's, not the source's.
TEST_F(HistogramRefresh, TransformButtonRedrawsTheHistogramOfTheTransform) {
  put("k", 32, 32, [](int i, int j) { return std::sin(0.7 * i) + std::cos(1.3 * j) + 2; });
  form->refresh_plot();
  const std::vector<double> source = values(*form->Series1, true);
  form->ToolButton18Click(nullptr);
  EXPECT_NE(values(*form->Series1, true), source);
  expect_current();
}

// A narrow range of small values: every label of the value axis reads its tick within half a step,
// and no two read alike (the fixed three decimals gave "0.016" for all of them).
TEST_F(HistogramRefresh, ValueLabelsOfSmallValuesReadTheirTicks) {
  put("k", 64, 64, [](int i, int j) { return 100 + (i * 64 + j) / 4096.0; });
  run({"Tools", "Normalize", "to area"});
  chart::Chart& chart = *form->eq_chart;
  chart.Paint();
  const std::vector<double>& ticks = chart.BottomAxis.ticks();
  ASSERT_GE(ticks.size(), 3u);
  const double step = ticks[1] - ticks[0];
  ASSERT_LT(step, 1e-4);
  std::set<std::string> seen;
  for (double t : ticks) {
    const std::string text = chart.BottomAxis.label(t);
    SCOPED_TRACE(text);
    EXPECT_NEAR(std::strtod(text.c_str(), nullptr), t, step / 2);
    EXPECT_TRUE(seen.insert(text).second);
  }
  // Ordinary ranges keep plain decimals.
  chart.BottomAxis.SetMinMax(0, 255);
  chart.Paint();
  for (double t : chart.BottomAxis.ticks())
    EXPECT_EQ(chart.BottomAxis.label(t), std::to_string(static_cast<int>(t)));
}

// Saving a bitmap renders arg1 again: when its values changed in place since the last refresh the
// display window follows them, and so does the histogram.
TEST_F(HistogramRefresh, SaveImageAsBitmapLeavesTheHistogramCurrent) {
  put("k", 32, 32, [](int i, int j) { return i + j; });
  form->refresh_plot();
  immagini& image = arg1();
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) image.re[i][j] *= 3;
  image.mark_picture_stale();
  mt::respond_save_file("saved.bmp");
  run({"File", "Save Image"});
  float low = 0, high = 0;
  image.get_contrast_window(low, high);
  EXPECT_EQ(high, 3 * 62);
  expect_current();
}
