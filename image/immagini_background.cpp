// SPDX-License-Identifier: GPL-3.0-or-later
// Region statistics, extreme values, averages and barycentre, and the background removals of an image.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/data_files.h"
#include "foundation/scattering.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "image/render_values.h"
#include "profile/profili.h"

namespace {

// Value of a plane at (r, c), 0 outside the image or when the plane is absent.
float plane_at(float* const* plane, int nx, int ny, int r, int c) {
  if (plane == nullptr || r < 0 || r >= nx || c < 0 || c >= ny) return 0.0f;
  return plane[r][c];
}

// The region's bounds as the pixels the edge and corner measurements sample: a right or bottom
// bound past the image (the whole-image region) samples the last column or row.
image_rect bound_pixels(const immagini& img) {
  image_rect b = img.roi();
  b.right = std::min(b.right, img.ny - 1);
  b.bottom = std::min(b.bottom, img.nx - 1);
  return b;
}

// The last column inside the region (its right bound is one past it), within the image.
int last_region_column(const immagini& img) {
  return std::clamp(img.roi().right - 1, 0, std::max(img.ny - 1, 0));
}

// Means of the 20 x 20 windows centred on the four corners of the region, each with the mean row
// and column of the pixels it took (where the mean stands: half a pixel before the corner, or
// farther in where the window is clipped).
struct corner_means {
  double y00 = 0, y01 = 0, yf0 = 0, yf1 = 0;
  double row[4] = {0, 0, 0, 0}, col[4] = {0, 0, 0, 0};  // top-left, bottom-left, top-right, bottom-right
  // The background line of row r between the left and the right edge: its value at the left
  // edge's column position left_col and its slope along the row.
  void row_line(double r, double& left_value, double& left_col, double& slope) const {
    auto along = [r](double r0, double v0, double c0, double r1, double v1, double c1, double& v, double& c) {
      const double t = r1 == r0 ? 0.0 : (r - r0) / (r1 - r0);
      v = v0 + t * (v1 - v0);
      c = c0 + t * (c1 - c0);
    };
    double right_value = 0, right_col = 0;
    along(row[0], y00, col[0], row[1], y01, col[1], left_value, left_col);
    along(row[2], yf0, col[2], row[3], yf1, col[3], right_value, right_col);
    slope = right_col == left_col ? 0.0 : (right_value - left_value) / (right_col - left_col);
  }
};

// skip_edge: an offset is dropped in all four windows when its pixel in the (top, left)
// window lies in row 0 or column 0 or before them.
corner_means corner_averages(float* const* plane, int nx, int ny, const image_rect& roi, bool skip_edge) {
  double sums[4] = {0, 0, 0, 0}, row_sums[4] = {0, 0, 0, 0}, col_sums[4] = {0, 0, 0, 0};
  int counts[4] = {0, 0, 0, 0};
  const int rows[4] = {roi.top, roi.bottom, roi.top, roi.bottom};
  const int cols[4] = {roi.left, roi.left, roi.right, roi.right};
  for (int di = -10; di < 10; di++)
    for (int dj = -10; dj < 10; dj++) {
      if (skip_edge && (roi.top + di <= 0 || roi.left + dj <= 0)) continue;
      for (int k = 0; k < 4; k++) {
        const int r = rows[k] + di, c = cols[k] + dj;
        if (r < 0 || r >= nx || c < 0 || c >= ny) continue;
        sums[k] += plane[r][c];
        row_sums[k] += r;
        col_sums[k] += c;
        counts[k]++;
      }
    }
  corner_means m;
  double* values[4] = {&m.y00, &m.y01, &m.yf0, &m.yf1};
  for (int k = 0; k < 4; k++) {
    *values[k] = counts[k] > 0 ? sums[k] / counts[k] : 0.0;
    m.row[k] = counts[k] > 0 ? row_sums[k] / counts[k] : rows[k];
    m.col[k] = counts[k] > 0 ? col_sums[k] / counts[k] : cols[k];
  }
  return m;
}

// Copies the state a background removal keeps from its source.
void take_state(immagini& dst, const immagini& src) {
  dst.set_name(src.name);
  dst.centred = src.centred;
  dst.component = src.component;
  dst.log_display = src.log_display;
  std::memcpy(dst.unit_x, src.unit_x, sizeof dst.unit_x);
  std::memcpy(dst.unit_y, src.unit_y, sizeof dst.unit_y);
  std::memcpy(dst.overlay_flags, src.overlay_flags, sizeof dst.overlay_flags);
  dst.copy_roi(src);
  std::memcpy(dst.params, src.params, sizeof(float) * image_header_slots);
  std::memcpy(dst.ref_points, src.ref_points, sizeof dst.ref_points);
}

}  // namespace

// ---------------------------------------------------------------- statistics and extremes

void immagini::statistics(float out[8], int print) {
  // Every image pixel of the region counts once, whatever the zoom of the view; the values are the
  // displayed ones (component, logarithm).
  if (zoom == 0.0) zoom = 1.0;
  const image_rect px = roi_pixels();
  const int left = px.left, right = px.right, top = px.top, bottom = px.bottom;
  auto shown = [this](int i, int j) {
    const float v = value_at(i, j);
    return log_display == 1 ? log_shown(v) : v;
  };
  float vmax = shown(top, left), vmin = vmax;
  int row_max = top, col_max = left;
  double sum_d = 0.0;
  int count = 0;
  for (int i = top; i < bottom; i++)
    for (int j = left; j < right; j++) {
      const float v = shown(i, j);
      if (v < vmin) vmin = v;
      if (v > vmax) {
        vmax = v;
        row_max = i;
        col_max = j;
      }
      sum_d += v;
      count++;
    }
  const int n = count > 0 ? count : 1;
  const float sum = static_cast<float>(sum_d);
  const float mean = static_cast<float>(sum_d / n);
  double dev = 0.0;
  for (int i = top; i < bottom; i++)
    for (int j = left; j < right; j++) {
      const double d = shown(i, j) - static_cast<double>(mean);
      dev += d * d;
    }
  const float sigma = static_cast<float>(std::sqrt(std::fabs(dev / n)));

  // The scattering table is looked up where every table of it is (current folder, install folder, DOZERU).
  if (params[26] == 0.0f && params[8] != 0.0f && fe_of_q2(31, 0.0) != -1.0) {
    const float angteo = params[32];
    const float angmax = static_cast<float>((1.0 / params[8]) * params[19] * 0.6666666666666666667);
    if (angteo > angmax) {
      std::printf("angteo=%f angmax=%f \n", angteo, angmax);
      params[26] = static_cast<float>(xsect_correction());
    }
  }

  if (print == 1) {
    std::printf("***statistics***\n");
    std::printf("I med=%e    (sum=%e) \n", mean, n * mean);
    if (params[26] != 0.0f) std::printf("[I med corrected=%e ]\n", mean * params[26]);
    std::printf("sig=%e\n", sigma);
    std::printf("max=%e\n", vmax);
    std::printf("min=%e\n", vmin);
    std::printf("N pix=%f (%d x %d)\n", static_cast<double>(n), right - left, bottom - top);
    if (background != 0.0f) std::printf("additional background=%e\n----\n", background);
    std::printf("xmax %f ymax %f\n", static_cast<double>(row_max), static_cast<double>(col_max));
  }
  out[0] = mean;
  out[1] = sigma;
  out[2] = vmax;
  out[3] = vmin;
  out[4] = background;
  out[5] = sum;
  out[6] = static_cast<float>(row_max);
  out[7] = static_cast<float>(col_max);
}

float immagini::maximum() const {
  if (nx <= 0 || ny <= 0) return 0.0f;
  if (type == 2 && im != nullptr) {
    float m = 0.0f;
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) m = std::max(m, std::hypot(re[i][j], im[i][j]));
    return m;
  }
  float m = re[0][0];
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) m = std::max(m, re[i][j]);
  return m;
}

float immagini::minimum() const {
  if (nx <= 0 || ny <= 0) return 0.0f;
  float m = re[0][0];
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) m = std::min(m, re[i][j]);
  return m;
}

// ---------------------------------------------------------------- averages and barycentre

void immagini::roi_average(float& value, float& second) const {
  double sum = 0.0;
  int count = 0;
  const image_rect px = roi_pixels();
  for (int i = px.top; i < px.bottom; i++)
    for (int j = px.left; j < px.right; j++) {
      // A complex pixel counts by its modulus: a wave of modulus 1 averages 1, and a complex image
      // whose imaginary plane is 0 averages as the real image of its real plane (where that is not
      // negative).
      if (type == 2 && im != nullptr)
        sum += std::hypot(static_cast<double>(re[i][j]), static_cast<double>(im[i][j]));
      else
        sum += re[i][j];
      count++;
    }
  value = count > 0 ? static_cast<float>(sum / count) : 1.0f;
  value -= background;
  second = 0.0f;
}

int immagini::masked_roi_average(const immagini& mask) const {
  double sum = 0.0, sum_im = 0.0;
  int count = 0;
  const bool complex_image = type == 2 && im != nullptr;
  const image_rect px = roi_pixels();
  for (int i = px.top; i < std::min(px.bottom, mask.nx); i++)
    for (int j = px.left; j < std::min(px.right, mask.ny); j++)
      if (mask.re[i][j] > 0.0f) {
        sum += re[i][j];
        if (complex_image) sum_im += im[i][j];
        count++;
      }
  if (count == 0) return -1;
  // A complex image's average is complex: both planes are printed (the background is a real offset).
  if (complex_image)
    std::printf("average=%f + i %f \n", sum / count - background, sum_im / count);
  else
    std::printf("average=%f \n", sum / count - background);
  return 0;
}

double immagini::barycentre(int by_column, int squared) const {
  // Over the image pixels of the region (the whole image when it is under 2 pixels wide or
  // high), whatever the zoom of the view: every pixel counts once.
  image_rect px = roi_pixels();
  if (px.right - px.left < 2 || px.bottom - px.top < 2) px = image_rect{0, 0, std::max(ny, 0), std::max(nx, 0)};
  double sw = 0.0, swp = 0.0;
  for (int r = px.top; r < px.bottom; r++)
    for (int c = px.left; c < px.right; c++) {
      const double v = re[r][c];
      const double w = squared != 0 ? v * v : std::fabs(v);
      sw += w;
      swp += w * (by_column != 0 ? c : r);
    }
  return sw != 0.0 ? swp / sw : 0.0;  // no weight at all: the origin rather than 0/0
}

// ---------------------------------------------------------------- stored background

void immagini::subtract_background() {
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) re[i][j] -= background;
  background = 0.0f;
}

void immagini::subtract_minimum() {
  if (type != 1) return;
  const float m = minimum();
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) re[i][j] -= m;
  background = m;
}

void immagini::normalise_background(double x) {
  const double d = x != 0.0 ? x : 1.0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      re[i][j] = static_cast<float>((re[i][j] - background) / d);
      // The background is a real offset: the imaginary plane is only scaled.
      if (type == 2 && im != nullptr) im[i][j] = static_cast<float>(im[i][j] / d);
    }
  background = 0.0f;
}

// ---------------------------------------------------------------- varying backgrounds

namespace {

// Replaces dst's planes by the given rows (nx rows of ny values) as a real image.
// dst takes src's grid.
void rows_to_image(immagini& dst, const std::vector<std::vector<double>>& rows, const immagini& src) {
  const int nx = src.nx, ny = src.ny;
  immagini r(nx, ny, 1);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) r.re[i][j] = static_cast<float>(rows[i][j]);
  // Keep dst's identity (name, state) and take the new planes.
  std::swap(dst.re, r.re);
  std::swap(dst.im, r.im);
  std::swap(dst.nx, r.nx);
  std::swap(dst.ny, r.ny);
  std::swap(dst.type, r.type);
  std::swap(dst.rows_stored, r.rows_stored);
  result_geometry::apply(dst, src, result_geometry::kind::same);
}

// Row r as a profile over the column index (the displayed values).
profili row_profile(const immagini& img, int r) {
  profili p;
  p.image_x_line(img, r);
  return p;
}

std::vector<double> profile_values(const profili& p, int n) {
  std::vector<double> v(n);
  for (int j = 0; j < n; j++) v[j] = p.get_y(j);
  return v;
}

}  // namespace

int immagini::norm_rows_at_sides(immagini& dst) const {
  std::vector<std::vector<double>> rows(nx);
  for (int r = 0; r < nx; r++) {
    profili p = row_profile(*this, r);
    if (!p.divide_by_end_means(roi().left, bound_pixels(*this).right)) return -1;
    rows[r] = profile_values(p, ny);
  }
  rows_to_image(dst, rows, *this);
  return 0;
}

void immagini::rect_interp_x_sides(immagini& dst) const {
  const image_rect b = bound_pixels(*this);
  if (b.top == b.bottom || b.left == b.right || nx <= 0 || ny <= 0) return;  // no slope to form
  const corner_means c = corner_averages(re, nx, ny, b, false);
  std::printf("y00=%f y01=%f  yf0=%f yf1=%f\n", c.y00, c.y01, c.yf0, c.yf1);
  const double m0 = (c.y01 - c.y00) / (b.top - b.bottom);
  const double mf = (c.yf1 - c.yf0) / (b.top - b.bottom);
  std::printf("m0 =%f mf=% f\n", m0, mf);
  std::vector<std::vector<double>> rows(nx);
  for (int r = 0; r < nx; r++) {
    profili p = row_profile(*this, r);
    const int idx[2] = {b.left, b.right};
    // The background at the two edge columns of this row, from the means where they stand.
    double v0 = 0, c0 = 0, slope = 0;
    c.row_line(r, v0, c0, slope);
    const double w[2] = {v0 + (b.left - c0) * slope, v0 + (b.right - c0) * slope};
    p.divide_by_two_points(idx, w);
    rows[r] = profile_values(p, ny);
  }
  rows_to_image(dst, rows, *this);
}

int immagini::subtract_corner_plane(const immagini& src_in) {
  const image_rect box = bound_pixels(src_in);
  if (box.top == box.bottom || box.left == box.right || src_in.nx <= 0 || src_in.ny <= 0) return -1;
  std::unique_ptr<immagini> hold;
  const immagini* s = &src_in;
  if (s == this) {
    hold = std::make_unique<immagini>(src_in);
    s = hold.get();
  }
  const immagini& src = *s;
  allocate_planes(src.nx, src.ny, 1, "im", "im");
  take_state(*this, src);

  // Each corner window takes the pixels it has inside the image: at the image's own corners (the
  // whole-image region) three of them would be empty if offsets were dropped by the first window.
  const corner_means c = corner_averages(src.re, src.nx, src.ny, box, false);
  std::printf("y00=%f y01=%f  yf0=%f yf1=%f\n", c.y00, c.y01, c.yf0, c.yf1);
  const double m0 = (c.y01 - c.y00) / (box.top - box.bottom);
  const double mf = (c.yf1 - c.yf0) / (box.top - box.bottom);
  std::printf("m0 =%f mf=% f\n", m0, mf);
  for (int r = 0; r < nx; r++) {
    // The line of this row through the edge means, each taken where it stands.
    double v0 = 0, c0 = 0, o = 0;
    c.row_line(r, v0, c0, o);
    const double yy0 = v0 + (box.left - c0) * o, yy1 = v0 + (box.right - c0) * o;
    std::printf("m=%f yy1=%f yy0=%f\t", o, yy1, yy0);
    for (int j = 0; j < ny; j++) re[r][j] = static_cast<float>(src.re[r][j] - (yy0 + (j - box.left) * o));
  }
  result_geometry::apply(*this, src, result_geometry::kind::same);
  return 0;
}

namespace {

// Mean of up to five values of a row from column c on, clipped to the row.
double run_mean(const float* row, int ny, int c) {
  double s = 0.0;
  int n = 0;
  for (int k = c; k < c + 5; k++)
    if (k >= 0 && k < ny) {
      s += row[k];
      n++;
    }
  return n > 0 ? s / n : 0.0;
}

// Fills dst (already src's size and type) with src minus its edge background: per row the mean of
// the two edge runs (kind 1, mean) or the line between the two edge columns (kind 1, line), per
// column the mean of the top and bottom rows (kind 2). Any other kind leaves dst at 0.
void fill_edge_removed(immagini& dst, const immagini& src, int kind, bool line_fit) {
  image_rect b = bound_pixels(src);
  // The line runs between the region's own first and last columns.
  if (line_fit) b.right = last_region_column(src);
  // No region set (a click without a drag) stands for the whole image, as everywhere else.
  const image_rect& set = src.roi();
  if (set.right <= set.left || set.bottom <= set.top) b = image_rect{0, 0, src.ny - 1, src.nx - 1};
  for (int p = 0; p < src.type; p++) {
    float* const* in = p == 0 ? src.re : src.im;
    float** out = p == 0 ? dst.re : dst.im;
    if (in == nullptr || out == nullptr) continue;
    for (int i = 0; i < src.nx; i++)
      for (int j = 0; j < src.ny; j++) {
        double base;
        if (kind == 1 && line_fit) {
          const double l = plane_at(in, src.nx, src.ny, i, b.left), r = plane_at(in, src.nx, src.ny, i, b.right);
          base = l + (j - b.left) * (r - l) / (b.right - b.left);
        } else if (kind == 1) {
          base = (run_mean(in[i], src.ny, b.left) + run_mean(in[i], src.ny, b.right)) / 2.0;
        } else if (kind == 2) {
          base = (plane_at(in, src.nx, src.ny, b.top, j) + plane_at(in, src.nx, src.ny, b.bottom, j)) / 2.0;
        } else {
          continue;
        }
        out[i][j] = static_cast<float>(in[i][j] - base);
      }
  }
}

}  // namespace

int immagini::subtract_edge_mean(const immagini& src, int kind) {
  std::unique_ptr<immagini> hold;
  const immagini* s = &src;
  if (s == this) {
    hold = std::make_unique<immagini>(src);
    s = hold.get();
  }
  allocate_planes(s->nx, s->ny, s->type, "im_real", "im_imag");
  take_state(*this, *s);
  fill_edge_removed(*this, *s, kind, false);
  result_geometry::apply(*this, *s, result_geometry::kind::same);
  return 0;
}

int immagini::subtract_edge_line(const immagini& src, int kind) {
  if (kind == 1 && last_region_column(src) <= src.roi().left) return -1;  // no line through one column
  std::unique_ptr<immagini> hold;
  const immagini* s = &src;
  if (s == this) {
    hold = std::make_unique<immagini>(src);
    s = hold.get();
  }
  allocate_planes(s->nx, s->ny, s->type, "im_real", "im_imag");
  take_state(*this, *s);
  fill_edge_removed(*this, *s, kind, true);
  result_geometry::apply(*this, *s, result_geometry::kind::same);
  return 0;
}
