// SPDX-License-Identifier: GPL-3.0-or-later
// The value a display shows for one pixel: component of a complex pixel, then the optional logarithm.
// Shared by the pixel accessors and the row loops of the renderer so that both give the same numbers.
#pragma once

#include <cmath>

#include "image/immagini.h"

// Component 0 real, 1 imaginary, 2 modulus, 3 phase (and any other value), 4 intensity.
inline float component_of(float re, float im, int component) {
  switch (component) {
    case 0: return re;
    case 1: return im;
    case 2: return std::sqrt(re * re + im * im);
    case 4: return re * re + im * im;
    default: return im != 0.0f ? std::atan2(im, re) : 0.0f;
  }
}

inline float log_shown(float v) { return static_cast<float>(std::log(std::fabs(v) + 0.001)); }

class display_reader {
 public:
  explicit display_reader(const immagini& image)
      : complex_(image.type == 2 && image.im != nullptr), component_(image.component),
        log_(image.log_display == 1) {}

  float at(float re, float im) const {
    float v = complex_ ? component_of(re, im, component_) : re;
    return log_ ? log_shown(v) : v;
  }

  // out[j] = at(re[j], im[j]) for j < n; im may be null for a real row.
  void row(const float* re, const float* im, int n, float* out) const {
    if (!complex_ || im == nullptr || component_ == 0) {
      if (log_)
        for (int j = 0; j < n; j++) out[j] = log_shown(re[j]);
      else
        for (int j = 0; j < n; j++) out[j] = re[j];
      return;
    }
    for (int j = 0; j < n; j++) out[j] = at(re[j], im[j]);
  }

 private:
  bool complex_;
  int component_;
  bool log_;
};
