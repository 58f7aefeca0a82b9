// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel accessors of the display: the shown component, zoomed and centred view values, clamped,
// wrapped and interpolated access.
#include <algorithm>
#include <cmath>

#include "image/immagini.h"
#include "image/render_values.h"
#include "image/tiff_layer.h"

float immagini::value_at(int row, int column) const {
  if (row < 0 || column < 0 || row >= nx || column >= ny) return 0.0f;
  if (type != 2 || im == nullptr) return re[row][column];
  return component_of(re[row][column], im[row][column], component);
}

float immagini::modulus_at(int row, int column) const {
  if (row < 0 || column < 0 || row >= nx || column >= ny) return 0.0f;
  if (type != 2 || im == nullptr) return re[row][column];
  const float r = re[row][column], i = im[row][column];
  return std::sqrt(r * r + i * i);
}

float immagini::display_value_at(int view_row, int view_column) {
  if (zoom == 0.0) zoom = 1.0;
  if (view_row < 0 || view_column < 0) return 0.0f;
  const double r = view_row / zoom, c = view_column / zoom;
  if (r >= nx || c >= ny) return 0.0f;
  const float v = value_at(static_cast<int>(r), static_cast<int>(c));
  return log_display == 1 ? log_shown(v) : v;
}

float immagini::display_value_at_centred(int view_row, int view_column) {
  if (zoom == 0.0) zoom = 1.0;
  // The view mapping the drawing uses, centring included.
  const int row = view_to_stored(view_row, nx, zoom, centred == 1);
  const int column = view_to_stored(view_column, ny, zoom, centred == 1);
  if (row < 0 || column < 0) return 0.0f;
  const float v = value_at(row, column);
  return log_display == 1 ? log_shown(v) : v;
}

double immagini::pixel_clamped(int row, int column, int which) const {
  if (nx <= 0 || ny <= 0) return 0.0;
  row = row < 0 ? 0 : row >= nx ? nx - 1 : row;
  column = column < 0 ? 0 : column >= ny ? ny - 1 : column;
  if (which == 0) return re[row][column];
  return type == 2 && im != nullptr ? im[row][column] : 0.0;
}

namespace {

// Brings v into [0, size] by whole periods, as repeated adding or subtracting would.
double into_period(double v, double size) {
  if (v < 0.0) return v - size * std::floor(v / size);
  if (v > size) return v - size * (std::ceil(v / size) - 1.0);
  return v;
}

// Bilinear value of a plane at a fractional (row, column), clamped to the border cells.
double bilinear_clamped(float* const* plane, int rows, int columns, double fr, double fc) {
  auto axis = [](double f, int n, int& i0, double& t) {
    if (n < 2) {
      i0 = 0;
      t = 0.0;
      return;
    }
    double base = std::floor(f);
    if (base < 0.0) base = 0.0;
    if (base > n - 2) base = n - 2;
    i0 = static_cast<int>(base);
    t = f - base;
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
  };
  int r0, c0;
  double tr, tc;
  axis(fr, rows, r0, tr);
  axis(fc, columns, c0, tc);
  const int r1 = rows < 2 ? r0 : r0 + 1, c1 = columns < 2 ? c0 : c0 + 1;
  const double top = plane[r0][c0] * (1.0 - tc) + plane[r0][c1] * tc;
  const double bottom = plane[r1][c0] * (1.0 - tc) + plane[r1][c1] * tc;
  return top * (1.0 - tr) + bottom * tr;
}

}  // namespace

float immagini::value_at_position(double x, double y) const {
  if (nx <= 0 || ny <= 0 || !(size_x > 0.0) || !(size_y > 0.0) || !std::isfinite(x) || !std::isfinite(y))
    return 0.0f;
  x = into_period(x, size_x);
  y = into_period(y, size_y);
  // A length over the pixel size is the fractional pixel: pixel k sits at k times the pixel size.
  double fr = x / size_x * nx, fc = y / size_y * ny;
  float r, i = 0.0f;
  if (centred == 1) {
    // A centred transform shows stored pixel k at (k + n/2) mod n, and is periodic.
    fr += nx - nx / 2;
    fc += ny - ny / 2;
    r = interp_bilinear_periodic(re, nx, ny, fr, fc);
    if (type == 2 && im != nullptr) i = interp_bilinear_periodic(im, nx, ny, fr, fc);
  } else {
    r = static_cast<float>(bilinear_clamped(re, nx, ny, fr, fc));
    if (type == 2 && im != nullptr) i = static_cast<float>(bilinear_clamped(im, nx, ny, fr, fc));
  }
  // The data in the component shown; a logarithmic display does not change what is read.
  if (type == 2 && im != nullptr) return component_of(r, i, component);
  return r;
}

void immagini::set_pixel_wrap(int row, int column, float value) {
  if (nx <= 0 || ny <= 0) return;
  row = ((row % nx) + nx) % nx;
  column = ((column % ny) + ny) % ny;
  re[row][column] = value;
}

int immagini::toggle_log() {
  log_display = log_display == 1 ? 0 : 1;
  // A manual window goes with the values it shows: into log(|v| + 0.001) units when the logarithm
  // is switched on (the range |v| takes over the window), and back when it is switched off.
  if (contrast_mode == 2 && std::isfinite(window_low) && std::isfinite(window_high)) {
    if (log_display == 1) {
      const float a = std::fabs(window_low), b = std::fabs(window_high);
      const float smallest = window_low <= 0.0f && window_high >= 0.0f ? 0.0f : std::min(a, b);
      window_low = log_shown(smallest);
      window_high = log_shown(std::max(a, b));
    } else {
      window_low = static_cast<float>(std::exp(static_cast<double>(window_low)) - 0.001);
      window_high = static_cast<float>(std::exp(static_cast<double>(window_high)) - 0.001);
    }
  }
  return log_display;
}
