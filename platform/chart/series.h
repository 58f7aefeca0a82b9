// SPDX-License-Identifier: GPL-3.0-or-later
// Chart series: points (x, y, label, colour) drawn as a line, as pointers or as bars.
// A series is owned by whoever made it; a chart only lists the series attached to it.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/colors.h"

namespace chart {

class Chart;

enum class SeriesKind { Line, Point, Bar };
enum PointerStyle { psRectangle, psCircle, psTriangle, psDownTriangle, psCross, psDiagCross, psStar, psDiamond,
                    psSmallDot };

// The x or y values of a series.
class ValueList {
 public:
  double operator[](int i) const { return Value(i); }
  // Value i, or 0 for an index outside.
  double Value(int i) const { return i >= 0 && i < Count() ? v_[static_cast<size_t>(i)] : 0.0; }
  void SetValue(int i, double v) {
    if (i >= 0 && i < Count()) v_[static_cast<size_t>(i)] = v;
  }
  int Count() const { return static_cast<int>(v_.size()); }
  // Smallest and largest value; 0 when empty.
  double MinValue() const;
  double MaxValue() const;
  const std::vector<double>& values() const { return v_; }

 private:
  friend class Series;
  std::vector<double> v_;
};

struct PointerSettings {
  PointerStyle Style = psRectangle;
  int HorizSize = 4;  // half width in pixels
  int VertSize = 4;   // half height in pixels
  bool Visible = true;
};

class Series {
 public:
  explicit Series(SeriesKind kind);
  virtual ~Series();
  Series(const Series&) = delete;
  Series& operator=(const Series&) = delete;

  SeriesKind Kind() const { return kind_; }
  std::string Title;
  bool Active = true;
  bool ShowInLegend = true;
  // Colour of the points added without one (clDefault).
  TColor SeriesColor = clRed;
  // Line width and style of line series (the colour is the points').
  gfx::TPen Pen;
  // Pointers of point series (and of line series when made visible).
  PointerSettings Pointer;
  // Bar width in pixels; 0 for 70% of the distance between neighbouring bars.
  int BarWidth = 0;
  // Value marks above the bars.
  bool MarksVisible = true;

  // Appends a point; returns its index. colour clDefault means SeriesColor.
  int AddXY(double x, double y, const std::string& label = "", TColor colour = clDefault);
  void Clear();
  // Removes point i; an index outside is ignored.
  void Delete(int i);
  int Count() const { return XValues.Count(); }
  ValueList XValues, YValues;
  std::string Label(int i) const;
  // Colour point i is drawn in.
  TColor ValueColor(int i) const;

  // The chart the series is drawn on (nullptr: none). Setting it moves the series to that chart.
  Chart* ParentChart() const { return parent_; }
  void SetParentChart(Chart* chart);

  // Conversions through the chart's bottom and left axes (0 when the series is on no chart).
  double XScreenToValue(int x) const;
  double YScreenToValue(int y) const;
  int CalcXPosValue(double x) const;
  int CalcYPosValue(double y) const;
  int CalcXPos(int i) const { return CalcXPosValue(XValues.Value(i)); }
  int CalcYPos(int i) const { return CalcYPosValue(YValues.Value(i)); }
  // Index of the point drawn under the pixel (x, y) (or of the line segment's start), -1 when none.
  int Clicked(int x, int y) const;

 private:
  friend class Chart;
  void changed();
  SeriesKind kind_;
  Chart* parent_ = nullptr;
  std::vector<std::string> labels_;
  std::vector<TColor> colours_;
};

class LineSeries : public Series {
 public:
  LineSeries() : Series(SeriesKind::Line) { Pointer.Visible = false; }
};

class PointSeries : public Series {
 public:
  PointSeries() : Series(SeriesKind::Point) {}
};

class BarSeries : public Series {
 public:
  BarSeries() : Series(SeriesKind::Bar) {}
};

}  // namespace chart
