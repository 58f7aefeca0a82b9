// SPDX-License-Identifier: GPL-3.0-or-later
// Records a canvas's drawing calls as an SVG document (the vector copy of a chart).
// Raster modes (xor, not) are written as plain colours; bitmaps drawn onto the canvas are not recorded.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"

namespace gfx {

class SvgRecorder {
 public:
  SvgRecorder(int width, int height);

  void line(int x0, int y0, int x1, int y1, const TPen& pen);
  void polyline(const std::vector<TPoint>& points, const TPen& pen);
  // Shapes: pen == nullptr means no outline, brush == nullptr no fill. Rectangles are right/bottom exclusive.
  void rect(const TRect& r, const TPen* pen, const TBrush* brush);
  void ellipse(const TRect& r, const TPen* pen, const TBrush* brush);
  void polygon(const std::vector<TPoint>& points, const TPen* pen, const TBrush* brush);
  void pie(const TRect& r, double start_rad, double end_rad, const TPen* pen, const TBrush* brush);
  // Text whose top-left corner is (x, y); ascent puts the baseline.
  void text(int x, int y, int ascent, const std::string& utf8, const TFont& font);
  // Text reading upwards, its baseline start at (x + ascent, y_bottom).
  void text_vertical(int x, int y_bottom, int ascent, const std::string& utf8, const TFont& font);
  void pixel(int x, int y, TColor colour);
  void clip(const TRect* r);

  // The whole document.
  std::string str() const;

 private:
  std::string stroke(const TPen* pen) const;
  std::string fill(const TBrush* brush) const;
  std::string font_attributes(const TFont& font) const;

  int width_, height_;
  std::ostringstream body_;
  bool clip_open_ = false;
  int clip_count_ = 0;
  std::ostringstream defs_;
};

// "#rrggbb" of a packed colour.
std::string svg_colour(TColor c);

}  // namespace gfx
