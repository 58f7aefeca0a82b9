// SPDX-License-Identifier: GPL-3.0-or-later
// Chart zoom, mouse input, its own bitmap and the copies to the clipboard (bitmap, SVG).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/chart/chart.h"
#include "platform/gfx/svg_recorder.h"
#include "platform/ui/clipboard.h"

namespace chart {

void Chart::ZoomRect(const gfx::TRect& r) {
  // CalcPosPoint turns pixels into values through the axes' pixel extents, so the layout must be
  // current before the rectangle is converted.
  ensure_layout();
  // Only the first zoom takes a snapshot. Later zooms keep it, so UndoZoom goes back to the state
  // before any zoom rather than to the previous zoom.
  if (!saved_axes_)
    saved_axes_ = std::make_pair(
        AxisState{BottomAxis.AutomaticMinimum, BottomAxis.AutomaticMaximum, BottomAxis.Minimum, BottomAxis.Maximum},
        AxisState{LeftAxis.AutomaticMinimum, LeftAxis.AutomaticMaximum, LeftAxis.Minimum, LeftAxis.Maximum});
  // Bottom is the larger pixel row but the smaller left-axis value. The min/max below put each
  // pair in order whichever way round the rectangle was given.
  const double x0 = BottomAxis.CalcPosPoint(r.Left), x1 = BottomAxis.CalcPosPoint(r.Right);
  const double y0 = LeftAxis.CalcPosPoint(r.Bottom), y1 = LeftAxis.CalcPosPoint(r.Top);
  BottomAxis.SetMinMax(std::min(x0, x1), std::max(x0, x1));
  LeftAxis.SetMinMax(std::min(y0, y1), std::max(y0, y1));
  if (OnZoom) OnZoom();
  Invalidate();
}

void Chart::ZoomPercent(double percent) {
  // Zero, negative and NaN percentages are ignored; NaN fails the comparison.
  if (!(percent > 0)) return;
  const gfx::TRect plot = ChartRect();
  // Example: percent 80 gives f = 1.25. A plot from 0 to 400 has cx 200 and hx 250, so the
  // rectangle runs from -50 to 450.
  const double f = 100.0 / percent;
  const double cx = (plot.Left + plot.Right) / 2.0, cy = (plot.Top + plot.Bottom) / 2.0;
  const double hx = (plot.Right - plot.Left) / 2.0 * f, hy = (plot.Bottom - plot.Top) / 2.0 * f;
  // Pixels beyond the plot convert by the same linear rule, so the rectangle may exceed it.
  ZoomRect({static_cast<int>(std::lround(cx - hx)), static_cast<int>(std::lround(cy - hy)),
            static_cast<int>(std::lround(cx + hx)), static_cast<int>(std::lround(cy + hy))});
}

void Chart::UndoZoom() {
  if (!saved_axes_) return;
  // The pair is copied out before the reset, which destroys the stored value.
  const auto [b, l] = *saved_axes_;
  // The snapshot is cleared before the callback, so Zoomed() is already false inside OnUndoZoom.
  saved_axes_.reset();
  // The fields are assigned directly, so both the automatic flags and the ranges return exactly to
  // the snapshot.
  BottomAxis.AutomaticMinimum = b.auto_min;
  BottomAxis.AutomaticMaximum = b.auto_max;
  BottomAxis.Minimum = b.minimum;
  BottomAxis.Maximum = b.maximum;
  LeftAxis.AutomaticMinimum = l.auto_min;
  LeftAxis.AutomaticMaximum = l.auto_max;
  LeftAxis.Minimum = l.minimum;
  LeftAxis.Maximum = l.maximum;
  if (OnUndoZoom) OnUndoZoom();
  Invalidate();
}

void Chart::MouseDown(MouseButton button, unsigned shift, int x, int y) {
  ensure_layout();
  // Series are tested from last to first, the reverse of drawing order, so the series drawn on top
  // wins. Only that first hit is reported.
  for (int i = SeriesCount() - 1; i >= 0; --i) {
    Series* s = series_[static_cast<size_t>(i)];
    const int index = s->Clicked(x, y);
    if (index >= 0) {
      if (OnClickSeries) OnClickSeries(s, index, button, shift, x, y);
      break;
    }
  }
  if (button == mbLeft && !(shift & (ssShift | ssCtrl | ssAlt)) && AllowZoom) {
    dragging_ = true;
    drag_moved_ = false;
    drag_start_ = drag_end_ = {x, y};
  }
  if (OnMouseDown) OnMouseDown(button, shift, x, y);
}

void Chart::MouseMove(unsigned shift, int x, int y) {
  if (dragging_) {
    drag_end_ = {x, y};
    // Once the pointer has gone more than 3 pixels from the start on either axis, the drag stays
    // marked as moved even if it comes back.
    if (std::abs(x - drag_start_.X) > 3 || std::abs(y - drag_start_.Y) > 3) drag_moved_ = true;
    if (drag_moved_) Invalidate();
  }
  if (OnMouseMove) OnMouseMove(shift, x, y);
}

void Chart::MouseUp(MouseButton button, unsigned shift, int x, int y) {
  bool zoomed = false;
  // Only a left-button release ends a drag; other buttons leave it running.
  if (dragging_ && button == mbLeft) {
    drag_end_ = {x, y};
    if (std::abs(x - drag_start_.X) > 3 || std::abs(y - drag_start_.Y) > 3) drag_moved_ = true;
    dragging_ = false;
    if (drag_moved_) {
      zoomed = true;
      // Only a drag that moved down and right zooms. Any other moved drag undoes the zoom, for
      // example from (10,10) to (50,8).
      if (drag_end_.X > drag_start_.X && drag_end_.Y > drag_start_.Y)
        ZoomRect({drag_start_.X, drag_start_.Y, drag_end_.X, drag_end_.Y});
      else
        UndoZoom();
    }
    drag_moved_ = false;
  }
  if (OnMouseUp) OnMouseUp(button, shift, x, y);
  // A drag that moved suppresses OnClick. A press that did not move, or that started no drag,
  // still fires it.
  if (!zoomed && OnClick) OnClick();
}

void Chart::DblClick() {
  if (OnDblClick) OnDblClick();
}

const gfx::Bitmap& Chart::Paint() {
  // The picture is resized to the chart's Width x Height and fully redrawn each time.
  picture_.SetSize(Width, Height);
  Draw(picture_.Canvas(), {0, 0, Width, Height});
  return picture_;
}

std::string Chart::ToSvg(const gfx::TRect& rect) {
  // Draw replaces the layout and the axes' pixel extents with those for the SVG rectangle.
  // Restoring them afterwards keeps later mouse conversions tied to the screen drawing.
  const Layout screen = layout_;
  const int saved[4] = {BottomAxis.start_, BottomAxis.end_, LeftAxis.start_, LeftAxis.end_};
  gfx::Bitmap none;  // nothing is rasterised: the recorder takes the drawing
  // The recorder is sized to Right x Bottom, so a rectangle with a non-zero origin still fits.
  gfx::SvgRecorder recorder(rect.Right, rect.Bottom);
  none.Canvas().set_recorder(&recorder);
  Draw(none.Canvas(), rect);
  // The recorder is destroyed before `none`, so the canvas must drop its pointer first.
  none.Canvas().set_recorder(nullptr);
  layout_ = screen;
  BottomAxis.start_ = saved[0];
  BottomAxis.end_ = saved[1];
  LeftAxis.start_ = saved[2];
  LeftAxis.end_ = saved[3];
  return recorder.str();
}

void Chart::CopyToClipboardBitmap() { ui::clipboard().Assign(Paint()); }

void Chart::CopyToClipboardMetafile(const gfx::TRect& rect) { ui::clipboard().SetSvg(ToSvg(rect)); }

}  // namespace chart
