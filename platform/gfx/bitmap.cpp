// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmap storage, pixel access and transparency; the file formats are in bitmap_bmp.cpp and bitmap_jpeg.cpp.
#include "platform/gfx/bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace gfx {

namespace {
// Largest bitmap accepted, in pixels (1 GiB of packed colours); larger requests leave it empty.
constexpr long long kMaxPixels = 1LL << 28;
}  // namespace

// Every constructor delegates here, so copies and moves also get their own canvas bound to their
// own bitmap.
Bitmap::Bitmap() : canvas_(std::make_unique<gfx::Canvas>(this)) {}

Bitmap::Bitmap(int width, int height) : Bitmap() { SetSize(width, height); }

Bitmap::~Bitmap() = default;

Bitmap::Bitmap(const Bitmap& other) : Bitmap() { *this = other; }

// canvas_ is left untouched, so each canvas keeps drawing into the bitmap that owns it.
Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = other.pixels_;
  PixelFormat = other.PixelFormat;
  Palette = other.Palette;
  Monochrome = other.Monochrome;
  Transparent = other.Transparent;
  TransparentMode = other.TransparentMode;
  fixed_transparent_ = other.fixed_transparent_;
  return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept : Bitmap() { *this = std::move(other); }

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = std::move(other.pixels_);
  PixelFormat = other.PixelFormat;
  Palette = std::move(other.Palette);
  Monochrome = other.Monochrome;
  Transparent = other.Transparent;
  TransparentMode = other.TransparentMode;
  fixed_transparent_ = other.fixed_transparent_;
  // The source is left as an empty 0x0 bitmap.
  other.width_ = other.height_ = 0;
  other.pixels_.clear();
  return *this;
}

bool Bitmap::SetSize(int width, int height) {
  // A non-positive dimension empties the bitmap and still counts as success.
  if (width <= 0 || height <= 0) {
    width_ = height_ = 0;
    pixels_.clear();
    return true;
  }
  // An unchanged size keeps the pixels as they are.
  if (width == width_ && height == height_) return true;
  // The product is taken in 64 bits: 70000x70000 would overflow int and is rejected as above the
  // limit.
  if (static_cast<long long>(width) * height > kMaxPixels) {
    width_ = height_ = 0;
    pixels_.clear();
    return false;
  }
  std::vector<TColor> resized;
  try {
    // If allocation fails, the bitmap is emptied, its old pixels are lost, and false is returned.
    resized.assign(static_cast<size_t>(width) * height, clBlack);
  } catch (const std::bad_alloc&) {
    width_ = height_ = 0;
    pixels_.clear();
    return false;
  }
  // The overlapping top-left block is copied row by row and any new area stays black. Example: 4x3
  // resized to 6x2 keeps 4 columns of the first 2 rows.
  const int keep_w = std::min(width, width_), keep_h = std::min(height, height_);
  for (int y = 0; y < keep_h; ++y)
    std::memcpy(resized.data() + static_cast<size_t>(y) * width, pixels_.data() + static_cast<size_t>(y) * width_,
                sizeof(TColor) * keep_w);
  pixels_.swap(resized);
  width_ = width;
  height_ = height;
  return true;
}

TColor Bitmap::TransparentColor() const {
  if (TransparentMode == tmFixed) return fixed_transparent_;
  if (Empty()) return clNone;
  // In automatic mode the colour is that of the bottom-left pixel, in row height-1, column 0.
  return pixels_[static_cast<size_t>(height_ - 1) * width_];
}

void Bitmap::SetTransparentColor(TColor colour) {
  // Only the low 24 bits are kept, the same mask SetPixel and Fill apply.
  fixed_transparent_ = colour & 0xFFFFFF;
  TransparentMode = tmFixed;
}

TColor Bitmap::GetPixel(int x, int y) const {
  // A coordinate outside the bitmap returns -1 instead of a pixel colour.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Bitmap::SetPixel(int x, int y, TColor colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = colour & 0xFFFFFF;
}

void Bitmap::Fill(TColor colour) { std::fill(pixels_.begin(), pixels_.end(), colour & 0xFFFFFF); }

bool Bitmap::LoadFromFile(const std::string& path) {
  unsigned char magic[2] = {0, 0};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    last_error_ = "cannot open " + path;
    return false;
  }
  // Only the first two bytes are read to choose a loader. The file is closed here because the
  // loader opens it again by path.
  const size_t got = std::fread(magic, 1, 2, f);
  std::fclose(f);
  if (got == 2 && magic[0] == 0xFF && magic[1] == 0xD8) return LoadFromJpegFile(path);
  if (got == 2 && magic[0] == 'B' && magic[1] == 'M') return LoadFromBmpFile(path);
  last_error_ = "not a BMP or JPEG file: " + path;
  return false;
}

}  // namespace gfx
