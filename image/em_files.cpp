// SPDX-License-Identifier: GPL-3.0-or-later
// EM-style kind-header images and the simulation images of the EMS package (".fre", ".sli", ".pot",
// ".wav", ".ima" with an 8192-byte header; big-endian ".ems"). Truncated files are refused unchanged.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/byte_order.h"
#include "foundation/text_utils.h"
#include "image/immagini.h"
#include "image/raw_files_support.h"
#include "platform/ui/application.h"

namespace {

// One plane of an EM-style file: bytes, unsigned 16-bit, 32-bit integers (kind 4) or floats.
float** read_plane(std::FILE* file, int rows, int columns, int value_bytes, bool reverse, int kind) {
  // raw_files::read_block reads the rows × columns values and hands each value's bytes to this
  // lambda, which turns them into a float: one byte as unsigned, two as unsigned 16-bit, and four
  // as a signed 32-bit integer for kind 4 or as a float otherwise.
  return raw_files::read_block(file, rows, columns, value_bytes, reverse, "em reader",
                               [value_bytes, kind](const unsigned char* v) -> float {
                                 if (value_bytes == 1) return v[0];
                                 if (value_bytes == 2) {
                                   std::uint16_t s;
                                   std::memcpy(&s, v, 2);
                                   return s;
                                 }
                                 // Kinds 4 and 5 both take four bytes, so only kind tells an
                                 // integer from a float: kind 5 falls through to the float copy
                                 // below.
                                 if (kind == 4) {
                                   std::int32_t n;
                                   std::memcpy(&n, v, 4);
                                   return static_cast<float>(n);
                                 }
                                 float f;
                                 std::memcpy(&f, v, 4);
                                 return f;
                               });
}

}  // namespace

int immagini::read_em(const char* path, int swap) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    Application.message_box("errore apertura ascii file", "guarda", ui::mbOk);
    return 1;
  }
  unsigned char head[13] = {};
  // The first 13 bytes reach the column count at bytes 9 and 10, the last header field used here.
  if (std::fread(head, 1, sizeof head, file) != sizeof head) {
    std::fclose(file);
    raw_files::refuse("EM file too short for its header");
    return 1;
  }
  std::rewind(file);
  // Byte 1 picks the header length: 0 gives 256 bytes and any other value 512, where the pixel
  // data starts.
  const int header = head[1] == 0 ? 256 : 512;
  const int kind = head[3];
  // Both sizes are read little-endian whatever swap says; each side must be 1 to 2200, and a size
  // outside that is reported as a byte-order problem.
  const int rows = get_int16_le(head + 5);
  const int columns = get_int16_le(head + 9);
  if (rows > 2200 || columns > 2200 || rows <= 0 || columns <= 0) {
    std::fclose(file);
    Application.message_box("errore byte order possibly wrong", "guarda", ui::mbOk);
    return 2;
  }
  // Bytes per value by kind: 1 → 1, 2 → 2, 4 or 5 → 4; any other kind is refused before any data
  // is read.
  int value_bytes = 0;
  if (kind == 1) value_bytes = 1;
  if (kind == 2) value_bytes = 2;
  if (kind == 4 || kind == 5) value_bytes = 4;
  if (value_bytes == 0) {
    std::fclose(file);
    char text[80];
    std::snprintf(text, sizeof text, "EM file of unknown data kind %d", kind);
    raw_files::refuse(text);
    return 1;
  }
  float** plane = nullptr;
  // When the file is too short for header plus data, plane stays null and the reader returns 1
  // with the image untouched.
  if (raw_files::sizes_fit(file, header, rows, columns, 1, value_bytes))
    plane = read_plane(file, rows, columns, value_bytes, swap == 1, kind);
  std::fclose(file);
  if (plane == nullptr) return 1;
  take_planes(plane, nullptr, rows, columns, 1);
  raw_files::name_from_path(name, path);
  // The header carries no calibration here, so the extents are the pixel counts.
  size_x = nx;
  size_y = ny;
  return 0;
}

namespace {

// Reads an EMS file with its 2048-word header; second selects the sampling words of the second reader.
int read_ems_common(immagini& image, const char* path, bool second) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    Application.message_box("errore apertura ems file", "guarda", ui::mbOk);
    return 1;
  }
  // The header is dumped to the console: words 0 to 18 as integers, 19 to 1023 as one character
  // each, 1025 to 1099 as floats read both big- and little-endian.
  std::printf("\n\n\n");
  std::vector<unsigned char> header(8192);
  if (std::fread(header.data(), 1, header.size(), file) != header.size()) {
    std::fclose(file);
    raw_files::refuse("ems file too short for its header");
    return 1;
  }
  auto word_int = [&](int k) { return get_int32_le(header.data() + 4 * k); };
  auto word_float = [&](int k) { return get_float_le(header.data() + 4 * k); };
  // Each label is twice the word index.
  for (int k = 0; k <= 18; k++) std::printf("val_int%d=%d \n", 2 * k, word_int(k));
  for (int k = 19; k <= 1023; k++) std::printf("%c", header[4 * static_cast<std::size_t>(k)]);
  for (int k = 1025; k <= 1099; k++) {
    std::printf("\nval_inv flo%d=%5.2e", 2 * k, get_float_be(header.data() + 4 * k));
    std::printf("     val_flo%d=%5.2g", 2 * k, word_float(k));
  }
  std::printf("\n");

  // A nonzero word 4 makes the image complex with real and imaginary values interleaved per pixel;
  // a value of -1 also marks it centred below.
  const int kind = word_int(4);
  const int image_type = kind != 0 ? 2 : 1;
  // Rows come from word 3 and columns from word 2.
  const int rows = word_int(3), columns = word_int(2);
  if (!raw_files::sizes_fit(file, 8192, rows, columns, image_type, 4)) {
    std::fclose(file);
    return 1;
  }
  // Samples: real values, or real and imaginary interleaved per pixel.
  const std::size_t per_row = static_cast<std::size_t>(columns) * image_type;
  std::vector<float> row(per_row);
  float** new_re = float2D<float>(rows, columns, "ems re");
  float** new_im = image_type == 2 ? float2D<float>(rows, columns, "ems im") : nullptr;
  for (int i = 0; i < rows; i++) {
    // A short read stops the loop and leaves the remaining rows as float2D allocated them.
    if (std::fread(row.data(), sizeof(float), per_row, file) != per_row) break;  // cannot happen: size checked
    for (int j = 0; j < columns; j++) {
      if (image_type == 1) {
        new_re[i][j] = row[static_cast<std::size_t>(j)];
      } else {
        new_re[i][j] = row[2 * static_cast<std::size_t>(j)];
        new_im[i][j] = row[2 * static_cast<std::size_t>(j) + 1];
      }
    }
  }
  std::fclose(file);

  image.take_planes(new_re, new_im, rows, columns, image_type);
  // The title is the first byte of each of words 19 to 37, spaces turned to underscores, so name
  // must hold at least 20 characters.
  for (int c = 0; c < 19; c++) {
    char ch = static_cast<char>(header[4 * static_cast<std::size_t>(19 + c)]);
    image.name[c] = ch == ' ' ? '_' : ch;
  }
  image.name[19] = '\0';
  image.centred = kind == -1 ? 1 : 0;
  float slice = word_float(1033);
  // A zero slice value becomes 1, keeping the division below finite.
  if (slice == 0.0f) slice = 1.0f;
  image.params[7] = slice;
  // The 1.0001 lifts a quotient that lands just under a whole number, such as 39.99999 for 100 /
  // 2.5, above it before raw_files::to_int.
  image.params[29] = static_cast<float>(raw_files::to_int(word_float(1037) / slice * 1.0001));
  image.params[16] = word_float(1040);
  // The field of view in nm along the rows and the columns: words 1032/1031, or for wave files
  // 1042/1041 (where the suite's wave writer puts it, as it does in 1032/1031). An extent that is
  // not above 0 or not finite leaves that axis in pixel units.
  const double row_field = word_float(second ? 1042 : 1032) * 10.0, column_field = word_float(second ? 1041 : 1031) * 10.0;
  const auto usable = [](double v) { return v > 0 && std::isfinite(v); };
  image.size_x = usable(row_field) ? row_field : image.nx;
  image.size_y = usable(column_field) ? column_field : image.ny;
  // Only the second reader takes an axis angle, from word 1043.
  if (second) image.axis_angle = word_float(1043);
  return 0;
}

}  // namespace

int immagini::read_ems(const char* path) { return read_ems_common(*this, path, false); }

int immagini::read_ems2(const char* path) { return read_ems_common(*this, path, true); }

int immagini::read_ems3(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    Application.message_box("errore apertura ems file", "guarda", ui::mbOk);
    return 1;
  }
  unsigned char head[8];
  if (std::fread(head, 1, 8, file) != 8) {
    std::fclose(file);
    raw_files::refuse("ems file too short for its header");
    return 1;
  }
  // Two big-endian 32-bit sizes, rows then columns, are the whole header; the data starts at byte
  // 8 and is read with reverse set and kind 5, so each value is a float.
  const int rows = get_int32_be(head), columns = get_int32_be(head + 4);
  float** plane = nullptr;
  if (raw_files::sizes_fit(file, 8, rows, columns, 1, 4)) plane = read_plane(file, rows, columns, 4, true, 5);
  std::fclose(file);
  if (plane == nullptr) return 1;
  take_planes(plane, nullptr, rows, columns, 1);
  // The file holds no title: the image is named after it.
  raw_files::name_from_path(name, path);
  // Each pixel is given a fixed extent of 2.4 along both axes.
  size_x = nx * 2.4;
  size_y = ny * 2.4;
  return 0;
}
