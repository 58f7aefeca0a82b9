// SPDX-License-Identifier: GPL-3.0-or-later
// Small raster image of byte rows with a palette, and its BMP reader and writer.
// The renderer and the ball-model view use it to hand a picture to the platform bitmap through a file.
#pragma once

#include <cstdint>

class ZImage {
 public:
  ZImage();
  virtual ~ZImage();
  ZImage(const ZImage&) = delete;
  ZImage& operator=(const ZImage&) = delete;

  virtual int load(const char* path) = 0;
  virtual int save(const char* path) = 0;

  // Makes height rows of width pixels of `bits` bits; the first byte of each pixel is `fill`.
  // Depths up to 8 get a grey-ramp palette. Returns 1 on success.
  int allocate(int height, int width, int bits, unsigned char fill);
  // Sets name, base name (up to the last '.') and extension; 0 for names of 100 characters or more.
  int set_name(const char* new_name);
  void message(const char* text, int kind) const;

  const char* get_name() const { return name; }
  const char* get_base_name() const { return base_name; }
  const char* get_extension() const { return extension; }
  int get_height() const { return height; }
  int get_width() const { return width; }
  int get_bits() const { return bits; }
  int get_data_offset() const { return data_offset; }
  unsigned char* row(int r) const { return rows != nullptr && r >= 0 && r < height ? rows[r] : nullptr; }
  const int (*get_palette() const)[4] { return palette; }

 protected:
  void release();
  // Bytes of one stored row: BMP rows are padded to a multiple of 4 bytes.
  int row_bytes() const { return (width * bits + 31) / 32 * 4; }

  char name[100];
  char base_name[100];
  char extension[100];
  int height = 0, width = 0, bits = 0;
  int data_offset = 0;
  int (*palette)[4] = nullptr;  // blue, green, red, reserved
  unsigned char** rows = nullptr;
  bool palette_owned = false, rows_allocated = false, created = false;
};

class ZBmpImage : public ZImage {
 public:
  ZBmpImage();
  void set_byte(int row, int column, unsigned char value);
  int load(const char* path) override;
  int save(const char* path) override;
};
