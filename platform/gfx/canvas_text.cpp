// SPDX-License-Identifier: GPL-3.0-or-later
// Canvas text: FreeType glyphs blended onto the pixels in the font colour.
#include <algorithm>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/font_engine.h"
#include "platform/gfx/svg_recorder.h"

namespace gfx {

namespace {
// Moves each channel of d towards c by coverage/255, rounded to nearest; for example d = 0, c =
// 255, coverage 128 gives 0 + (255 * 128 + 127) / 255 = 128. Full coverage returns c with its top
// byte cleared.
inline TColor blend(TColor d, TColor c, int coverage) {
  if (coverage >= 255) return c & 0xFFFFFF;
  auto mix = [coverage](int dv, int cv) { return dv + ((cv - dv) * coverage + 127) / 255; };
  return RGB(mix(GetRValue(d), GetRValue(c)), mix(GetGValue(d), GetGValue(c)), mix(GetBValue(d), GetBValue(c)));
}
}  // namespace

// Sums glyph advances in pixels; code points below 0x20 add nothing, the same ones TextOut skips,
// so the filled box and PenPos match the drawn glyphs.
int Canvas::TextWidth(const std::string& text) {
  int width = 0;
  for (char32_t code : fonts::decode(text))
    if (code >= 0x20) width += fonts::glyph(Font, code).advance;
  return width;
}

// The text is ignored: every string has the line height of Font, ascent plus descent, which is
// zero when the font cannot be loaded.
int Canvas::TextHeight(const std::string&) { return fonts::metrics(Font).height(); }

void Canvas::TextOut(int x, int y, const std::string& text) {
  const fonts::Metrics m = fonts::metrics(Font);
  const int width = TextWidth(text);
  // The recorder gets the background box and the text before any pixel is touched.
  if (recorder_) {
    if (Brush.Style == bsSolid && width > 0) recorder_->rect({x, y, x + width, y + m.height()}, nullptr, &Brush);
    recorder_->text(x, y, m.ascent, text, Font);
  }
  if (Brush.Style == bsSolid)
    for (int row = y; row < y + m.height(); ++row) span(row, x, x + width, Brush.Color, pmCopy);
  const TRect c = clip();
  const int baseline = y + m.ascent;
  int pen_x = x;
  for (char32_t code : fonts::decode(text)) {
    if (code < 0x20) continue;
    const fonts::Glyph& g = fonts::glyph(Font, code);
    for (int r = 0; r < g.rows; ++r) {
      // g.top counts rows above the baseline, so row r of the glyph lands at baseline - top + r.
      const int py = baseline - g.top + r;
      if (py < c.Top || py >= c.Bottom) continue;
      TColor* row = target_->ScanLine(py);
      const unsigned char* cov = g.coverage.data() + static_cast<size_t>(r) * g.width;
      const int x0 = pen_x + g.left;
      // Limits the glyph columns to the clip; for example x0 = -3 with c.Left = 0 gives from = 3.
      const int from = std::max(0, c.Left - x0), to = std::min(g.width, c.Right - x0);
      for (int k = from; k < to; ++k)
        if (cov[k]) row[x0 + k] = blend(row[x0 + k], Font.Color, cov[k]);
    }
    pen_x += g.advance;
  }
  // Line thickness grows with the font: height 19 gives 1 pixel, height 28 gives 2.
  const int thickness = std::max(1, m.height() / 14);
  if (Font.Style & fsUnderline)
    for (int t = 0; t < thickness; ++t) span(baseline + 1 + t, x, x + width, Font.Color, pmCopy);
  if (Font.Style & fsStrikeOut)
    for (int t = 0; t < thickness; ++t) span(baseline - m.ascent / 3 + t, x, x + width, Font.Color, pmCopy);
  PenPos = {x + width, y};
}

}  // namespace gfx
