// SPDX-License-Identifier: GPL-3.0-or-later
// BMP files of a bitmap: reads 1, 4, 8, 16, 24 and 32-bit uncompressed files, writes 8-bit (palette) or 24-bit.
// Every size and offset read from a file is checked against the file's length before it is used.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "platform/gfx/bitmap.h"

namespace gfx {

namespace {

// Reads a little-endian 32-bit value at offset at, so the caller must first make sure that at + 3
// lies inside b. The top byte is widened to uint32_t before its shift, so a byte of 0x80 or more
// cannot reach the sign bit of int.
uint32_t u32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Little-endian 16-bit value at offset at; the caller checks that both bytes are there.
uint16_t u16(const std::vector<unsigned char>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Appends v as four little-endian bytes, the byte order of every BMP header field.
void put32(std::vector<unsigned char>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(std::vector<unsigned char>& b, uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

// Position of the lowest set bit and the width of a channel mask, to read bit-field pixels.
struct Channel {
  int shift = 0, bits = 0;
  // A zero mask leaves shift and bits at 0, and read() then gives 0 for that channel. Only the
  // lowest run of set bits is counted: mask 0x03E0 gives shift 5 and bits 5.
  explicit Channel(uint32_t mask) {
    if (!mask) return;
    while (!(mask & 1u)) { mask >>= 1; ++shift; }
    while (mask & 1u) { mask >>= 1; ++bits; }
  }
  int read(uint32_t v) const {
    if (bits == 0) return 0;
    // 64-bit: a channel may span all 32 bits of the pixel.
    const uint64_t full = (uint64_t{1} << bits) - 1;
    const uint64_t x = (v >> shift) & full;
    // Scales the field from 0..full to 0..255 with rounding. For a 5-bit field full is 31, so 31
    // gives 255 and 16 gives (4080 + 15) / 31 = 132.
    return static_cast<int>((x * 255 + full / 2) / full);
  }
};

// The 256 palette entries used when saving 8 bits: the bitmap's palette, or its own colours when they
// are at most 256, or the grey ramp.
std::vector<TColor> export_palette(const Bitmap& bmp) {
  // A palette set by the caller wins. It is cut to 256 entries and padded with black, so the file
  // always holds exactly 256.
  if (!bmp.Palette.empty()) {
    std::vector<TColor> p(bmp.Palette.begin(), bmp.Palette.begin() + std::min<size_t>(256, bmp.Palette.size()));
    p.resize(256, clBlack);
    return p;
  }
  std::vector<TColor> seen;
  std::unordered_map<TColor, int> index;
  // Collects the distinct colours in the order they first appear. The inner break and the outer
  // loop condition stop the scan at the 257th colour, so a picture with many colours is read only
  // up to that pixel.
  for (int y = 0; y < bmp.Height() && seen.size() <= 256; ++y) {
    const TColor* row = bmp.ScanLine(y);
    for (int x = 0; x < bmp.Width(); ++x)
      if (index.emplace(row[x], static_cast<int>(seen.size())).second) {
        seen.push_back(row[x]);
        if (seen.size() > 256) break;
      }
  }
  // More than 256 colours: the grey ramp is used instead, and each pixel is later mapped to its
  // nearest grey.
  if (seen.size() > 256) {
    seen.clear();
    for (int k = 0; k < 256; ++k) seen.push_back(grey(k));
  }
  // A picture with fewer than 256 colours gets black entries after its own.
  seen.resize(256, clBlack);
  return seen;
}

// Index of the entry nearest to c in squared RGB distance. On a tie the lower index is kept, and
// an exact match ends the search. A distance is at most 3 * 255 * 255 = 195075.
int nearest_index(const std::vector<TColor>& palette, TColor c) {
  int best = 0;
  long best_d = -1;
  for (int k = 0; k < static_cast<int>(palette.size()); ++k) {
    const long dr = GetRValue(c) - GetRValue(palette[k]), dg = GetGValue(c) - GetGValue(palette[k]),
               db = GetBValue(c) - GetBValue(palette[k]);
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) { best_d = d; best = k; }
    if (d == 0) break;
  }
  return best;
}

}  // namespace

// The whole file is read into memory and every header field is checked against its length. The
// picture is built in a local Bitmap and assigned to *this only at the end, so a failure leaves
// *this as it was.
bool Bitmap::LoadFromBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    last_error_ = "cannot open " + path;
    return false;
  }
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fail = [&](const char* why) {
    last_error_ = std::string(why) + ": " + path;
    return false;
  };
  // 26 bytes cover the 14-byte file header and the 12-byte core header, the shortest header set
  // that is accepted.
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return fail("not a BMP file");
  const uint32_t data_offset = u32(b, 10);
  const uint32_t header_size = u32(b, 14);
  // Only the 12-byte core header (16-bit sizes) or an info header of 40 bytes or more is accepted.
  if (header_size != 12 && header_size < 40) return fail("unknown BMP header");
  // The sum is done in unsigned long long, so a huge header_size cannot wrap around and pass the
  // check.
  if (14ULL + header_size > b.size()) return fail("truncated BMP file");
  long long width, height;
  int bpp;
  uint32_t compression = 0, colours_used = 0;
  if (header_size == 12) {
    width = u16(b, 18);
    // In the core header the height is a signed 16-bit value; a negative height marks rows stored
    // top-down.
    height = static_cast<int16_t>(u16(b, 20));
    bpp = u16(b, 24);
  } else {
    // The info header holds signed 32-bit sizes. They are kept in long long, so negating the most
    // negative height still fits.
    width = static_cast<int32_t>(u32(b, 18));
    height = static_cast<int32_t>(u32(b, 22));
    bpp = u16(b, 28);
    compression = u32(b, 30);
    colours_used = u32(b, 46);
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  // The 65535 cap keeps width * height and stride * height far below the limits of int and size_t.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return fail("bad BMP size");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return fail("unsupported BMP depth");
  // Only uncompressed files (0) are accepted, plus bit-field files (3) at 16 or 32 bits.
  if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32)))
    return fail("compressed BMP files are not supported");

  // Channel masks of 16 and 32-bit pixels.
  uint32_t masks[3];
  // The default masks read 16 bits as 5-5-5 with the top bit unused, and 32 bits as the low three
  // bytes with the top byte ignored.
  if (bpp == 16) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; }
  else { masks[0] = 0xFF0000; masks[1] = 0x00FF00; masks[2] = 0x0000FF; }
  if (compression == 3) {
    const size_t at = 14 + 40;  // after a 40-byte header, or inside a longer one at the same place
    if (at + 12 > b.size()) return fail("truncated BMP file");
    for (int k = 0; k < 3; ++k) masks[k] = u32(b, at + 4 * k);
  }
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

  std::vector<TColor> palette;
  if (bpp <= 8) {
    // Core-header palettes use 3-byte BGR entries; info-header palettes use 4-byte BGRx entries.
    const size_t entry = header_size == 12 ? 3 : 4;
    // A colours_used of 0 means a full palette of 2^bpp entries.
    size_t count = colours_used ? colours_used : (1u << bpp);
    if (count > 256) return fail("bad BMP palette");
    const size_t at = 14 + header_size;
    if (at + count * entry > b.size()) return fail("truncated BMP file");
    for (size_t k = 0; k < count; ++k)
      palette.push_back(RGB(b[at + k * entry + 2], b[at + k * entry + 1], b[at + k * entry]));
    // Padding to 2^bpp entries makes every index a pixel can hold valid. A 4-bit file with 10
    // colours gets 16 entries, and indexes 10 to 15 read as black.
    palette.resize(1u << bpp, clBlack);
  }
  // Rows are padded to a multiple of 4 bytes. At 24 bits a width of 3 gives (72 + 31) / 32 * 4 =
  // 12 bytes, of which 9 are used.
  const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // data_offset is checked first, so the subtraction cannot wrap.
  if (data_offset > b.size() || stride * height > b.size() - data_offset) return fail("truncated BMP file");

  Bitmap loaded;
  if (!loaded.SetSize(static_cast<int>(width), static_cast<int>(height))) return fail("BMP too large");
  for (int y = 0; y < height; ++y) {
    // Bottom-up files store the bottom row first, so output row y reads file row height - 1 - y.
    const unsigned char* src = b.data() + data_offset + stride * (top_down ? y : height - 1 - y);
    TColor* row = loaded.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      switch (bpp) {
        // Bit 7 of each byte is the leftmost of its eight pixels.
        case 1: row[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        // The high nibble holds the left pixel of each pair.
        case 4: row[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: row[x] = palette[src[x]]; break;
        case 16: {
          const uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
          row[x] = RGB(red.read(v), green.read(v), blue.read(v));
          break;
        }
        // 24-bit pixels are stored blue, green, red.
        case 24: row[x] = RGB(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
        default: {
          const uint32_t v = src[4 * x] | (src[4 * x + 1] << 8) | (src[4 * x + 2] << 16) |
                             (static_cast<uint32_t>(src[4 * x + 3]) << 24);
          row[x] = RGB(red.read(v), green.read(v), blue.read(v));
        }
      }
    }
  }
  // Files of 8 bits or fewer become pf8bit, and 16-bit files are recorded as pf24bit.
  loaded.PixelFormat = bpp <= 8 ? pf8bit : (bpp == 32 ? pf32bit : pf24bit);
  if (bpp <= 8) loaded.Palette = palette;
  // The assignment below replaces every member, so the current transparency settings are copied
  // into loaded first to survive the load.
  loaded.Transparent = Transparent;
  loaded.TransparentMode = TransparentMode;
  loaded.fixed_transparent_ = fixed_transparent_;
  *this = loaded;
  last_error_.clear();
  return true;
}

bool Bitmap::SaveToFile(const std::string& path) const {
  // 1 and 4-bit formats are also written as 8 bits with a 256-entry palette; every other format is
  // written as 24 bits.
  const bool eight = PixelFormat == pf8bit || PixelFormat == pf4bit || PixelFormat == pf1bit;
  const int bpp = eight ? 8 : 24;
  const size_t stride = ((static_cast<size_t>(width_) * bpp + 31) / 32) * 4;
  const uint32_t palette_bytes = eight ? 256 * 4 : 0;
  const uint32_t offset = 14 + 40 + palette_bytes;
  std::vector<unsigned char> b;
  b.reserve(offset + stride * height_);
  b.push_back('B');
  b.push_back('M');
  // File size: headers plus palette plus the padded rows.
  put32(b, static_cast<uint32_t>(offset + stride * height_));
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(width_));
  put32(b, static_cast<uint32_t>(height_));
  put16(b, 1);
  put16(b, static_cast<uint16_t>(bpp));
  // Compression 0, i.e. uncompressed rows.
  put32(b, 0);
  put32(b, static_cast<uint32_t>(stride * height_));
  put32(b, 3780);  // 96 dpi
  put32(b, 3780);
  // Number of palette entries used: 256 for the 8-bit file, 0 otherwise.
  put32(b, eight ? 256 : 0);
  put32(b, 0);
  std::vector<TColor> palette;
  std::unordered_map<TColor, int> index;
  if (eight) {
    palette = export_palette(*this);
    for (int k = 255; k >= 0; --k) index[palette[k]] = k;  // first entry wins for repeated colours
    for (TColor c : palette) {
      b.push_back(static_cast<unsigned char>(GetBValue(c)));
      b.push_back(static_cast<unsigned char>(GetGValue(c)));
      b.push_back(static_cast<unsigned char>(GetRValue(c)));
      b.push_back(0);
    }
  }
  // The height is written as a positive number, which means bottom-up rows, so the last row goes
  // first.
  for (int y = height_ - 1; y >= 0; --y) {
    const TColor* row = ScanLine(y);
    const size_t start = b.size();
    for (int x = 0; x < width_; ++x) {
      if (eight) {
        auto it = index.find(row[x]);
        // A colour missing from the palette is mapped to its nearest entry once, and the result is
        // cached in index for later pixels of the same colour.
        if (it == index.end()) it = index.emplace(row[x], nearest_index(palette, row[x])).first;
        b.push_back(static_cast<unsigned char>(it->second));
      } else {
        b.push_back(static_cast<unsigned char>(GetBValue(row[x])));
        b.push_back(static_cast<unsigned char>(GetGValue(row[x])));
        b.push_back(static_cast<unsigned char>(GetRValue(row[x])));
      }
    }
    while (b.size() - start < stride) b.push_back(0);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    last_error_ = "cannot write " + path;
    return false;
  }
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose is checked as well, because buffered data can fail to be written when the file is
  // closed.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) last_error_ = "cannot write " + path;
  return ok && closed;
}

}  // namespace gfx
