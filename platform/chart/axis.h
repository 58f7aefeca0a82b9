// SPDX-License-Identifier: GPL-3.0-or-later
// A chart axis: automatic or fixed range, label step, titles, label format, logarithmic scale,
// and the conversion between values and pixels of the last layout.
#pragma once

#include <string>
#include <vector>

namespace chart {

class Axis {
 public:
  explicit Axis(bool horizontal) : horizontal_(horizontal) {}

  // Automatic ends follow the data of the active series at each drawing; after a drawing Minimum and
  // Maximum hold the range shown, so turning Automatic off keeps the current range.
  bool AutomaticMinimum = true;
  bool AutomaticMaximum = true;
  bool Automatic() const { return AutomaticMinimum && AutomaticMaximum; }
  void SetAutomatic(bool automatic) { AutomaticMinimum = AutomaticMaximum = automatic; }
  double Minimum = 0;
  double Maximum = 1;
  // Fixes both ends (automatic scaling off).
  void SetMinMax(double minimum, double maximum);

  // Wanted distance between labels in axis units; 0 lets the axis choose. A step that would crowd the
  // labels is widened.
  double Increment = 0;
  std::string Title;
  int TitleFontSize = 8;
  // Picture of the labels (format_float); empty: as many decimals as the label step needs, in
  // powers of ten for steps below 0.0001 or values from 1e7 on.
  std::string LabelFormat = "#,##0.###";
  // The label text of a value by LabelFormat.
  std::string label(double value) const;
  int LabelFontSize = 8;
  bool Logarithmic = false;
  bool Visible = true;
  bool Grid = true;

  bool Horizontal() const { return horizontal_; }
  // Pixel of a value along the axis, and back, for the last layout (first and last pixel of the axis).
  int CalcPosValue(double value) const;
  double CalcPosPoint(int pixel) const;
  int IStartPos() const { return start_; }
  int IEndPos() const { return end_; }

  // Label values of the current range (filled by the layout).
  const std::vector<double>& ticks() const { return ticks_; }

 private:
  friend class Chart;
  double scaled(double v) const;    // value on the linear scale of the axis (log10 when logarithmic)
  double unscaled(double s) const;  // inverse of scaled
  void compute_ticks(int pixels, int label_size_px);

  bool horizontal_;
  int start_ = 0, end_ = 1;  // pixel of Minimum and of Maximum
  std::vector<double> ticks_;
};

}  // namespace chart
