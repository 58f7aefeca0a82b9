// SPDX-License-Identifier: GPL-3.0-or-later
// Glyphs of the DejaVu fonts through FreeType, for the canvas's text. Faces and rendered glyphs are cached.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/canvas.h"

namespace gfx::fonts {

// A rendered glyph: coverage 0..255, rows from the top; left/top place it relative to the pen on the baseline.
struct Glyph {
  int width = 0, rows = 0, left = 0, top = 0, advance = 0;
  std::vector<unsigned char> coverage;
};

struct Metrics {
  int ascent = 0;   // baseline below the top of the line, pixels
  int descent = 0;  // below the baseline, pixels
  int height() const { return ascent + descent; }
};

// Metrics of the font, or all zero when the font files cannot be loaded.
Metrics metrics(const TFont& font);
// The glyph of a code point; an empty glyph (advance 0) when it cannot be had.
const Glyph& glyph(const TFont& font, char32_t code);
// Code points of UTF-8 text; a byte that is not valid UTF-8 reads as Latin-1.
std::u32string decode(const std::string& text);
// The font file that a TFont maps to.
std::string font_file(const TFont& font);

}  // namespace gfx::fonts
