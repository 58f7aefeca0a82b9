// SPDX-License-Identifier: GPL-3.0-or-later
// Joining two overlapping images on a common feature, translation into an enlarged frame,
// rotation into the bounding frame, transforms of 2 x 2 tensor fields and overlay flags.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/alloc2d.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "image/tiff_layer.h"
#include "processing/processing_support.h"
#include "processing/stitch_refusal.h"

using processing::clear_planes;
using processing::take_result;

namespace {

struct region_stats {
  double mean = 0, sigma = 0;
};

// Mean and standard deviation of the real plane over rows x columns pixels from the region's
// top-left corner; 0 and 0 for an empty area.
region_stats roi_stats(const immagini& img, int rows, int columns) {
  const image_rect px = img.roi_pixels();
  const int top = px.top, left = px.left, bottom = std::min(px.top + rows, px.bottom),
            right = std::min(px.left + columns, px.right);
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

// The statistics of A and B over the part their regions share when laid corner on corner: a region
// cut by its image's edge compares only what both show of the feature.
void feature_stats(const immagini& a, const immagini& b, region_stats& sa, region_stats& sb) {
  const image_rect ra = a.roi_pixels(), rb = b.roi_pixels();
  const int rows = std::min(ra.bottom - ra.top, rb.bottom - rb.top);
  const int columns = std::min(ra.right - ra.left, rb.right - rb.left);
  sa = roi_stats(a, rows, columns);
  sb = roi_stats(b, rows, columns);
}

// A region that marks nothing: none set, or the whole image.
bool whole_image_region(const immagini& img) {
  const image_rect r = img.roi_pixels();
  return r.left == 0 && r.top == 0 && r.right == img.ny && r.bottom == img.nx;
}

// Pixels of A and B in one unit: both uncalibrated (extents of 1 x 1, pixel units), or the same
// pitch along each axis to a part in 10^4.
bool same_pixels(const immagini& a, const immagini& b) {
  const bool raw_a = a.in_pixel_units(), raw_b = b.in_pixel_units();
  if (raw_a || raw_b) return raw_a && raw_b;
  for (int axis : {0, 1}) {
    const double pa = a.pixel_size(axis), pb = b.pixel_size(axis);
    if (!(std::fabs(pa - pb) <= 1e-4 * std::max(std::fabs(pa), std::fabs(pb)))) return false;
  }
  return true;
}

// Places A and B on one frame with their regions' top-left corners on the same pixel. Pixels of A
// come through value_a, the remaining ones of B through value_b; a complex pair joins its
// imaginary planes the same way through imag_a and imag_b. Returns the result's column count.
template <class FA, class FB, class GA, class GB>
int join_on_roi(immagini& dst, const immagini& a_in, const immagini& b_in, FA value_a, FB value_b, GA imag_a,
                GB imag_b) {
  const stable_source A(a_in, &dst), B(b_in, &dst);
  const image_rect ra_px = A->roi_pixels(), rb_px = B->roi_pixels();
  const int dx = ra_px.left - rb_px.left, dy = ra_px.top - rb_px.top;
  const int rows = std::abs(dy) + std::max(A->nx, B->nx);
  const int cols = std::abs(dx) + std::max(A->ny, B->ny);
  const bool complex_pair = A->type == 2 && A->im != nullptr && B->type == 2 && B->im != nullptr;
  immagini r(rows, cols, complex_pair ? 2 : 1);
  clear_planes(r);
  for (int i = 0; i < rows; i++) {
    const int ra = dy > 0 ? i : i + dy, rb = dy > 0 ? i - dy : i;
    for (int j = 0; j < cols; j++) {
      const int ca = dx > 0 ? j : j + dx, cb = dx > 0 ? j - dx : j;
      if (ra >= 0 && ra < A->nx && ca >= 0 && ca < A->ny) {
        r.re[i][j] = value_a(A->re[ra][ca]);
        if (complex_pair) r.im[i][j] = imag_a(A->im[ra][ca]);
      } else if (rb >= 0 && rb < B->nx && cb >= 0 && cb < B->ny) {
        r.re[i][j] = value_b(B->re[rb][cb]);
        if (complex_pair) r.im[i][j] = imag_b(B->im[rb][cb]);
      }
    }
  }
  // The frame has A's pixels (B's are the same); A's pixel (0, 0) lies at the frame's
  // (max(-dy, 0), max(-dx, 0)).
  const immagini& a = *A;
  take_result(dst, r);
  result_geometry::cropped(dst, a, std::min(dy, 0), std::min(dx, 0));
  return cols;
}

}  // namespace

std::string stitch_refusal(const immagini& a, const immagini& b) {
  if (a.nx < 1 || a.ny < 1 || b.nx < 1 || b.ny < 1 || a.re == nullptr || b.re == nullptr) return "Stitch needs two images";
  if ((a.type == 2) != (b.type == 2))
    return "Stitch joins two real or two complex images: arg1 and arg2 differ in type";
  if (!same_pixels(a, b)) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "Stitch joins pixels of one size: arg1 has %g x %g, arg2 %g x %g (resample one first)",
                  a.pixel_size(0), a.pixel_size(1), b.pixel_size(0), b.pixel_size(1));
    return text;
  }
  if (whole_image_region(a) != whole_image_region(b))
    return "Stitch joins on a common feature: set a region on it in both arg1 and arg2 (one of them has none)";
  // A region wholly outside its image is empty once clipped: there is no feature to join on.
  for (const auto& [img, name] : {std::pair<const immagini*, const char*>{&a, "arg1"}, {&b, "arg2"}}) {
    const image_rect r = img->roi_pixels();
    if (r.right <= r.left || r.bottom <= r.top)
      return std::string("Stitch joins on a common feature: the region of ") + name +
             " lies wholly outside its image (set it on the feature)";
  }
  return {};
}

int immagini::stitch(const immagini& a, const immagini& b) {
  if (!stitch_refusal(a, b).empty()) return -1;
  region_stats sa, sb;
  feature_stats(a, b, sa, sb);
  std::printf("%f\n", sa.mean);
  std::printf("med %f %f \n", sa.mean, sb.mean);
  const float shift = static_cast<float>(sa.mean - sb.mean);
  auto same = [](float v) { return v; };
  return join_on_roi(
      *this, a, b, same, [&](float v) { return v + shift; }, same, same);
}

immagini& immagini::stitch2(const immagini& a, const immagini& b) {
  if (!stitch_refusal(a, b).empty()) return *this;
  region_stats sa, sb;
  feature_stats(a, b, sa, sb);
  std::printf("%f\n", sa.mean);
  std::printf("med %f %f \n", sa.mean, sb.mean);
  std::printf("sig %f %f \n", sa.sigma, sb.sigma);
  // A flat region of B has no contrast to match: its values are only shifted.
  const double gain = sb.sigma > 0 ? sa.sigma / sb.sigma : 1.0;
  join_on_roi(
      *this, a, b, [&](float v) { return static_cast<float>(v - sa.mean); },
      [&](float v) { return static_cast<float>((v - sb.mean) * gain); }, [](float v) { return v; },
      [&](float v) { return static_cast<float>(v * gain); });
  return *this;
}

void immagini::translate_padded(const immagini& source, int a, int b) {
  const stable_source src(source, this);
  const int rows = src->nx + a, cols = src->ny + b;
  if (rows < 1 || cols < 1) return;
  const bool complex_source = src->type == 2 && src->im != nullptr;
  immagini r(rows, cols, complex_source ? 2 : 1);
  clear_planes(r);
  for (int i = 0; i < rows; i++) {
    const int si = i - a;
    if (si < 0 || si >= src->nx) continue;
    for (int j = 0; j < cols; j++) {
      const int sj = j - b;
      if (sj < 0 || sj >= src->ny) continue;
      r.re[i][j] = src->re[si][sj];
      if (complex_source) r.im[i][j] = src->im[si][sj];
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
  const bool calibrated = src->size_x > 0 && src->size_y > 0 && !src->in_pixel_units();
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
