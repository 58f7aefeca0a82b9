// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles from image grey levels (histograms, joint block means) and images from profiles
// (density map, support silhouette, grey-level remapping through a profile).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "image/immagini.h"
#include "profile/profili.h"

namespace {

// The value a pixel shows: its displayed component, logarithmic under log display.
float shown_value(const immagini& image, int r, int c) {
  const float v = image.value_at(r, c);
  return image.log_display != 0 ? static_cast<float>(std::log(std::fabs(v) + 0.001)) : v;
}

// The region of interest clipped to the image (rows top .. bottom-1, columns left .. right-1).
image_rect clipped_roi(const immagini& image) {
  image_rect r;
  image.get_roi(r);
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, image.nx);
  r.right = std::min(r.right, image.ny);
  return r;
}

// Makes the image a real rows x columns image with a zeroed plane.
void make_zeroed_real(immagini& out, int rows, int columns) {
  rows = std::max(rows, 1);
  columns = std::max(columns, 1);
  float** plane = float2D<float>(rows, columns, "profile image");
  for (int r = 0; r < rows; r++) std::fill(plane[r], plane[r] + columns, 0.0f);
  out.take_planes(plane, nullptr, rows, columns, 1);
}

// Counts value v into n bins of width b from lo up to hi: the last bin is closed, so a value at
// hi (the image's largest, or the display window's top) counts in it; beyond hi nothing counts.
void count_into(double* y, int n, double v, double lo, double b, double hi) {
  if (v - lo < 0) return;
  double k = std::trunc(static_cast<float>((v - lo) / b));
  if (k >= n && v <= hi) k = n - 1;
  if (k >= 0 && k < n) y[static_cast<int>(k)] += 1;
}

}  // namespace

void profili::histogram(const immagini& image, int n, int whole) {
  if (n < 1) n = 1;
  float lo = 0, hi = 0;
  image.get_contrast_window(lo, hi);
  double b = std::fabs((static_cast<double>(hi) - lo) / n);
  if (b < 1e-15) b = 1e-15;
  make_points(n);
  for (int i = 0; i < n; i++) x[i] = image.log_display != 0 ? std::exp(lo + i * b) : lo + i * b;
  image_rect r{0, 0, image.ny, image.nx};
  if (whole == 0) r = clipped_roi(image);
  for (int row = r.top; row < r.bottom; row++)
    for (int c = r.left; c < r.right; c++) count_into(y, n, shown_value(image, row, c), lo, b, hi);
  set_name("histo");
}

void profili::histogram2(const immagini& image, int n) {
  if (n < 1) n = 1;
  // The range of the finite values: a NaN or infinite pixel is not counted and does not set it.
  double lo = 0, hi = 0;
  bool any = false;
  for (int r = 0; r < image.nx; r++)
    for (int c = 0; c < image.ny; c++) {
      const double v = image.value_at(r, c);
      if (!std::isfinite(v)) continue;
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  double b = std::fabs((hi - lo) / n);
  if (b < 1e-15) b = 1e-15;
  make_points(n);
  for (int i = 0; i < n; i++) x[i] = lo + i * b;
  for (int r = 0; r < image.nx; r++)
    for (int c = 0; c < image.ny; c++) {
      const double v = image.value_at(r, c);
      if (std::isfinite(v)) count_into(y, n, v, lo, b, hi);
    }
  set_name("histo");
}

std::string profili::diff_histogram(const immagini& image, int n, double range) {
  // Every pair of region pixels is visited: the work grows with the square of the pixel count. At
  // about 1.8e8 pairs a second, 1e10 pairs take about a minute; a larger region is refused.
  constexpr double pair_limit = 1e10;
  {
    const image_rect r = clipped_roi(image);
    const double pixels = static_cast<double>(std::max(r.bottom - r.top, 0)) * std::max(r.right - r.left, 0);
    const double pairs = pixels * (pixels + 1) / 2;
    if (pairs > pair_limit) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "diff histogram: the region's %.0f pixels make %.3g pairs, more than the %.0e that end in about a "
                    "minute; choose a smaller region",
                    pixels, pairs, pair_limit);
      return text;
    }
  }
  if (n < 1) n = 1;
  if (range == 0) {
    float lo = 0, hi = 0;
    image.get_contrast_window(lo, hi);
    range = hi;
  }
  double b = std::fabs(range / n);
  if (b < 1e-15) b = 1e-15;
  make_points(n);
  for (int i = 0; i < n; i++) x[i] = i * b;
  // Every unordered pair of region pixels once, each pixel with itself included: the pixels in
  // row-major order, each paired with itself and every later one (in any direction).
  const image_rect r = clipped_roi(image);
  std::vector<float> v;
  for (int r1 = r.top; r1 < r.bottom; r1++)
    for (int c1 = r.left; c1 < r.right; c1++) v.push_back(shown_value(image, r1, c1));
  for (size_t i = 0; i < v.size(); i++)
    for (size_t j = i; j < v.size(); j++) count_into(y, n, std::fabs(v[i] - v[j]), 0.0, b, std::fabs(range));
  set_name("diff histo");
  return std::string();
}

int profili::f1_vs_f2(const immagini& image1, const immagini& image2, int block_rows, int block_columns) {
  if (image1.nx != image2.nx) return -1;
  if (image1.ny != image2.ny) return -2;
  if (block_rows <= 0 || block_columns <= 0) return -3;
  image_rect roi;
  image1.get_roi(roi);
  const int height = roi.bottom - roi.top, width = roi.right - roi.left;
  const int brows = height > 0 ? static_cast<int>((height + block_rows - 1LL) / block_rows) : 0;
  const int bcols = width > 0 ? static_cast<int>((width + block_columns - 1LL) / block_columns) : 0;
  const int total = brows * bcols;
  if (total <= 0) return -4;
  make_points(total);
  int kk = 0;
  for (long long i0 = roi.top; i0 < roi.top + height; i0 += block_rows)
    for (long long j0 = roi.left; j0 < roi.left + width; j0 += block_columns) {
        // A block's means are over its pixels inside the region and the image: a block cut by the
      // edge is not diluted by pixels it does not have.
      const long long i_end = std::min<long long>({i0 + block_rows, roi.top + static_cast<long long>(height), image1.nx});
      const long long j_end = std::min<long long>({j0 + block_columns, roi.left + static_cast<long long>(width), image1.ny});
      double s1 = 0, s2 = 0;
      long long used = 0;
      for (long long i = std::max<long long>(i0, 0); i < i_end; i++)
        for (long long j = std::max<long long>(j0, 0); j < j_end; j++) {
          s1 += image1.re[i][j];
          s2 += image2.re[i][j];
          ++used;
        }
      const double area = used > 0 ? static_cast<double>(used) : 1.0;
      x[kk] = s2 / area;
      y[kk] = s1 / area;
      kk++;
      std::printf("kk=%d/%d itot=%lld jtot=%lld\n", kk - 1, total, i0 + block_rows, j0 + block_columns);
    }
  set_name("f1-f2 plot");
  return total;
}

namespace {

// The cell of v among n equal cells from lo to hi, as numpy.histogram2d counts: cell k holds
// lo + k d <= v < lo + (k + 1) d (edges lo + k d in double precision), the last one holds hi too.
// When lo = hi the cells span lo - 0.5 .. lo + 0.5, so the values fall in the middle cell.
int cell_of(double v, double lo, double hi, int n) {
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }
  const double d = (hi - lo) / n;
  int k = static_cast<int>(std::floor((v - lo) / d));
  k = std::clamp(k, 0, n - 1);
  // The edges are lo + k d: a quotient rounded across an edge is put right.
  while (k > 0 && v < lo + k * d) --k;
  while (k < n - 1 && v >= lo + (k + 1) * d) ++k;
  return k;
}

// The k in 0 .. n-1 with lo + k d < v <= lo + (k+1) d; 0 when there is none (the support rows).
int support_cell_of(double v, double lo, float d, int n) {
  int found = 0;
  for (int k = 0; k < n; k++)
    if (lo + k * d < v && v <= lo + (k + 1) * d) found = k;
  return found;
}

}  // namespace

void profili::freq_count(immagini& out, int rows, int columns) const {
  make_zeroed_real(out, rows, columns);
  if (len <= 0) return;
  rows = out.nx;
  columns = out.ny;
  double xmin = x[0], xmax = x[0], ymin = y[0], ymax = y[0];
  for (int i = 0; i < len; i++) {
    xmin = std::min(xmin, x[i]);
    xmax = std::max(xmax, x[i]);
    ymin = std::min(ymin, y[i]);
    ymax = std::max(ymax, y[i]);
  }
  for (int i = 0; i < len; i++) out.re[cell_of(x[i], xmin, xmax, rows)][cell_of(y[i], ymin, ymax, columns)] += 1;
}

void profili::to_support(immagini& out, int rows, int columns, int mode, int mirror) const {
  make_zeroed_real(out, rows, columns);
  // Fewer than three rows or columns leave no cells to place points in.
  if (len <= 0 || out.nx < 3 || out.ny < 3) return;
  const int nr = out.nx, nc = out.ny;
  double xmin = x[0], xmax = x[len - 1], ymin = 0, ymax = 1;
  if (mode == 1) {
    xmin = xmax = x[0];
    ymin = ymax = y[0];
    for (int i = 0; i < len; i++) {
      xmin = std::min(xmin, x[i]);
      xmax = std::max(xmax, x[i]);
      ymin = std::min(ymin, y[i]);
      ymax = std::max(ymax, y[i]);
    }
  }
  const float dx = static_cast<float>((xmax - xmin) / (nr - 2)), dy = static_cast<float>((ymax - ymin) / (nc - 2));
  for (int i = 0; i < len; i++) {
    const int r = support_cell_of(x[i], xmin, dx, nr - 1);
    int q = 0;
    for (int k = 0; k < nc - 1; k++)
      if (ymin + k * dy < y[i] && y[i] <= ymin + (k + 1) * dy) q = nc / 2 + k / 2;
    for (int j = 0; j < q - 1 - nc / 2; j++) {
      out.re[r][nc / 2 + j] = 1;
      if (mirror == 1 && nc / 2 - j >= 0) out.re[r][nc / 2 - j] = 1;
    }
  }
}

namespace {
// Applies f to each pixel's value: the real value of a real image, the modulus of a complex one,
// whose phase is kept (a pixel of modulus 0 becomes the real f(0)).
template <class F>
void map_pixels(immagini& image, F f) {
  const bool complex = image.type == 2 && image.im != nullptr;
  for (int r = 0; r < image.nx; r++)
    for (int c = 0; c < image.ny; c++) {
      if (!complex) {
        image.re[r][c] = static_cast<float>(f(image.re[r][c]));
        continue;
      }
      const double re = image.re[r][c], im = image.im[r][c], m = std::hypot(re, im), v = f(m);
      if (m > 0) {
        image.re[r][c] = static_cast<float>(re / m * v);
        image.im[r][c] = static_cast<float>(im / m * v);
      } else {
        image.re[r][c] = static_cast<float>(v);
        image.im[r][c] = 0.0f;
      }
    }
}
}  // namespace

// Each pixel v becomes the curve's y at x = v (numpy.interp: clamped beyond the curve's ends).
void profili::map_image_y(immagini& image) const {
  if (len <= 0) return;
  const curve_lookup lookup(*this);
  map_pixels(image, [&](double v) { return lookup.y_at(v); });
}

// Each pixel v becomes the x at which the curve first reaches the level v; a level beyond the
// curve's range is taken at the nearest level it reaches.
void profili::map_image_x(immagini& image) const {
  if (len <= 0) return;
  double ymin, ymax;
  y_range(ymin, ymax);
  map_pixels(image, [&](double value) {
    const double v = std::clamp(value, ymin, ymax);
    const int j = first_crossing(v);
    return j >= 0 ? crossing_x(j, v) : value;
  });
}
