// SPDX-License-Identifier: GPL-3.0-or-later
// Polar layouts: an image unrolled into rows of radius and columns of angle, about its corner
// pixel or a chosen centre, and Cartesian images rebuilt from such a layout.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "foundation/number_utils.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "image/tiff_layer.h"
#include "processing/processing_support.h"

using processing::clear_planes;
using processing::take_result;

namespace {

constexpr double kPi = std::numbers::pi;

// Periodic bilinear value of each plane of src at (row, column) into pixel (r, c) of dst, times f.
inline void sample_periodic(const immagini& src, immagini& dst, int r, int c, double row, double column, double f) {
  dst.re[r][c] = static_cast<float>(interp_bilinear_periodic(src.re, src.nx, src.ny, row, column) * f);
  if (dst.type == 2 && dst.im != nullptr && src.im != nullptr)
    dst.im[r][c] = static_cast<float>(interp_bilinear_periodic(src.im, src.nx, src.ny, row, column) * f);
}

// Column of the polar layout for the angle a when its columns span `span` half turns.
double angle_column(double a, double span, int columns) {
  const double period = 2.0 * columns / span;
  double t = a / (span * kPi) * columns;
  while (t < 0) t += period;
  while (t >= period) t -= period;
  return t;
}

// Cartesian rebuild shared by make_polar and make_polar2: radius maps the pixel's radius to the
// layout row (a row at or beyond N gives 0), factor divides the value.
// A Cartesian map rebuilt with linear radii: square pixels of one radius (row) pitch of the layout,
// in its radius unit, with the origin at the middle pixel (N, N). An uncalibrated layout gives an
// uncalibrated map.
void cartesian_calibration(immagini& dst, const immagini& layout) {
  const double pitch = result_geometry::pitch(layout, 0);
  result_geometry::resampled(dst, layout, pitch, pitch);
  std::memcpy(dst.unit_y, dst.unit_x, sizeof dst.unit_y);
  if (layout.in_pixel_units()) dst.set_pixel_units();
  dst.centre[0] = static_cast<float>(dst.ny / 2);
  dst.centre[1] = static_cast<float>(dst.nx / 2);
}

// Rows of a layout whose radius grows with the square root of the row (rho = 0.8 sqrt(i n) row
// pitches): equal steps of the squared radius, 0.64 n du^2 each, in the radius unit squared.
void squared_radius_calibration(immagini& dst, const immagini& layout, int n, double du) {
  result_geometry::polar(dst, layout, 0.64 * n * du * du, 360.0, "deg");
  char unit[sizeof dst.unit_x];
  std::snprintf(unit, sizeof unit, "%.*s^2", static_cast<int>(sizeof unit) - 3, dst.unit_x);
  std::memcpy(dst.unit_x, unit, sizeof unit);
}

// How the rows of a polar layout grow in radius. The unrolling about the corner pixel knows the
// square (mode 3), the one about a chosen centre the exponential (mode 4); both know the square
// root (mode 2) and take every other mode as linear.
enum class radial_scale { linear, square_root, square, exponential };

radial_scale corner_scale(float mode) {
  if (mode == 2.0f) return radial_scale::square_root;
  if (mode == 3.0f) return radial_scale::square;
  return radial_scale::linear;
}

radial_scale centre_scale(float mode) {
  if (mode == 2.0f) return radial_scale::square_root;
  if (mode == 4.0f) return radial_scale::exponential;
  return radial_scale::linear;
}

// Radius of row i of a layout of n rows, in source row pitches; exp_scale is the exponential's.
double row_radius(radial_scale scale, int i, int n, double exp_scale) {
  switch (scale) {
    case radial_scale::square_root:
      return 0.8 * std::sqrt(static_cast<double>(i)) * std::sqrt(static_cast<double>(n));
    case radial_scale::square:
      return static_cast<double>(i) * i / n;
    case radial_scale::exponential:
      return n * std::exp(exp_scale * (i - n) / n);
    case radial_scale::linear:
      break;
  }
  return i;
}

// A polar layout of n rows from a source of row pitch du: columns span the turn in degrees; rows
// are radii of du (linear), steps of the squared radius (square root), or, for radii that grow
// faster, rows without a pitch (pixel units) in the source's radius unit. The rows are labelled
// by the same scale that sampled them.
void polar_calibration(immagini& dst, const immagini& layout, radial_scale scale, int n, double du) {
  if (scale == radial_scale::linear)
    result_geometry::polar(dst, layout, du, 360.0, "deg");
  else if (scale == radial_scale::square_root)
    squared_radius_calibration(dst, layout, n, du);
  else
    result_geometry::polar(dst, layout, dst.nx > 0 ? 1.0 / dst.nx : 1.0, 360.0, "deg");
}

template <class Radius, class Factor>
void rebuild_cartesian(immagini& dst, const immagini& source, float span, bool linear, Radius radius,
                       Factor factor) {
  if (span == 0.0f || !std::isfinite(span)) return;
  const stable_source src(source, &dst);
  const int N = src->nx, K = src->ny;
  immagini r(2 * N, 2 * N, src->type);
  clear_planes(r);
  for (int i = 0; i < 2 * N; i++)
    for (int j = 0; j < 2 * N; j++) {
      const double rho = std::sqrt(static_cast<double>(j - N) * (j - N) + static_cast<double>(i - N) * (i - N));
      const double row = radius(rho);
      if (!(row < N) || !std::isfinite(row)) continue;
      const double t = angle_column(atan2_safe(j - N, i - N), span, K);
      sample_periodic(*src, r, i, j, row, t, 1.0 / factor(rho));
    }
  take_result(dst, r);
  if (linear) cartesian_calibration(dst, *src);
}

}  // namespace

void immagini::make_polar(const immagini& source, float span, int divide_by_radius) {
  rebuild_cartesian(
      *this, source, span, true, [](double rho) { return rho; },
      [&](double rho) { return divide_by_radius == 1 ? rho + 1e-10 : 1.0; });
}

void immagini::make_polar2(const immagini& source, float span, int sqrt_flag, int log_flag, float log_scale) {
  const int N = source.nx;
  rebuild_cartesian(
      *this, source, span, log_flag != 1,
      [&](double rho) {
        if (log_flag != 1) return rho;
        return (std::log((rho + 1e-12) / (2.0 * N)) / log_scale + 1.0) * 0.6 * 2.0 * N;
      },
      [&](double rho) { return sqrt_flag == 1 ? std::sqrt(rho) + 1e-10 : 1.0; });
}

void immagini::make_unpolar(const immagini& source, float mode) {
  const stable_source src(source, this);
  const int N = src->nx / 2;
  if (N < 1) return;
  immagini r(N, N, src->type);
  clear_planes(r);
  const radial_scale scale = corner_scale(mode);
  // The angle and radius trace of the outer rows is sampled: 16 angles per row, 256 entries at
  // most, whatever the size (every pixel printed megabytes for large layouts).
  const int trace_stride = std::max(1, N / 16);
  int traced = 0;
  // Rings are physical: a radius of rho row pitches lies rho du / dv column pitches along the
  // columns. Frequencies beyond either axis's middle frequency do not exist (the periodic reading
  // would return the negative one across the band) and stay 0.
  const double du = result_geometry::pitch(*src, 0), dv = result_geometry::pitch(*src, 1);
  const double aspect = du / dv;
  for (int i = 0; i < N; i++) {
    const double rho = row_radius(scale, i, N, 0.0);
    for (int j = 0; j < N; j++) {
      const double beta = static_cast<double>(j) / N * 2.0 * kPi;
      const double row = rho * std::cos(beta), col = rho * std::sin(beta) * aspect;
      if (std::fabs(row) <= src->nx / 2.0 && std::fabs(col) <= src->ny / 2.0)
        sample_periodic(*src, r, i, j, row, col, 1.0);
      if (rho / N > 0.9 && j % trace_stride == 0 && traced < 256) {
        std::printf("t=%f\tr=%f\t", mode * (beta / src->ny * 180.0), rho);
        traced++;
      }
    }
  }
  take_result(*this, r);
  polar_calibration(*this, *src, scale, N, du);
}

namespace {

// Polar layout about the source's display centre, S x S with S = b (nx / 2); exp_scale is the
// scale of mode 4, weight multiplies each value by the square root of its radius. With
// inside_only, a point off the source (beyond its first or last row or column) stays 0 instead of
// being read round the period from the opposite edge.
void unroll_about_centre(immagini& dst, immagini& source, float mode, float b, int from_roi, double exp_scale,
                         int weight, bool inside_only = false) {
  if (from_roi == 1) {
    // No region set (a click without a drag) stands for the whole image: the centre is its middle.
    image_rect r = source.roi();
    if (r.right <= r.left || r.bottom <= r.top) r = source.roi_pixels();
    source.centre[0] = static_cast<float>((r.left + r.right) / 2);
    source.centre[1] = static_cast<float>((r.top + r.bottom) / 2);
  }
  const stable_source src(source, &dst);
  const int S = static_cast<int>(b * (src->nx / 2));
  if (S < 1) return;
  const int F = static_cast<int>(b * src->ny);
  immagini r(S, S, src->type);
  clear_planes(r);
  const radial_scale scale = centre_scale(mode);
  const double cr = src->centre[1], cc = src->centre[0];  // the centre is x (column), y (row)
  // Rings are physical: rho row pitches reach rho du / dv column pitches along the columns.
  const double du = result_geometry::pitch(*src, 0), aspect = du / result_geometry::pitch(*src, 1);
  // The angle and radius trace of the outer rows is sampled: 16 angles per row, 256 entries at
  // most, whatever the zoom (every pixel of those rows printed megabytes at zoom 100).
  const int trace_stride = std::max(1, S / 16);
  int traced = 0;
  for (int i = 0; i < S; i++) {
    const double rho = row_radius(scale, i, S, exp_scale);
    const double f = weight ? std::sqrt(rho) : 1.0;
    for (int j = 0; j < S; j++) {
      const double beta = static_cast<double>(j) / S * 2.0 * kPi;
      const double row = cr + rho * std::cos(beta), column = cc + rho * std::sin(beta) * aspect;
      if (!inside_only || (row >= 0 && row <= src->nx - 1 && column >= 0 && column <= src->ny - 1))
        sample_periodic(*src, r, i, j, row, column, f);
      if (rho / S > 0.9 && i % 20 == 0 && j % trace_stride == 0 && traced < 256) {
        std::printf("t=%f\tr=%f\t", mode * (beta / (F != 0 ? F : 1) * 180.0), rho);
        traced++;
      }
    }
  }
  take_result(dst, r);
  polar_calibration(dst, *src, scale, S, du);
}

}  // namespace

void immagini::make_unpolar_scaled(immagini& source, float mode, float size_factor, int from_roi) {
  // Its rings reach size_factor / 2 of the source's rows from the centre: beyond the source they
  // hold nothing, not the far side of the image.
  unroll_about_centre(*this, source, mode, size_factor, from_roi, 32.0, 0, true);
}

void immagini::analyse_unpolar(immagini& source, float mode, float size_factor, int from_roi, float exp_scale,
                               int weight) {
  std::printf("rect %d %d %d %d\n", source.roi().left, source.roi().right, source.roi().top,
              source.roi().bottom);
  unroll_about_centre(*this, source, mode, size_factor, from_roi, exp_scale, weight);
}
