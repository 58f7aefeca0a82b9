// SPDX-License-Identifier: GPL-3.0-or-later
// Real phase plates: biprism tent, axicon cone, tilted plane, parabolic lens with carrier, conical
// (Bessel) phase, mixed polar phase, a blazed grating modulated by an image, and the two elements
// of the log-polar orbital-angular-momentum sorter with the aperture of the second.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "foundation/number_utils.h"
#include "image/axis_units.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "processing/plane_helpers.h"

using processing::column_aspect;
using processing::fresh_planes;
using processing::pitch_ratio;

namespace {

// This image becomes real on src's grid (size, extents, units, centre) with a fresh zeroed plane;
// name, header and display state stay.
void adopt_real(immagini& img, const immagini& src) {
  fresh_planes(img, src.nx, src.ny, 1);
  result_geometry::apply(img, src, result_geometry::kind::same);
}

template <class F>
void fill(immagini& img, F f) {
  for (int i = 0; i < img.nx; i++)
    for (int j = 0; j < img.ny; j++) img.re[i][j] = static_cast<float>(f(i, j));
}

// Offset coordinates: u never exactly 0; v from floor(ny/2) or from the real half.
inline double offset_u(int i, int nx) { return static_cast<double>(i) / nx - 0.500001; }

// The same for the transform of a beam: a column frequency offset in units of the row frequency
// pitch, so that v = column_u(dj, nx, ...) is the column frequency in cycles per row extent of the
// beam, as u is along the rows. The beam's grid has extents nx / size_x by ny / size_y in the
// lengths the reciprocal units turn back to; its column frequency pitch over its row frequency
// pitch is (nx pitch_x) / (ny pitch_y). A beam left in pixel units (1 x 1) had square pixels.
double frequency_column_aspect(const immagini& transform) {
  double ux = 1.0, uy = 1.0;
  if (std::strcmp(transform.unit_x, transform.unit_y) != 0) {
    const double rx = axis_units::reciprocal_in_angstrom(transform.unit_x);
    const double ry = axis_units::reciprocal_in_angstrom(transform.unit_y);
    ux = rx > 0.0 ? 1.0 / rx : 0.0;
    uy = ry > 0.0 ? 1.0 / ry : 0.0;
  }
  const int nx = transform.nx, ny = transform.ny;
  if (nx < 1 || ny < 1 || !(transform.size_x > 0.0) || !(transform.size_y > 0.0)) return 1.0;
  const double real_x = nx / transform.size_x, real_y = ny / transform.size_y;
  // The transform of an image in pixel units spans the count: its real extents read 1 x 1.
  const double beam = pitch_ratio(nx, ny, real_x, real_y, ux, uy, real_x == 1.0 && real_y == 1.0);
  return static_cast<double>(nx) / (ny * beam);
}

// A column offset dj in units of the first axis' extent (as u = di / nx).
inline double column_u(double dj, int nx, double aspect) { return dj * aspect / nx; }

}  // namespace

void immagini::biprism_phase(const immagini& src) {
  adopt_real(*this, src);
  // A tent of period nx along the rows peaking at 0.5 on the middle row (nx/2 in whole rows), with
  // slopes of 1/nx per row on either side: 0 at the first row on an even count, and symmetric
  // about the middle row on an odd count too.
  const int middle = nx / 2;
  fill(*this, [&](int i, int) { return 0.5 - std::abs(i - middle) * 1.0 / nx; });
}

void immagini::axicon_phase(const immagini& src) {
  const double aspect = column_aspect(src);
  adopt_real(*this, src);
  fill(*this, [&](int i, int j) {
    const double u = (i - nx / 2.0) / nx, v = column_u(j - ny / 2.0, nx, aspect);
    return std::sqrt(u * u + v * v) * 1.0;
  });
}

void immagini::phase_ramp(const immagini& src, const int centre[2], double a, double b, double c) {
  adopt_real(*this, src);
  const int ci = centre[0], cj = centre[1];
  fill(*this, [&](int i, int j) {
    const int di = i - ci, dj = j - cj;
    const double r = std::sqrt(static_cast<double>(di) * di + static_cast<double>(dj) * dj);
    const double t = atan2_safe(dj, di);
    return a * r * std::cos(t + b) + c;
  });
}

void immagini::parabolic_phase(const immagini& src, double a, double b) {
  const double aspect = column_aspect(src);
  adopt_real(*this, src);
  fill(*this, [&](int i, int j) {
    const double u = offset_u(i, nx), v = column_u(j - ny / 2.0, nx, aspect);
    return a * (u * u + v * v) + b * u;
  });
}

void immagini::bessel_beam(const immagini& src, double a, double b, int c) {
  // The cone's angle and reach depend on the beam's wavelength: the command that makes the plate
  // prints them (conical_phase_lines).
  const double aspect = column_aspect(src);
  adopt_real(*this, src);
  if (size_x == 0.0) size_x = 1.0;
  const int half = ny / 2;
  fill(*this, [&](int i, int j) {
    const double u = offset_u(i, nx), v = column_u(j - half, nx, aspect);
    return a * std::sqrt(u * u + v * v) + b * u + c * atan2_safe(v, u);
  });
}

void immagini::myproj_phase(const immagini& src, double a, double b, int c) {
  const double aspect = column_aspect(src);
  adopt_real(*this, src);
  fill(*this, [&](int i, int j) {
    const double u = (i - nx / 2.0) / nx, v = column_u(j - ny / 2.0, nx, aspect);
    const double rho = std::sqrt(u * u + v * v), theta = atan2_safe(v, u);
    return a * rho * rho * std::sin(theta) + b * rho * std::cos(theta) + c * theta;
  });
}

void immagini::blazed_grating(const immagini& src, float x, int mode) {
  // The slopes follow the source's value: its modulus where it is complex (the range and every
  // pixel read alike).
  const bool complex_src = src.type == 2 && src.im != nullptr;
  auto value = [&](int i, int j) {
    return complex_src ? std::hypot(static_cast<double>(src.re[i][j]), static_cast<double>(src.im[i][j]))
                       : static_cast<double>(src.re[i][j]);
  };
  double mx = -HUGE_VAL, mn = HUGE_VAL;
  for (int i = 0; i < src.nx; i++)
    for (int j = 0; j < src.ny; j++)
      if (const double v = value(i, j); std::isfinite(v)) mx = std::max(mx, v), mn = std::min(mn, v);
  // A constant source has no range to normalise: every ramp then has slope 0.
  const double range = mx > mn ? mx - mn : 0.0;
  immagini cn(src.nx, src.ny, 1);
  for (int i = 0; i < src.nx; i++)
    for (int j = 0; j < src.ny; j++) cn.re[i][j] = range != 0.0 ? static_cast<float>((value(i, j) - mn) / range) : 0.0f;
  adopt_real(*this, src);
  // Blocks of 2h pixels, each a ramp k = -h .. h-1 whose slope is the source's value at the
  // block's centre; a block is laid only where it is whole, the pixels past the last one stay 0.
  const int h = 5;
  if (mode == 0) {
    for (int i = h; i + h <= nx; i += 2 * h)
      for (int j = 0; j < ny; j++)
        for (int k = -h; k < h; k++) re[i + k][j] = cn.re[i][j] * x * static_cast<float>(k);
  } else {
    for (int i = 0; i < nx; i++)
      for (int j = h; j + h <= ny; j += 2 * h)
        for (int k = -h; k < h; k++) re[i][j + k] = cn.re[i][j] * x * static_cast<float>(k);
  }
}

void immagini::sorter1_phase(const immagini& src, double a, double b, float f, float lam) {
  const double pi = 3.141592653589793;
  if (f == 0.0f) f = 1.0f;
  // Round in lengths: the log-polar map takes radius and angle of the beam in the specimen, with
  // both offsets in units of the row extent.
  const double aspect = column_aspect(src);
  adopt_real(*this, src);
  const double scale = 2.0 * pi * a / (static_cast<double>(lam) * f);
  fill(*this, [&](int i, int j) {
    const double u = (i - nx / 2.0 + 0.5) / nx, v = column_u(j - ny / 2.0 + 0.5, nx, aspect);
    const double r = std::sqrt(u * u + v * v) + 1e-24, theta = atan2_safe(v, u);
    return (u + v * theta - u * std::log(r / b)) * scale;
  });
  char text[80];
  std::snprintf(text, sizeof text, "sorter1 %f %f", a, b);
  set_name(text);
}

void immagini::sorter2_phase(const immagini& src, double a, double b, float f, float lam, double e) {
  const double P = 3.14156;
  // The extents take the pixel counts over 2 pi along each axis.
  const float t = static_cast<float>(src.nx / (2.0 * P)), ty = static_cast<float>(src.ny / (2.0 * P));
  const double aspect = frequency_column_aspect(src);
  if (f == 0.0f) f = 1.0f;
  adopt_real(*this, src);
  size_x = src.size_x * t * e;
  size_y = src.size_y * ty * e;
  const double amplitude = -2.0 * P * a * b / (static_cast<double>(lam) * f);
  // u t and v t are the frequencies along either axis in cycles per row extent of the beam, the
  // unit the first element takes its lengths in: the two elements fit on oblong pixels too.
  fill(*this, [&](int i, int j) {
    const double u = (i - nx / 2.0) / nx, v = column_u(j - ny / 2.0, nx, aspect);
    const double g = u / a * t * e;
    return std::fabs(g) >= 30.0 ? 0.0 : std::exp(-g) * amplitude * std::cos(v / a * t * e);
  });
  set_name("sorter2");
}

void immagini::sorter2_mask(const immagini& src, double a, double b, float f, float lam, double e, int n) {
  (void)b;
  (void)lam;
  const double pi = 3.141592653;
  const float t = static_cast<float>(src.nx / (2.0 * pi)), ty = static_cast<float>(src.ny / (2.0 * pi));
  if (f == 0.0f) f = 1.0f;
  adopt_real(*this, src);
  size_x = src.size_x * t * e;
  size_y = src.size_y * ty * e;
  std::printf("limit %f\n", (1.0 / a) * t * e);
  // The side holes lie along the columns: their offset takes the columns' size.
  const double g0 = 0.5 / a * ty * e;
  // The three holes have a radius of 0.007 of the frequency range, and at least one pixel along
  // either axis: below 143 pixels a side, 0.007 falls between the pixels and no hole would show.
  const double hole = std::max(0.007, 1.0 / std::max(1, std::min(nx, ny)));
  fill(*this, [&](int i, int j) {
    const double u = (i - nx / 2.0) / nx, v = (j - ny / 2.0) / ny;
    const double r0 = std::sqrt(u * u + v * v) + 1e-7;
    const double v1 = (j - ny / 2.0 + g0) / ny, v2 = (j - ny / 2.0 - g0) / ny;
    const double r1 = std::sqrt(u * u + v1 * v1) + 1e-7, r2 = std::sqrt(u * u + v2 * v2) + 1e-7;
    return std::fabs(u) / a * t * e < n * pi && r0 > hole && r1 > hole && r2 > hole ? 1.0 : 0.0;
  });
  set_name("sorter2MASK");
}
