// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas rasteriser: lines, rectangles, ellipses, pies and polygons on the bitmap's rows.
// Shapes are built from horizontal spans so that xor and not modes touch every pixel exactly once.
#include "platform/gfx/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/svg_recorder.h"

namespace gfx {

namespace {

// Combines the destination pixel d with colour c by pen mode, masking the result to 24 bits. For
// example, pmXor with d = 0xFF0000 and c = 0xFFFFFF gives 0x00FFFF. pmNop, and any mode not
// listed, keeps d.
inline TColor apply(TColor d, TColor c, TPenMode m) {
  switch (m) {
    case pmCopy: return c & 0xFFFFFF;
    case pmXor: return (d ^ c) & 0xFFFFFF;
    case pmNot: return ~d & 0xFFFFFF;
    case pmNotXor: return ~(d ^ c) & 0xFFFFFF;
    case pmBlack: return 0;
    case pmWhite: return 0xFFFFFF;
    case pmMerge: return (d | c) & 0xFFFFFF;
    case pmMask: return d & c & 0xFFFFFF;
    case pmNop: break;
  }
  return d;
}

// On and off run lengths of the styled pens (styles apply to width 1 only; wider pens draw solid).
const std::vector<int>& dash_pattern(TPenStyle s) {
  // Static, so the references returned stay valid for the whole program.
  static const std::vector<int> solid{1}, dash{18, 6}, dot{3, 3}, dash_dot{9, 6, 3, 6},
      dash_dot_dot{9, 3, 3, 3, 3, 3};
  switch (s) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dash_dot;
    case psDashDotDot: return dash_dot_dot;
    default: return solid;
  }
}

// phase counts the pixels stepped since MoveTo, and runs at even indexes are on. With dash {18,
// 6}, phase 20 leaves 2 after the first run, which falls in run 1 and is off. A one-entry pattern
// is always on.
bool pattern_on(const std::vector<int>& pattern, int phase) {
  if (pattern.size() == 1) return true;
  int period = 0;
  for (int v : pattern) period += v;
  int pos = phase % period;
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (pos < pattern[k]) return k % 2 == 0;
    pos -= pattern[k];
  }
  return true;
}

// Values of x for which a*x + b lies in [lo, hi], as a closed interval; false when there are none.
bool linear_range(double a, double b, double lo, double hi, double& x0, double& x1) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // a == 0: the value is b for every x, so either every x fits or none does.
  if (a == 0) {
    if (b < lo || b > hi) return false;
    x0 = -inf;
    x1 = inf;
    return true;
  }
  // Dividing by a negative a reverses the bounds, hence the swap below.
  x0 = (lo - b) / a;
  x1 = (hi - b) / a;
  if (x0 > x1) std::swap(x0, x1);
  return true;
}

// Span of pixel centres x with |x - c| <= half, as first..last inclusive; false when empty.
bool centred_span(double c, double half, int& first, int& last) {
  if (half < 0) return false;
  // The 1e-9 tolerance keeps a centre lying exactly on the boundary inside despite rounding. For c
  // = 3.5 and half = 2 the span is 2..5.
  first = static_cast<int>(std::ceil(c - half - 1e-9));
  last = static_cast<int>(std::floor(c + half + 1e-9));
  return first <= last;
}

}  // namespace

Canvas::Canvas(Bitmap* target) : target_(target) {}

// Computed on every call from the bitmap's current size, so drawing follows a resized bitmap.
TRect Canvas::clip() const {
  const TRect whole{0, 0, target_->Width(), target_->Height()};
  return has_clip_ ? intersect(whole, clip_rect_) : whole;
}

TRect Canvas::ClipRect() const { return clip(); }

// The rectangle is stored as given; clip() limits it to the bitmap.
void Canvas::SetClipRect(const TRect& r) {
  has_clip_ = true;
  clip_rect_ = r;
  if (recorder_) recorder_->clip(&r);
}

void Canvas::ResetClipRect() {
  has_clip_ = false;
  if (recorder_) recorder_->clip(nullptr);
}

TColor Canvas::GetPixel(int x, int y) const { return target_->GetPixel(x, y); }

// The recorder is given every call, even outside the clip rectangle, but only pixels inside it
// reach the bitmap.
void Canvas::SetPixel(int x, int y, TColor colour) {
  if (recorder_) recorder_->pixel(x, y, colour);
  if (clip().Contains(x, y)) target_->SetPixel(x, y, colour);
}

// Pixels goes straight to the bitmap, past both the clip rectangle and the recorder.
PixelRef Canvas::Pixels(int x, int y) { return PixelRef(target_, x, y); }

void Canvas::plot(int x, int y, TColor colour, TPenMode mode) {
  if (!clip().Contains(x, y)) return;
  TColor* row = target_->ScanLine(y);
  row[x] = apply(row[x], colour, mode);
}

// Fills the half-open run [x0, x1) of row y after clipping. pmCopy writes the colour directly
// instead of going through apply.
void Canvas::span(int y, int x0, int x1, TColor colour, TPenMode mode) {
  const TRect c = clip();
  if (y < c.Top || y >= c.Bottom) return;
  x0 = std::max(x0, c.Left);
  x1 = std::min(x1, c.Right);
  if (x0 >= x1) return;
  TColor* row = target_->ScanLine(y);
  if (mode == pmCopy) {
    std::fill(row + x0, row + x1, colour & 0xFFFFFF);
    return;
  }
  for (int x = x0; x < x1; ++x) row[x] = apply(row[x], colour, mode);
}

void Canvas::MoveTo(int x, int y) {
  PenPos = {x, y};
  // Resetting the phase starts the dash pattern afresh at each MoveTo, while consecutive LineTo
  // calls continue it.
  dash_phase_ = 0;
}

// The recorder sees the segment even when the pen is clear, and PenPos moves in every case.
void Canvas::LineTo(int x, int y) {
  if (recorder_) recorder_->line(PenPos.X, PenPos.Y, x, y, Pen);
  if (Pen.Style != psClear) {
    if (Pen.Width <= 1)
      thin_line(PenPos.X, PenPos.Y, x, y);
    else
      thick_line(PenPos.X, PenPos.Y, x, y);
  }
  PenPos = {x, y};
}

// Bresenham from (x0, y0) towards (x1, y1), leaving out the end pixel; styled pens follow their pattern.
void Canvas::thin_line(int x0, int y0, int x1, int y1) {
  const TRect c = clip();
  if (c.Empty()) return;
  // Wholly on the outer side of one edge: nothing to draw.
  if ((x0 < c.Left && x1 < c.Left) || (x0 >= c.Right && x1 >= c.Right) || (y0 < c.Top && y1 < c.Top) ||
      (y0 >= c.Bottom && y1 >= c.Bottom))
    return;
  // A line far longer than the clip area is first cut to it (plus a margin), so that the walk below
  // stays short; the pixels inside may then move by at most one.
  const long long span_limit = 4096LL + 2LL * (c.Width() + c.Height());
  // For a 100 x 100 clip the limit is 4096 + 400 = 4496 pixels in either direction.
  if (std::llabs(static_cast<long long>(x1) - x0) > span_limit || std::llabs(static_cast<long long>(y1) - y0) > span_limit) {
    // Parametric clipping of the segment to the clip area, grown by 2 on the left and top and by 1
    // on the right and bottom. p and q hold each edge's direction term and distance.
    double ax = x0, ay = y0, bx = x1, by = y1;
    const double l = c.Left - 2.0, t = c.Top - 2.0, r = c.Right + 1.0, b = c.Bottom + 1.0;
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - l, r - ax, ay - t, b - ay};
    for (int k = 0; k < 4; ++k) {
      // Parallel to an edge and outside it: nothing to draw.
      if (p[k] == 0) {
        if (q[k] < 0) return;
        continue;
      }
      const double ratio = q[k] / p[k];
      if (p[k] < 0) t0 = std::max(t0, ratio);
      else t1 = std::min(t1, ratio);
      if (t0 > t1) return;
    }
    // The end pixel is never drawn, so it is only moved when it lies outside the clip. An end
    // inside keeps its exact position and stays undrawn.
    const bool end_inside = c.Contains(x1, y1);
    x0 = static_cast<int>(std::lround(ax + t0 * dx));
    y0 = static_cast<int>(std::lround(ay + t0 * dy));
    const int cx1 = static_cast<int>(std::lround(ax + t1 * dx)), cy1 = static_cast<int>(std::lround(ay + t1 * dy));
    if (!end_inside) {
      x1 = cx1;
      y1 = cy1;
    }
  }
  const std::vector<int>& pattern = dash_pattern(Pen.Style);
  // Bresenham for all octants, with dy kept negative so that err = dx + dy covers both axes.
  const long dx = std::labs(static_cast<long>(x1) - x0), dy = -std::labs(static_cast<long>(y1) - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long err = dx + dy;
  int x = x0, y = y0;
  // The loop stops on reaching the end without plotting it, so a line whose start equals its end
  // draws nothing.
  while (x != x1 || y != y1) {
    if (pattern_on(pattern, dash_phase_) && c.Contains(x, y)) {
      TColor* row = target_->ScanLine(y);
      row[x] = apply(row[x], Pen.Color, Pen.Mode);
    }
    // The phase advances even for clipped pixels, so the pattern stays aligned where a line
    // crosses the clip edge.
    ++dash_phase_;
    const long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// A wide line is the set of pixel centres within Width/2 of the segment (round ends): a convex
// shape, so each row is one span. Even widths are moved half a pixel up-left to stay Width pixels wide.
void Canvas::thick_line(int x0, int y0, int x1, int y1) {
  // Width 4 gives r = 2 and shift -0.5. A point at x covers centres from x - 2.5 to x + 1.5, that
  // is x - 2 to x + 1: four pixels.
  const double r = Pen.Width / 2.0;
  const double shift = Pen.Width % 2 == 0 ? -0.5 : 0.0;
  const double ax = x0 + shift, ay = y0 + shift, bx = x1 + shift, by = y1 + shift;
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy, len = std::sqrt(len2);
  const TRect c = clip();
  // Only rows within r of either end can hold pixels, further limited to the clip.
  const int top = std::max(c.Top, static_cast<int>(std::floor(std::min(ay, by) - r)));
  const int bottom = std::min(c.Bottom - 1, static_cast<int>(std::ceil(std::max(ay, by) + r)));
  for (int y = top; y <= bottom; ++y) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    // Round caps: each end contributes the chord of its circle of radius r on this row.
    for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
      const double v = y - py;
      if (std::fabs(v) <= r) {
        const double h = std::sqrt(r * r - v * v);
        lo = std::min(lo, px - h);
        hi = std::max(hi, px + h);
      }
    }
    // A zero-length segment has no body, only its caps.
    if (len2 > 0) {
      double t0, t1, s0, s1;
      // Along the segment: 0 <= (p - a).d <= len2; across it: |(p - a) x d| <= r len.
      if (linear_range(dx, (y - ay) * dy - ax * dx, 0, len2, t0, t1) &&
          linear_range(dy, -(y - ay) * dx - ax * dy, -r * len, r * len, s0, s1)) {
        // The row's body interval is the overlap of the along and across ranges.
        const double a = std::max(t0, s0), b = std::min(t1, s1);
        if (a <= b) {
          lo = std::min(lo, a);
          hi = std::max(hi, b);
        }
      }
    }
    if (lo > hi) continue;
    // Pixel centres from lo to hi, limited to the clip columns.
    const double first = std::max(std::ceil(lo - 1e-9), static_cast<double>(c.Left));
    const double last = std::min(std::floor(hi + 1e-9), static_cast<double>(c.Right - 1));
    if (first <= last) span(y, static_cast<int>(first), static_cast<int>(last) + 1, Pen.Color, Pen.Mode);
  }
}

// The recorder gets the whole polyline once and is switched off during the LineTo calls, so the
// segments are not recorded again; it is restored at the end.
void Canvas::Polyline(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  SvgRecorder* rec = recorder_;
  if (rec) rec->polyline(points, Pen);
  recorder_ = nullptr;
  MoveTo(points[0].X, points[0].Y);
  // PenPos ends at the last point and the dash phase runs on across vertices. Each segment leaves
  // out its end pixel, so shared vertices are drawn once and the final point is not drawn.
  for (size_t k = 1; k < points.size(); ++k) LineTo(points[k].X, points[k].Y);
  recorder_ = rec;
}

// x2 and y2 are exclusive, and corners given in reverse order are swapped first.
void Canvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const bool pen_on = Pen.Style != psClear;
  if (recorder_)
    recorder_->rect({x1, y1, x2, y2}, pen_on ? &Pen : nullptr, Brush.Style == bsSolid ? &Brush : nullptr);
  // An empty rectangle is recorded but draws nothing.
  if (x1 == x2 || y1 == y2) return;
  const int w = std::max(1, Pen.Width);
  const TRect c = clip();
  if (!pen_on) {
    if (Brush.Style == bsSolid)
      for (int y = std::max(y1, c.Top); y < std::min(y2 - 1, c.Bottom); ++y) span(y, x1, x2 - 1, Brush.Color, Pen.Mode);
    return;
  }
  // The brush fills only the area inside the w-pixel frame.
  if (Brush.Style == bsSolid)
    for (int y = std::max(y1 + w, c.Top); y < std::min(y2 - w, c.Bottom); ++y)
      span(y, x1 + w, x2 - w, Brush.Color, Pen.Mode);
  // A styled thin pen traces the outline with LineTo so the dash pattern runs on around the
  // corners. The recorder is off while it does so, and PenPos is restored afterwards.
  if (Pen.Style != psSolid && w == 1) {
    const TPoint saved = PenPos;
    SvgRecorder* rec = recorder_;
    recorder_ = nullptr;
    MoveTo(x1, y1);
    LineTo(x2 - 1, y1);
    LineTo(x2 - 1, y2 - 1);
    LineTo(x1, y2 - 1);
    LineTo(x1, y1);
    // A 1 by 1 rectangle makes all four segments empty, so this plot draws its pixel.
    if (x2 - x1 == 1 || y2 - y1 == 1) plot(x1, y1, Pen.Color, Pen.Mode);
    recorder_ = rec;
    PenPos = saved;
    return;
  }
  // Frame inside the rectangle, Width pixels wide, each pixel once.
  for (int y = std::max(y1, c.Top); y < std::min(y2, c.Bottom); ++y) {
    // Rows within w of the top or bottom get a full-width span; other rows get left and right
    // bands. The max keeps the right band from overlapping the left one: with x1 = 0, x2 = 3 and w
    // = 2, the bands are 0..2 and 2..3.
    if (y < y1 + w || y >= y2 - w) {
      span(y, x1, x2, Pen.Color, Pen.Mode);
    } else {
      span(y, x1, std::min(x1 + w, x2), Pen.Color, Pen.Mode);
      span(y, std::max(x2 - w, x1 + w), x2, Pen.Color, Pen.Mode);
    }
  }
}

// Always pmCopy in the brush colour, whatever the pen; r is half-open.
void Canvas::FillRect(const TRect& r) {
  if (recorder_) recorder_->rect(r, nullptr, &Brush);
  const TRect c = clip();
  for (int y = std::max(r.Top, c.Top); y < std::min(r.Bottom, c.Bottom); ++y) span(y, r.Left, r.Right, Brush.Color, pmCopy);
}

// A one-pixel frame in the brush colour. The r.Right - 1 > r.Left test keeps a one-column
// rectangle from being plotted twice in a row.
void Canvas::FrameRect(const TRect& r) {
  if (r.Empty()) return;
  if (recorder_) {
    TPen frame{Brush.Color, 1, psSolid, pmCopy};
    recorder_->rect(r, &frame, nullptr);
  }
  const TRect c = clip();
  for (int y = std::max(r.Top, c.Top); y < std::min(r.Bottom, c.Bottom); ++y) {
    if (y == r.Top || y == r.Bottom - 1) {
      span(y, r.Left, r.Right, Brush.Color, pmCopy);
    } else {
      plot(r.Left, y, Brush.Color, pmCopy);
      if (r.Right - 1 > r.Left) plot(r.Right - 1, y, Brush.Color, pmCopy);
    }
  }
}

void Canvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const bool pen_on = Pen.Style != psClear, brush_on = Brush.Style == bsSolid;
  if (recorder_) recorder_->ellipse({x1, y1, x2, y2}, pen_on ? &Pen : nullptr, brush_on ? &Brush : nullptr);
  if (x1 == x2 || y1 == y2) return;
  // Pixel centres inside ((x - cx) / a)^2 + ((y - cy) / b)^2 <= 1; the pen is the ring between the
  // outer ellipse and the one Width pixels smaller.
  const double cx = (x1 + x2 - 1) / 2.0, cy = (y1 + y2 - 1) / 2.0;
  const double a = (x2 - x1) / 2.0, b = (y2 - y1) / 2.0;
  const int w = pen_on ? std::max(1, Pen.Width) : 0;
  // Inner semi-axes. When either one is not positive there is no inner ellipse, and each whole row
  // is pen.
  const double ia = a - w, ib = b - w;
  const TRect c = clip();
  for (int y = std::max(y1, c.Top); y < std::min(y2, c.Bottom); ++y) {
    const double v = (y - cy) / b;
    if (v * v > 1) continue;
    int o0, o1;
    if (!centred_span(cx, a * std::sqrt(1 - v * v), o0, o1)) continue;
    int i0 = 0, i1 = -1;
    bool inner = false;
    if (ia > 0 && ib > 0) {
      const double u = (y - cy) / ib;
      if (u * u <= 1) inner = centred_span(cx, ia * std::sqrt(1 - u * u), i0, i1);
    }
    // The brush fills the inner span and the pen fills the ring on each side of it. Both spans use
    // the pen mode.
    if (inner) {
      if (brush_on) span(y, i0, i1 + 1, Brush.Color, Pen.Mode);
      if (pen_on) {
        span(y, o0, i0, Pen.Color, Pen.Mode);
        span(y, i1 + 1, o1 + 1, Pen.Color, Pen.Mode);
      }
    } else if (pen_on) {
      span(y, o0, o1 + 1, Pen.Color, Pen.Mode);
    } else if (brush_on) {
      // With no pen the whole row is brush, still drawn in the pen mode.
      span(y, o0, o1 + 1, Brush.Color, Pen.Mode);
    }
  }
}

void Canvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const bool pen_on = Pen.Style != psClear, brush_on = Brush.Style == bsSolid;
  const double cx = (x1 + x2 - 1) / 2.0, cy = (y1 + y2 - 1) / 2.0;
  const double a = (x2 - x1) / 2.0, b = (y2 - y1) / 2.0;
  // Angles measured anticlockwise on screen (y up), from the ellipse's centre.
  const double start = std::atan2(cy - y3, x3 - cx), end = std::atan2(cy - y4, x4 - cx);
  const double two_pi = 2 * M_PI;
  // Adding 4π keeps the fmod argument positive. The sweep lies in (0, 2π], so equal start and end
  // points give the whole ellipse.
  double sweep = std::fmod(end - start + 2 * two_pi, two_pi);
  if (sweep == 0) sweep = two_pi;
  if (recorder_) recorder_->pie({x1, y1, x2, y2}, start, end, pen_on ? &Pen : nullptr, brush_on ? &Brush : nullptr);
  if (x1 == x2 || y1 == y2) return;
  const int w = pen_on ? std::max(1, Pen.Width) : 0;
  const double ia = a - w, ib = b - w;
  const TRect c = clip();
  for (int y = std::max(y1, c.Top); y < std::min(y2, c.Bottom); ++y) {
    TColor* row = target_->ScanLine(y);
    for (int x = std::max(x1, c.Left); x < std::min(x2, c.Right); ++x) {
      const double u = (x - cx) / a, v = (y - cy) / b;
      // Each pixel is tested on its own, so every pixel is touched at most once.
      if (u * u + v * v > 1 + 1e-9) continue;
      const double rel = std::fmod(std::atan2(cy - y, x - cx) - start + 2 * two_pi, two_pi);
      // The centre pixel is always kept, so even a narrow wedge keeps its point.
      if (rel > sweep + 1e-9 && !(x == std::lround(cx) && y == std::lround(cy))) continue;
      // With no inner ellipse, 2 puts the value outside it, so the pixel goes to the pen, or to
      // the brush when there is no pen.
      const double iu = ia > 0 ? (x - cx) / ia : 2, iv = ib > 0 ? (y - cy) / ib : 2;
      const bool inside = iu * iu + iv * iv <= 1 + 1e-9;
      if (inside && brush_on)
        row[x] = apply(row[x], Brush.Color, Pen.Mode);
      else if (!inside && pen_on)
        row[x] = apply(row[x], Pen.Color, Pen.Mode);
      else if (!inside && brush_on)
        row[x] = apply(row[x], Brush.Color, Pen.Mode);
    }
  }
  // The radii are drawn only in pmCopy mode: they cross pixels the loop above has already painted,
  // and any other mode would apply to those pixels twice.
  if (pen_on && Pen.Mode == pmCopy) {
    // The two radii of the wedge.
    SvgRecorder* rec = recorder_;
    recorder_ = nullptr;
    const TPoint saved = PenPos;
    const int ccx = static_cast<int>(std::lround(cx)), ccy = static_cast<int>(std::lround(cy));
    for (double angle : {start, end}) {
      MoveTo(ccx, ccy);
      LineTo(static_cast<int>(std::lround(cx + a * std::cos(angle))), static_cast<int>(std::lround(cy - b * std::sin(angle))));
    }
    PenPos = saved;
    recorder_ = rec;
  }
}

void Canvas::Polygon(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  const bool pen_on = Pen.Style != psClear, brush_on = Brush.Style == bsSolid;
  if (recorder_) recorder_->polygon(points, pen_on ? &Pen : nullptr, brush_on ? &Brush : nullptr);
  if (brush_on && points.size() >= 3) {
    // Even-odd fill of the pixel centres, row by row.
    const TRect c = clip();
    // Rows run from the topmost to the bottommost vertex, limited to the clip.
    int top = points[0].Y, bottom = points[0].Y;
    for (const auto& p : points) {
      top = std::min(top, p.Y);
      bottom = std::max(bottom, p.Y);
    }
    top = std::max(top, c.Top);
    bottom = std::min(bottom, c.Bottom - 1);
    std::vector<double> xs;
    for (int y = top; y <= bottom; ++y) {
      xs.clear();
      for (size_t k = 0; k < points.size(); ++k) {
        const TPoint& p = points[k];
        const TPoint& q = points[(k + 1) % points.size()];
        if (p.Y == q.Y) continue;
        // The half-open test counts a vertex only on the edge for which it is the lower y, so a
        // vertex between a rising and a falling edge is counted once. Horizontal edges were
        // skipped above.
        const bool crosses = (p.Y <= y && y < q.Y) || (q.Y <= y && y < p.Y);
        if (crosses) xs.push_back(p.X + static_cast<double>(y - p.Y) * (q.X - p.X) / (q.Y - p.Y));
      }
      std::sort(xs.begin(), xs.end());
      // Sorted crossings pair up into inside intervals, which gives the even-odd rule.
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        const int first = static_cast<int>(std::ceil(xs[k] - 1e-9));
        const int last = static_cast<int>(std::floor(xs[k + 1] - 1e-9));  // right edge excluded
        if (first <= last) span(y, first, last + 1, Brush.Color, Pen.Mode);
      }
    }
  }
  if (pen_on) {
    SvgRecorder* rec = recorder_;
    recorder_ = nullptr;
    const TPoint saved = PenPos;
    MoveTo(points[0].X, points[0].Y);
    // k % size brings the last segment back to the first point, closing the outline.
    for (size_t k = 1; k <= points.size(); ++k) LineTo(points[k % points.size()].X, points[k % points.size()].Y);
    // A lone point makes a zero-length line, which draws nothing, so it is plotted here.
    if (points.size() == 1) plot(points[0].X, points[0].Y, Pen.Color, Pen.Mode);
    PenPos = saved;
    recorder_ = rec;
  }
}

// Inverts a checkerboard of border pixels with xor, so drawing the same rectangle twice restores
// the picture.
void Canvas::DrawFocusRect(const TRect& r) {
  if (r.Empty()) return;
  if (recorder_) {
    TPen dotted{clBlack, 1, psDot, pmXor};
    recorder_->rect(r, &dotted, nullptr);
  }
  // Every border pixel once, inverted where x + y is even.
  auto invert = [&](int x, int y) {
    if ((x + y) % 2 == 0) plot(x, y, 0xFFFFFF, pmXor);
  };
  const TRect c = clip();
  for (int x = std::max(r.Left, c.Left); x < std::min(r.Right, c.Right); ++x) {
    invert(x, r.Top);
    if (r.Bottom - 1 > r.Top) invert(x, r.Bottom - 1);
  }
  // The side columns skip the top and bottom rows, which the loop above has already drawn.
  for (int y = std::max(r.Top + 1, c.Top); y < std::min(r.Bottom - 1, c.Bottom); ++y) {
    invert(r.Left, y);
    if (r.Right - 1 > r.Left) invert(r.Right - 1, y);
  }
}

}  // namespace gfx
