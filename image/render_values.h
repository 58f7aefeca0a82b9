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
    default: return std::atan2(im, re);  // pi for a negative real value, as numpy.angle
  }
}

// The one mapping from a view pixel to an image pixel, shared by the drawing and every read-out.
// View pixel v at zoom z shows picture pixel int(v / z). A centred picture (the layout of
// numpy.fft.fftshift: stored index k at picture pixel (k + n/2) mod n) keeps its zero frequency at
// view pixel c = int((n/2) z), and view pixel v shows the frequency floor((v - c) / z): at a zoom
// below 1 the samples are taken symmetrically about the zero frequency, so a pair of opposite
// spots is shown as a pair. Returns the picture pixel, -1 outside the image.
inline int view_to_picture(int v, int n, double zoom, bool centred) {
  if (zoom == 0.0) zoom = 1.0;
  if (v < 0 || n <= 0) return -1;
  if (!centred) {
    const double p = v / zoom;
    return p >= n ? -1 : static_cast<int>(p);
  }
  const int c = static_cast<int>((n / 2) * zoom);
  const int p = static_cast<int>(std::floor((v - c) / zoom)) + n / 2;
  return p < 0 || p >= n ? -1 : p;
}

// The fractional picture position under view position v: the continuous form of view_to_picture
// (its floor is view_to_picture inside the image), for the picks that take fractions of a pixel.
inline double view_to_picture_f(double v, int n, double zoom, bool centred) {
  if (zoom == 0.0) zoom = 1.0;
  if (!centred) return v / zoom;
  const int c = static_cast<int>((n / 2) * zoom);
  return (v - c) / zoom + n / 2;
}

// The stored index shown at picture pixel p (0 <= p < n).
inline int picture_to_stored(int p, int n, bool centred) { return centred ? (p + n - n / 2) % n : p; }

// The stored index shown at view pixel v, -1 outside the image.
inline int view_to_stored(int v, int n, double zoom, bool centred) {
  const int p = view_to_picture(v, n, zoom, centred);
  return p < 0 ? -1 : picture_to_stored(p, n, centred);
}

// The picture position where stored position s (fractions allowed) is drawn: the inverse of
// picture_to_stored, (s + n/2) mod n when centred.
inline double stored_to_picture(double s, int n, bool centred) {
  if (!centred || n <= 0) return s;
  double p = std::fmod(s + n / 2, static_cast<double>(n));
  if (p < 0) p += n;
  return p;
}

// The view position (before scrolling) where stored position s is drawn at this zoom: the inverse
// of view_to_picture_f, for the marks drawn over the picture.
inline double stored_to_view(double s, int n, double zoom, bool centred) {
  if (zoom == 0.0) zoom = 1.0;
  if (!centred) return s * zoom;
  const int c = static_cast<int>((n / 2) * zoom);
  return (stored_to_picture(s, n, true) - n / 2) * zoom + c;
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
