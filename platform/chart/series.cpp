// SPDX-License-Identifier: GPL-3.0-or-later
// Series points, moving between charts, conversions and hit tests.
#include "platform/chart/series.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/chart/chart.h"

namespace chart {

double ValueList::MinValue() const { return v_.empty() ? 0.0 : *std::min_element(v_.begin(), v_.end()); }
double ValueList::MaxValue() const { return v_.empty() ? 0.0 : *std::max_element(v_.begin(), v_.end()); }

Series::Series(SeriesKind kind) : kind_(kind) {
  if (kind == SeriesKind::Point) Pointer.Visible = true;
}

Series::~Series() {
  // Detaching removes this series from the chart's list so that list never points at a destroyed
  // series.
  if (parent_) parent_->detach(this);
}

// Only attached series notify; a series on no chart changes silently.
void Series::changed() {
  if (parent_) parent_->Invalidate();
}

// Points live in four parallel vectors that every change keeps the same length. The new point is
// always the last one.
int Series::AddXY(double x, double y, const std::string& label, TColor colour) {
  XValues.v_.push_back(x);
  YValues.v_.push_back(y);
  labels_.push_back(label);
  colours_.push_back(colour);
  changed();
  return Count() - 1;
}

void Series::Clear() {
  XValues.v_.clear();
  YValues.v_.clear();
  labels_.clear();
  colours_.clear();
  changed();
}

void Series::Delete(int i) {
  // An index outside the range changes nothing and sends no notification.
  if (i < 0 || i >= Count()) return;
  XValues.v_.erase(XValues.v_.begin() + i);
  YValues.v_.erase(YValues.v_.begin() + i);
  labels_.erase(labels_.begin() + i);
  colours_.erase(colours_.begin() + i);
  changed();
}

std::string Series::Label(int i) const { return i >= 0 && i < Count() ? labels_[static_cast<size_t>(i)] : ""; }

TColor Series::ValueColor(int i) const {
  if (i < 0 || i >= Count()) return SeriesColor;
  const TColor c = colours_[static_cast<size_t>(i)];
  // A point stored with clDefault or clNone takes the series colour.
  return c == clDefault || c == clNone ? SeriesColor : c;
}

void Series::SetParentChart(Chart* chart) {
  if (chart == parent_) return;
  // The series leaves its current chart first. Passing nullptr only detaches it.
  if (parent_) parent_->RemoveSeries(this);
  if (chart) chart->AddSeries(this);
}

// Each conversion first brings the chart's layout up to date so the axes use current pixel
// extents.
double Series::XScreenToValue(int x) const { return parent_ ? (parent_->ensure_layout(), parent_->BottomAxis.CalcPosPoint(x)) : 0.0; }
double Series::YScreenToValue(int y) const { return parent_ ? (parent_->ensure_layout(), parent_->LeftAxis.CalcPosPoint(y)) : 0.0; }
int Series::CalcXPosValue(double x) const { return parent_ ? (parent_->ensure_layout(), parent_->BottomAxis.CalcPosValue(x)) : 0; }
int Series::CalcYPosValue(double y) const { return parent_ ? (parent_->ensure_layout(), parent_->LeftAxis.CalcPosValue(y)) : 0; }

int Series::Clicked(int x, int y) const {
  // Inactive or unattached series never report a hit.
  if (!parent_ || !Active) return -1;
  const int n = Count();
  // Pointers and bars first: the point itself.
  for (int i = n - 1; i >= 0; --i) {
    // Points are scanned from last to first, so a later point drawn over an earlier one wins.
    const int px = CalcXPos(i), py = CalcYPos(i);
    if (kind_ == SeriesKind::Bar) {
      // Bar half-width: BarWidth 10 gives 5, BarWidth 0 gives 3, BarWidth 1 gives 2. The vertical
      // hit span runs from the value to the zero line with 2 pixels of slack.
      const int half = std::max(2, BarWidth > 0 ? BarWidth / 2 : 3);
      const int base = CalcYPosValue(0);
      if (std::abs(x - px) <= half && y >= std::min(py, base) - 2 && y <= std::max(py, base) + 2) return i;
    } else if (Pointer.Visible || kind_ == SeriesKind::Point) {
      // The hit box reaches at least 3 pixels each way, even for tiny pointers.
      if (std::abs(x - px) <= std::max(3, Pointer.HorizSize) && std::abs(y - py) <= std::max(3, Pointer.VertSize))
        return i;
    }
  }
  // Point and bar series stop here; only line series go on to test segments.
  if (kind_ != SeriesKind::Line) return -1;
  // Line segments: distance from the pixel to the segment.
  const double tolerance = std::max(3.0, Pen.Width / 2.0 + 1);
  for (int i = 0; i + 1 < n; ++i) {
    const double ax = CalcXPos(i), ay = CalcYPos(i), bx = CalcXPos(i + 1), by = CalcYPos(i + 1);
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // t projects the pixel onto the segment and is clamped to its ends. A zero-length segment uses
    // its start. Example: from (0,0) to (10,0), a click at (5,2) gives t 0.5 and distance 2, a hit
    // on i.
    double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    if (std::hypot(x - (ax + t * dx), y - (ay + t * dy)) <= tolerance) return i;
  }
  return -1;
}

}  // namespace chart
