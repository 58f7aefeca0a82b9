// SPDX-License-Identifier: GPL-3.0-or-later
// The chart: axes, legend, title, attached series, zoom, mouse events, and its drawing onto a canvas,
// into its own bitmap, to the clipboard as a bitmap, or as SVG text made by the same drawing code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/chart/axis.h"
#include "platform/chart/series.h"
#include "platform/gfx/bitmap.h"

namespace chart {

// Mouse buttons and shift-state bits as the form layer passes them.
enum MouseButton { mbLeft, mbRight, mbMiddle };
enum ShiftState : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };

struct LegendSettings {
  bool Visible = true;
  int FontSize = 8;
};

class Chart {
 public:
  Chart();
  ~Chart();
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  std::string Name;
  int Width = 400;
  int Height = 250;
  TColor Color = clWhite;          // panel around the plot
  TColor BackWallColor = clWhite;  // behind the series
  bool GradientVisible = false;    // back wall shaded from GradientStartColor down to GradientEndColor
  TColor GradientStartColor = clWhite;
  TColor GradientEndColor = 0xE0E0E0;
  std::string Title;
  int TitleFontSize = 10;
  LegendSettings Legend;
  bool AllowZoom = true;
  Axis BottomAxis{true};
  Axis LeftAxis{false};

  // Series attached to the chart, drawn in this order.
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  Series* SeriesAt(int i) const { return i >= 0 && i < SeriesCount() ? series_[static_cast<size_t>(i)] : nullptr; }
  int SeriesIndex(const Series* s) const;
  void AddSeries(Series* s);  // moves it here from another chart; already here: nothing
  void RemoveSeries(Series* s);
  void RemoveSeries(int i);
  void RemoveAllSeries();

  // Draws the whole chart into the rectangle of the canvas; the layout is kept for the conversions.
  void Draw(gfx::Canvas& canvas, const gfx::TRect& rect);
  // Draws the chart at Width x Height into its own bitmap and returns it.
  const gfx::Bitmap& Paint();
  const gfx::Bitmap& Picture() const { return picture_; }
  // The chart drawn into the rectangle as an SVG document (the layout for the screen is kept).
  std::string ToSvg(const gfx::TRect& rect);
  void CopyToClipboardBitmap();
  void CopyToClipboardMetafile(const gfx::TRect& rect);

  // Plot area of the last layout: the axes' minimum is at Left / Bottom and maximum at Right / Top
  // (inclusive pixels).
  gfx::TRect ChartRect();

  // Zoom: the axes take the values under the rectangle (pixels); UndoZoom restores the ranges and
  // automatic settings they had before the first zoom.
  void ZoomRect(const gfx::TRect& r);
  // Scales both axes about their centre: 80 shows 100/80 of the range.
  void ZoomPercent(double percent);
  void UndoZoom();
  bool Zoomed() const { return saved_axes_.has_value(); }

  // Input from the form layer, in chart pixels. A left-button drag (no shift keys) down and right
  // zooms to the dragged rectangle; up or left undoes the zoom.
  void MouseDown(MouseButton button, unsigned shift, int x, int y);
  void MouseMove(unsigned shift, int x, int y);
  void MouseUp(MouseButton button, unsigned shift, int x, int y);
  void DblClick();

  std::function<void(MouseButton, unsigned, int, int)> OnMouseDown;
  std::function<void(unsigned, int, int)> OnMouseMove;
  std::function<void(MouseButton, unsigned, int, int)> OnMouseUp;
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void(Series*, int value_index, MouseButton, unsigned, int, int)> OnClickSeries;
  std::function<void()> OnZoom;
  std::function<void()> OnUndoZoom;
  std::function<void(gfx::Canvas&)> OnAfterDraw;
  // Text of legend entry `index` (0 = first entry shown); the series title comes in `text`.
  std::function<void(int index, std::string& text)> OnGetLegendText;
  // Called whenever the chart or one of its series changes, so a view can repaint.
  std::function<void()> OnInvalidate;
  void Invalidate();
  void Repaint() { Invalidate(); }
  // Sets the axis's Minimum and Maximum to the data of the active series now, leaving its automatic
  // settings as they are (BottomAxis or LeftAxis).
  void AdjustMaxMin(Axis& axis);

 private:
  friend class Series;
  struct AxisState {
    bool auto_min, auto_max;
    double minimum, maximum;
  };
  struct Layout {
    gfx::TRect plot;
    bool valid = false;
  };
  void ensure_layout();
  void fit_axes();
  void fit_axis(Axis& axis, bool horizontal);
  void place_axes(const gfx::TRect& plot);
  void draw_series(gfx::Canvas& canvas, const Series& s);
  void draw_legend(gfx::Canvas& canvas, const std::vector<std::pair<const Series*, std::string>>& entries,
                   const gfx::TRect& area);
  std::vector<std::pair<const Series*, std::string>> legend_entries() const;
  void detach(Series* s);

  std::vector<Series*> series_;
  Layout layout_;
  gfx::Bitmap picture_;
  std::optional<std::pair<AxisState, AxisState>> saved_axes_;
  bool dragging_ = false;
  bool drag_moved_ = false;
  gfx::TPoint drag_start_, drag_end_;
};

}  // namespace chart
