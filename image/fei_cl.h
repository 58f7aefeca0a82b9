// SPDX-License-Identifier: GPL-3.0-or-later
// SER series files: the first two-dimensional element of a series read into an image.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "image/immagini.h"

class fei_cl : public immagini {
 public:
  fei_cl() = default;
  ~fei_cl() = default;

  // Reads the first element of the series at `path`. 1 when the image was read; 0 otherwise, with a
  // message box saying why and the image unchanged.
  int read_header(const char* path);

  // The same from bytes in memory, without a message; 0 with `error` set on failure.
  int read_buffer(const unsigned char* bytes, std::size_t length, std::string& error);

  // Header values of the last file read.
  long long total_elements = 0;
  long long offset_array_offset = 0;
  int dimension_size = 0;
  std::FILE* file = nullptr;  // not kept open: the whole file is read at once
  double delta_x = 0.0, delta_y = 0.0;  // metres per pixel (reciprocal metres for a diffraction pattern)
  int data_type = 0;
  int array_size_x = 0, array_size_y = 0;  // columns (ny) and rows (nx) of the element
  bool verbose = true;  // print the header on the console
};
