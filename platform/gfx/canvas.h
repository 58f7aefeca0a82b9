// SPDX-License-Identifier: GPL-3.0-or-later
// The software canvas: pens, brushes, fonts and the drawing calls, rasterised onto a bitmap's pixels.
// Everything is clipped to the bitmap (and to ClipRect); an attached SvgRecorder also receives each call.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/colors.h"
#include "platform/gfx/geometry.h"

namespace gfx {

class Bitmap;
class PixelRef;
class SvgRecorder;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
// Copy: the pen colour; Xor: pixel xor pen colour; Not: the pixel inverted; NotXor: inverse of Xor.
enum TPenMode { pmCopy, pmXor, pmNot, pmNotXor, pmBlack, pmWhite, pmNop, pmMerge, pmMask };
enum TBrushStyle { bsSolid, bsClear };
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Raster operations of Draw, StretchDraw and CopyRect.
constexpr int cmSrcCopy = 0x00CC0020;
constexpr int cmSrcPaint = 0x00EE0086;
constexpr int cmSrcAnd = 0x008800C6;
constexpr int cmSrcInvert = 0x00660046;
constexpr int cmNotSrcCopy = 0x00330008;
constexpr int cmDstInvert = 0x00550009;
constexpr int cmBlackness = 0x00000042;
constexpr int cmWhiteness = 0x00FF0062;

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

// Name picks the DejaVu family: names with "Courier", "Mono" or "Console" give the monospaced one,
// "Times", "Serif" or "Roman" the serif one, anything else the sans. Size is in points at 96 dpi.
struct TFont {
  std::string Name = "Arial";
  int Size = 8;
  TColor Color = clBlack;
  unsigned Style = 0;  // TFontStyle bits
};

class Canvas {
 public:
  explicit Canvas(Bitmap* target);

  TPen Pen;
  TBrush Brush;
  TFont Font;
  int CopyMode = cmSrcCopy;
  TPoint PenPos;

  Bitmap* bitmap() const { return target_; }
  // Drawing is limited to this rectangle as well as to the bitmap; ResetClipRect lifts the limit.
  TRect ClipRect() const;
  void SetClipRect(const TRect& r);
  void ResetClipRect();
  // Whether a clip rectangle is set, and the rectangle as it was given.
  bool HasClipRect() const { return has_clip_; }
  TRect UserClipRect() const { return clip_rect_; }

  void MoveTo(int x, int y);
  // Line from PenPos to (x, y) with the pen; the end pixel is not drawn. PenPos becomes (x, y).
  void LineTo(int x, int y);
  void Polyline(const std::vector<TPoint>& points);
  // Outline with the pen, inside filled with the brush; covers x1..x2-1, y1..y2-1.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  // Fills the rectangle (right and bottom exclusive) with the brush colour, whatever the brush style:
  // the code this serves sets a brush colour before filling, which on its platform made the brush solid.
  void FillRect(const TRect& r);
  // One-pixel frame just inside the rectangle, in the brush colour.
  void FrameRect(const TRect& r);
  // Ellipse inscribed in the rectangle x1..x2-1, y1..y2-1: outline with the pen, inside with the brush.
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // Wedge of the ellipse in x1..x2, y1..y2 from the ray towards (x3, y3) anticlockwise to the ray
  // towards (x4, y4).
  void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  // Closed polygon: inside (even-odd rule) with the brush, edges with the pen.
  void Polygon(const std::vector<TPoint>& points);

  TColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TColor colour);
  PixelRef Pixels(int x, int y);

  // Text with its top-left corner at (x, y) in Font; the box behind it is filled with the brush
  // unless the brush is clear. PenPos moves to the end of the text.
  void TextOut(int x, int y, const std::string& text);
  int TextWidth(const std::string& text);
  int TextHeight(const std::string& text);
  TPoint TextExtent(const std::string& text) { return TPoint{TextWidth(text), TextHeight(text)}; }

  // Draws a bitmap with its top-left corner at (x, y), honouring its transparency and CopyMode.
  void Draw(int x, int y, const Bitmap& source);
  // Draws a bitmap scaled into the rectangle (nearest neighbour), honouring its transparency.
  void StretchDraw(const TRect& dest, const Bitmap& source);
  // Copies (and scales, nearest neighbour) a rectangle of another canvas with CopyMode.
  void CopyRect(const TRect& dest, Canvas& source, const TRect& source_rect);
  // Dotted outline drawn by inverting every other pixel; drawing it twice removes it.
  void DrawFocusRect(const TRect& r);

  // Sends every following drawing call also to the recorder (nullptr stops it).
  void set_recorder(SvgRecorder* recorder) { recorder_ = recorder; }
  SvgRecorder* recorder() const { return recorder_; }

 private:
  TRect clip() const;
  void plot(int x, int y, TColor colour, TPenMode mode);
  void span(int y, int x0, int x1, TColor colour, TPenMode mode);  // x0..x1-1
  void thin_line(int x0, int y0, int x1, int y1);
  void thick_line(int x0, int y0, int x1, int y1);
  void blit(const TRect& dest, const Bitmap& source, const TRect& source_rect, bool honour_transparency);

  Bitmap* target_;
  bool has_clip_ = false;
  TRect clip_rect_;
  int dash_phase_ = 0;
  SvgRecorder* recorder_ = nullptr;
};

}  // namespace gfx
