// SPDX-License-Identifier: GPL-3.0-or-later
// Backward differences, the wrap-free phase difference, the angular and radial operators about the
// image centre, running sums, and the cosine edge window with the factor that undoes its damping.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/immagini.h"
#include "image/result_geometry.h"
#include "processing/plane_helpers.h"

using processing::fresh_planes;
using processing::is_complex;

namespace {

// The source itself, or a private copy when the result is built into the source.
struct source_view {
  immagini copy;
  const immagini* p;
  source_view(const immagini& s, const immagini* target) : p(&s) {
    if (&s == target) {
      copy.assign(s);
      p = &copy;
    }
  }
  const immagini& operator*() const { return *p; }
  const immagini* operator->() const { return p; }
};

void reset_display(immagini& img) {
  img.centred = 0;
  img.component = 0;
  img.log_display = 0;
}

void copy_header(immagini& img, const immagini& src) {
  std::memcpy(img.params, src.params, sizeof(float) * image_header_slots);
}

// A derivative or a running integral lies on the source's pixels: its extents, units and centre.
void keep_frame(immagini& img, const immagini& src) { result_geometry::apply(img, src, result_geometry::kind::same); }

// The expectation sums over the result planes q, s and the source planes fr, fi, in single precision.
struct expectation {
  float A = 0, B = 0, N = 0;
};

// How a pixel counts in the integrals <f|g> = integral of conj(f) g: a cartesian pixel is one area
// element; in a polar layout (rows = radius) the area element is r dr dphi, so row i counts i times
// (r = i times the row step, which cancels between the sums).
enum class pixel_measure { cartesian, polar_rows };

expectation expectation_sums(const immagini& out, const immagini& src, pixel_measure measure) {
  expectation e;
  const bool c_out = is_complex(out), c_src = is_complex(src);
  for (int i = 0; i < src.nx; i++) {
    const float weight = measure == pixel_measure::polar_rows ? static_cast<float>(i) : 1.0f;
    float A = 0, B = 0, N = 0;
    for (int j = 0; j < src.ny; j++) {
      const float q = out.re[i][j], s = c_out ? out.im[i][j] : 0.0f;
      const float fr = src.re[i][j], fi = c_src ? src.im[i][j] : 0.0f;
      A += q * fr + s * fi;
      B += q * fi - s * fr;
      N += fr * fr + fi * fi;
    }
    e.A += weight * A;
    e.B += weight * B;
    e.N += weight * N;
  }
  return e;
}

}  // namespace

void immagini::derivative(const immagini& src_in, int a, int flag) {
  const source_view src(src_in, this);
  const int n = src->nx, m = src->ny;
  double h = 1.0;
  if (flag != 0) {
    if (a == 1)
      h = m > 0 ? src->size_y / m : 0.0;
    else
      h = n > 0 ? src->size_x / n : 0.0;
    if (h == 0.0) h = 1.0;
  }
  const int t = is_complex(*src) ? 2 : 1;
  fresh_planes(*this, n, m, t);
  auto plane = [&](float* const* s, float** d) {
    if (a == 1) {
      for (int i = 0; i < n; i++) {
        if (m == 0) continue;
        d[i][0] = static_cast<float>((s[i][0] - s[i][m - 1]) / h);
        for (int j = 1; j < m; j++) d[i][j] = static_cast<float>((s[i][j] - s[i][j - 1]) / h);
      }
    } else {
      for (int i = 0; i < n; i++) {
        const float* prev = s[i == 0 ? n - 1 : i - 1];
        for (int j = 0; j < m; j++) d[i][j] = static_cast<float>((s[i][j] - prev[j]) / h);
      }
    }
  };
  plane(src->re, re);
  if (t == 2) plane(src->im, im);
  reset_display(*this);
  char text[160];
  std::snprintf(text, sizeof text, "dI/dx%d of %.105s", a, src->name);
  set_name(text);
  keep_frame(*this, *src);
  copy_header(*this, *src);
}

// The phase difference to the previous pixel along axis a (the first row or column takes the last),
// brought into [-pi, pi] so that a wrapped phase map differentiates without its 2 pi jumps. The
// difference itself, not its sine: the sine flattens steps beyond a fraction of a radian (a step
// of pi/2 per pixel read as 1, of pi as 0). A real source holds the phase in its real plane; of a
// complex source (a wave) the phase is its argument, the difference arg(z z_prev*). Per pixel.
void immagini::phase_derivative(const immagini& src_in, int a) {
  const source_view src(src_in, this);
  const int n = src->nx, m = src->ny;
  const bool wave = is_complex(*src);
  constexpr double two_pi = 6.283185307179586;
  auto step = [&](int i, int j, int pi, int pj) -> float {
    if (wave) {
      const double zr = src->re[i][j], zi = src->im[i][j], pr = src->re[pi][pj], pim = src->im[pi][pj];
      return static_cast<float>(std::atan2(zi * pr - zr * pim, zr * pr + zi * pim));
    }
    return static_cast<float>(std::remainder(double(src->re[i][j]) - double(src->re[pi][pj]), two_pi));
  };
  immagini out;
  fresh_planes(out, n, m, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++)
      out.re[i][j] = a == 1 ? step(i, j, i, j == 0 ? m - 1 : j - 1) : step(i, j, i == 0 ? n - 1 : i - 1, j);
  assign(out);
  reset_display(*this);
  keep_frame(*this, *src);
  copy_header(*this, *src);
  char text[160];
  std::snprintf(text, sizeof text, "dI/dx%d of %.105s", a, src->name);
  set_name(text);
}

double immagini::angular_momentum(const immagini& src_in, int flag) {
  (void)flag;  // the step multiplies and divides each term alike
  const source_view src(src_in, this);
  const int n = src->nx, m = src->ny;
  const int t = is_complex(*src) ? 2 : 1;
  fresh_planes(*this, n, m, t);
  // d/dtheta = x d/dy - y d/dx about the middle pixel (row n/2, column m/2), x along the columns
  // and y along the rows, with centred differences on the inner pixels.
  // With pixels that are not square (column pitch px = size_y / m, row pitch py = size_x / n) the
  // terms are x d/dy = (j - cj) px/py (df/di) and y d/dx = (i - ci) py/px (df/dj); an image without
  // a calibration (extents of 1 both ways are pixel units) counts square pixels.
  const int centre_row = n / 2, centre_column = m / 2;
  const double px = m > 0 ? src->size_y / m : 0.0, py = n > 0 ? src->size_x / n : 0.0;
  const bool pixel_units = src->in_pixel_units();
  const bool calibrated =
      !pixel_units && px > 0 && py > 0 && std::isfinite(px / py) && std::isfinite(py / px);
  const float along_rows = calibrated ? static_cast<float>(px / py) : 1.0f;
  const float along_columns = calibrated ? static_cast<float>(py / px) : 1.0f;
  auto plane = [&](float* const* f, float** d) {
    for (int i = 1; i + 1 < n; i++)
      for (int j = 1; j + 1 < m; j++)
        d[i][j] = static_cast<float>(j - centre_column) * along_rows * 0.5f * (f[i + 1][j] - f[i - 1][j]) -
                  static_cast<float>(i - centre_row) * along_columns * 0.5f * (f[i][j + 1] - f[i][j - 1]);
  };
  plane(src->re, re);
  if (t == 2) plane(src->im, im);
  reset_display(*this);
  char text[160];
  std::snprintf(text, sizeof text, "df/dO of %.105s", src->name);
  set_name(text);
  keep_frame(*this, *src);
  copy_header(*this, *src);
  const expectation e = expectation_sums(*this, *src, pixel_measure::cartesian);
  // A wave with no intensity has no expectation value: 0 rather than 0/0.
  const double b = e.N != 0.0f ? e.B / e.N : 0.0, a = e.N != 0.0f ? -e.A / e.N : 0.0;
  std::printf("L =%f %f h/2n\n", b, a);
  return b;
}

double immagini::mean_radial_index(const immagini& src_in, int flag, int L, float w) {
  const source_view src(src_in, this);
  const int n = src->nx, m = src->ny;
  std::printf("\n n is along direction with %d pix\n\n", n);
  if (!(w > 0.0f) || !std::isfinite(w)) w = 1.0f;  // a radius scale of 0 would put every pixel at infinity
  // The radius of row i and the step between rows in one unit: r = i / w with the step 1 / w, or
  // with flag 1 the physical row pitch dx for both.
  double h = 1.0 / w;
  if (flag != 0 && n > 0 && src->size_x / n > 0.0 && std::isfinite(src->size_x / n)) h = src->size_x / n;
  const int t = is_complex(*src) ? 2 : 1;
  fresh_planes(*this, n, m, t);
  // The radial index operator of the Laguerre-Gauss modes r^|L| L_p^|L|(2 r^2) exp(-r^2) (the
  // modes of the beam commands with r in waists): H = r^2 - (1/4) lap has the eigenvalue
  // 2p + |L| + 1, so n = H / 2 - (|L| + 1) / 2 = r^2 / 2 - (f'' + f'/r - L^2 f / r^2) / 8 - (|L| + 1) / 2.
  // It acts linearly on each plane, so its expectation does not depend on a global phase. Row 0
  // (r = 0) and the last row have no centred difference and stay 0.
  const double l2 = static_cast<double>(L) * L, shift = 0.5 * (std::fabs(static_cast<double>(L)) + 1.0);
  auto plane = [&](float* const* f, float** d) {
    for (int i = 1; i + 1 < n; i++) {
      const double r = i * h;
      for (int j = 0; j < m; j++) {
        const double f0 = f[i][j];
        const double f2 = (f[i - 1][j] + f[i + 1][j] - 2.0 * f0) / (h * h);
        const double f1 = (f[i + 1][j] - f[i - 1][j]) / (2.0 * h);
        d[i][j] = static_cast<float>(0.5 * r * r * f0 - (f2 + f1 / r - l2 * f0 / (r * r)) * 0.125 - shift * f0);
      }
    }
  };
  plane(src->re, re);
  if (t == 2) plane(src->im, im);
  reset_display(*this);
  char text[160];
  std::snprintf(text, sizeof text, "df/dO of %.106s", src->name);
  set_name(text);
  keep_frame(*this, *src);
  copy_header(*this, *src);
  // The operator is real and symmetric (in the r dr measure of the polar layout): its expectation
  // is the real part <f|n f> / <f|f>.
  const expectation e = expectation_sums(*this, *src, pixel_measure::polar_rows);
  const double a = e.N != 0.0f ? e.A / e.N : 0.0, b = e.N != 0.0f ? e.B / e.N : 0.0;
  std::printf("n =%f %f h n\n", a, b);
  return a;
}

void immagini::integrate(const immagini& src_in, int a) {
  const source_view src(src_in, this);
  const int n = src->nx, m = src->ny;
  const int t = is_complex(*src) ? 2 : 1;
  // The running sum times the pixel length along the axis: a = 1 along the columns (the axis of
  // derivative(src, 1, 1)), otherwise along the rows; it undoes that derivative up to a constant.
  double h = a == 1 ? (m > 0 ? src->size_y / m : 0.0) : (n > 0 ? src->size_x / n : 0.0);
  if (!(h > 0.0) || !std::isfinite(h)) h = 1.0;
  fresh_planes(*this, n, m, t);
  auto plane = [&](float* const* s, float** d) {
    if (a == 1) {
      for (int i = 0; i < n; i++) {
        double sum = 0.0;
        for (int j = 0; j < m; j++) d[i][j] = static_cast<float>(sum += s[i][j] * h);
      }
    } else {
      std::vector<double> sum(static_cast<size_t>(m), 0.0);
      for (int i = 0; i < n; i++)
        for (int j = 0; j < m; j++) d[i][j] = static_cast<float>(sum[static_cast<size_t>(j)] += s[i][j] * h);
    }
  };
  plane(src->re, re);
  if (t == 2) plane(src->im, im);
  reset_display(*this);
  char text[160];
  std::snprintf(text, sizeof text, "dI/dx%d of %.105s", a, src->name);
  set_name(text);
  keep_frame(*this, *src);
  copy_header(*this, *src);
}

void immagini::cosine_edges(const immagini& src_in) {
  const source_view src(src_in, this);
  const int n = src->nx, m = src->ny;
  const double p = 3.14156;
  fresh_planes(*this, n, m, 1);
  std::vector<double> cj(static_cast<size_t>(m));
  for (int j = 0; j < m; j++) cj[j] = std::cos((j - 0.5 * m) * p / m);
  for (int i = 0; i < n; i++) {
    const double ci = std::cos((i - 0.5 * n) * p / n) * (p * p / 4.0);
    for (int j = 0; j < m; j++) re[i][j] = static_cast<float>(ci * cj[j]);
  }
  keep_frame(*this, *src);
  centre[0] = static_cast<float>(m / 2);
  centre[1] = static_cast<float>(n / 2);
  copy_header(*this, *src);
  set_name("cosw");
}

double immagini::blur_factor_polar(double r, double theta) const {
  const double u = r * std::cos(theta) * nx / size_x;
  const double v = r * std::sin(theta) * ny / size_y;
  std::printf("peak init at  %f %f \n", u, v);
  return cosine_window_correction(static_cast<int>(u), static_cast<int>(v));
}

double immagini::cosine_window_correction(int u, int v) const {
  const double c = nx != 0 ? static_cast<double>(u) / nx : 0.0;
  const double d = ny != 0 ? static_cast<double>(v) / ny : 0.0;
  std::printf("peak at  %f %f \n", c, d);
  // One cosine lobe's transform, 1 at zero frequency; at its removable poles +-0.5 it takes its
  // limit pi/4, so the correction runs on continuously to 4/pi there.
  auto g = [](double x) {
    if (std::fabs(std::fabs(x) - 0.5) < 1e-9) return 3.141592653589793 / 4.0;
    return std::cos(3.141592653589793 * x) / (1.0 - 4.0 * x * x);
  };
  return 1.0 / (g(c) * g(d));
}
