// SPDX-License-Identifier: GPL-3.0-or-later
// Resampling of an image onto another grid: square pixels, a magnified rectangle, rows remapped
// through a calibration curve, binning, zero insertion, and bilinear, sinc and spline stretches.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <numbers>

#include "foundation/roots_splines.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "image/tiff_layer.h"
#include "processing/processing_support.h"
#include "profile/profili.h"

using processing::clear_planes;
using processing::resampled_calibration;
using processing::spread_position;
using processing::take_result;

float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float p = static_cast<float>(std::numbers::pi) * x;
  return std::sin(p) / p;
}

namespace {

// Bilinear value of each plane of src at (row, column) into the same plane of dst. Positions far
// outside (a magnification near 0) are held at a distance that still extrapolates the border cell;
// a position that is not a number gives 0.
inline void sample_planes(const immagini& src, immagini& dst, int r, int c, double row, double column) {
  if (!std::isfinite(row) || !std::isfinite(column)) {
    dst.re[r][c] = 0.0f;
    if (dst.type == 2 && dst.im != nullptr) dst.im[r][c] = 0.0f;
    return;
  }
  row = std::clamp(row, -1e6, 1e6 + src.nx);
  column = std::clamp(column, -1e6, 1e6 + src.ny);
  dst.re[r][c] = interp_bilinear(src.re, src.nx, src.ny, row, column);
  if (dst.type == 2 && dst.im != nullptr && src.im != nullptr)
    dst.im[r][c] = interp_bilinear(src.im, src.nx, src.ny, row, column);
}

}  // namespace

int immagini::to_square_pixels(const immagini& source) {
  const stable_source src(source, this);
  const int n = src->nx, m = src->ny;
  const double theta = src->axis_angle * (std::numbers::pi / 180.0);
  const double dx = src->size_x / n, dy = src->size_y / m;
  if (!(dx > 0 && dy > 0 && std::isfinite(dx) && std::isfinite(dy) && std::isfinite(theta))) {
    std::printf("square pixels: the image needs positive sizes and an axis angle\n");
    return -1;
  }
  if (n * dx / dy > 1e7 || m * dy / dx > 1e7) {
    std::printf("square pixels: pixel sizes %g and %g are too unequal\n", dx, dy);
    return -2;
  }
  const double c = std::cos(theta), s = std::sin(theta);
  // Source pixel (i, j) lies at X = i dx - j dy cos, Y = j dy sin (the column axis at the angle
  // from the rows). The frame holds the whole parallelogram: n dx + m dy |cos| along X, m dy sin
  // along Y, in squares of the smaller side q; rounded, so that a right axis angle (a sine a hair
  // below 1) keeps every column.
  const double q = std::min(dx, dy);
  const int ny2 = static_cast<int>(std::lround(s * m * dy / q));
  const int nx2 = static_cast<int>(std::lround((n * dx + m * dy * std::fabs(c)) / q));
  if (nx2 < 1 || ny2 < 1) {
    std::printf("square pixels: no result for an axis angle of %f\n", src->axis_angle);
    return -3;
  }
  // Result row r lies at X = x0 + r q, result column k at Y = k q; x0 is the least X of the source.
  // Positions past the last pixel centre (within the last pixel) take the edge pixel, so no row or
  // column is left empty.
  const double x0 = c > 0 ? -m * dy * c : 0.0;
  immagini r(nx2, ny2, src->type);
  clear_planes(r);
  for (int col = 0; col < ny2; col++) {
    const double P = col * q / (dy * s);  // source column
    if (!(P > -1e-3 && P < m)) continue;
    for (int row = 0; row < nx2; row++) {
      const double R = (x0 + row * q + P * dy * c) / dx;  // source row
      if (R > -1e-3 && R < n) sample_planes(*src, r, row, col, R, P);
    }
  }
  take_result(*this, r);
  resampled_calibration(*this, nx2 * q, ny2 * q, src->params);
  // Square pixels of side q on right-angled axes, in the source's units.
  result_geometry::resampled(*this, *src, q, q);
  axis_angle = 90.0;
  processing::append_to_name(*this, "-stretch");
  return 0;
}

void immagini::refit_y(const immagini& source, const profili& profile, int n) {
  if (n < 1) return;
  const stable_source src(source, this);
  double ymin = 0, ymax = 0;
  profile.y_range(ymin, ymax);
  const double step = (ymax - ymin) / n;
  immagini r(src->nx, n, 1);
  clear_planes(r);
  for (int c = 0; c < n; c++) {
    double x = 0;
    // A level that no segment crosses strictly leaves its column 0.
    if (profile.find_crossings(static_cast<float>(ymin + c * step), &x, 1) < 1) continue;
    for (int row = 0; row < src->nx; row++) r.re[row][c] = interp_bilinear(src->re, src->nx, src->ny, row, x);
  }
  take_result(*this, r);
  // The rows keep the source's pitch and unit; the columns are the curve's levels, step apart from
  // its lowest value at column 0, in the curve's values (no length unit).
  result_geometry::resampled(*this, *src, src->nx > 0 ? src->size_x / src->nx : 1.0, step);
  // The columns are a new axis, the curve's levels, whatever the source's columns were.
  if (step > 0) size_y.set_length(step * n);
  std::memset(unit_y, 0, sizeof unit_y);
  centre[0] = 0.0f;
  name_from(*this, "y refit of %s", src->name, image_name_max - 11);
}

void immagini::refit(const immagini& source, float a, float b, const float rect[4]) {
  const stable_source src(source, this);
  const float width = rect[1] - rect[0], height = rect[3] - rect[2];
  const bool usable = width >= 1 && height >= 1 && width < 1e8f && height < 1e8f;
  const int cols = usable ? static_cast<int>(width) : 0;
  const int rows = usable ? static_cast<int>(height) : 0;
  if (cols < 1 || rows < 1) {
    // A window without width or height (or turned inside out) keeps the source.
    std::printf("error too small");
    if (&source != this) assign(source);
    return;
  }
  immagini r(rows, cols, src->type);
  clear_planes(r);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) sample_planes(*src, r, i, j, (rect[2] + i) / b, (rect[0] + j) / a);
  take_result(*this, r);
  // A result pixel spans 1 / b source rows and 1 / a source columns: the extents are those of the
  // pixels kept, and header words 14 and 15 their sizes.
  const double row_size = src->nx > 0 ? src->size_x / src->nx / b : 0.0;
  const double column_size = src->ny > 0 ? src->size_y / src->ny / a : 0.0;
  resampled_calibration(*this, rows * row_size, cols * column_size, src->params);
  const float c0 = src->centre[0], c1 = src->centre[1];
  result_geometry::resampled(*this, *src, row_size, column_size);
  // Source pixel (s_r, s_c) is result pixel (s_r b - top, s_c a - left): so is the centre.
  centre[0] = static_cast<float>(c0 * a - rect[0]);
  centre[1] = static_cast<float>(c1 * b - rect[2]);
  std::printf("scaling factors were %f %f\n", 1.0 / b, 1.0 / a);
  name_from(*this, "refit of %s", src->name, image_name_max - 9);
}

void immagini::rebin(const immagini& source, int row_factor, int column_factor, int mode) {
  if (row_factor < 1 || column_factor < 1) return;
  const stable_source src(source, this);
  const int rows = src->nx / row_factor, cols = src->ny / column_factor;
  if (rows < 1 || cols < 1) return;
  immagini r(rows, cols, src->type);
  auto bin_plane = [&](float* const* s, float** d) {
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < cols; j++) {
        if (mode != 1) {
          d[i][j] = s[row_factor * i][column_factor * j];
          continue;
        }
        double sum = 0;
        for (int p = 0; p < row_factor; p++)
          for (int q = 0; q < column_factor; q++) sum += s[row_factor * i + p][column_factor * j + q];
        d[i][j] = static_cast<float>(sum / row_factor / column_factor);
      }
  };
  bin_plane(src->re, r.re);
  if (r.type == 2 && src->im != nullptr) bin_plane(src->im, r.im);
  // A result pixel spans the factor's source pixels; rows or columns left over at the end are
  // dropped, and so is their share of the extent.
  const double px = src->nx > 0 ? src->size_x / src->nx : 0.0, py = src->ny > 0 ? src->size_y / src->ny : 0.0;
  take_result(*this, r);
  resampled_calibration(*this, px * row_factor * rows, py * column_factor * cols, src->params);
  result_geometry::rebinned(*this, *src, row_factor, column_factor);
  // A block's mean lies at the block's middle, (factor - 1) / 2 source pixels past its first pixel:
  // the origin (centre[0] a column, centre[1] a row) records that shift. A subsampled pixel is its
  // block's first pixel.
  if (mode == 1) {
    centre[0] = static_cast<float>((src->centre[0] - (column_factor - 1) / 2.0) / column_factor);
    centre[1] = static_cast<float>((src->centre[1] - (row_factor - 1) / 2.0) / row_factor);
  }
  name_from(*this, mode == 1 ? "rebin %s" : "resamp %s", src->name, image_name_max - 7);
}

void immagini::upsample_zeros(const immagini& source, int row_factor, int column_factor) {
  if (row_factor < 1 || column_factor < 1) return;
  const stable_source src(source, this);
  immagini r(row_factor * src->nx, column_factor * src->ny, src->type);
  clear_planes(r);
  // Both planes of a complex source get the same zero insertion.
  for (int i = 0; i < src->nx; i++)
    for (int j = 0; j < src->ny; j++) {
      r.re[row_factor * i][column_factor * j] = src->re[i][j];
      if (r.type == 2 && src->im != nullptr) r.im[row_factor * i][column_factor * j] = src->im[i][j];
    }
  take_result(*this, r);
  resampled_calibration(*this, src->size_x, src->size_y, src->params);
  result_geometry::resampled(*this, *src, src->size_x / nx, src->size_y / ny);
  name_from(*this, "resamp %s", src->name, image_name_max - 7);
}

void immagini::stretch_xy(const immagini& source, int new_nx, int new_ny) {
  if (new_nx < 1 || new_ny < 1) return;
  const stable_source src(source, this);
  immagini r(new_nx, new_ny, src->type);
  clear_planes(r);
  for (int i = 0; i < new_nx; i++) {
    const double row = spread_position(src->nx - 1, i, new_nx);
    for (int j = 0; j < new_ny; j++) sample_planes(*src, r, i, j, row, spread_position(src->ny - 1, j, new_ny));
  }
  // Corner to corner: a result pixel spans (n - 1) / (new_n - 1) source pixels, and the extent is
  // that pitch times the new count (a single source row or column keeps its extent).
  const double pitch_rows = src->nx > 1 && new_nx > 1 ? src->pixel_size(0) * (src->nx - 1) / (new_nx - 1)
                                                       : src->size_x / new_nx;
  const double pitch_columns = src->ny > 1 && new_ny > 1 ? src->pixel_size(1) * (src->ny - 1) / (new_ny - 1)
                                                          : src->size_y / new_ny;
  take_result(*this, r);
  resampled_calibration(*this, pitch_rows * new_nx, pitch_columns * new_ny, src->params);
  result_geometry::resampled(*this, *src, pitch_rows, pitch_columns);
  processing::append_to_name(*this, "xy-stretch");
}

namespace {

// Weights of the band-limited interpolation along one axis: w[k][l] is the periodic sinc (the
// sinc summed over every period) at k n / new_n - l, sin(pi t) / (n sin(pi t / n)) for odd n and
// sin(pi t) / (n tan(pi t / n)) for even n (its middle frequency shared by +n/2 and -n/2), so
// that sum over l of w[k][l] s[l] is the trigonometric interpolant of the periodic samples.
std::vector<double> sinc_weights(int n, int new_n) {
  std::vector<double> w(static_cast<size_t>(new_n) * n);
  for (int k = 0; k < new_n; k++) {
    const double u = static_cast<double>(k) * n / new_n;
    for (int l = 0; l < n; l++) {
      const double t = u - l;
      const double a = std::numbers::pi * t / n;
      double v = 1.0;
      if (std::fabs(std::sin(a)) > 1e-12) v = std::sin(std::numbers::pi * t) / (n * (n % 2 == 0 ? std::tan(a) : std::sin(a)));
      w[static_cast<size_t>(k) * n + l] = v;
    }
  }
  return w;
}

}  // namespace

void immagini::stretch_sinc(const immagini& source, int new_nx, int new_ny) {
  if (new_nx < 1 || new_ny < 1) return;
  const stable_source src(source, this);
  const int n = src->nx, m = src->ny;
  const std::vector<double> wr = sinc_weights(n, new_nx), wc = sinc_weights(m, new_ny);
  // The interpolation is linear: a complex image (a wave) is interpolated plane by plane.
  const bool complex_source = src->type == 2 && src->im != nullptr;
  immagini r(new_nx, new_ny, complex_source ? 2 : 1);
  std::vector<double> t(static_cast<size_t>(n) * new_ny);
  std::vector<double> acc(static_cast<size_t>(new_ny));
  auto plane = [&](float* const* s_plane, float** d_plane) {
    // Two one-dimensional passes: along the columns for every source row, then along the rows.
    for (int l = 0; l < n; l++) {
      const float* s = s_plane[l];
      for (int c = 0; c < new_ny; c++) {
        const double* w = &wc[static_cast<size_t>(c) * m];
        double sum = 0;
        for (int q = 0; q < m; q++) sum += w[q] * s[q];
        t[static_cast<size_t>(l) * new_ny + c] = sum;
      }
    }
    for (int row = 0; row < new_nx; row++) {
      std::fill(acc.begin(), acc.end(), 0.0);
      const double* w = &wr[static_cast<size_t>(row) * n];
      for (int l = 0; l < n; l++) {
        const double* tl = &t[static_cast<size_t>(l) * new_ny];
        for (int c = 0; c < new_ny; c++) acc[static_cast<size_t>(c)] += w[l] * tl[c];
      }
      for (int c = 0; c < new_ny; c++) d_plane[row][c] = static_cast<float>(acc[static_cast<size_t>(c)]);
    }
  };
  plane(src->re, r.re);
  if (complex_source) plane(src->im, r.im);
  take_result(*this, r);
  resampled_calibration(*this, src->size_x, src->size_y, src->params);
  // Result pixel k lies k n / new_n source pixels from pixel 0: the extent stays.
  result_geometry::resampled(*this, *src, src->size_x / new_nx, src->size_y / new_ny);
  name_from(*this, "stretch sinc of %s", src->name, image_name_max - 16);
}

void immagini::stretch_spline(const immagini& source, int new_nx, int new_ny) {
  if (new_nx < 1 || new_ny < 1) return;
  const stable_source src(source, this);
  const int n = src->nx, m = src->ny;
  if (n < 2 || m < 2) return;  // a spline needs two knots along each axis
  // 1-based tables: rows 1..n, columns 1..m.
  std::vector<double> x1(static_cast<size_t>(n) + 1), x2(static_cast<size_t>(m) + 1);
  for (int i = 1; i <= n; i++) x1[static_cast<size_t>(i)] = i;
  for (int j = 1; j <= m; j++) x2[static_cast<size_t>(j)] = j;
  std::vector<double> ya_data(static_cast<size_t>(n) * (m + 1)), y2_data(static_cast<size_t>(n) * (m + 1));
  std::vector<double*> ya(static_cast<size_t>(n) + 1), y2(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; i++) {
    ya[static_cast<size_t>(i)] = &ya_data[static_cast<size_t>(i - 1) * (m + 1)];
    y2[static_cast<size_t>(i)] = &y2_data[static_cast<size_t>(i - 1) * (m + 1)];
  }
  // The spline is linear in the data: a complex image (a wave) is interpolated plane by plane.
  const bool complex_source = src->type == 2 && src->im != nullptr;
  immagini r(new_nx, new_ny, complex_source ? 2 : 1);
  std::vector<double> column(static_cast<size_t>(n) + 1), column2(static_cast<size_t>(n) + 1);
  auto plane = [&](float* const* s_plane, float** d_plane) {
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= m; j++) ya[static_cast<size_t>(i)][j] = s_plane[i - 1][j - 1];
    spline_rows(x1.data(), x2.data(), ya.data(), n, m, y2.data());
    // The bicubic value at (x1, x2) is a spline along the rows through the row splines' values at
    // x2; those depend on the column only, so each result column builds that spline once.
    // Result pixel k lies k new-pixels from pixel 0, as source pixel l lies l source pixels from
    // it (the extent stays): knot 1 + k m / new_m (the tables count from 1).
    for (int j = 1; j <= new_ny; j++) {
      const double at = 1.0 + static_cast<double>(m) * (j - 1) / new_ny;
      for (int i = 1; i <= n; i++)
        splint(x2.data(), ya[static_cast<size_t>(i)], y2[static_cast<size_t>(i)], m, at, column[static_cast<size_t>(i)]);
      cubic_spline(x1.data(), column.data(), n, 1e30, 1e30, column2.data());
      for (int i = 1; i <= new_nx; i++) {
        double v = 0;
        splint(x1.data(), column.data(), column2.data(), n, 1.0 + static_cast<double>(n) * (i - 1) / new_nx, v);
        d_plane[i - 1][j - 1] = static_cast<float>(v);
      }
    }
  };
  plane(src->re, r.re);
  if (complex_source) plane(src->im, r.im);
  take_result(*this, r);
  resampled_calibration(*this, src->size_x, src->size_y, src->params);
  result_geometry::resampled(*this, *src, src->size_x / new_nx, src->size_y / new_ny);
  name_from(*this, "stretch spli of %s", src->name, image_name_max - 16);
}
