// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the image operations that rebuild an image from a source: plane hand-over and result names.
#pragma once

#include <cstdio>
#include <memory>
#include <utility>

#include "image/immagini.h"

// dst takes the planes and dimensions of built (a fresh image of the result's size); built gets
// dst's old planes and releases them when it goes. Computing into built first lets src be dst.
inline void adopt_planes(immagini& dst, immagini& built) {
  std::swap(dst.re, built.re);
  std::swap(dst.im, built.im);
  std::swap(dst.nx, built.nx);
  std::swap(dst.ny, built.ny);
  std::swap(dst.type, built.type);
  std::swap(dst.rows_stored, built.rows_stored);
}

// Formats a result name from a source name cut to `keep` characters.
inline void name_from(immagini& dst, const char* format, const char* source_name, int keep) {
  char cut[image_name_max + 1];
  std::snprintf(cut, sizeof cut, "%.*s", keep, source_name);
  char text[2 * image_name_max];
  std::snprintf(text, sizeof text, format, cut);
  dst.set_name(text);
}

// Keeps a region of interest inside the image after a change of size.
inline void keep_roi_inside(immagini& img) {
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  const int rows = img.nx, columns = img.ny;
  img.edit_roi([&](image_rect& r) {
    r.left = clamp(r.left, columns);
    r.right = clamp(r.right, columns);
    r.top = clamp(r.top, rows);
    r.bottom = clamp(r.bottom, rows);
  });
}

// The source of an operation, copied first when it is the image being rebuilt, so that the
// operation reads unchanged pixels while it replaces the planes.
class stable_source {
 public:
  stable_source(const immagini& src, const immagini* self) : p_(&src) {
    if (p_ == self) {
      hold_ = std::make_unique<immagini>(src);
      p_ = hold_.get();
    }
  }
  const immagini& operator*() const { return *p_; }
  const immagini* operator->() const { return p_; }

 private:
  std::unique_ptr<immagini> hold_;
  const immagini* p_;
};
