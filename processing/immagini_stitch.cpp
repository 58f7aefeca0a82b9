// SPDX-License-Identifier: GPL-3.0-or-later
// Joining two overlapping images on a common feature, translation into an enlarged frame,
// rotation into the bounding frame, transforms of 2 x 2 tensor fields and overlay flags.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/alloc2d.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "image/tiff_layer.h"
#include "processing/processing_support.h"

using processing::clear_planes;
using processing::take_result;

namespace {

struct region_stats {
  double mean = 0, sigma = 0;
};

// Mean and standard deviation of the real plane over the region's pixels; 0 and 0 for an empty
// region.
region_stats roi_stats(const immagini& img) {
  const image_rect px = img.roi_pixels();
  const int top = px.top, bottom = px.bottom, left = px.left, right = px.right;
  region_stats s;
  long count = 0;
  double sum = 0;
  for (int i = top; i < bottom; i++)
    for (int j = left; j < right; j++) {
      sum += img.re[i][j];
      count++;
    }
  if (count == 0) return s;
  s.mean = sum / count;
  double sq = 0;
  for (int i = top; i < bottom; i++)
    for (int j = left; j < right; j++) sq += (img.re[i][j] - s.mean) * (img.re[i][j] - s.mean);
  s.sigma = std::sqrt(sq / count);
  return s;
}

// Places A and B on one frame with their regions' top-left corners on the same pixel. Pixels of A
// (row 0 and column 0 left out) come through value_a, the remaining ones of B through value_b.
// The imaginary plane of a complex result stays 0. Returns the result's column count.
template <class FA, class FB>
int join_on_roi(immagini& dst, const immagini& a_in, const immagini& b_in, FA value_a, FB value_b) {
  const stable_source A(a_in, &dst), B(b_in, &dst);
  const int dx = A->roi.left - B->roi.left, dy = A->roi.top - B->roi.top;
  const int rows = std::abs(dy) + std::max(A->nx, B->nx);
  const int cols = std::abs(dx) + std::max(A->ny, B->ny);
  immagini r(rows, cols, A->type);
  clear_planes(r);
  for (int i = 0; i < rows; i++) {
    const int ra = dy > 0 ? i : i + dy, rb = dy > 0 ? i - dy : i;
    for (int j = 0; j < cols; j++) {
      const int ca = dx > 0 ? j : j + dx, cb = dx > 0 ? j - dx : j;
      if (ra > 0 && ra < A->nx && ca > 0 && ca < A->ny)
        r.re[i][j] = value_a(A->re[ra][ca]);
      else if (rb > 0 && rb < B->nx && cb > 0 && cb < B->ny)
        r.re[i][j] = value_b(B->re[rb][cb]);
    }
  }
  // The frame has A's pixels (B is taken pixel for pixel); A's pixel (0, 0) lies at the frame's
  // (max(-dy, 0), max(-dx, 0)).
  const immagini& a = *A;
  take_result(dst, r);
  result_geometry::cropped(dst, a, std::min(dy, 0), std::min(dx, 0));
  return cols;
}

}  // namespace

int immagini::stitch(const immagini& a, const immagini& b) {
  const region_stats sa = roi_stats(a), sb = roi_stats(b);
  std::printf("%f\n", sa.mean);
  std::printf("med %f %f \n", sa.mean, sb.mean);
  const float shift = static_cast<float>(sa.mean - sb.mean);
  return join_on_roi(
      *this, a, b, [](float v) { return v; }, [&](float v) { return v + shift; });
}

immagini& immagini::stitch2(const immagini& a, const immagini& b) {
  const region_stats sa = roi_stats(a), sb = roi_stats(b);
  std::printf("%f\n", sa.mean);
  std::printf("med %f %f \n", sa.mean, sb.mean);
  std::printf("sig %f %f \n", sa.sigma, sb.sigma);
  // A flat region of B has no contrast to match: its values are only shifted.
  const double gain = sb.sigma > 0 ? sa.sigma / sb.sigma : 1.0;
  join_on_roi(
      *this, a, b, [&](float v) { return static_cast<float>(v - sa.mean); },
      [&](float v) { return static_cast<float>((v - sb.mean) * gain); });
  return *this;
}

void immagini::translate_padded(const immagini& source, int a, int b) {
  const stable_source src(source, this);
  const int rows = src->nx + a, cols = src->ny + b;
  if (rows < 1 || cols < 1) return;
  immagini r(rows, cols, 1);
  clear_planes(r);
  for (int i = 0; i < rows; i++) {
    const int si = i - a;
    if (si < 0 || si >= src->nx) continue;
    for (int j = 0; j < cols; j++) {
      const int sj = j - b;
      if (sj >= 0 && sj < src->ny) r.re[i][j] = src->re[si][sj];
    }
  }
  // The pixels keep their size: the extents follow the new counts, and source pixel (0, 0) is
  // result pixel (a, b).
  const double px = src->pixel_size(0), py = src->pixel_size(1);
  take_result(*this, r);
  processing::resampled_calibration(*this, px * rows, py * cols, src->params);
  result_geometry::cropped(*this, *src, -a, -b);
  name_from(*this, "trans of %s", src->name, image_name_max - 9);
}

int immagini::rotate(const immagini& source, float theta) {
  const stable_source src(source, this);
  const int n = src->nx, m = src->ny;
  if (!std::isfinite(theta) || n < 1 || m < 1) return -1;
  // The turn is a rotation of the specimen, so it works in lengths: pixels of px x py (rows,
  // columns) become square pixels of the smaller side, and distances stay whatever the aspect.
  // Extents of 1 x 1 (the default: pixel units, no calibration) or not above 0 count as square
  // pixels.
  const bool calibrated = src->size_x > 0 && src->size_y > 0 && !(src->size_x == 1.0 && src->size_y == 1.0);
  const double px = calibrated ? src->size_x / n : 1.0;
  const double py = calibrated ? src->size_y / m : 1.0;
  const double q = std::min(px, py);
  // Pixels whose sides differ by more than rotate_aspect_limit would spread each source pixel over
  // as many output pixels: a frame that grows with the aspect, not with the image.
  if (!(std::max(px, py) <= rotate_aspect_limit * q)) return -2;
  const double c = std::cos(static_cast<double>(theta)), s = std::sin(static_cast<double>(theta));
  // The rotated bounding box of the extent n px x m py, in pixels of side q.
  const double box_rows = std::floor((std::fabs(c) * n * px + std::fabs(s) * m * py) / q + 1e-6);
  const double box_cols = std::floor((std::fabs(s) * n * px + std::fabs(c) * m * py) / q + 1e-6);
  const double planes = src->type == 2 ? 2.0 : 1.0;
  if (!(box_rows <= rotate_side_limit && box_cols <= rotate_side_limit) ||
      !fits_in_memory(4.0 * planes * box_rows * box_cols))
    return -3;
  const int rows = static_cast<int>(box_rows), cols = static_cast<int>(box_cols);
  if (rows < 1 || cols < 1) return -1;
  // The offsets (in output pixels) frame the rotated pixel centres (lengths 0 .. (n - 1) px and
  // 0 .. (m - 1) py), so that a quarter turn of square pixels is the exact permutation of the
  // pixels and not moved by one.
  const double ex = (n - 1) * px, ey = (m - 1) * py;
  const double l = (std::max(0.0, -c * ex) + std::max(0.0, s * ey)) / q;
  const double mo = (std::max(0.0, -s * ex) + std::max(0.0, -c * ey)) / q;
  immagini r(rows, cols, src->type);
  clear_planes(r);
  // Source positions within a thousandth of a pixel of the edge pixels belong to them (rounding
  // of the turn), so no edge row or column is lost.
  const double tol = 1e-3;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) {
      double o = (c * (i - l) + s * (j - mo)) * q / px;
      double u = (-s * (i - l) + c * (j - mo)) * q / py;
      if (!(o > -tol && o < n - 1 + tol && u > -tol && u < m - 1 + tol)) continue;
      o = std::clamp(o, 0.0, static_cast<double>(n - 1));
      u = std::clamp(u, 0.0, static_cast<double>(m - 1));
      r.re[i][j] = interp_bilinear(src->re, n, m, o, u);
      if (r.type == 2 && src->im != nullptr) r.im[i][j] = interp_bilinear(src->im, n, m, o, u);
    }
  take_result(*this, r);
  // Square pixels of side q (an uncalibrated source keeps its pixel pitch).
  if (calibrated)
    result_geometry::resampled(*this, *src, q, q);
  else
    result_geometry::resampled(*this, *src, src->size_x / n, src->size_y / m);
  // The centre turns with the point it marks.
  const double row = src->centre[1] * px, column = src->centre[0] * py;
  centre[1] = static_cast<float>(l + (c * row - s * column) / q);
  centre[0] = static_cast<float>(mo + (s * row + c * column) / q);
  return 0;
}

void immagini::clear_flag(int k) {
  if (k >= 0 && k < 10) overlay_flags[k] = 0;
}

void tensor_transform(immagini& t11, immagini& t12, immagini& t21, immagini& t22, const double A[4]) {
  immagini* t[2][2] = {{&t11, &t12}, {&t21, &t22}};
  for (auto& row : t)
    for (immagini* img : row)
      if (img->nx < t11.nx || img->ny < t11.ny) {
        std::printf("tensor transform: the four images must have the size of the first\n");
        return;
      }
  const double a[2][2] = {{A[0], A[1]}, {A[2], A[3]}};
  for (int i = 0; i < t11.nx; i++)
    for (int j = 0; j < t11.ny; j++) {
      double T[2][2];
      for (int p = 0; p < 2; p++)
        for (int q = 0; q < 2; q++) T[p][q] = t[p][q]->re[i][j];
      for (int p = 0; p < 2; p++)
        for (int q = 0; q < 2; q++) {
          double v = 0;
          for (int u = 0; u < 2; u++)
            for (int w = 0; w < 2; w++) v += a[p][u] * a[q][w] * T[u][w];
          t[p][q]->re[i][j] = static_cast<float>(v);
        }
    }
}
