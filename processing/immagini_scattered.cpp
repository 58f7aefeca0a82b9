// SPDX-License-Identifier: GPL-3.0-or-later
// Surfaces from scattered points (x, y, z) sampled on a grid over the points' bounding box: a
// polynomial least-squares surface, a separable quadratic model, interpolation over the triangles
// of "tria.txt", and the import of a text point list with the triangles chosen automatically.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/least_squares.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/vectors.h"
#include "image/immagini.h"
#include "platform/ui/application.h"
#include "processing/processing_support.h"
#include "processing/scattered_points.h"

namespace {

std::vector<scattered_point> g_points;

struct bounding_box {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

bounding_box box_of(const std::vector<scattered_point>& p) {
  bounding_box b;
  if (p.empty()) return b;
  b.xmin = b.xmax = p[0].x;
  b.ymin = b.ymax = p[0].y;
  for (const scattered_point& q : p) {
    b.xmin = std::min(b.xmin, q.x);
    b.xmax = std::max(b.xmax, q.x);
    b.ymin = std::min(b.ymin, q.y);
    b.ymax = std::max(b.ymax, q.y);
  }
  return b;
}

// The points span a width and a height in x and y: a surface over them has an area to sample.
bool covers_area(const bounding_box& b) { return b.xmax > b.xmin && b.ymax > b.ymin; }

bounding_box box_of(const float* x, const float* y, int n) {
  bounding_box b;
  if (n < 1) return b;
  b.xmin = b.xmax = x[0];
  b.ymin = b.ymax = y[0];
  for (int k = 1; k < n; k++) {
    b.xmin = std::min<double>(b.xmin, x[k]);
    b.xmax = std::max<double>(b.xmax, x[k]);
    b.ymin = std::min<double>(b.ymin, y[k]);
    b.ymax = std::max<double>(b.ymax, y[k]);
  }
  return b;
}

void store_points(const float* x, const float* y, const float* z, int n) {
  g_points.assign(static_cast<size_t>(std::max(n, 0)), scattered_point{});
  for (int k = 0; k < n; k++) g_points[static_cast<size_t>(k)] = {x[k], y[k], z[k]};
}

// This image becomes a real nx x ny image with the box's extents; its header, name and display
// state stay.
void make_surface_image(immagini& img, const bounding_box& b, int nx, int ny) {
  immagini r(nx, ny, 1);
  processing::clear_planes(r);
  processing::take_result(img, r);
  img.size_x = b.xmax - b.xmin;
  img.size_y = b.ymax - b.ymin;
}

// Grid positions of the fits (xmax and ymax are never reached).
double fit_x(const bounding_box& b, int r, int nx) { return b.xmin + r * (b.xmax - b.xmin) / nx; }
double fit_y(const bounding_box& b, int c, int ny) { return b.ymin + c * (b.ymax - b.ymin) / ny; }
// Grid positions of the two triangle methods, just inside the box corner.
double tri_x(const bounding_box& b, int r, int nx) { return r * (b.xmax - b.xmin) / (nx + 0.0001) + b.xmin + 0.0001; }
double tri_y(const bounding_box& b, int c, int ny) { return c * (b.ymax - b.ymin) / (ny + 0.0001) + b.ymin + 0.0001; }

// z of the point nearest to (x, y) in the x-y plane; the first of equally near points.
double nearest_z(const std::vector<scattered_point>& p, double x, double y) {
  double best = std::numeric_limits<double>::infinity(), z = 0;
  for (const scattered_point& q : p) {
    const double d = (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y);
    if (d < best) {
      best = d;
      z = q.z;
    }
  }
  return z;
}

// Height at (x, y) of the plane through three points whose x-y projection is a proper triangle,
// from the barycentric weights of (x, y). Exact for any plane, also one through the origin.
double triangle_height(const scattered_point& a, const scattered_point& b, const scattered_point& c, double x,
                       double y) {
  const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  const double u = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
  const double v = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / det;
  return a.z + u * (b.z - a.z) + v * (c.z - a.z);
}

// True when the triangle's projection on the x-y plane has an area: more than a 1e-9 part of the
// points' bounding box, so that the test does not depend on the units of x, y or z (an absolute
// 0.1 turned every triangle of points 0.02 apart into the nearest point's value).
bool spans_area(const std::vector<scattered_point>& points, int i, int j, int k, const bounding_box& b) {
  const scattered_point &a = points[static_cast<size_t>(i)], &p = points[static_cast<size_t>(j)],
                        &q = points[static_cast<size_t>(k)];
  const double twice_area = std::fabs((p.x - a.x) * (q.y - a.y) - (q.x - a.x) * (p.y - a.y));
  return twice_area > 2e-9 * (b.xmax - b.xmin) * (b.ymax - b.ymin);
}

vect3D as_vect(const scattered_point& p) { return vect3D(p.x, p.y, p.z); }

bool blank(char c) { return c == ' ' || c == '\t'; }

// Reads one number at *s (after blanks); false when there is none.
bool read_number(const char*& s, const char* end, double& v) {
  while (s < end && blank(*s)) s++;
  if (s >= end) return false;
  char buffer[64];
  size_t n = 0;
  while (s + n < end && !blank(s[n]) && n + 1 < sizeof buffer) n++;
  if (s + n < end && !blank(s[n])) return false;  // a token longer than any number
  std::memcpy(buffer, s, n);
  buffer[n] = '\0';
  if (n == 0 || !read_number_token(std::string(buffer, n), v)) return false;
  s += n;
  return true;
}

}  // namespace

std::vector<scattered_point>& scattered_points() { return g_points; }

bool points_cover_area(const float* x, const float* y, int n) { return covers_area(box_of(x, y, n)); }

void scattered_basis(int k, double* phi, int m) {
  const scattered_point& p = g_points[static_cast<size_t>(k)];
  const int s = m == 1 ? 1 : (m == 4 ? 2 : (m == 9 ? 3 : 4));
  for (int q = 0; q < s; q++)
    for (int e = 0; e < s; e++) {
      const int index = 1 + e + s * q;
      if (index <= m) phi[index] = std::pow(p.x, e) * std::pow(p.y, q);
    }
}

void scattered_model(int k, const double* a, double& y, double* dyda) {
  const scattered_point& p = g_points[static_cast<size_t>(k)];
  const double fx = 1 + a[2] * p.x + a[3] * p.x * p.x;
  const double fy = 1 + a[4] * p.y + a[5] * p.y * p.y;
  y = a[1] * fx * fy;
  dyda[1] = fx * fy;
  dyda[2] = a[1] * p.x * fy;
  dyda[3] = a[1] * p.x * p.x * fy;
  dyda[4] = a[1] * p.y * fx;
  dyda[5] = a[1] * p.y * p.y * fx;
}

void immagini::fit_scattered(const float* x, const float* y, const float* z, int n, int rows, int cols) {
  if (n < 1 || rows < 1 || cols < 1 || !points_cover_area(x, y, n)) return;
  store_points(x, y, z, n);
  const bounding_box b = box_of(g_points);
  constexpr int ma = 16;
  // The bicubic surface has 16 terms; fewer points than terms do not determine it (4 equal values
  // gave a surface from 0.25 to 1 times their value). The fit then takes the largest tensor
  // product x^p y^q, p, q < d, with no more terms than points: bilinear from 4 points, biquadratic
  // from 9; from 3 the plane 1, x, y, and from fewer a constant. Each reproduces a plane the points
  // lie on (3 points on z = 2x + 3y gave their mean).
  const int degree = n >= 16 ? 4 : n >= 9 ? 3 : n >= 4 ? 2 : 1;
  std::vector<int> terms;  // indices 1 + p + 4 q of the fitted terms x^p y^q in the 16-term layout
  for (int e = 0; e < degree; e++)
    for (int c = 0; c < degree; c++) terms.push_back(1 + c + 4 * e);
  if (n == 3) terms = {1, 2, 5};
  const int used = static_cast<int>(terms.size());
  std::vector<double> xs(static_cast<size_t>(n) + 1), zs(static_cast<size_t>(n) + 1), sig(static_cast<size_t>(n) + 1, 1.0);
  for (int k = 0; k < n; k++) {
    xs[static_cast<size_t>(k) + 1] = k;
    zs[static_cast<size_t>(k) + 1] = z[k];
  }
  double a[ma + 1] = {}, fitted[ma + 1] = {}, w[ma + 1] = {};
  double** u = matrix(1, n, 1, used);
  double** v = matrix(1, used, 1, used);
  if (u == nullptr || v == nullptr) {
    if (u != nullptr) free_matrix(u, 1, n, 1, used);
    if (v != nullptr) free_matrix(v, 1, used, 1, used);
    return;
  }
  // The surface is fitted in coordinates centred on the box and scaled to [-1, 1]: the products
  // x^p y^q of raw coordinates span many decades (1 to 8e12 on a 100 x 200 box) and the fit lost
  // all but the largest of them.
  const double cx = 0.5 * (b.xmin + b.xmax), sx = b.xmax > b.xmin ? 0.5 * (b.xmax - b.xmin) : 1.0;
  const double cy = 0.5 * (b.ymin + b.ymax), sy = b.ymax > b.ymin ? 0.5 * (b.ymax - b.ymin) : 1.0;
  auto scaled_powers = [&](double px, double py, double* phi) {
    const double t = (px - cx) / sx, s = (py - cy) / sy;
    for (int q = 0; q < 4; q++)
      for (int p = 0; p < 4; p++) phi[1 + p + 4 * q] = std::pow(t, p) * std::pow(s, q);
  };
  double chisq = 0;
  svd_fit(xs.data(), zs.data(), sig.data(), n, fitted, used, u, v, w, chisq, [&](double k, double* p, int) {
    const scattered_point& q = g_points[static_cast<size_t>(k)];
    double all[ma + 1];
    scaled_powers(q.x, q.y, all);
    for (int t = 0; t < used; t++) p[1 + t] = all[terms[static_cast<size_t>(t)]];
  });
  free_matrix(u, 1, n, 1, used);
  free_matrix(v, 1, used, 1, used);
  // The terms not fitted stay 0 in the 16-term layout.
  for (int t = 0; t < used; t++) a[terms[static_cast<size_t>(t)]] = fitted[1 + t];
  // The console shows the coefficients of x^p y^q in the points' own coordinates.
  double in_x[4][5] = {}, in_xy[ma + 1] = {};
  for (int q = 0; q < 4; q++) polynomial_in_x(a + 4 * q, 4, cx, sx, in_x[q]);
  for (int p = 0; p < 4; p++) {
    const double by_q[5] = {0, in_x[0][p + 1], in_x[1][p + 1], in_x[2][p + 1], in_x[3][p + 1]};
    double out[5];
    polynomial_in_x(by_q, 4, cy, sy, out);
    for (int q = 0; q < 4; q++) in_xy[1 + p + 4 * q] = out[q + 1];
  }
  for (int j = 1; j <= ma; j++) std::printf(" a[%d]=%f |", j, in_xy[j]);
  make_surface_image(*this, b, rows, cols);
  double phi[ma + 1];
  for (int r = 0; r < rows; r++) {
    const double px = fit_x(b, r, rows);
    for (int c = 0; c < cols; c++) {
      scaled_powers(px, fit_y(b, c, cols), phi);
      double sum = 0;
      for (int j = 1; j <= ma; j++) sum += a[j] * phi[j];
      re[r][c] = static_cast<float>(sum);
    }
  }
  set_name("sparse_fit");
}

void immagini::fit_scattered2(const float* x, const float* y, const float* z, int n, int rows, int cols) {
  if (n < 1 || rows < 1 || cols < 1 || !points_cover_area(x, y, n)) return;
  store_points(x, y, z, n);
  const bounding_box b = box_of(g_points);
  constexpr int ma = 5;
  std::vector<double> xs(static_cast<size_t>(n) + 1), zs(static_cast<size_t>(n) + 1), sig(static_cast<size_t>(n) + 1, 1.0);
  for (int k = 0; k < n; k++) {
    xs[static_cast<size_t>(k) + 1] = k;
    zs[static_cast<size_t>(k) + 1] = z[k];
  }
  double a[ma + 1] = {0, z[0], 0.005, -1e-5, 0.005, -1e-5};
  int ia[ma + 1] = {0, 1, 1, 1, 1, 1};
  double** covar = matrix(1, ma, 1, ma);
  double** alpha = matrix(1, ma, 1, ma);
  if (covar == nullptr || alpha == nullptr) {
    if (covar != nullptr) free_matrix(covar, 1, ma, 1, ma);
    if (alpha != nullptr) free_matrix(alpha, 1, ma, 1, ma);
    return;
  }
  const lm_model model = [](double k, double* p, double& value, double* dyda, int) {
    scattered_model(static_cast<int>(k), p, value, dyda);
  };
  double lambda = -1, chisq = 0;
  int steps = 0;
  do {
    lm_fit_step(xs.data(), zs.data(), sig.data(), n, a, ia, ma, covar, alpha, chisq, model, lambda);
    steps++;
    std::printf("kk=%d chi2=%f\n", steps, chisq);
  } while (lambda < 1e20 && steps < 500);
  free_matrix(covar, 1, ma, 1, ma);
  free_matrix(alpha, 1, ma, 1, ma);
  for (int j = 1; j <= ma; j++) std::printf(" a[%d]=%f |", j, a[j]);
  make_surface_image(*this, b, rows, cols);
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      const double px = fit_x(b, r, rows), py = fit_y(b, c, cols);
      re[r][c] = static_cast<float>(a[1] * (1 + a[2] * px + a[3] * px * px) * (1 + a[4] * py + a[5] * py * py));
    }
  set_name("sparse_fit");
}

int immagini::interp_scattered(const float* x, const float* y, const float* z, int n, int rows, int cols) {
  if (n < 1 || rows < 1 || cols < 1) return -1;
  if (!points_cover_area(x, y, n)) return -3;
  for (int k = 0; k < n; k++) std::printf("xx %f yy %f val=%f\n", x[k], y[k], z[k]);
  // The triangles are read before anything changes, so that a bad file leaves the image as it was.
  constexpr int triangles = 28;
  int tri[triangles][3] = {};
  std::vector<std::string> lines;
  const bool listed = read_text_lines("tria.txt", lines);
  if (listed) {
    // A triangle a line: three point indices. Blank lines take no triangle's place; lines after
    // the last triangle are not read.
    int read = 0;
    for (size_t k = 0; k < lines.size() && read < triangles; k++) {
      const std::vector<std::string> t = line_tokens(lines[k]);
      if (t.empty()) continue;
      bool ok = t.size() == 3;
      for (int j = 0; j < 3 && ok; j++)
        ok = read_number_token(t[static_cast<size_t>(j)], tri[read][j]) && tri[read][j] >= 0 && tri[read][j] < n;
      if (!ok) {
        char text[200];
        std::snprintf(text, sizeof text, "tria.txt must list %d triangles of point indices 0 to %d: line %d is not one",
                      triangles, n - 1, static_cast<int>(k + 1));
        Application.message_box(text, "guarda", ui::mbOk);
        return -2;
      }
      read++;
    }
    if (read < triangles) {
      char text[160];
      std::snprintf(text, sizeof text, "tria.txt must list %d triangles of point indices 0 to %d", triangles, n - 1);
      Application.message_box(text, "guarda", ui::mbOk);
      return -2;
    }
  }
  store_points(x, y, z, n);
  const bounding_box b = box_of(g_points);
  make_surface_image(*this, b, rows, cols);
  if (!listed) return -1;  // no triangle file: the image keeps its new size, filled with 0
  for (int r = 0; r < rows; r++) {
    const double px = tri_x(b, r, rows);
    for (int c = 0; c < cols; c++) {
      const double py = tri_y(b, c, cols);
      const vect3D P(px, py, 0);
      bool inside = false;
      double value = 0;
      for (const auto& t : tri) {
        const scattered_point &p0 = g_points[static_cast<size_t>(t[0])], &p1 = g_points[static_cast<size_t>(t[1])],
                              &p2 = g_points[static_cast<size_t>(t[2])];
        const vect3D corners[3] = {as_vect(p0), as_vect(p1), as_vect(p2)};
        if (point_in_triangle(P, corners) != 1) continue;
        value = triangle_height(p0, p1, p2, px, py);
        inside = true;
      }
      re[r][c] = static_cast<float>(inside ? value : nearest_z(g_points, px, py));
    }
  }
  set_name("sparse");
  return 0;
}

int parse_point_list(const char* text, std::size_t length, std::vector<scattered_point>& points, char* error,
                     int error_size) {
  points.clear();
  const std::vector<std::string> lines = split_lines(std::string(text, length));
  for (size_t k = 0; k < lines.size(); k++) {
    const char* p = lines[k].data();
    const char* eol = p + lines[k].size();
    while (p < eol && blank(*p)) p++;
    if (p == eol) continue;
    scattered_point q;
    if (!read_number(p, eol, q.x) || !read_number(p, eol, q.y) || !read_number(p, eol, q.z)) {
      std::snprintf(error, static_cast<size_t>(error_size), "line %d of the point list is not three numbers x y z",
                    static_cast<int>(k + 1));
      return 2;
    }
    points.push_back(q);
  }
  if (points.size() < 3) {
    std::snprintf(error, static_cast<size_t>(error_size), "the point list holds %d points; at least 3 are needed",
                  static_cast<int>(points.size()));
    return 2;
  }
  const bounding_box b = box_of(points);
  if (!covers_area(b)) {
    std::snprintf(error, static_cast<size_t>(error_size), "the points of the list cover no area in x and y");
    return 2;
  }
  return 0;
}

int immagini::read_points_triangulate(const char* path, int rows, int cols) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    Application.message_box("errore apertura ascii file", "guarda", ui::mbOk);
    return 1;
  }
  std::string text;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  std::fclose(f);
  std::vector<scattered_point> points;
  char error[160];
  if (rows < 1 || cols < 1 || parse_point_list(text.data(), text.size(), points, error, sizeof error) != 0) {
    if (rows < 1 || cols < 1) std::snprintf(error, sizeof error, "no image size for the point list");
    Application.message_box(error, "guarda", ui::mbOk);
    return 2;
  }
  // Every pixel tries the triples of points (the edge table alone holds n^2 entries): 300 points
  // take about two seconds, 1000 a minute and 100000 more memory than there is.
  if (points.size() > max_triangulated_points) {
    std::snprintf(error, sizeof error, "the point list holds %zu points; at most %zu can be triangulated",
                  points.size(), max_triangulated_points);
    Application.message_box(error, "guarda", ui::mbOk);
    return 2;
  }
  g_points = points;
  const int n = static_cast<int>(points.size());
  const bounding_box b = box_of(points);
  make_surface_image(*this, b, rows, cols);

  std::vector<signed char> side(static_cast<size_t>(n) * n);
  std::vector<double> d(static_cast<size_t>(n)), suffix_min(static_cast<size_t>(n) + 1);
  for (int r = 0; r < rows; r++) {
    const double px = tri_x(b, r, rows);
    for (int c = 0; c < cols; c++) {
      const double py = tri_y(b, c, cols);
      // Side of the point relative to every directed edge i -> j, and its distance to every point.
      for (int i = 0; i < n; i++) {
        const scattered_point& a = points[static_cast<size_t>(i)];
        d[static_cast<size_t>(i)] = std::hypot(px - a.x, py - a.y);
        for (int j = i + 1; j < n; j++) {
          const scattered_point& e = points[static_cast<size_t>(j)];
          const double o = (e.x - a.x) * (py - a.y) - (e.y - a.y) * (px - a.x);
          const signed char sgn = o > 0 ? 1 : (o < 0 ? -1 : 0);
          side[static_cast<size_t>(i) * n + j] = sgn;
          side[static_cast<size_t>(j) * n + i] = static_cast<signed char>(-sgn);
        }
      }
      suffix_min[static_cast<size_t>(n)] = std::numeric_limits<double>::infinity();
      for (int i = n - 1; i >= 0; i--)
        suffix_min[static_cast<size_t>(i)] = std::min(suffix_min[static_cast<size_t>(i) + 1], d[static_cast<size_t>(i)]);
      // Triples in order i < j < k; the strictly smallest corner-distance sum wins. A triple whose
      // sum cannot beat the best so far is skipped, which keeps the order of the improvements.
      double best = std::numeric_limits<double>::infinity();
      int bi = -1, bj = -1, bk = -1, improvements = 0;
      for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
          const double dij = d[static_cast<size_t>(i)] + d[static_cast<size_t>(j)];
          if (dij + suffix_min[static_cast<size_t>(j) + 1] >= best) continue;
          const signed char sij = side[static_cast<size_t>(i) * n + j];
          if (sij == 0) continue;
          for (int k = j + 1; k < n; k++) {
            if (side[static_cast<size_t>(j) * n + k] != sij || side[static_cast<size_t>(k) * n + i] != sij) continue;
            const double sum = dij + d[static_cast<size_t>(k)];
            if (sum < best && spans_area(points, i, j, k, b)) {
              best = sum;
              bi = i;
              bj = j;
              bk = k;
              improvements++;
            }
          }
        }
      double area = 0;
      if (bi >= 0) {
        const scattered_point &a = points[static_cast<size_t>(bi)], &p = points[static_cast<size_t>(bj)],
                              &q = points[static_cast<size_t>(bk)];
        area = 0.5 * std::fabs((p.x - a.x) * (q.y - a.y) - (q.x - a.x) * (p.y - a.y));
      }
      std::printf("point %f %f was inside %d triangles  ", px, py, improvements);
      std::printf("min triange area=%f\n", area);
      re[r][c] = static_cast<float>(bi >= 0 ? triangle_height(points[static_cast<size_t>(bi)],
                                                             points[static_cast<size_t>(bj)],
                                                             points[static_cast<size_t>(bk)], px, py)
                                            : nearest_z(points, px, py));
    }
  }
  return 0;
}
