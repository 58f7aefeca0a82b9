// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the derivative, convolution, noise, mask, unwrapping and phase-retrieval
// operations of the image class: fresh planes, the wrap-around pixel offset and the result naming.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/alloc2d.h"
#include "image/axis_units.h"
#include "image/immagini.h"

namespace processing {

// Replaces img's planes by fresh zero-filled planes of rows x columns and the given type (1 real,
// 2 complex). Name, header, calibration and display state stay. A region of interest stays only on
// planes of the same size, and only where it fits: planes of a new size (a result grown from a
// blank image, whose region is its own 2 x 2 block) are a new image, whose region is all of it.
inline void fresh_planes(immagini& img, int rows, int columns, int type) {
  if (rows < 0) rows = 0;
  if (columns < 0) columns = 0;
  const bool same_size = img.nx == rows && img.ny == columns;
  float** r = float2D<float>(rows, columns, "im_real");
  float** m = type == 2 ? float2D<float>(rows, columns, "im_imag") : nullptr;
  for (int i = 0; i < rows; i++) {
    std::memset(r[i], 0, sizeof(float) * static_cast<size_t>(columns));
    if (m) std::memset(m[i], 0, sizeof(float) * static_cast<size_t>(columns));
  }
  img.take_planes(r, m, rows, columns, type == 2 ? 2 : 1);
  // Right and bottom lie one past the region's last column and row.
  img.edit_roi([rows, columns, same_size](image_rect& r) {
    if (!same_size || r.right > columns || r.bottom > rows || r.left < 0 || r.top < 0)
      r = image_rect{0, 0, columns, rows};
  });
}

inline bool is_complex(const immagini& img) { return img.type == 2 && img.im != nullptr; }

// Column pitch over row pitch, in lengths: shapes round in the specimen count a column offset as
// this many row pixels. An image left in pixel units (extents of 1 x 1) has square pixels; axes in
// different length units are converted.
inline double pitch_ratio(int nx, int ny, double size_x, double size_y, double ux, double uy, bool pixel_units) {
  if (pixel_units || nx < 1 || ny < 1) return 1.0;
  const double a = (size_y / ny * uy) / (size_x / nx * ux);
  return a > 0.0 && std::isfinite(a) ? a : 1.0;
}
inline double column_aspect(const immagini& img) {
  double ux = 1.0, uy = 1.0;
  if (std::strcmp(img.unit_x, img.unit_y) != 0) {
    ux = axis_units::length_in_angstrom(img.unit_x);
    uy = axis_units::length_in_angstrom(img.unit_y);
  }
  return pitch_ratio(img.nx, img.ny, img.size_x, img.size_y, ux, uy, img.in_pixel_units());
}

// Offset of index i on an axis of n pixels in the wrap-around layout: ((i + floor(n/2)) mod n) -
// floor(n/2), so that index 0 is offset 0 on odd axes as on even ones (a kernel centred there
// shifts nothing).
inline double wrap_offset(int i, int n) { return static_cast<double>((i + n / 2) % n - n / 2); }

// Sets img's name to format with one string argument cut to keep characters (and an optional int first).
inline void name_with(immagini& img, const char* format, const char* source_name, int keep) {
  char text[256];
  char cut[128];
  std::snprintf(cut, sizeof cut, "%.*s", keep, source_name);
  std::snprintf(text, sizeof text, format, cut);
  img.set_name(text);
}

}  // namespace processing
