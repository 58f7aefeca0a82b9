// SPDX-License-Identifier: GPL-3.0-or-later
// Pixels drawn by the canvas: lines, shapes, text, transfers and clipping.
#include <gtest/gtest.h>

#include "platform/gfx/bitmap.h"

namespace {

using gfx::Bitmap;
using gfx::TPoint;

// Returns a w by h bitmap painted clWhite, so each test can count the pixels it changed against a
// known background.
Bitmap white(int w, int h) {
  Bitmap b(w, h);
  b.Fill(clWhite);
  return b;
}

// Counts the pixels of colour c in area, taking Left and Top as inclusive and Right and Bottom as
// exclusive; {0, 0, 8, 8} thus scans 64 pixels.
int count_colour(const Bitmap& b, TColor c, gfx::TRect area) {
  int n = 0;
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x) n += b.GetPixel(x, y) == c;
  return n;
}

// One line to draw from 'from' to 'to', with every pixel expected to turn red; the end point is
// never among them.
struct LineCase {
  TPoint from, to;
  std::vector<TPoint> drawn;
};

// LineTo paints from the pen position up to, but not including, its end and leaves PenPos there:
// (1,1) to (5,1) paints x = 1..4, the reverse paints x = 5..2, and a zero-length line paints
// nothing.
TEST(GfxCanvas, LineLeavesOutEndPixel) {
  const std::vector<LineCase> cases = {
      {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {{5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
      {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{3, 3}, {3, 3}, {}},
  };
  for (const auto& c : cases) {
    Bitmap b = white(8, 8);
    b.Canvas().Pen.Color = clRed;
    b.Canvas().MoveTo(c.from.X, c.from.Y);
    b.Canvas().LineTo(c.to.X, c.to.Y);
    EXPECT_EQ(b.Canvas().PenPos, c.to);
    // The total red count must equal the list's length, so no pixel outside the list was painted.
    EXPECT_EQ(count_colour(b, clRed, {0, 0, 8, 8}), static_cast<int>(c.drawn.size()));
    for (const auto& p : c.drawn) EXPECT_EQ(b.GetPixel(p.X, p.Y), clRed) << p.X << "," << p.Y;
    EXPECT_NE(b.GetPixel(c.to.X, c.to.Y), clRed);
  }
}

// In xor mode each pixel c becomes c ^ blue, so a second identical line returns it to c; the line
// from x = 0 to 9 covers x = 0..8 on row 5.
TEST(GfxCanvas, XorLineTwiceRestoresPicture) {
  Bitmap b(10, 10);
  b.Fill(clRed);
  auto& cv = b.Canvas();
  cv.Pen.Mode = gfx::pmXor;
  cv.Pen.Color = clBlue;
  cv.MoveTo(0, 5);
  cv.LineTo(9, 5);
  EXPECT_EQ(b.GetPixel(3, 5), clRed ^ clBlue);
  cv.MoveTo(0, 5);
  cv.LineTo(9, 5);
  // 100 is the whole 10 by 10 bitmap, so the two xor passes left no trace.
  EXPECT_EQ(count_colour(b, clRed, {0, 0, 10, 10}), 100);

  cv.Pen.Mode = gfx::pmNot;
  cv.MoveTo(0, 2);
  cv.LineTo(4, 2);
  EXPECT_EQ(b.GetPixel(1, 2), 0xFFFF00);  // inverse of red
}

// A horizontal line with pen width N must cover exactly N rows at column 10, between its ends at 5
// and 15.
TEST(GfxCanvas, WidePenDrawsWidthRows) {
  for (int width : {2, 3, 5}) {
    Bitmap b = white(20, 20);
    b.Canvas().Pen.Width = width;
    b.Canvas().MoveTo(5, 10);
    b.Canvas().LineTo(15, 10);
    int rows = 0;
    // Pen.Color is never set here, so the test relies on the pen being clBlack by default.
    for (int y = 0; y < 20; ++y) rows += b.GetPixel(10, y) == clBlack;
    EXPECT_EQ(rows, width) << "width " << width;
  }
}

// Rectangle(2, 3, 8, 9) outlines x = 2..7, y = 3..8 with the pen, leaving column 8 and row 9
// untouched, and fills the inside with the brush.
TEST(GfxCanvas, RectangleHasPenOutlineAndBrushInside) {
  Bitmap b = white(12, 12);
  auto& cv = b.Canvas();
  cv.Pen.Color = clRed;
  cv.Brush.Color = clBlue;
  cv.Rectangle(2, 3, 8, 9);
  EXPECT_EQ(b.GetPixel(2, 3), clRed);
  EXPECT_EQ(b.GetPixel(7, 8), clRed);
  EXPECT_EQ(b.GetPixel(7, 5), clRed);
  EXPECT_EQ(b.GetPixel(4, 5), clBlue);
  EXPECT_EQ(b.GetPixel(8, 9), clWhite);
  EXPECT_EQ(b.GetPixel(1, 3), clWhite);
  // The inside spans columns 3..6 and rows 4..7, four by four.
  EXPECT_EQ(count_colour(b, clBlue, {0, 0, 12, 12}), 4 * 4);

  // With a clear brush only the outline is repainted; the blue inside from the first call stays.
  cv.Brush.Style = gfx::bsClear;
  cv.Pen.Color = clLime;
  cv.Rectangle(2, 3, 8, 9);
  EXPECT_EQ(b.GetPixel(4, 5), clBlue);
  EXPECT_EQ(b.GetPixel(2, 3), clLime);
}

TEST(GfxCanvas, FillRectAndFrameRectUseBrushColour) {
  Bitmap b = white(10, 10);
  auto& cv = b.Canvas();
  cv.Brush.Color = clYellow;
  cv.Pen.Color = clRed;
  cv.FrameRect({1, 1, 6, 6});
  EXPECT_EQ(count_colour(b, clYellow, {0, 0, 10, 10}), 16);
  // (5, 5) is the bottom-right border pixel, one short of Right and Bottom.
  EXPECT_EQ(b.GetPixel(5, 5), clYellow);
  EXPECT_EQ(b.GetPixel(3, 3), clWhite);
  cv.Brush.Color = clGreen;
  cv.FillRect({2, 2, 5, 5});
  EXPECT_EQ(count_colour(b, clGreen, {0, 0, 10, 10}), 9);
}

// Ellipse in the box 0..20 by 0..10 touches the middle of each side and leaves the corners white;
// the loop then checks that x maps to 20 - x and y to 10 - y unchanged.
TEST(GfxCanvas, EllipseFillsInsideOnly) {
  Bitmap b = white(21, 11);
  auto& cv = b.Canvas();
  cv.Pen.Color = clRed;
  cv.Brush.Color = clBlue;
  cv.Ellipse(0, 0, 21, 11);
  EXPECT_EQ(b.GetPixel(10, 5), clBlue);
  EXPECT_EQ(b.GetPixel(0, 5), clRed);
  EXPECT_EQ(b.GetPixel(20, 5), clRed);
  EXPECT_EQ(b.GetPixel(10, 0), clRed);
  for (TPoint corner : {TPoint{0, 0}, TPoint{20, 0}, TPoint{0, 10}, TPoint{20, 10}})
    EXPECT_EQ(b.GetPixel(corner.X, corner.Y), clWhite);
  // Symmetric about both axes.
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 21; ++x) {
      EXPECT_EQ(b.GetPixel(x, y), b.GetPixel(20 - x, y));
      EXPECT_EQ(b.GetPixel(x, y), b.GetPixel(x, 10 - y));
    }
}

// The triangle has legs of 15 from (2,2); (9,2) and (2,9) lie on those legs, and (15,15) lies past
// the slanted side, where x + y = 30 exceeds 19.
TEST(GfxCanvas, PolygonFillsTriangle) {
  Bitmap b = white(20, 20);
  auto& cv = b.Canvas();
  cv.Pen.Color = clRed;
  cv.Brush.Color = clGreen;
  cv.Polygon({{2, 2}, {17, 2}, {2, 17}});
  EXPECT_EQ(b.GetPixel(5, 5), clGreen);
  EXPECT_EQ(b.GetPixel(15, 15), clWhite);
  EXPECT_EQ(b.GetPixel(2, 2), clRed);
  EXPECT_EQ(b.GetPixel(9, 2), clRed);
  EXPECT_EQ(b.GetPixel(2, 9), clRed);
  // Area grows like a triangle: about half of the 15 x 15 box.
  const int inside = count_colour(b, clGreen, {0, 0, 20, 20}) + count_colour(b, clRed, {0, 0, 20, 20});
  // Outline and fill are counted together: 225 / 2 = 112 in integer arithmetic, plus 15, gives
  // 127, with 12 either way allowed.
  EXPECT_NEAR(inside, 15 * 15 / 2 + 15, 12);
}

TEST(GfxCanvas, PieFillsItsWedgeOnly) {
  Bitmap b = white(21, 21);
  auto& cv = b.Canvas();
  cv.Pen.Color = clRed;
  cv.Brush.Color = clBlue;
  // Quarter from the ray to the right anticlockwise to the ray upward: the upper right quarter.
  cv.Pie(0, 0, 21, 21, 20, 10, 10, 0);
  // (14, 6) is right of and above the centre (10, 10); the three points expected white sit in the
  // other three quarters.
  EXPECT_EQ(b.GetPixel(14, 6), clBlue);
  EXPECT_EQ(b.GetPixel(6, 6), clWhite);
  EXPECT_EQ(b.GetPixel(14, 14), clWhite);
  EXPECT_EQ(b.GetPixel(6, 14), clWhite);
}

// Every call here reaches beyond the 10 by 10 bitmap; each must paint only visible pixels, and
// GetPixel outside the bitmap answers -1.
TEST(GfxCanvas, DrawingOutsideIsClipped) {
  Bitmap b = white(10, 10);
  auto& cv = b.Canvas();
  cv.Pen.Color = clRed;
  cv.Brush.Color = clBlue;
  cv.MoveTo(-100, 5);
  cv.LineTo(1000000, 5);
  cv.Pen.Width = 7;
  cv.MoveTo(-50, -50);
  cv.LineTo(60, 60);
  cv.Pen.Width = 1;
  cv.Rectangle(-20, -20, 3, 3);
  cv.Ellipse(5, 5, 40, 40);
  cv.Polygon({{-30, -30}, {50, 0}, {0, 50}});
  cv.Pie(-10, -10, 30, 30, 0, 0, 5, 5);
  cv.FillRect({-5, 8, 50, 50});
  cv.FrameRect({-5, -5, 50, 50});
  cv.DrawFocusRect({-5, -5, 50, 50});
  cv.TextOut(-7, 6, "Clipped text");
  cv.TextOut(8, -4, "Clipped text");
  Bitmap big(40, 40);
  big.Fill(clLime);
  cv.Draw(-15, 4, big);
  cv.StretchDraw({-100, -100, 200, 5}, big);
  cv.CopyRect({-5, -5, 30, 30}, big.Canvas(), {-10, -10, 80, 80});
  cv.SetPixel(-1, 0, clRed);
  cv.SetPixel(10, 0, clRed);
  EXPECT_EQ(b.GetPixel(-1, 0), -1);
  EXPECT_EQ(b.GetPixel(0, 10), -1);
  EXPECT_EQ(b.GetPixel(5, 2), clLime);  // from the stretched draw

  // Shapes of enormous size finish at once and fill what is visible.
  Bitmap d = white(10, 10);
  d.Canvas().Pen.Color = clRed;
  // The span from -2000000000 to 2000000000 is 4000000000, more than a 32-bit int holds, yet the
  // line must paint all 10 visible pixels of row 4.
  d.Canvas().MoveTo(-2000000000, 4);
  d.Canvas().LineTo(2000000000, 4);
  EXPECT_EQ(count_colour(d, clRed, {0, 4, 10, 5}), 10);
  d.Canvas().MoveTo(3, -2000000000);
  d.Canvas().LineTo(3, 2000000000);
  EXPECT_EQ(count_colour(d, clRed, {3, 0, 4, 10}), 10);
  d.Canvas().Brush.Color = clBlue;
  d.Canvas().Ellipse(-1000000000, -1000000000, 1000000000, 1000000000);
  d.Canvas().Rectangle(-1000000000, -1000000000, 1000000000, 1000000000);
  // Both shapes reach far past every edge, so their brush covers each visible pixel: 100 blue.
  EXPECT_EQ(count_colour(d, clBlue, {0, 0, 10, 10}), 100);
  // These two only need to finish; nothing is checked after them.
  d.Canvas().DrawFocusRect({-1000000000, 0, 1000000000, 10});
  d.Canvas().FrameRect({-1000000000, 0, 1000000000, 10});

  // A clip rectangle narrows drawing further.
  Bitmap c = white(10, 10);
  // The clip rectangle {2, 2, 5, 5} limits FillRect to 3 by 3 = 9 pixels though it asks for the
  // whole bitmap.
  c.Canvas().SetClipRect({2, 2, 5, 5});
  c.Canvas().Brush.Color = clRed;
  c.Canvas().FillRect({0, 0, 10, 10});
  EXPECT_EQ(count_colour(c, clRed, {0, 0, 10, 10}), 9);
}

// A zero or negative width or height gives an empty bitmap with Width 0: drawing on it changes
// nothing, GetPixel gives -1 and ScanLine null, and drawing it onto another bitmap leaves all 16
// white pixels.
TEST(GfxCanvas, EmptyBitmapIgnoresDrawing) {
  for (auto [w, h] : {std::pair{0, 0}, std::pair{-3, 5}, std::pair{4, -1}}) {
    Bitmap b(w, h);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    auto& cv = b.Canvas();
    cv.MoveTo(0, 0);
    cv.LineTo(5, 5);
    cv.Rectangle(0, 0, 4, 4);
    cv.Ellipse(0, 0, 4, 4);
    cv.TextOut(0, 0, "x");
    cv.Draw(0, 0, white(3, 3));
    cv.SetPixel(0, 0, clRed);
    EXPECT_EQ(b.GetPixel(0, 0), -1);
    EXPECT_EQ(b.ScanLine(0), nullptr);
    Bitmap target = white(4, 4);
    target.Canvas().Draw(0, 0, b);
    target.Canvas().StretchDraw({0, 0, 4, 4}, b);
    EXPECT_EQ(count_colour(target, clWhite, {0, 0, 4, 4}), 16);
  }
}

// TextWidth and TextHeight measure a string; TextOut must keep every red pixel inside the box they
// give at (10, 20) and advance PenPos by the width on the same row.
TEST(GfxCanvas, TextIsDrawnInsideItsBox) {
  Bitmap b = white(200, 60);
  auto& cv = b.Canvas();
  cv.Font.Size = 12;
  cv.Font.Color = clRed;
  const int w = cv.TextWidth("Marvitel 1.0"), h = cv.TextHeight("Marvitel 1.0");
  EXPECT_GT(w, 40);
  EXPECT_GT(h, 10);
  EXPECT_GT(cv.TextWidth("MMMM"), cv.TextWidth("MM"));
  cv.TextOut(10, 20, "Marvitel 1.0");
  EXPECT_GT(count_colour(b, clRed, {10, 20, 10 + w, 20 + h}), 20);
  // Equal counts for the whole bitmap and for the box mean nothing was painted outside the box.
  EXPECT_EQ(count_colour(b, clRed, {0, 0, 200, 60}), count_colour(b, clRed, {10, 20, 10 + w, 20 + h}));
  EXPECT_EQ(cv.PenPos, (TPoint{10 + w, 20}));

  cv.Font.Style = gfx::fsBold;
  // Bold is only required not to shrink the width.
  EXPECT_GE(cv.TextWidth("Marvitel 1.0"), w);
  cv.Font.Size = 24;
  EXPECT_GT(cv.TextHeight("x"), h);

  // An opaque brush paints the box behind the text; a clear one does not.
  Bitmap o = white(100, 40);
  o.Canvas().Brush.Color = clYellow;
  o.Canvas().TextOut(0, 0, "ab");
  EXPECT_EQ(o.GetPixel(0, 0), clYellow);
  o.Canvas().Brush.Style = gfx::bsClear;
  o.Canvas().TextOut(50, 0, "ab");
  EXPECT_EQ(o.GetPixel(50, 0), clWhite);
}

// A 4 by 4 white sprite with red at (1,1) and (2,2) is drawn at (1,1) onto blue: opaque, 14 white
// and 2 red pixels land; transparent, only the reds land, shifted to (2,2) and (3,3).
TEST(GfxCanvas, DrawHonoursTransparency) {
  Bitmap sprite(4, 4);
  sprite.Fill(clWhite);
  sprite.Pixels(1, 1) = clRed;
  sprite.Pixels(2, 2) = clRed;
  Bitmap b(6, 6);
  b.Fill(clBlue);
  b.Canvas().Draw(1, 1, sprite);
  EXPECT_EQ(count_colour(b, clWhite, {0, 0, 6, 6}), 14);  // opaque: every sprite pixel copied

  b.Fill(clBlue);
  sprite.Transparent = true;  // automatic: the bottom-left pixel's colour (white)
  EXPECT_EQ(sprite.TransparentColor(), clWhite);
  b.Canvas().Draw(1, 1, sprite);
  EXPECT_EQ(count_colour(b, clWhite, {0, 0, 6, 6}), 0);
  EXPECT_EQ(b.GetPixel(2, 2), clRed);
  EXPECT_EQ(b.GetPixel(3, 3), clRed);
  EXPECT_EQ(count_colour(b, clRed, {0, 0, 6, 6}), 2);

  b.Fill(clBlue);
  // With red as the key colour the roles swap: the red pixel at (1,1) keeps the blue below, and
  // the white one at (0,0) is copied.
  sprite.SetTransparentColor(clRed);
  b.Canvas().Draw(0, 0, sprite);
  EXPECT_EQ(b.GetPixel(1, 1), clBlue);
  EXPECT_EQ(b.GetPixel(0, 0), clWhite);

  // Xor copy mode twice restores.
  sprite.Transparent = false;
  b.Fill(clBlue);
  // cmSrcInvert xors source into destination, so two identical draws leave all 36 pixels blue.
  b.Canvas().CopyMode = gfx::cmSrcInvert;
  b.Canvas().Draw(1, 1, sprite);
  b.Canvas().Draw(1, 1, sprite);
  EXPECT_EQ(count_colour(b, clBlue, {0, 0, 6, 6}), 36);
}

TEST(GfxCanvas, TransparentDrawKeepsBackgroundAtEveryWidth) {
  // Widths around the four-pixel blocks of the copy loop.
  for (int w : {1, 3, 4, 5, 9, 17}) {
    Bitmap sprite(w, 2);
    sprite.Fill(clWhite);
    for (int x = 0; x < w; x += 2) sprite.Pixels(x, 0) = clRed;
    sprite.Transparent = true;
    Bitmap b(w + 2, 3);
    b.Fill(clBlue);
    b.Canvas().Draw(1, 0, sprite);
    // Row 0 has red at every even x, so w = 5 gives x = 0, 2, 4, that is (5 + 1) / 2 = 3 red
    // pixels; every other pixel of the (w + 2) by 3 target must stay blue, 3 * 7 - 3 = 18 for w =
    // 5.
    EXPECT_EQ(count_colour(b, clRed, {0, 0, w + 2, 3}), (w + 1) / 2) << w;
    EXPECT_EQ(count_colour(b, clBlue, {0, 0, w + 2, 3}), 3 * (w + 2) - (w + 1) / 2) << w;
  }
}

// StretchDraw scales the 2 by 2 source to 8 by 8, so each source pixel fills a 4 by 4 block;
// CopyRect takes the destination rectangle, then the source canvas and its rectangle, and here
// shrinks b's yellow block to 2 by 2.
TEST(GfxCanvas, StretchDrawAndCopyRectUseNearestPixel) {
  Bitmap src(2, 2);
  src.Pixels(0, 0) = clRed;
  src.Pixels(1, 0) = clLime;
  src.Pixels(0, 1) = clBlue;
  src.Pixels(1, 1) = clYellow;
  Bitmap b = white(8, 8);
  b.Canvas().StretchDraw({0, 0, 8, 8}, src);
  EXPECT_EQ(count_colour(b, clRed, {0, 0, 4, 4}), 16);
  EXPECT_EQ(count_colour(b, clYellow, {4, 4, 8, 8}), 16);
  EXPECT_EQ(b.GetPixel(7, 0), clLime);
  EXPECT_EQ(b.GetPixel(0, 7), clBlue);

  Bitmap c = white(4, 4);
  c.Canvas().CopyRect({0, 0, 2, 2}, b.Canvas(), {4, 4, 8, 8});
  EXPECT_EQ(count_colour(c, clYellow, {0, 0, 2, 2}), 4);
  EXPECT_EQ(c.GetPixel(2, 2), clWhite);
  // Onto itself, overlapping.
  b.Canvas().CopyRect({1, 0, 8, 8}, b.Canvas(), {0, 0, 7, 8});
  // The copy shifts row 0 right by one, reading the source before writing: (5, 0) gets the old
  // lime of (4, 0), where a pixel-by-pixel left-to-right copy would have spread red instead.
  EXPECT_EQ(b.GetPixel(4, 0), clRed);
  EXPECT_EQ(b.GetPixel(5, 0), clLime);
}

// DrawFocusRect dots the border of {1, 1, 9, 9}, whose 8 * 4 - 4 = 28 pixels bound the change; the
// 6 by 6 inside stays grey, and drawing it a second time restores all 100 pixels.
TEST(GfxCanvas, FocusRectTwiceRemovesIt) {
  Bitmap b(10, 10);
  b.Fill(clGray);
  b.Canvas().DrawFocusRect({1, 1, 9, 9});
  const int changed = 100 - count_colour(b, clGray, {0, 0, 10, 10});
  EXPECT_GT(changed, 10);
  EXPECT_LT(changed, 28);  // dotted: about half of the 28 border pixels
  EXPECT_EQ(count_colour(b, clGray, {2, 2, 8, 8}), 36);
  b.Canvas().DrawFocusRect({1, 1, 9, 9});
  EXPECT_EQ(count_colour(b, clGray, {0, 0, 10, 10}), 100);
}

}  // namespace
