// SPDX-License-Identifier: GPL-3.0-or-later
// Checks shared by the binary image readers: size limits against the file's length, safe integer parts.
#pragma once

#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "foundation/alloc2d.h"

namespace raw_files {

// Shows text in a "guarda" box; false.
bool refuse(const char* text);
// True when rows x columns x planes values of value_bytes fit in the file after header bytes (the file
// is then positioned after the header); otherwise shows why and gives false.
bool sizes_fit(std::FILE* file, long long header, int rows, int columns, int planes, int value_bytes);
// Integer part of v held in the int range (0 for NaN).
int to_int(double v);
// The image name of a file: its path without the folder, cut to the name's length.
void name_from_path(char* name, const char* path);

// Reads rows x columns values of value_bytes each (bytes reversed when swap) and converts each with
// convert(bytes). Null, with nothing kept, when the file ends early.
template <class Convert>
float** read_block(std::FILE* file, int rows, int columns, int value_bytes, bool swap, const char* label,
                   Convert convert) {
  const std::size_t row_bytes = static_cast<std::size_t>(columns) * static_cast<std::size_t>(value_bytes);
  std::vector<unsigned char> row(row_bytes);
  float** plane = float2D<float>(rows, columns, label);
  for (int i = 0; i < rows; i++) {
    if (std::fread(row.data(), 1, row_bytes, file) != row_bytes) {
      free2D<float>(rows, plane);
      return nullptr;
    }
    for (int j = 0; j < columns; j++) {
      unsigned char* v = row.data() + static_cast<std::size_t>(j) * value_bytes;
      if (swap)
        for (int a = 0, b = value_bytes - 1; a < b; a++, b--) std::swap(v[a], v[b]);
      plane[i][j] = convert(v);
    }
  }
  return plane;
}

}  // namespace raw_files
