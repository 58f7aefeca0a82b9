// SPDX-License-Identifier: GPL-3.0-or-later
// Chart series list, automatic axis ranges, layout and drawing.
#include "platform/chart/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/chart/format_float.h"
#include "platform/gfx/font_engine.h"
#include "platform/gfx/svg_recorder.h"

namespace chart {

namespace {

// Tick length in pixels; the label, title and margin offsets of both axes are measured from it.
constexpr int kTick = 4;

// Keeps and restores the canvas settings the chart changes.
struct CanvasState {
  // Draw builds one at its start, so the pen, brush, font, pen position and copy mode it changes
  // are put back on every return path, including after the after-draw hook.
  gfx::Canvas& c;
  gfx::TPen pen;
  gfx::TBrush brush;
  gfx::TFont font;
  gfx::TPoint pos;
  int copy_mode;
  explicit CanvasState(gfx::Canvas& canvas)
      : c(canvas), pen(canvas.Pen), brush(canvas.Brush), font(canvas.Font), pos(canvas.PenPos),
        copy_mode(canvas.CopyMode) {}
  ~CanvasState() {
    c.CopyMode = copy_mode;
    c.Pen = pen;
    c.Brush = brush;
    c.Font = font;
    c.PenPos = pos;
  }
};

TColor mix(TColor a, TColor b, double t) {
  auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return gfx::RGB(m(gfx::GetRValue(a), gfx::GetRValue(b)), m(gfx::GetGValue(a), gfx::GetGValue(b)),
                  m(gfx::GetBValue(a), gfx::GetBValue(b)));
}

// Cuts the segment to the rectangle (Liang-Barsky); false when nothing of it is inside.
bool clip_segment(double& x0, double& y0, double& x1, double& y1, double left, double top, double right,
                  double bottom) {
  // t0 and t1 bound the kept part of the segment. Each edge's p and q either raises t0 (entering)
  // or lowers t1 (leaving), and p == 0 means the segment runs parallel to that edge and lies
  // wholly outside when q < 0. For x from -10 to 10 against left 0 and right 5, t0 = 0.5 and t1 =
  // 0.75, which keeps x from 0 to 5.
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
    if (t0 > t1) return false;
  }
  // The start is copied first because x0 and y0 are overwritten before the end is computed from
  // them.
  const double ax = x0, ay = y0;
  x0 = ax + t0 * dx;
  y0 = ay + t0 * dy;
  x1 = ax + t1 * dx;
  y1 = ay + t1 * dy;
  return true;
}

// Text turned a quarter anticlockwise (reading upwards), its top-left corner at (x, y).
void vertical_text(gfx::Canvas& canvas, int x, int y, const std::string& text, TColor background) {
  // The text is drawn flat on a bitmap filled with the background, then pixel (c, r) moves to row
  // w - 1 - c, column r, so the text's start ends up at the bottom. The background is made
  // transparent so that only the glyphs cover the canvas.
  const int w = canvas.TextWidth(text), h = canvas.TextHeight(text);
  if (w <= 0 || h <= 0) return;
  gfx::Bitmap flat(w, h);
  flat.Fill(background);
  flat.Canvas().Font = canvas.Font;
  flat.Canvas().Brush.Style = gfx::bsClear;
  flat.Canvas().TextOut(0, 0, text);
  gfx::Bitmap turned(h, w);
  for (int r = 0; r < h; ++r) {
    const TColor* row = flat.ScanLine(r);
    for (int c = 0; c < w; ++c) turned.ScanLine(w - 1 - c)[r] = row[c];
  }
  turned.SetTransparentColor(background);
  turned.Transparent = true;
  const int saved = canvas.CopyMode;
  canvas.CopyMode = gfx::cmSrcCopy;
  canvas.Draw(x, y, turned);
  canvas.CopyMode = saved;
}

}  // namespace

Chart::Chart() = default;

// Clears each series' back pointer so that a series outliving the chart no longer refers to it;
// the shown code never deletes a series.
Chart::~Chart() {
  for (Series* s : series_) s->parent_ = nullptr;
}

// Linear search by address; -1 when the series is not in this chart.
int Chart::SeriesIndex(const Series* s) const {
  for (int i = 0; i < SeriesCount(); ++i)
    if (series_[static_cast<size_t>(i)] == s) return i;
  return -1;
}

// A null series, or one already here, is ignored, so the list never holds duplicates; a series in
// another chart is removed from it first, since it has one parent.
void Chart::AddSeries(Series* s) {
  if (!s || s->parent_ == this) return;
  if (s->parent_) s->parent_->RemoveSeries(s);
  series_.push_back(s);
  s->parent_ = this;
  Invalidate();
}

// Removes every occurrence without invalidating; callers check ownership and invalidate
// themselves.
void Chart::detach(Series* s) {
  series_.erase(std::remove(series_.begin(), series_.end(), s), series_.end());
  s->parent_ = nullptr;
}

void Chart::RemoveSeries(Series* s) {
  if (!s || s->parent_ != this) return;
  detach(s);
  Invalidate();
}

void Chart::RemoveSeries(int i) { RemoveSeries(SeriesAt(i)); }

// Parents are cleared before the list is emptied, so that no series keeps pointing at this chart.
void Chart::RemoveAllSeries() {
  for (Series* s : series_) s->parent_ = nullptr;
  series_.clear();
  Invalidate();
}

void Chart::Invalidate() {
  if (OnInvalidate) OnInvalidate();
}

// Automatic ends from the data of the active series; a fixed range that is empty or reversed is
// widened or put in order so that the scale stays usable.
void Chart::fit_axis(Axis& axis, bool horizontal) {
  // Automatic ends take the finite values of the active series (only positive ones on a log axis).
  // With no data the range becomes 0..1 (log 1..10). A single value v widens to v +- 10% (0 widens
  // to -1..1), and on a log axis to v/10..v*10.
  const bool log = axis.Logarithmic;
  if (axis.AutomaticMinimum || axis.AutomaticMaximum) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Series* s : series_) {
      if (!s->Active) continue;
      const ValueList& values = horizontal ? s->XValues : s->YValues;
      for (double v : values.values())
        if (std::isfinite(v) && (!log || v > 0)) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      // Vertical bars on a linear axis must reach 0 from their value, so 0 joins the range.
      if (s->Kind() == SeriesKind::Bar && s->Count() > 0) {
        if (!horizontal && !log) {
          lo = std::min(lo, 0.0);
          hi = std::max(hi, 0.0);
        } else if (horizontal) {
          // Room for half a bar at both ends.
          double spacing = std::numeric_limits<double>::infinity();
          // Sorted copy; spacing is the smallest positive gap, so duplicates are skipped. Xs of 1,
          // 2 and 4 give spacing 1 and extend the range to 0.5..4.5; a single bar leaves spacing
          // infinite and adds nothing.
          std::vector<double> xs = s->XValues.values();
          std::sort(xs.begin(), xs.end());
          for (size_t k = 1; k < xs.size(); ++k)
            if (xs[k] > xs[k - 1]) spacing = std::min(spacing, xs[k] - xs[k - 1]);
          if (std::isfinite(spacing) && !log) {
            lo = std::min(lo, xs.front() - spacing / 2);
            hi = std::max(hi, xs.back() + spacing / 2);
          }
        }
      }
    }
    if (lo > hi) {
      lo = log ? 1 : 0;
      hi = log ? 10 : 1;
    } else if (lo == hi) {
      if (log) {
        lo /= 10;
        hi *= 10;
      } else {
        const double d = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo -= d;
        hi += d;
      }
    }
    if (axis.AutomaticMinimum) axis.Minimum = lo;
    if (axis.AutomaticMaximum) axis.Maximum = hi;
  }
  // These repairs apply to fixed ends as well: non-finite ends are reset, reversed ends swapped
  // and equal ends spread by 1. A log axis with a non-positive minimum gets Maximum/1000, so a
  // fixed -5..100 becomes 0.1..100.
  double& a = axis.Minimum;
  double& b = axis.Maximum;
  if (!std::isfinite(a)) a = 0;
  if (!std::isfinite(b)) b = a + 1;
  if (a > b) std::swap(a, b);
  if (a == b) b = a + 1;
  if (log && a <= 0) a = b > 0 ? b / 1000 : 1;
  if (log && b <= a) b = a * 10;
}

// Fits the axis as if fully automatic, then restores both flags. Minimum and Maximum now hold the
// data range even on a fixed axis, and later drawings keep it because the flags are off again.
void Chart::AdjustMaxMin(Axis& axis) {
  const bool auto_min = axis.AutomaticMinimum, auto_max = axis.AutomaticMaximum;
  axis.SetAutomatic(true);
  // The bottom axis is recognised by its address; any other axis is fitted from the Y values.
  fit_axis(axis, &axis == &BottomAxis);
  axis.AutomaticMinimum = auto_min;
  axis.AutomaticMaximum = auto_max;
  Invalidate();
}

void Chart::fit_axes() {
  fit_axis(BottomAxis, true);
  fit_axis(LeftAxis, false);
}

// LeftAxis's Minimum goes at the plot's bottom pixel and its Maximum at the top pixel, so larger
// values get smaller y.
void Chart::place_axes(const gfx::TRect& plot) {
  BottomAxis.start_ = plot.Left;
  BottomAxis.end_ = plot.Right;
  LeftAxis.start_ = plot.Bottom;
  LeftAxis.end_ = plot.Top;
}

// OnGetLegendText gets the index among the entries shown so far, not the series' index in the
// chart.
std::vector<std::pair<const Series*, std::string>> Chart::legend_entries() const {
  std::vector<std::pair<const Series*, std::string>> entries;
  for (const Series* s : series_) {
    if (!s->Active || !s->ShowInLegend) continue;
    std::string text = s->Title;
    if (OnGetLegendText) OnGetLegendText(static_cast<int>(entries.size()), text);
    // A trailing line break ends the entry's text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    entries.emplace_back(s, text);
  }
  return entries;
}

void Chart::ensure_layout() {
  if (layout_.valid) return;
  gfx::Bitmap none;
  // The after-draw hook is moved out for this measuring pass, so it runs only for real drawings,
  // and is restored afterwards.
  auto after = std::move(OnAfterDraw);
  OnAfterDraw = nullptr;
  // Drawing onto an empty bitmap's canvas only fills layout_ and the axes' pixel ends from Width
  // and Height.
  Draw(none.Canvas(), {0, 0, Width, Height});
  OnAfterDraw = std::move(after);
}

gfx::TRect Chart::ChartRect() {
  ensure_layout();
  return layout_.plot;
}

// Layout comes before painting: the axes are fitted, the margins for the title, legend and bottom
// labels are measured, the left ticks set the left margin, and then the plot rectangle fixes
// start_ and end_, which every CalcPosValue below depends on.
void Chart::Draw(gfx::Canvas& canvas, const gfx::TRect& rect) {
  CanvasState keep(canvas);
  canvas.Pen = gfx::TPen{};
  canvas.Brush = gfx::TBrush{};
  canvas.Font = gfx::TFont{};
  canvas.CopyMode = gfx::cmSrcCopy;
  // Fitting comes first because the label widths measured below depend on the final range.
  fit_axes();

  // Title and legend take the top and the right.
  int top = rect.Top + 4;
  canvas.Font.Size = TitleFontSize;
  const int title_h = Title.empty() ? 0 : canvas.TextHeight(Title);
  if (!Title.empty()) top += title_h + 4;
  canvas.Font.Size = Legend.FontSize;
  const auto entries = Legend.Visible ? legend_entries() : decltype(legend_entries()){};
  int legend_w = 0;
  for (const auto& e : entries) legend_w = std::max(legend_w, canvas.TextWidth(e.second));
  // The 34 pixels make room for the sample line or box, since the entry's text starts 29 pixels
  // in.
  if (!entries.empty()) legend_w += 34;
  // The last label of the bottom axis is centred on the plot's right end: leave room for its half.
  canvas.Font.Size = BottomAxis.LabelFontSize;
  int widest = 0;
  // Before the ticks are known, the labels of both ends and of the middle stand in for the widest
  // label; 40 pixels wide gives a right margin of 24, never less than 12.
  for (double v : {BottomAxis.Minimum, BottomAxis.Maximum, (BottomAxis.Minimum + BottomAxis.Maximum) / 2})
    widest = std::max(widest, canvas.TextWidth(BottomAxis.label(v)));
  const int right_margin = BottomAxis.Visible ? std::max(12, widest / 2 + 4) : 12;
  const int right = rect.Right - right_margin - (entries.empty() ? 0 : legend_w + 8);

  // Bottom axis: labels, then its title.
  canvas.Font.Size = BottomAxis.LabelFontSize;
  const int bottom_label_h = canvas.TextHeight("0");
  canvas.Font.Size = BottomAxis.TitleFontSize;
  const int bottom_title_h = BottomAxis.Title.empty() ? 0 : canvas.TextHeight(BottomAxis.Title) + 2;
  // The plot's bottom leaves room, from the panel's bottom, for a 4-pixel margin, a tick, a
  // 2-pixel gap, the label row and the title row.
  const int bottom = rect.Bottom - 4 - (BottomAxis.Visible ? kTick + 2 + bottom_label_h + bottom_title_h : 0) - 1;
  canvas.Font.Size = LeftAxis.LabelFontSize;
  const int left_label_h = canvas.TextHeight("0");
  // Lowering the top by half a label height keeps the topmost left label, centred on its tick,
  // from being cut.
  top += left_label_h / 2;

  // Left axis: its labels' width depends on the steps, which depend on the height.
  LeftAxis.start_ = bottom;
  LeftAxis.end_ = top;
  LeftAxis.compute_ticks(bottom - top, left_label_h * 2);
  int label_w = 0;
  for (double v : LeftAxis.ticks()) label_w = std::max(label_w, canvas.TextWidth(LeftAxis.label(v)));
  canvas.Font.Size = LeftAxis.TitleFontSize;
  const int left_title_w = LeftAxis.Title.empty() ? 0 : canvas.TextHeight(LeftAxis.Title) + 4;
  const int left = rect.Left + 6 + (LeftAxis.Visible ? label_w + kTick + 4 + left_title_w : 0);

  // The plot is at least one pixel wide and high, so neither axis ever gets start_ == end_.
  gfx::TRect plot{left, top, std::max(left + 1, right), std::max(top + 1, bottom)};
  layout_.plot = plot;
  layout_.valid = true;
  place_axes(plot);
  // Label width from the ends of the range (above), before the steps are known.
  BottomAxis.compute_ticks(plot.Right - plot.Left, widest + 12);

  // Panel and back wall.
  canvas.Brush.Color = Color;
  canvas.FillRect(rect);
  // The wall includes the column at plot.Right and the row at plot.Bottom, where the Maximum of
  // the bottom axis and the Minimum of the left axis fall.
  const gfx::TRect wall{plot.Left, plot.Top, plot.Right + 1, plot.Bottom + 1};
  if (GradientVisible) {
    for (int y = wall.Top; y < wall.Bottom; ++y) {
      // One row at a time, from the start colour at the top to the end colour at the bottom; a
      // one-row wall takes the start colour.
      canvas.Brush.Color = mix(GradientStartColor, GradientEndColor,
                               wall.Height() > 1 ? double(y - wall.Top) / (wall.Height() - 1) : 0);
      canvas.FillRect({wall.Left, y, wall.Right, y + 1});
    }
  } else {
    canvas.Brush.Color = BackWallColor;
    canvas.FillRect(wall);
  }

  // Grid.
  canvas.Pen = gfx::TPen{clSilver, 1, gfx::psDot, gfx::pmCopy};
  if (BottomAxis.Visible && BottomAxis.Grid)
    for (double v : BottomAxis.ticks()) {
      const int x = BottomAxis.CalcPosValue(v);
      // The strict test skips ticks on the frame itself, so only the inner grid lines are drawn.
      if (x <= plot.Left || x >= plot.Right) continue;
      canvas.MoveTo(x, plot.Top + 1);
      canvas.LineTo(x, plot.Bottom);
    }
  if (LeftAxis.Visible && LeftAxis.Grid)
    for (double v : LeftAxis.ticks()) {
      const int y = LeftAxis.CalcPosValue(v);
      if (y <= plot.Top || y >= plot.Bottom) continue;
      canvas.MoveTo(plot.Left + 1, y);
      canvas.LineTo(plot.Right, y);
    }

  // Series, inside the plot only.
  const bool had_clip = canvas.HasClipRect();
  const gfx::TRect outer_clip = canvas.UserClipRect();
  canvas.SetClipRect(had_clip ? gfx::intersect(wall, outer_clip) : wall);
  for (const Series* s : series_)
    if (s->Active) draw_series(canvas, *s);
  if (had_clip)
    canvas.SetClipRect(outer_clip);
  else
    canvas.ResetClipRect();

  // Frame, ticks and labels.
  canvas.Pen = gfx::TPen{};
  canvas.Brush.Style = gfx::bsClear;
  canvas.Rectangle(wall);
  canvas.Font = gfx::TFont{};
  if (BottomAxis.Visible) {
    canvas.Font.Size = BottomAxis.LabelFontSize;
    for (double v : BottomAxis.ticks()) {
      const int x = BottomAxis.CalcPosValue(v);
      canvas.MoveTo(x, plot.Bottom + 1);
      canvas.LineTo(x, plot.Bottom + 1 + kTick);
      const std::string text = BottomAxis.label(v);
      // Centred under its tick, but never cut by the chart's edges.
      const int w = canvas.TextWidth(text);
      // Panel 0..400, a tick at 398 and a label 30 wide: min(383, 369) = 369, so the label ends
      // inside the edge.
      const int text_x = std::max(rect.Left + 1, std::min(x - w / 2, rect.Right - 1 - w));
      canvas.TextOut(text_x, plot.Bottom + 2 + kTick, text);
    }
    if (!BottomAxis.Title.empty()) {
      canvas.Font.Size = BottomAxis.TitleFontSize;
      canvas.TextOut((plot.Left + plot.Right - canvas.TextWidth(BottomAxis.Title)) / 2,
                     plot.Bottom + 2 + kTick + bottom_label_h + 2, BottomAxis.Title);
    }
  }
  if (LeftAxis.Visible) {
    canvas.Font.Size = LeftAxis.LabelFontSize;
    for (double v : LeftAxis.ticks()) {
      const int y = LeftAxis.CalcPosValue(v);
      canvas.MoveTo(plot.Left - 1, y);
      canvas.LineTo(plot.Left - 1 - kTick, y);
      const std::string text = LeftAxis.label(v);
      // Right-aligned against the tick and centred on it vertically.
      canvas.TextOut(plot.Left - 2 - kTick - canvas.TextWidth(text), y - left_label_h / 2, text);
    }
    if (!LeftAxis.Title.empty()) {
      canvas.Font.Size = LeftAxis.TitleFontSize;
      const int w = canvas.TextWidth(LeftAxis.Title);
      // When the canvas records SVG, the title is recorded once as vertical text, anchored at its
      // lower end where upward text begins, and the recorder is detached while the rotated bitmap
      // is drawn, so the bitmap is not recorded a second time.
      if (canvas.recorder()) {
        gfx::SvgRecorder* rec = canvas.recorder();
        rec->text_vertical(rect.Left + 4, (plot.Top + plot.Bottom + w) / 2, gfx::fonts::metrics(canvas.Font).ascent,
                           LeftAxis.Title, canvas.Font);
        canvas.set_recorder(nullptr);
        vertical_text(canvas, rect.Left + 4, (plot.Top + plot.Bottom - w) / 2, LeftAxis.Title, Color);
        canvas.set_recorder(rec);
      } else {
        vertical_text(canvas, rect.Left + 4, (plot.Top + plot.Bottom - w) / 2, LeftAxis.Title, Color);
      }
    }
  }

  // The legend starts 8 pixels right of the plot, in the width reserved for it above.
  if (!entries.empty()) draw_legend(canvas, entries, {right + 8, plot.Top, right + 8 + legend_w, plot.Bottom});
  if (!Title.empty()) {
    canvas.Font = gfx::TFont{};
    canvas.Font.Size = TitleFontSize;
    canvas.Brush.Style = gfx::bsClear;
    canvas.TextOut((rect.Left + rect.Right - canvas.TextWidth(Title)) / 2, rect.Top + 4, Title);
  }
  // The hook starts from the default pen, brush and font; CanvasState puts the caller's settings
  // back afterwards.
  if (OnAfterDraw) {
    canvas.Pen = gfx::TPen{};
    canvas.Brush = gfx::TBrush{};
    canvas.Font = gfx::TFont{};
    OnAfterDraw(canvas);
  }
  // The corners are put in order and the far ones taken one pixel further, so that the rectangle
  // includes both drag points whichever way the drag went.
  if (dragging_ && drag_moved_) {
    canvas.DrawFocusRect({std::min(drag_start_.X, drag_end_.X), std::min(drag_start_.Y, drag_end_.Y),
                          std::max(drag_start_.X, drag_end_.X) + 1, std::max(drag_start_.Y, drag_end_.Y) + 1});
  }
}

void Chart::draw_legend(gfx::Canvas& canvas, const std::vector<std::pair<const Series*, std::string>>& entries,
                        const gfx::TRect& area) {
  canvas.Font = gfx::TFont{};
  canvas.Font.Size = Legend.FontSize;
  const int line_h = canvas.TextHeight("0") + 2;
  // Box height: one line per entry plus 6, but no lower than the plot's bottom.
  const int h = static_cast<int>(entries.size()) * line_h + 6;
  canvas.Pen = gfx::TPen{};
  canvas.Brush = gfx::TBrush{clWhite, gfx::bsSolid};
  canvas.Rectangle(area.Left, area.Top, area.Right, std::min(area.Bottom, area.Top + h));
  int y = area.Top + 3;
  for (const auto& [s, text] : entries) {
    // The sample takes the first value's colour when there is one, otherwise the series colour;
    // line series get a short line with the pen width kept within 1..3, other series a 9-pixel
    // square.
    const TColor c = s->Count() > 0 ? s->ValueColor(0) : s->SeriesColor;
    const int mid = y + line_h / 2;
    if (s->Kind() == SeriesKind::Line) {
      canvas.Pen = gfx::TPen{c, std::max(1, std::min(3, s->Pen.Width)), gfx::psSolid, gfx::pmCopy};
      canvas.MoveTo(area.Left + 5, mid);
      canvas.LineTo(area.Left + 24, mid);
    } else {
      canvas.Pen = gfx::TPen{c};
      canvas.Brush = gfx::TBrush{c, gfx::bsSolid};
      canvas.Rectangle(area.Left + 10, mid - 4, area.Left + 19, mid + 5);
    }
    canvas.Brush.Style = gfx::bsClear;
    canvas.TextOut(area.Left + 29, y + 1, text);
    y += line_h;
  }
}

void Chart::draw_series(gfx::Canvas& canvas, const Series& s) {
  const int n = s.Count();
  if (n == 0) return;
  const gfx::TRect& plot = layout_.plot;
  // Values a log axis cannot show, and non-numbers, break the line.
  auto usable = [&](int i) {
    const double x = s.XValues.Value(i), y = s.YValues.Value(i);
    return std::isfinite(x) && std::isfinite(y) && (!BottomAxis.Logarithmic || x > 0) &&
           (!LeftAxis.Logarithmic || y > 0);
  };
  auto px = [&](int i) { return BottomAxis.CalcPosValue(s.XValues.Value(i)); };
  auto py = [&](int i) { return LeftAxis.CalcPosValue(s.YValues.Value(i)); };

  if (s.Kind() == SeriesKind::Line) {
    canvas.Pen = s.Pen;
    canvas.Pen.Mode = gfx::pmCopy;
    // The margin lets wide pens extend past the plot; the canvas clip set in Draw trims what lies
    // beyond the wall.
    const double margin = 4 + s.Pen.Width;
    bool have_last = false;
    for (int i = 0; i < n; ++i) {
      if (!usable(i)) {
        have_last = false;
        continue;
      }
      if (have_last) {
        canvas.Pen.Color = s.ValueColor(i);
        // A segment with both ends within the margin is drawn as is; otherwise it is cut to the
        // enlarged rectangle, and dropped when nothing of it falls inside.
        double x0 = px(i - 1), y0 = py(i - 1), x1 = px(i), y1 = py(i);
        const bool whole = x0 >= plot.Left - margin && x0 <= plot.Right + margin && x1 >= plot.Left - margin &&
                           x1 <= plot.Right + margin && y0 >= plot.Top - margin && y0 <= plot.Bottom + margin &&
                           y1 >= plot.Top - margin && y1 <= plot.Bottom + margin;
        if (whole || clip_segment(x0, y0, x1, y1, plot.Left - margin, plot.Top - margin, plot.Right + margin,
                                  plot.Bottom + margin)) {
          canvas.MoveTo(static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)));
          canvas.LineTo(static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)));
        }
      }
      // For points 0, 1, a non-number, 3 and 4, the segments drawn are 0-1 and 3-4.
      have_last = true;
    }
    // The last point's own pixel, which the line leaves out.
    if (s.Pen.Width <= 1 && s.Pen.Style != gfx::psClear && usable(n - 1)) {
      canvas.Pen.Color = s.ValueColor(n - 1);
      canvas.Brush = gfx::TBrush{s.ValueColor(n - 1), gfx::bsSolid};
      canvas.FillRect({px(n - 1), py(n - 1), px(n - 1) + 1, py(n - 1) + 1});
    }
  }
  if (s.Kind() == SeriesKind::Bar) {
    // The width is 70% of the smallest non-zero pixel gap between neighbours in series order: a
    // gap of 20 gives 14. A single bar starts from the plot's width.
    int spacing = plot.Right - plot.Left;
    for (int i = 1; i < n; ++i) {
      const int d = std::abs(px(i) - px(i - 1));
      if (d > 0) spacing = std::min(spacing, d);
    }
    const int width = s.BarWidth > 0 ? s.BarWidth : std::max(1, spacing * 7 / 10);
    // Bars rise from 0, kept within the axis range, or from the axis minimum on a log axis.
    const double base_value = LeftAxis.Logarithmic ? LeftAxis.Minimum : std::clamp(0.0, LeftAxis.Minimum, LeftAxis.Maximum);
    const int base = LeftAxis.CalcPosValue(base_value);
    for (int i = 0; i < n; ++i) {
      if (!usable(i)) continue;
      // Far-off values are limited to 10 pixels beyond the plot, so bar rectangles stay short and
      // the clip trims them.
      const int x = px(i), y = std::clamp(py(i), plot.Top - 10, plot.Bottom + 10);
      if (x + width < plot.Left || x - width > plot.Right) continue;
      const TColor c = s.ValueColor(i);
      canvas.Brush = gfx::TBrush{c, gfx::bsSolid};
      // Bars at least 4 pixels wide get a black outline; narrower ones are outlined in their own
      // colour.
      canvas.Pen = gfx::TPen{width >= 4 ? clBlack : c};
      canvas.Rectangle(x - width / 2, std::min(y, base), x - width / 2 + width, std::max(y, base) + 1);
      if (s.MarksVisible) {
        canvas.Font = gfx::TFont{};
        const std::string text = format_float("#,##0.###", s.YValues.Value(i));
        const int tw = canvas.TextWidth(text), th = canvas.TextHeight(text);
        canvas.Brush = gfx::TBrush{0xE1FFFF, gfx::bsSolid};
        canvas.Pen = gfx::TPen{clGray};
        // The mark sits 6 pixels above the bar's upper end, which for a negative bar is the base.
        const int top = std::min(y, base) - th - 6;
        canvas.Rectangle(x - tw / 2 - 2, top, x - tw / 2 + tw + 2, top + th + 2);
        canvas.Brush.Style = gfx::bsClear;
        canvas.TextOut(x - tw / 2, top + 1, text);
      }
    }
  }
  if (s.Kind() == SeriesKind::Point || (s.Kind() == SeriesKind::Line && s.Pointer.Visible)) {
    // The sizes are half-extents: a marker covers 2h + 1 by 2v + 1 pixels around the point.
    const int h = std::max(0, s.Pointer.HorizSize), v = std::max(0, s.Pointer.VertSize);
    for (int i = 0; i < n; ++i) {
      if (!usable(i)) continue;
      const int x = px(i), y = py(i);
      if (x + h < plot.Left || x - h > plot.Right || y + v < plot.Top || y - v > plot.Bottom) continue;
      const TColor c = s.ValueColor(i);
      canvas.Pen = gfx::TPen{c};
      canvas.Brush = gfx::TBrush{c, gfx::bsSolid};
      switch (s.Pointer.Style) {
        case psCircle: canvas.Ellipse(x - h, y - v, x + h + 1, y + v + 1); break;
        case psTriangle: canvas.Polygon({{x, y - v}, {x + h, y + v}, {x - h, y + v}}); break;
        case psDownTriangle: canvas.Polygon({{x - h, y - v}, {x + h, y - v}, {x, y + v}}); break;
        case psDiamond: canvas.Polygon({{x, y - v}, {x + h, y}, {x, y + v}, {x - h, y}}); break;
        case psCross:
        case psStar:
        case psDiagCross:
          // The star draws both the upright and the diagonal cross, the cross only the first, and
          // the diagonal cross only the second.
          if (s.Pointer.Style != psDiagCross) {
            canvas.MoveTo(x - h, y);
            canvas.LineTo(x + h + 1, y);
            canvas.MoveTo(x, y - v);
            canvas.LineTo(x, y + v + 1);
          }
          if (s.Pointer.Style != psCross) {
            canvas.MoveTo(x - h, y - v);
            canvas.LineTo(x + h + 1, y + v + 1);
            canvas.MoveTo(x + h, y - v);
            // The ends go one pixel further so that the line also covers its last corner pixel.
            canvas.LineTo(x - h - 1, y + v + 1);
          }
          break;
        case psSmallDot: canvas.FillRect({x, y, x + 1, y + 1}); break;
        // Any other style draws a filled square of the marker's size.
        default: canvas.Rectangle(x - h, y - v, x + h + 1, y + v + 1);
      }
    }
  }
}

}  // namespace chart
