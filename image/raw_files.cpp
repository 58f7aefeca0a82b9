// SPDX-License-Identifier: GPL-3.0-or-later
// Headerless binary and text-matrix image files (File > Open of unknown extensions, ".img", Save raw).
// Readers check the file holds the whole image before they change anything; writers take the real plane.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "image/operand_check.h"
#include "image/immagini.h"
#include "image/raw_files_support.h"
#include "platform/ui/application.h"

void immagini::take_planes(float** new_re, float** new_im, int rows, int columns, int image_type) {
  release_planes();
  re = new_re;
  im = image_type == 2 ? new_im : nullptr;
  nx = rows;
  ny = columns;
  type = image_type == 2 ? 2 : 1;
  rows_stored = nx * type;
}

namespace raw_files {

void name_from_path(char* name, const char* path) {
  std::snprintf(name, image_name_max + 1, "%s", path);
  strip_path(name);
}

bool refuse(const char* text) {
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

bool sizes_fit(std::FILE* file, long long header, int rows, int columns, int planes, int value_bytes) {
  char text[160];
  if (rows <= 0 || columns <= 0 || static_cast<long long>(rows) * columns > (1LL << 28)) {
    std::snprintf(text, sizeof text, "image size %d x %d not accepted", rows, columns);
    return refuse(text);
  }
  std::fseek(file, 0, SEEK_END);
  const long long length = std::ftell(file);
  const long long need = header + static_cast<long long>(rows) * columns * planes * value_bytes;
  if (length < need) {
    std::snprintf(text, sizeof text, "file too short: %lld bytes for a %d x %d image (%lld needed)", length, rows,
                  columns, need);
    return refuse(text);
  }
  return std::fseek(file, static_cast<long>(header), SEEK_SET) == 0;
}

int to_int(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace raw_files


int immagini::read_raw(const char* path, int dim_x, int dim_y, int header_bytes, int bytes_per_value, int swap) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    Application.message_box("errore apertura dm3 file", "guarda", ui::mbOk);
    return 1;
  }
  const int size = bytes_per_value == 4 ? 4 : 8;
  const int rows = dim_y, columns = dim_x;
  float** plane = nullptr;
  if (raw_files::sizes_fit(file, header_bytes > 0 ? header_bytes : 0, rows, columns, 1, size)) {
    plane = raw_files::read_block(file, rows, columns, size, swap == 1, "raw reader", [size](const unsigned char* v) {
      if (size == 4) {
        float f;
        std::memcpy(&f, v, 4);
        return f;
      }
      double d;
      std::memcpy(&d, v, 8);
      return static_cast<float>(d);
    });
  }
  std::fclose(file);
  if (plane == nullptr) return 1;
  take_planes(plane, nullptr, rows, columns, 1);
  raw_files::name_from_path(name, path);
  size_x = nx;
  size_y = ny;
  return 0;
}

int immagini::read_raw_int(const char* path, int dim_x, int dim_y, int header_bytes, int bits, int swap) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    Application.message_box("errore apertura dm3 file", "guarda", ui::mbOk);
    return 1;
  }
  const int rows = dim_y, columns = dim_x;
  float** plane = nullptr;
  if (bits != 8 && bits != 16 && bits != 32) {
    // Unsigned 8- and 16-bit and signed 32-bit samples are read: any other width would give garbage.
    std::fclose(file);
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d-bit integer samples cannot be read: only 1, 2 or 4 bytes per pixel (8, 16 or 32 bits)", bits);
    Application.message_box(text, "guarda", ui::mbOk);
    return 1;
  }
  if (raw_files::sizes_fit(file, header_bytes > 0 ? header_bytes : 0, rows, columns, 1, bits / 8)) {
    plane = raw_files::read_block(file, rows, columns, bits / 8, bits > 8 && swap == 1, "raw reader", [bits](const unsigned char* v) {
      if (bits == 8) return static_cast<float>(v[0]);
      if (bits == 32) {
        std::int32_t s;  // signed, as the 32-bit raw writer writes them
        std::memcpy(&s, v, 4);
        return static_cast<float>(s);
      }
      std::uint16_t s;
      std::memcpy(&s, v, 2);
      return static_cast<float>(s);
    });
  }
  std::fclose(file);
  if (plane == nullptr) return 1;
  take_planes(plane, nullptr, rows, columns, 1);
  raw_files::name_from_path(name, path);
  size_x = nx;
  size_y = ny;
  return 0;
}

int immagini::read_ascii(const char* path, int dim_x, int dim_y, int skip_tokens) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) {
    Application.message_box("errore apertura ascii file", "guarda", ui::mbOk);
    return 1;
  }
  const int rows = dim_y, columns = dim_x;
  // Every value takes at least two bytes (a digit and a separator, the last one maybe without).
  long long length = 0;
  for (const std::string& l : lines) length += static_cast<long long>(l.size()) + 1;
  if (rows <= 0 || columns <= 0 || static_cast<long long>(rows) * columns > (length + 1) / 2) {
    char text[200];
    if (rows <= 0 || columns <= 0)
      std::snprintf(text, sizeof text, "file too short for a %d x %d image", rows, columns);
    else
      std::snprintf(text, sizeof text, "file too short for a %d x %d image: it ends on line %zu", rows, columns,
                    lines.size());
    Application.message_box(text, "guarda", ui::mbOk);
    return 1;
  }
  // Tokens are read with their line (from 1), so that a row can be checked against its line and a
  // number with a decimal comma can be named.
  size_t at_line = 0, at = 0;
  bool cut = false;
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  const auto next_token = [&](std::string& token, int& line_number) {
    for (; at_line < lines.size(); ++at_line, at = 0) {
      const std::string& l = lines[at_line];
      while (at < l.size() && space(l[at])) ++at;
      if (at == l.size()) continue;
      size_t end = at;
      while (end < l.size() && !space(l[end])) ++end;
      cut = end - at > 4095;
      token.assign(l, at, std::min<size_t>(end - at, 4095));
      at = end;
      line_number = static_cast<int>(at_line) + 1;
      return true;
    }
    return false;
  };
  std::string token;
  int line = 1;
  bool comma = false, not_finite = false;
  int bad_row = -1, bad_column = -1;
  // Skipped header tokens may be any text; every matrix value must be a finite number.
  auto next = [&](double& value, bool datum) {
    if (!next_token(token, line)) return false;
    if (starts_with_decimal_comma(token.c_str())) {
      comma = true;
      return false;
    }
    if (!datum) return true;
    float f = 0.0f;
    if (cut || !read_number_token(token, f)) {
      not_finite = true;
      return false;
    }
    value = f;
    return true;
  };
  double value = 0.0;
  bool complete = true;
  for (int k = 0; k < skip_tokens && complete; k++) complete = next(value, false);
  float** plane = float2D<float>(rows, columns, "read_ascii");
  // Each matrix row is one line of dim x values: a row that ends before its line does, or runs on
  // into the next line, means the file's lines disagree with dim x.
  int row_line = 0, short_line = 0, short_count = 0, long_line = 0;
  for (int i = 0; i < rows && complete; i++)
    for (int j = 0; j < columns && complete; j++) {
      complete = next(value, true);
      plane[i][j] = static_cast<float>(value);
      if (!complete) {
        bad_row = i + 1;
        bad_column = j + 1;
      } else if (j == 0) {
        if (i > 0 && line == row_line) {
          long_line = line;
          complete = false;
        }
        row_line = line;
      } else if (line != row_line) {
        short_line = row_line;
        short_count = j;
        complete = false;
      }
    }
  // Values left on the last row's line make it longer than dim x.
  int after = 0;
  if (complete && next_token(token, after) && after == row_line) long_line = row_line;
  if (short_line > 0 || long_line > 0) {
    free2D<float>(rows, plane);
    char text[240];
    if (short_line > 0)
      std::snprintf(text, sizeof text, "line %d holds %d values where dim x is %d: nothing read", short_line,
                    short_count, columns);
    else
      std::snprintf(text, sizeof text, "line %d holds more than %d values (dim x): nothing read", long_line, columns);
    Application.message_box(text, "guarda", ui::mbOk);
    return 1;
  }
  if (comma) {
    free2D<float>(rows, plane);
    char text[200];
    std::snprintf(text, sizeof text, "line %d holds \"%.40s\", a number with a decimal comma: write a decimal point",
                  line, token.c_str());
    Application.message_box(text, "guarda", ui::mbOk);
    return 1;
  }
  if (not_finite) {
    free2D<float>(rows, plane);
    char text[240];
    std::snprintf(text, sizeof text,
                  "line %d holds \"%.40s%s\", which is not a finite number (matrix row %d, column %d)", line,
                  token.c_str(), token.size() > 40 ? "..." : "", bad_row, bad_column);
    Application.message_box(text, "guarda", ui::mbOk);
    return 1;
  }
  if (!complete) {
    free2D<float>(rows, plane);
    char text[200];
    // The file ended: the last value read stands on line `line`.
    if (bad_row > 0)
      std::snprintf(text, sizeof text, "file too short for a %d x %d image: it ends on line %d, before matrix row %d, column %d",
                    rows, columns, line, bad_row, bad_column);
    else
      std::snprintf(text, sizeof text, "file too short for a %d x %d image: it ends on line %d, within the header", rows,
                    columns, line);
    Application.message_box(text, "guarda", ui::mbOk);
    return 1;
  }
  take_planes(plane, nullptr, rows, columns, 1);
  raw_files::name_from_path(name, path);
  size_x = nx;
  size_y = ny;
  return 0;
}

namespace {

// A file that cannot be created, or whose writing fails, is reported: nothing is written silently.
std::FILE* open_for_writing(const char* path, const char* mode) {
  std::FILE* file = std::fopen(path, mode);
  if (file == nullptr)
    Application.message_box(std::string("cannot write ") + path + ": " + std::strerror(errno), "guarda", ui::mbOk);
  return file;
}

void close_written(std::FILE* file, const char* path) {
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed)
    Application.message_box(std::string("cannot write ") + path + ": the file is incomplete", "guarda", ui::mbOk);
}

}  // namespace

void immagini::write_ascii(const char* path) const {
  std::FILE* file = open_for_writing(path, "w");
  if (file == nullptr) return;
  for (int i = 0; i < nx; i++) {
    // Nine significant digits give every float back exactly (small values too).
    for (int j = 0; j < ny; j++) std::fprintf(file, "%.9g ", re[i][j]);
    std::fprintf(file, "\n");
  }
  close_written(file, path);
}

void immagini::write_raw_int(const char* path, int raw_type, int /*spare*/, int mode) const {
  float maximum = -3.4e38f, minimum = 3.4e38f;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      if (!std::isfinite(re[i][j])) continue;
      if (re[i][j] > maximum) maximum = re[i][j];
      if (re[i][j] < minimum) minimum = re[i][j];
    }
  // An integer sample has no level for NaN or infinity: refused before writing (floats keep them).
  if (const std::string what = raw_type != 2 ? not_finite_values(*this) : std::string(); !what.empty()) {
    Application.message_box(std::string(path) + ": " + what +
                                ", which integer samples cannot hold; choose the float format. Nothing was written",
                            "guarda", ui::mbOk);
    return;
  }
  // Written as they are, values past the 16- or 32-bit range would wrap: refused before writing.
  // 16-bit samples are unsigned (0 to 65535), as the 16-bit raw reader takes them; 32-bit ones signed.
  // Values are rounded to the nearest integer, so the range is that of the rounded values.
  const double low = raw_type == 0 ? 0.0 : -2147483648.0, high = raw_type == 0 ? 65535.0 : 2147483647.0;
  if (mode == 0 && raw_type != 2 && (std::round(minimum) < low || std::round(maximum) > high)) {
    Application.message_box(std::string(path) + ": values from " + std::to_string(minimum) + " to " +
                                std::to_string(maximum) + " do not fit " +
                                (raw_type == 0 ? "unsigned 16-bit integers (0 to 65535)" : "32-bit integers") +
                                "; choose a scaling or the float format. Nothing was written",
                            "guarda", ui::mbOk);
    return;
  }
  // Scaled to the largest magnitude, negative values stay negative: unsigned 16-bit samples cannot hold them.
  if (mode == 1 && raw_type == 0 && minimum < 0) {
    Application.message_box(std::string(path) + ": values down to " + std::to_string(minimum) +
                                " cannot be written as unsigned 16-bit integers scaled to the maximum; choose the "
                                "min-max scaling or the float format. Nothing was written",
                            "guarda", ui::mbOk);
    return;
  }
  const double largest = std::max(std::fabs(static_cast<double>(maximum)), std::fabs(static_cast<double>(minimum)));
  const double span = static_cast<double>(maximum) - minimum;
  std::FILE* file = open_for_writing(path, "wb");
  if (file == nullptr) return;
  std::vector<unsigned char> row;
  for (int i = 0; i < nx; i++) {
    row.clear();
    for (int j = 0; j < ny; j++) {
      const double v = re[i][j];
      int n;
      // The nearest integer level (a value of 2.7 is written 3).
      if (mode == 0)
        n = raw_files::to_int(std::round(v));
      else if (mode == 1)
        n = largest > 0 ? raw_files::to_int(std::round(v / largest * 256.0 * 127.0)) : 0;
      else
        n = span > 0 ? raw_files::to_int(std::round((v - minimum) / span * 32512.0)) : 0;
      std::uint32_t bits = static_cast<std::uint32_t>(n);
      int bytes = 0;
      if (raw_type == 0) bytes = 2;
      if (raw_type == 1) bytes = 4;
      if (raw_type == 2) {
        const float f = re[i][j];
        std::memcpy(&bits, &f, 4);
        bytes = 4;
      }
      for (int k = 0; k < bytes; k++) row.push_back(static_cast<unsigned char>((bits >> (8 * k)) & 0xFF));
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  close_written(file, path);
}

void immagini::write_raw_complex(const char* path) const {
  std::FILE* file = open_for_writing(path, "wb");
  if (file == nullptr) return;
  std::vector<float> row(2 * static_cast<std::size_t>(ny));
  for (int i = 0; i < nx; i++) {
    for (int j = 0; j < ny; j++) {
      row[2 * static_cast<std::size_t>(j)] = re[i][j];
      row[2 * static_cast<std::size_t>(j) + 1] = im != nullptr ? im[i][j] : 0.0f;
    }
    std::fwrite(row.data(), sizeof(float), row.size(), file);
  }
  close_written(file, path);
}
