// SPDX-License-Identifier: GPL-3.0-or-later
// FreeType faces and a glyph cache keyed by font file, pixel size and code point.
#include "platform/gfx/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace gfx::fonts {

namespace {

#ifndef MARVITEL_FONT_DIR
// Directory of the DejaVu files unless the build defines another.
#define MARVITEL_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

// Metrics and rendered glyphs of one font file at one pixel size.
struct SizedFace {
  Metrics metrics;
  std::map<char32_t, Glyph> glyphs;
};

// Callers must hold mutex: every cache here is a plain std::map. FreeType is started on first use.
class Library {
 public:
  // Faces are released before the library that owns them.
  ~Library() {
    for (auto& [path, face] : faces_)
      if (face) FT_Done_Face(face);
    if (library_) FT_Done_FreeType(library_);
  }

  FT_Face face(const std::string& path) {
    // A failed start leaves library_ null, so the next call tries again.
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return nullptr;
    }
    auto it = faces_.find(path);
    if (it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) face = nullptr;
    // A face that fails to load is stored as null, so later lookups return null without trying the
    // file again.
    faces_[path] = face;
    return face;
  }

  // The entry is created even when the face or the size fails, and stays cached with zero metrics.
  SizedFace& sized(const std::string& path, int pixels) {
    auto key = std::make_pair(path, pixels);
    auto it = sized_.find(key);
    if (it != sized_.end()) return it->second;
    SizedFace& s = sized_[key];
    if (FT_Face f = face(path); f && FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixels)) == 0) {
      // 26.6 fixed point rounded up to whole pixels: an ascender of 1000 (15.6 pixels) gives (1000
      // + 63) >> 6 = 16.
      s.metrics.ascent = static_cast<int>((f->size->metrics.ascender + 63) >> 6);
      s.metrics.descent = static_cast<int>((-f->size->metrics.descender + 63) >> 6);
    }
    return s;
  }

  // The face is shared by all pixel sizes, so the size is set again before each render. A glyph
  // that fails stays cached empty.
  const Glyph& glyph(const std::string& path, int pixels, char32_t code) {
    SizedFace& s = sized(path, pixels);
    auto it = s.glyphs.find(code);
    if (it != s.glyphs.end()) return it->second;
    Glyph& g = s.glyphs[code];
    FT_Face f = face(path);
    if (!f || FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixels)) != 0) return g;
    if (FT_Load_Char(f, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return g;
    const FT_GlyphSlot slot = f->glyph;
    // Advance rounded to the nearest pixel.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.rows = static_cast<int>(slot->bitmap.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    // Rows are copied one by one because FreeType's pitch can differ from the width; coverage is
    // packed so row r starts at r * width, as TextOut reads it.
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.width; ++c)
        g.coverage[static_cast<size_t>(r) * g.width + c] = slot->bitmap.buffer[r * slot->bitmap.pitch + c];
    return g;
  }

  // Held by metrics and glyph. A returned glyph reference stays valid after unlocking because
  // std::map never moves its elements.
  std::mutex mutex;

 private:
  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
  std::map<std::pair<std::string, int>, SizedFace> sized_;
};

Library& library() {
  static Library lib;
  return lib;
}

// A negative Size counts as its magnitude and zero as 8 points. Points become pixels at 96 dpi: 8
// points gives round(10.67) = 11, and never less than 1.
int pixel_size(const TFont& font) {
  const int points = font.Size > 0 ? font.Size : (font.Size < 0 ? -font.Size : 8);
  return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0)));
}

bool contains(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

}  // namespace

// "Fixed" also selects the monospaced face and "Georgia" the serif one. The serif files use
// "Italic" and the others "Oblique".
std::string font_file(const TFont& font) {
  const bool bold = font.Style & fsBold, italic = font.Style & fsItalic;
  const std::string& n = font.Name;
  std::string base = "DejaVuSans";
  if (contains(n, "Courier") || contains(n, "Mono") || contains(n, "Console") || contains(n, "Fixed"))
    base = "DejaVuSansMono";
  else if (contains(n, "Times") || contains(n, "Serif") || contains(n, "Roman") || contains(n, "Georgia"))
    base = "DejaVuSerif";
  std::string style;
  if (base == "DejaVuSerif")
    style = bold && italic ? "-BoldItalic" : bold ? "-Bold" : italic ? "-Italic" : "";
  else
    style = bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "";
  return std::string(MARVITEL_FONT_DIR) + "/" + base + style + ".ttf";
}

Metrics metrics(const TFont& font) {
  std::lock_guard<std::mutex> lock(library().mutex);
  return library().sized(font_file(font), pixel_size(font)).metrics;
}

const Glyph& glyph(const TFont& font, char32_t code) {
  std::lock_guard<std::mutex> lock(library().mutex);
  return library().glyph(font_file(font), pixel_size(font), code);
}

// The lead byte gives the count of continuation bytes. C0, C1, 80..BF and F8 or above are never
// leads and read as Latin-1. For example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
std::u32string decode(const std::string& text) {
  std::u32string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c >= 0xF8) extra = 0;
    bool valid = c < 0x80 || extra > 0;
    char32_t code = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    if (extra > 0) {
      for (int k = 1; valid && k <= extra; ++k) {
        // A truncated sequence or a bad continuation byte makes only the lead byte Latin-1; the
        // bytes after it are decoded afresh.
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80) valid = false;
        else code = (code << 6) | (s[i + k] & 0x3F);
      }
    }
    if (valid) {
      out.push_back(code);
      i += 1 + extra;
    } else {
      out.push_back(c);  // Latin-1
      ++i;
    }
  }
  return out;
}

}  // namespace gfx::fonts
