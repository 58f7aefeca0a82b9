// SPDX-License-Identifier: GPL-3.0-or-later
// Phase and field maps of magnetic and electric sources on a template's grid: Lorentzian kernel,
// quadrupole and hexapole plates normalised to a gradient, dipole vector and scalar potentials,
// multipoles, rings, checkerboard lattices, Gaussian grids, maps of finite line segments, and the
// three fits of a row of segments to a measured map outside its region of interest.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/minimizers.h"
#include "foundation/number_utils.h"
#include "foundation/random.h"
#include "foundation/work_bound.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "platform/ui/application.h"
#include "processing/dipoles.h"
#include "processing/plane_helpers.h"

using processing::fresh_planes;
using processing::wrap_offset;

namespace {

constexpr double source_strength = 1e5;
constexpr double half_pi = std::numbers::pi / 2;

void adopt(immagini& img, const immagini& src, int type) {
  fresh_planes(img, src.nx, src.ny, type);
  result_geometry::apply(img, src, result_geometry::kind::same);
}

template <class F>
void fill(immagini& img, F f) {
  for (int i = 0; i < img.nx; i++)
    for (int j = 0; j < img.ny; j++) img.re[i][j] = static_cast<float>(f(i, j));
}

// Centred pixel coordinates (pixel units).
inline double cx(int i, int nx) { return i - nx / 2 + 0.5; }

int refuse(const char* text) {
  Application.message_box(text, "guarda", ui::mbOk);
  return -1;
}

// The value of segment (centre Y along axis 1, X along axis 2; angle; half-length h; strength s)
// at pixel (i, j), added over the plane.
void add_segment(immagini& img, double Y, double X, double alpha, double h, double s) {
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  for (int i = 0; i < img.nx; i++) {
    float* row = img.re[i];
    const double di = i - Y;
    for (int j = 0; j < img.ny; j++) {
      const double dj = j - X;
      const double u = di * ca + dj * sa, v = -di * sa + dj * ca;
      row[j] += static_cast<float>(s * (atan2_safe(u + 0.5, h - v + 0.5) - atan2_safe(u + 0.5, -(h + v + 0.5))));
    }
  }
}

// Builds a two- or three-fold plate raw(U, V) (U along axis 1, V along axis 2, in the extents'
// units from the centre) scaled so that its gradient at distance R along axis 2 is G. The gradient
// is the plate's own at (0, R), by a centred difference on the polynomial (exact for the
// quadrupole, to the step's square for the hexapole): one-sided differences on the pixel grid, at
// the pixel R truncates to, gave 1.18 to 1.76 times G. -1 (message, nothing done) when R is not
// above 0 or lies beyond the image's half width along axis 2, or the gradient there is 0.
template <class Raw>
int multipole_plate(immagini& img, const immagini& src, double R, double G, Raw raw) {
  // Distances from the centre in the extents' units along both axes, so that the plate keeps its
  // symmetry on an oblong image.
  const double px = src.nx > 0 && src.size_x != 0.0 ? src.size_x / src.nx : 1.0;
  const double py = src.ny > 0 && src.size_y != 0.0 ? src.size_y / src.ny : 1.0;
  if (!(R > 0.0)) return refuse("the radius must be above 0: the gradient is given at it");
  if (src.nx < 2 || src.ny < 2 || !(R <= (src.ny / 2.0) * py))
    return refuse("the radius lies outside the image: choose a smaller radius");
  const double h = 1e-3 * R;
  const double gu = (raw(h, R) - raw(-h, R)) / (2.0 * h), gv = (raw(0.0, R + h) - raw(0.0, R - h)) / (2.0 * h);
  const double g = std::hypot(gu, gv);
  if (!(g > 0.0) || !std::isfinite(g)) return refuse("the plate has no gradient at that radius");
  const double f = G / g;
  adopt(img, src, 1);
  fill(img, [&](int i, int j) { return f * raw((i - img.nx / 2.0) * px, (j - img.ny / 2.0) * py); });
  return 0;
}

}  // namespace

int dipole_segment_count = 0;
int dipole_cost_calls = 0;

immagini& dipole_target() {
  static immagini image;
  return image;
}

immagini& dipole_model() {
  static immagini image;
  return image;
}

int immagini::lorentzian(const immagini& src, double w) {
  adopt(*this, src, 1);
  const double px = size_x / nx, py = size_y / ny;
  fill(*this, [&](int i, int j) {
    const double a = wrap_offset(i, nx) * px / w, b = wrap_offset(j, ny) * py / w;
    return 1.0 / (1.0 + a * a + b * b);
  });
  return nx;
}

int immagini::quadrupole(const immagini& src, double R, double G) {
  return multipole_plate(*this, src, R, G, [](double U, double V) { return U * U - V * V; });
}

int immagini::hexapole(const immagini& src, double R, double G) {
  return multipole_plate(*this, src, R, G, [](double U, double V) { return U * U * U - 3.0 * U * V * V; });
}

void immagini::vector_potential_z(const immagini& src, double a, int swap) {
  adopt(*this, src, 2);
  const double a2 = a * a, a4 = a2 * a2;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double x = cx(i, nx), y = cx(j, ny), r2 = x * x + y * y;
      const double f = r2 <= a2 ? r2 / a4 : 1.0 / r2;
      const float first = static_cast<float>(-source_strength * y * f), second = static_cast<float>(source_strength * x * f);
      re[i][j] = swap ? second : first;
      im[i][j] = swap ? first : second;
    }
}

void immagini::vector_potential_bz(const immagini& src, double a, int swap) {
  if (swap != 0) {
    vector_potential_z(src, a, swap);
    return;
  }
  adopt(*this, src, 2);
  const double a2 = a * a, a4 = a2 * a2;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double x = cx(i, nx), y = cx(j, ny), r2 = x * x + y * y;
      const double f = r2 <= a2 ? r2 / a4 : std::sqrt(r2);
      re[i][j] = static_cast<float>(-source_strength * y * f);
      im[i][j] = static_cast<float>(source_strength * x * f);
    }
}

void immagini::dipole_potential(const immagini& src, double a, int p) {
  adopt(*this, src, 1);
  const double a2 = a * a;
  fill(*this, [&](int i, int j) {
    const double x = cx(i, nx), y = cx(j, ny), r2 = x * x + y * y;
    const double rho = p == 1 ? std::sqrt(r2) : r2;
    const double s = std::sin(atan2_safe(y, x));
    return rho <= a2 ? s * (rho / a2) * (source_strength / a2) : s * source_strength / rho;
  });
}

int immagini::dipole_square(const immagini& src, double L, double s, int type) {
  if (type < 0 || type > 6) return refuse("the layout type must be 0 to 6");
  struct layout {
    int count;
    double angle[5];
    double strength[5];  // factors of s, except where noted
  };
  constexpr double h = std::numbers::pi / 2, pi = std::numbers::pi;
  static const layout layouts[7] = {
      {4, {h, -h, 0, 0, 0}, {1, 1, 1, 1, 0}},         {4, {h, -h, 0, pi, 0}, {1, 1, 1, 1, 0}},
      {4, {h, h, 0, 0, 0}, {1, 1, 1, 1, 0}},          {4, {h, h, 0, 0, 0}, {1, 0, 1, 0, 0}},
      {5, {h, h, 0, 0, -h}, {1.4, 0, 1, -0.3, 0.7}}, {4, {h, h, 0, pi, 0}, {1, 1, 1, 1, 0}},
      {5, {h, h, 0, pi, -h}, {1, 1, 1, 1, 2}},
  };
  const layout& t = layouts[type];
  adopt(*this, src, 1);
  // Centres as (row, column) about the image's middle (row nx / 2, column ny / 2).
  const double c1 = nx / 2.0, c2 = ny / 2.0;
  const double centre[5][2] = {{c1, c2 - L}, {c1, c2 + L}, {c1 - L, c2}, {c1 + L, c2},
                               {type == 4 ? c1 - 0.8 * L : c1 + 0.8 * L, c2 + L}};
  for (int k = 0; k < t.count; k++) {
    // Layout 4 gives its second segment the strength 0.2 itself, not 0.2 s.
    const double strength = type == 4 && k == 1 ? 0.2 : t.strength[k] * s;
    const double half = k == 4 ? 0.2 * L : L;
    add_segment(*this, centre[k][0], centre[k][1], t.angle[k], half, strength);
  }
  char text[32];
  std::snprintf(text, sizeof text, "type %d", type);
  set_name(text);
  return 0;
}

void immagini::multipole(const immagini& src, int n, double amplitude) {
  // Distances in rows: a column is `aspect` rows long on oblong pixels, so the pattern is round in
  // lengths (1 in pixel units).
  const double aspect = processing::column_aspect(src);
  adopt(*this, src, 1);
  fill(*this, [&](int i, int j) {
    const double x = cx(i, nx), y = cx(j, ny) * aspect, r = std::sqrt(x * x + y * y);
    return r <= 1.0 ? 0.0 : amplitude * source_strength * std::sin(n * atan2_safe(y, x)) / std::pow(r, n);
  });
}

void immagini::dipole_pair_phase(const immagini& src, double d) {
  adopt(*this, src, 1);
  fill(*this, [&](int i, int j) {
    const double x = cx(i, nx), y = cx(j, ny);
    return (atan2_safe(y + d, x) - half_pi) - (atan2_safe(y - d, x) + half_pi);
  });
}

void immagini::dipole_pair_field(const immagini& src, double d, double m) {
  adopt(*this, src, 2);
  const double K = m * 7.961783439490445e18;
  const double px = size_x / nx, py = size_y / ny;
  // Both poles sit d pixels either side of the centre along the rows; distances and angles are
  // taken in lengths, so that an oblong image or oblong pixels weigh the two poles alike.
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double X1 = (cx(i, nx) + d) * px, X2 = (cx(i, nx) - d) * px, Y = cx(j, ny) * py;
      const double r1 = Y * Y + X1 * X1 + 0.1 * px * py, r2 = Y * Y + X2 * X2 + 0.1 * px * py;
      const double t1 = atan2_safe(X1, Y), t2 = atan2_safe(X2, Y);
      const double a = K / r1, b = K / r2;
      re[i][j] = static_cast<float>(std::cos(t1 - half_pi) * a + std::cos(t2 + half_pi) * b);
      im[i][j] = static_cast<float>(std::sin(t1 - half_pi) * a + std::sin(t2 + half_pi) * b);
    }
}

void immagini::segment_chain(const immagini& src, const double* X, const double* Y, const double* strengths,
                             const double* angles, int count) {
  adopt(*this, src, 1);
  for (int k = 0; k < count; k++)
    add_segment(*this, (Y[k] + Y[k + 1]) / 2.0, (X[k] + X[k + 1]) / 2.0, angles[k], (X[k + 1] - X[k]) / 2.0,
                strengths[k]);
}

void lay_dipole_chain(int left, int top, int right, int bottom, int n, double* X, double* Y) {
  for (int k = 0; k <= n; k++) {
    Y[k] = (top + bottom) / 2;
    X[k] = n > 0 ? left + (right - left) * static_cast<double>(k) / n : 0.5 * (left + right);
  }
}

int immagini::segment_row_model(const immagini& src, const double* strengths, const double* angles, int count) {
  if (count > max_row_segments) return refuse("a row model holds at most 39 segments");
  if (count < 0) count = 0;
  // The chain lies on the region cut to the image; none set stands for the whole image.
  const image_rect r = src.roi_pixels();
  std::vector<double> X(static_cast<size_t>(count) + 1), Y(X.size());
  lay_dipole_chain(r.left, r.top, r.right, r.bottom, count, X.data(), Y.data());
  segment_chain(src, X.data(), Y.data(), strengths, angles, count);
  return 0;
}

namespace {

// The region's right and bottom bounds are exclusive.
bool outside_roi(const image_rect& r, int i, int j) { return i < r.top || i >= r.bottom || j < r.left || j >= r.right; }

// Strengths p[1..n] and angles p[n+1..2n] as two 0-based lists.
void split(const double* p, int n, std::vector<double>& v, std::vector<double>& a) {
  v.assign(p + 1, p + 1 + n);
  a.assign(p + 1 + n, p + 1 + 2 * n);
}

// The fits compare the model with the target outside its region: a region that leaves no pixel
// outside it gives nothing to compare (every model costs 0).
// `models`: the most model images the fit draws (each of n segments over the whole map).
int refuse_fit(int n, const immagini& target, double models, const char* command) {
  if (!(n <= max_fitted_segments && n >= 1)) return refuse("the fits adjust 1 to 15 segments");
  const double pixels = static_cast<double>(target.nx) * target.ny;
  if (!work_bound::fits(work_bound::family::model_pixels, models * n * pixels,
                        std::string(command) + " of n = " + std::to_string(n) + " dipoles on " +
                            std::to_string(target.nx) + " x " + std::to_string(target.ny) + " pixels",
                        "segment-pixels of " + std::to_string(static_cast<long long>(models)) + " model maps"))
    return -1;
  const image_rect r = target.roi_pixels();
  if (r.right <= r.left || r.bottom <= r.top)
    return refuse("the region of the map holds no pixel of the image: select one on it");
  for (int i = 0; i < target.nx; i++)
    for (int j = 0; j < target.ny; j++)
      if (outside_roi(r, i, j)) return 0;
  return refuse("the region covers the whole image: the fits need the measured map outside it");
}

void print_lists(const double* V, const double* A, int n, const char* angle_format) {
  for (int k = 0; k < n; k++) {
    std::printf("V[%d]=%e \n", k, V[k]);
    std::printf(angle_format, k, A[k]);
  }
}

}  // namespace

double dipole_fit_cost(const double* p) {
  const int n = dipole_segment_count;
  std::vector<double> v, a;
  split(p, n, v, a);
  const immagini& target = dipole_target();
  immagini model;
  model.segment_row_model(target, v.data(), a.data(), n);
  double sum = 0.0;
  const image_rect r = target.roi_pixels();
  for (int i = 0; i < target.nx; i++)
    for (int j = 0; j < target.ny; j++)
      if (outside_roi(r, i, j)) {
        const double d = static_cast<double>(model.re[i][j]) - target.re[i][j];
        sum += d * d;
      }
  dipole_cost_calls++;
  return std::fabs(std::sqrt(sum));
}

double dipole_refit_cost(const double* p) {
  const int n = dipole_segment_count;
  std::vector<double> v, a;
  split(p, n, v, a);
  const immagini& target = dipole_target();
  immagini& model = dipole_model();
  model.assign(target);
  model.segment_row_model(target, v.data(), a.data(), n);
  double sum = 0.0;
  const image_rect r = target.roi_pixels();
  for (int i = 0; i < target.nx; i++)
    for (int j = 0; j < target.ny; j++)
      if (outside_roi(r, i, j)) {
        // Squares, so that errors of opposite sign cannot cancel: the least cost is the truth.
        const double d = static_cast<double>(model.re[i][j]) - target.re[i][j];
        sum += d * d;
      }
  dipole_cost_calls++;
  return sum;
}

int immagini::dipole_fit(const immagini& target, const double*, const double*, double* V, double* A, int len) {
  const int n = len / 2;
  // The simplex draws its start and at most its evaluation limit.
  if (refuse_fit(n, target, simplex_evaluation_limit + len + 1, "Dipole fit") != 0) return -1;
  dipole_target().assign(target);
  dipole_segment_count = n;
  // The simplex starts from the strengths and angles the caller holds (loaded or proposed): a fit
  // started at the right values keeps them. The random search is Dipole rfit's.
  std::vector<double> start(static_cast<size_t>(len) + 1);
  for (int k = 0; k < n; k++) {
    start[k + 1] = std::isfinite(V[k]) ? V[k] : 0.0;
    start[n + k + 1] = std::isfinite(A[k]) ? A[k] : 0.0;
  }
  std::vector<std::vector<double>> rows(static_cast<size_t>(len) + 2, start);
  std::vector<double*> p(static_cast<size_t>(len) + 2);
  std::vector<double> y(static_cast<size_t>(len) + 2);
  for (int i = 1; i <= len + 1; i++) {
    if (i <= len) rows[i][i] += i < n ? 16.0 : 4.0;
    p[i] = rows[i].data();
    y[i] = dipole_fit_cost(p[i]);
  }
  dipole_cost_calls = 0;
  int nfunk = 0;
  simplex_minimize(p.data(), y.data(), len, 0.01, dipole_fit_cost, nfunk);
  for (int k = 0; k < n; k++) {
    V[k] = p[1][k + 1];
    A[k] = p[1][n + k + 1];
  }
  print_lists(V, A, n, "--> A[%d]=%e \n");
  return segment_row_model(target, V, A, n);
}

int immagini::dipole_rfit(const immagini& target, const double*, const double*, double* V, double* A, int len) {
  const int n = len / 2;
  if (refuse_fit(n, target, 2000, "Dipole rfit") != 0) return -1;
  dipole_target().assign(target);
  dipole_segment_count = n;
  double best = 1e10;
  std::vector<double> trial(static_cast<size_t>(len) + 1), kept;
  for (int t = 0; t < 2000; t++) {
    for (int k = 1; k <= len; k++) trial[k] = rand_uniform(0) * 32.0 - 16.0;
    const double cost = dipole_fit_cost(trial.data());
    if (cost < best) {
      best = cost;
      kept = trial;
      for (int k = 1; k <= len; k++) std::printf("%f ", kept[k]);
    }
  }
  // With no draw below the start cost the lists keep their values.
  if (!kept.empty())
    for (int k = 0; k < n; k++) {
      V[k] = kept[k + 1];
      A[k] = kept[n + k + 1];
      std::printf("V[%d]=%e \n", k, V[k]);
      std::printf("A[%d]=%e \n", k, A[k]);
    }
  std::printf("vmin %f\n", best);
  return segment_row_model(target, V, A, n);
}

int immagini::dipole_refit_one(const immagini& target, const double*, const double*, double* V, double* A, int len,
                               int q) {
  const int n = len / 2;
  if (refuse_fit(n, target, 101, "refit one dipole") != 0) return -1;
  if (q < 0 || q >= n) return refuse("no such segment");
  dipole_target().assign(target);
  dipole_segment_count = n;
  std::vector<double> trial(static_cast<size_t>(2 * n) + 1);
  // The segment keeps its values unless a draw fits better than they do.
  for (int k = 0; k < n; k++) {
    trial[k + 1] = V[k];
    trial[n + k + 1] = A[k];
  }
  double best = dipole_refit_cost(trial.data()), kv = V[q], ka = A[q];
  for (int t = 0; t < 100; t++) {
    for (int k = 0; k < n; k++) {
      trial[k + 1] = V[k];
      trial[n + k + 1] = A[k];
    }
    const double v = rand_uniform(0) * 10.0, a = rand_uniform(0) * 2.0 * std::numbers::pi;
    trial[q + 1] = v;
    trial[n + q + 1] = a;
    const double cost = dipole_refit_cost(trial.data());
    if (cost < best) {
      best = cost;
      kv = v;
      ka = a;
      std::printf("%f ", v);
      std::printf("%f ", a);
    }
  }
  V[q] = kv;
  A[q] = ka;
  std::printf("V[%d]=%e \n", q, V[q]);
  std::printf("A[%d]=%e \n", q, A[q]);
  std::printf("vmin %f\n", best);
  return segment_row_model(target, V, A, n);
}

void immagini::dipole_ring(const immagini& src, double R, double N) {
  // The radius R is a length: it spans R / px rows and R / py columns (an axis in pixel units
  // counts one per pixel). The field is taken in pixels about each source.
  const double px = result_geometry::pitch(src, 0), py = result_geometry::pitch(src, 1);
  adopt(*this, src, 1);
  int count = static_cast<int>(std::trunc(N));
  if (count == 0) count = 8;
  std::vector<double> phi, ci, cj;
  for (int k = 0; k < count; k++) {
    phi.push_back(k * 6.2912 / count);
    ci.push_back(std::trunc(R / px * std::cos(phi.back()) + nx / 2));
    cj.push_back(std::trunc(R / py * std::sin(phi.back()) + ny / 2));
  }
  fill(*this, [&](int i, int j) {
    double v = 0.0;
    for (size_t k = 0; k < phi.size(); k++) {
      const double a = i - ci[k] + 0.5, b = j - cj[k] + 0.5;
      v += source_strength * std::sin(atan2_safe(a, b) + phi[k]) / std::sqrt(a * a + b * b);
    }
    return v;
  });
}

void immagini::antiferro(const immagini& src) {
  adopt(*this, src, 1);
  std::vector<double> sum(static_cast<size_t>(ny));
  for (int i = 0; i < nx; i++) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (int ci = 0; ci < nx; ci += 20) {
      const double b = i - ci + 0.5;  // never 0, so the angle is defined
      for (int cj = 0; cj < ny; cj += 20) {
        const double s = (ci / 20 + cj / 20) % 2 == 0 ? source_strength : -source_strength;
        for (int j = 0; j < ny; j++) {
          // sin(atan2(a, b)) / rho^2 with a the column offset: a / rho^3.
          const double a = j - cj + 0.5, rho2 = a * a + b * b;
          sum[j] += s * a / (rho2 * std::sqrt(rho2));
        }
      }
    }
    for (int j = 0; j < ny; j++) re[i][j] = static_cast<float>(sum[j]);
  }
}

int immagini::gauss_grid(const immagini& src, double w, double step) {
  // A step below one pixel never leaves the first grid point.
  if (!(step >= 1.0)) return refuse("the grid step must be at least one pixel");
  adopt(*this, src, 1);
  // Grid points k * step (in pixels) from the first pixel, at their exact places: a step of 1.5
  // gives a spacing of 1.5, not one of 1.
  std::vector<double> gi, gj;
  for (long k = 0; k * step < nx; k++) gi.push_back(k * step);
  for (long k = 0; k * step < ny; k++) gj.push_back(k * step);
  // The radius w is a length: distances are taken in lengths (pixels of px x py; an axis in
  // pixel units counts one per pixel).
  const double px = result_geometry::pitch(src, 0), py = result_geometry::pitch(src, 1);
  fill(*this, [&](int i, int j) {
    double v = 0.0;
    for (double a : gi)
      for (double b : gj) {
        const double di = (i - a) * px, dj = (j - b) * py;
        v += std::exp(-(di * di + dj * dj) / (w * w));
      }
    return v;
  });
  return 0;
}
