// SPDX-License-Identifier: GPL-3.0-or-later
// SVG output of the canvas recorder.
#include "platform/gfx/svg_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gfx {

namespace {
// Builds the XML-escaped copy of s by replacing the four markup characters with entities. Bytes
// below 0x20 are dropped, except tab, so newlines and carriage returns vanish. The unsigned cast
// keeps bytes of 0x80 and above, so UTF-8 sequences pass through unchanged.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}
}  // namespace

// Eight bytes hold '#', six hex digits and the terminating NUL. For example, red 255, green 0 and
// blue 128 give "#ff0080".
std::string svg_colour(TColor c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

SvgRecorder::SvgRecorder(int width, int height) : width_(width), height_(height) {}

// No pen, a clear style or the pmNop mode all give no outline. A width below 1 is raised to 1, so
// a width-0 pen still draws a one-pixel line. psDashDot and psDashDotDot share one dash pattern.
std::string SvgRecorder::stroke(const TPen* pen) const {
  if (!pen || pen->Style == psClear || pen->Mode == pmNop) return " stroke=\"none\"";
  std::string s = " stroke=\"" + svg_colour(pen->Color) + "\" stroke-width=\"" +
                  std::to_string(pen->Width < 1 ? 1 : pen->Width) + "\"";
  if (pen->Style == psDash) s += " stroke-dasharray=\"6,2\"";
  if (pen->Style == psDot) s += " stroke-dasharray=\"1,1\"";
  if (pen->Style == psDashDot || pen->Style == psDashDotDot) s += " stroke-dasharray=\"6,2,1,2\"";
  return s;
}

// Only a missing brush or bsClear gives no fill; any other brush style is written as a solid fill
// of its colour.
std::string SvgRecorder::fill(const TBrush* brush) const {
  if (!brush || brush->Style == bsClear) return " fill=\"none\"";
  return " fill=\"" + svg_colour(brush->Color) + "\"";
}

void SvgRecorder::line(int x0, int y0, int x1, int y1, const TPen& pen) {
  if (pen.Style == psClear) return;
  // The half-pixel offset centres a one-pixel stroke on the pixel grid: pixel column 3 spans 3 to
  // 4, so the stroke goes through 3.5 and covers that whole column.
  body_ << "<line x1=\"" << x0 + 0.5 << "\" y1=\"" << y0 + 0.5 << "\" x2=\"" << x1 + 0.5 << "\" y2=\"" << y1 + 0.5
        << "\"" << stroke(&pen) << "/>\n";
}

void SvgRecorder::polyline(const std::vector<TPoint>& points, const TPen& pen) {
  // A single point makes no line, so fewer than two points draw nothing.
  if (pen.Style == psClear || points.size() < 2) return;
  body_ << "<polyline points=\"";
  for (const auto& p : points) body_ << p.X + 0.5 << "," << p.Y + 0.5 << " ";
  // fill="none" keeps SVG from filling the area enclosed by the open line.
  body_ << "\" fill=\"none\"" << stroke(&pen) << "/>\n";
}

void SvgRecorder::rect(const TRect& r, const TPen* pen, const TBrush* brush) {
  // SVG strokes straddle the outline, so the rectangle shrinks by half the pen width on each side
  // to keep the stroke inside the right/bottom-exclusive area. For example, Left 10, Right 20 and
  // pen width 2 give inset 1, x 11 and width 8, and the stroke spans 10 to 20. max(0.0) stops a
  // pen wider than the rectangle from giving a negative size.
  const double inset = pen && pen->Style != psClear ? (pen->Width < 1 ? 1 : pen->Width) / 2.0 : 0.0;
  body_ << "<rect x=\"" << r.Left + inset << "\" y=\"" << r.Top + inset << "\" width=\""
        << std::max(0.0, r.Width() - 2 * inset) << "\" height=\"" << std::max(0.0, r.Height() - 2 * inset) << "\""
        << fill(brush) << stroke(pen) << "/>\n";
}

void SvgRecorder::ellipse(const TRect& r, const TPen* pen, const TBrush* brush) {
  body_ << "<ellipse cx=\"" << (r.Left + r.Right) / 2.0 << "\" cy=\"" << (r.Top + r.Bottom) / 2.0 << "\" rx=\""
        << r.Width() / 2.0 << "\" ry=\"" << r.Height() / 2.0 << "\"" << fill(brush) << stroke(pen) << "/>\n";
}

void SvgRecorder::polygon(const std::vector<TPoint>& points, const TPen* pen, const TBrush* brush) {
  if (points.empty()) return;
  body_ << "<polygon points=\"";
  for (const auto& p : points) body_ << p.X + 0.5 << "," << p.Y + 0.5 << " ";
  // evenodd leaves self-overlapping regions unfilled; the points get the same half-pixel offset as
  // lines.
  body_ << "\" fill-rule=\"evenodd\"" << fill(brush) << stroke(pen) << "/>\n";
}

// Draws a path from the centre to the start point, then an elliptic arc to the end point, and
// closes back to the centre. The y terms are subtracted because screen y grows downward, so angles
// turn counterclockwise on screen.
void SvgRecorder::pie(const TRect& r, double start_rad, double end_rad, const TPen* pen, const TBrush* brush) {
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
  double sweep = end_rad - start_rad;
  while (sweep <= 0) sweep += 2 * M_PI;
  const double x0 = cx + rx * std::cos(start_rad), y0 = cy - ry * std::sin(start_rad);
  const double x1 = cx + rx * std::cos(end_rad), y1 = cy - ry * std::sin(end_rad);
  // The large-arc flag is 1 when the sweep exceeds π. The sweep flag 0 draws the arc
  // counterclockwise on screen. For example, start 0 and end π/2 give flag 0, going from (cx+rx,
  // cy) up to (cx, cy-ry).
  body_ << "<path d=\"M " << cx << " " << cy << " L " << x0 << " " << y0 << " A " << rx << " " << ry << " 0 "
        << (sweep > M_PI ? 1 : 0) << " 0 " << x1 << " " << y1 << " Z\"" << fill(brush) << stroke(pen) << "/>\n";
}

std::string SvgRecorder::font_attributes(const TFont& font) const {
  std::string family = "DejaVu Sans";
  if (font.Name.find("Courier") != std::string::npos || font.Name.find("Mono") != std::string::npos)
    family = "DejaVu Sans Mono";
  std::ostringstream a;
  // Point sizes become pixels at 96/72, so a 9 pt font is 12px.
  a << " font-family=\"" << family << "\" font-size=\"" << font.Size * 96.0 / 72.0 << "px\" fill=\""
    << svg_colour(font.Color) << "\"";
  if (font.Style & fsBold) a << " font-weight=\"bold\"";
  if (font.Style & fsItalic) a << " font-style=\"italic\"";
  return a.str();
}

// SVG places text by its baseline, so the top edge y is moved down by the ascent.
// xml:space="preserve" keeps runs of spaces.
void SvgRecorder::text(int x, int y, int ascent, const std::string& utf8, const TFont& font) {
  body_ << "<text x=\"" << x << "\" y=\"" << y + ascent << "\"" << font_attributes(font)
        << " xml:space=\"preserve\">" << escape(utf8) << "</text>\n";
}

void SvgRecorder::text_vertical(int x, int y_bottom, int ascent, const std::string& utf8, const TFont& font) {
  // The translation moves the origin to the baseline start, and rotate(-90) turns the text to read
  // upward from there.
  body_ << "<text transform=\"translate(" << x + ascent << "," << y_bottom << ") rotate(-90)\" x=\"0\" y=\"0\""
        << font_attributes(font) << " xml:space=\"preserve\">" << escape(utf8) << "</text>\n";
}

void SvgRecorder::pixel(int x, int y, TColor colour) {
  body_ << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"1\" height=\"1\" fill=\"" << svg_colour(colour)
        << "\"/>\n";
}

// Any open clip group is closed first, so clip groups never nest; a null rectangle only ends
// clipping. Each clip gets a fresh id from clip_count_. Its clipPath goes into defs_, which str()
// writes ahead of the body.
void SvgRecorder::clip(const TRect* r) {
  if (clip_open_) body_ << "</g>\n";
  clip_open_ = false;
  if (!r) return;
  const int id = ++clip_count_;
  defs_ << "<clipPath id=\"clip" << id << "\"><rect x=\"" << r->Left << "\" y=\"" << r->Top << "\" width=\""
        << r->Width() << "\" height=\"" << r->Height() << "\"/></clipPath>\n";
  body_ << "<g clip-path=\"url(#clip" << id << ")\">\n";
  clip_open_ = true;
}

// Assembles the header, the defs (only when any exist), the body and the closing tags. A
// still-open clip group is closed only in the output; clip_open_ is not changed. str() can
// therefore be called repeatedly, and drawing can go on after it.
std::string SvgRecorder::str() const {
  std::ostringstream doc;
  doc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width_ << "\" height=\"" << height_
      << "\" viewBox=\"0 0 " << width_ << " " << height_ << "\">\n";
  const std::string defs = defs_.str();
  if (!defs.empty()) doc << "<defs>\n" << defs << "</defs>\n";
  doc << body_.str();
  if (clip_open_) doc << "</g>\n";
  doc << "</svg>\n";
  return doc.str();
}

}  // namespace gfx
