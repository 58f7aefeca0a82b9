// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmaps of packed colours with transparency, a canvas, and BMP and JPEG files.
// Pixels are kept as one packed colour per pixel, row by row from the top, whatever the pixel format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/colors.h"

namespace gfx {

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
enum TTransparentMode { tmAuto, tmFixed };

// Reads and writes one pixel of a bitmap: `bmp.Pixels(x, y) = clRed; TColor c = bmp.Pixels(x, y);`
class PixelRef {
 public:
  PixelRef(Bitmap* bitmap, int x, int y) : bitmap_(bitmap), x_(x), y_(y) {}
  operator TColor() const;
  PixelRef& operator=(TColor colour);
  PixelRef& operator=(const PixelRef& other) { return *this = static_cast<TColor>(other); }

 private:
  Bitmap* bitmap_;
  int x_, y_;
};

class Bitmap {
 public:
  Bitmap();
  // A bitmap of the given size, every pixel black; a size of 0 or below gives an empty bitmap.
  Bitmap(int width, int height);
  ~Bitmap();
  // Copies are deep (the pixels, format, palette and transparency; the canvas keeps its own pen).
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  // Moves take the pixels; the canvas stays with its own bitmap.
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Resizes keeping the overlapping pixels; new pixels are black. A size of 0 or below in either
  // direction empties the bitmap. Returns false (and empties it) when the memory cannot be had.
  bool SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }

  // Format used when saving a BMP: pf8bit writes an 8-bit file with a palette, anything else 24 bits.
  TPixelFormat PixelFormat = pf24bit;
  // Palette of the 8-bit export; when empty, the picture's own colours (if at most 256) or greys.
  std::vector<TColor> Palette;
  bool Monochrome = false;

  // Transparency honoured by Canvas::Draw and StretchDraw. In tmAuto the colour of the bottom-left
  // pixel is transparent; in tmFixed the colour given to SetTransparentColor.
  bool Transparent = false;
  TTransparentMode TransparentMode = tmAuto;
  TColor TransparentColor() const;
  void SetTransparentColor(TColor colour);

  // Pixel access in packed colours; a read outside gives -1, a write outside is ignored.
  TColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TColor colour);
  PixelRef Pixels(int x, int y) { return PixelRef(this, x, y); }
  TColor Pixels(int x, int y) const { return GetPixel(x, y); }
  // Row y as Width() packed colours (top row 0) for hot loops; nullptr for a row outside.
  TColor* ScanLine(int y) { return y >= 0 && y < height_ ? pixels_.data() + static_cast<size_t>(y) * width_ : nullptr; }
  const TColor* ScanLine(int y) const {
    return y >= 0 && y < height_ ? pixels_.data() + static_cast<size_t>(y) * width_ : nullptr;
  }
  void Fill(TColor colour);

  gfx::Canvas& Canvas() { return *canvas_; }
  // Deep copy of another bitmap (the same as assignment).
  void Assign(const Bitmap& other) { *this = other; }

  // Writes a BMP: 8 bits with a palette when PixelFormat is pf8bit, else 24 bits. False on failure.
  bool SaveToFile(const std::string& path) const;
  // Reads a BMP (1, 4, 8, 24 or 32 bits, uncompressed) or a JPEG, told apart by their first bytes.
  // On failure returns false, leaves the bitmap as it was and sets last_error().
  bool LoadFromFile(const std::string& path);
  // Writes a baseline JPEG with the given quality (1..100).
  bool SaveToJpegFile(const std::string& path, int quality = 90) const;
  bool LoadFromJpegFile(const std::string& path);
  bool LoadFromBmpFile(const std::string& path);
  const std::string& last_error() const { return last_error_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<TColor> pixels_;
  TColor fixed_transparent_ = clWhite;
  std::unique_ptr<gfx::Canvas> canvas_;
  mutable std::string last_error_;
};

inline PixelRef::operator TColor() const { return bitmap_->GetPixel(x_, y_); }
inline PixelRef& PixelRef::operator=(TColor colour) {
  bitmap_->SetPixel(x_, y_, colour);
  return *this;
}

}  // namespace gfx
