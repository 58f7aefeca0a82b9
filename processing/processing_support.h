// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the resampling, polar, stitching and scattered-point operations.
#pragma once

#include <cstring>
#include <string>

#include "image/immagini.h"
#include "image/immagini_rebuild.h"

namespace processing {

// A fresh rows x columns image of the given type with both planes cleared.
inline void clear_planes(immagini& img) {
  for (int i = 0; i < img.nx; i++) {
    std::memset(img.re[i], 0, sizeof(float) * static_cast<size_t>(img.ny));
    if (img.type == 2 && img.im != nullptr) std::memset(img.im[i], 0, sizeof(float) * static_cast<size_t>(img.ny));
  }
}

// This image takes the planes of `built`, keeping its own header, name and display state.
inline void take_result(immagini& dst, immagini& built) {
  adopt_planes(dst, built);
  keep_roi_inside(dst);
}

// The usual ending of a resampling: extents and header from the source, slots 14 and 15 the new
// pixel sizes.
inline void resampled_calibration(immagini& dst, double size_x, double size_y, const float* source_params) {
  std::memcpy(dst.params, source_params, sizeof(float) * image_header_slots);
  dst.size_x = size_x;
  dst.size_y = size_y;
  dst.params[14] = static_cast<float>(dst.nx > 0 ? size_x / dst.nx : 0.0);
  dst.params[15] = static_cast<float>(dst.ny > 0 ? size_y / dst.ny : 0.0);
}

// Appends a suffix to the image's name, cut to the longest name kept.
inline void append_to_name(immagini& img, const char* suffix) {
  std::string text = img.name;
  text += suffix;
  img.set_name(text.c_str());
}

// Position i of n samples spread over 0 .. extent (the end included); 0 when there is one sample.
inline double spread_position(double extent, int i, int n) { return n > 1 ? extent * i / (n - 1) : 0.0; }

}  // namespace processing
