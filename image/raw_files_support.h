// SPDX-License-Identifier: GPL-3.0-or-later
// Checks shared by the binary image readers: size limits against the file's length, safe integer parts.
#pragma once

#include <cstdio>

namespace raw_files {

// Shows text in a "guarda" box; false.
bool refuse(const char* text);
// True when rows x columns x planes values of value_bytes fit in the file after header bytes (the file
// is then positioned after the header); otherwise shows why and gives false.
bool sizes_fit(std::FILE* file, long long header, int rows, int columns, int planes, int value_bytes);
// Integer part of v held in the int range (0 for NaN).
int to_int(double v);

}  // namespace raw_files
