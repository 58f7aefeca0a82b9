// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing a profile into chart series: the main window's six series of the profile workbench,
// or any single series (histogram and display-window ramp).
#include <cmath>

#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "profile/profili.h"

namespace {
// The log of the absolute value plus 1e-15 keeps zero and negative values finite: v = -100 plots
// at log(100), about 4.6.
double plotted(double v, bool log) { return log ? std::log(std::fabs(v) + 1e-15) : v; }
}  // namespace

void profili::plot(chart::Chart* target, int which) {
  // A width above 5 is cut to 5 and a negative one becomes 1, while 0 stays 0.
  if (line_width > 5) line_width = 5;
  if (line_width < 0) line_width = 1;
  const profile_chart_series& six = get_profile_chart_series();
  // A `which` of 0 selects series set 0, and any other value selects set 1.
  const int set = which == 0 ? 0 : 1;
  chart::Series* line = six.line[set];
  chart::Series* bar = six.bar[set];
  chart::Series* point = six.point[set];
  if (line == nullptr || bar == nullptr || point == nullptr) return;  // the main window has not made them

  line->Pen.Width = line_width;
  point->Pointer.HorizSize = point->Pointer.VertSize = line_width;
  if (set == 0) bar->BarWidth = line_width;

  line->Clear();
  bar->Clear();
  point->Clear();
  line->Title = name;

  const int colour = profile_palette[set];
  for (int i = 0; i < len; i++) {
    const double px = plotted(x[i], log_x != 0), py = plotted(y[i], log_y != 0);
    // Style 1 fills the line, style 2 the bars, and style 0 the points; any other style fills both
    // line and points on set 0, but only points on set 1.
    if (plot_style == 1) {
      line->AddXY(px, py, "", colour);
    } else if (plot_style == 2) {
      bar->AddXY(px, py, "", colour);
    } else if (plot_style == 0 || set == 1) {
      point->AddXY(px, py, "", colour);
    } else {
      line->AddXY(px, py, "", colour);
      point->AddXY(px, py, "", colour);
    }
  }

  // With no target, the series are still filled but nothing is added to a chart.
  if (target != nullptr) {
    if (plot_style == 1) {
      target->AddSeries(line);
    } else if (plot_style == 2) {
      bar->MarksVisible = false;
      target->AddSeries(bar);
    } else {
      target->AddSeries(point);
      // The line is added only where the fill loop also drew into it.
      if (set == 0 && plot_style != 0) target->AddSeries(line);
    }
    target->BottomAxis.Title = x_label;
    target->LeftAxis.Title = y_label;
  }
}

void profili::plot_canvas(chart::Series* series, int colour) const {
  if (series == nullptr) return;
  series->Clear();
  // A colour outside 0..7 falls back to palette entry 0.
  const int c = profile_palette[colour >= 0 && colour < 8 ? colour : 0];
  for (int i = 0; i < len; i++) series->AddXY(plotted(x[i], log_x != 0), plotted(y[i], log_y != 0), "", c);
}
