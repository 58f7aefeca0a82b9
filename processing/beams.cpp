// SPDX-License-Identifier: GPL-3.0-or-later
// Complex beam syntheses: Laguerre-Gauss vortices (plain, shifted with a linear phase, with radial
// order by explicit coefficients or by recurrence), Hermite-Gauss and C-shaped vortices, Bessel
// modes, the cubic phase of Airy beams, rows of vortices, annular vortex plates, two vector fields.
// Pixel offsets are measured from the middle pixel (nx/2, ny/2 in whole pixels: on an odd size the
// pixel with as many pixels on either side); theta runs from the first axis toward the second.
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/number_utils.h"
#include "foundation/small_numeric.h"
#include "foundation/special_functions.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "platform/ui/application.h"
#include "processing/beams.h"
#include "processing/plane_helpers.h"

using processing::fresh_planes;

double laguerre_step(double k, double alpha, double x, double lk, double lkm1) {
  return ((2.0 * k + 1.0 + alpha - x) * lk - (k + alpha) * lkm1) / (k + 1.0);
}

double laguerre_poly(double n, double alpha, double x) {
  if (n == 0) return 1.0;
  double l0 = 1.0, l1 = 1.0 + alpha - x;
  if (n == 1) return l1;
  for (int k = 1; k < n; k++) {
    const double l2 = laguerre_step(k, alpha, x, l1, l0);
    l0 = l1;
    l1 = l2;
  }
  return l1;
}

double hermite_step(double k, double x, double hk, double hkm1) { return 2.0 * x * hk - 2.0 * k * hkm1; }

double hermite_poly(double n, double x) {
  if (n == 0) return 1.0;
  double h0 = 1.0, h1 = 2.0 * x;
  if (n == 1) return h1;
  for (int k = 1; k < n; k++) {
    const double h2 = hermite_step(k, x, h1, h0);
    h0 = h1;
    h1 = h2;
  }
  return h1;
}

namespace {

constexpr double amplitude_floor = 1e-300;

// This image becomes complex on src's grid (size, extents, units, centre) with fresh zeroed planes.
void adopt_complex(immagini& img, const immagini& src, int type = 2) {
  fresh_planes(img, src.nx, src.ny, type);
  result_geometry::apply(img, src, result_geometry::kind::same);
}

inline void put(immagini& img, int i, int j, double amplitude, double c, double s) {
  img.re[i][j] = static_cast<float>(amplitude * c);
  img.im[i][j] = static_cast<float>(amplitude * s);
}

inline double floored(double a) { return std::fabs(a) <= amplitude_floor ? amplitude_floor : a; }

// Offset of index i from the middle pixel of n: the beams sit on the pixel that the transforms and
// the mode decomposition take as the centre, so that a mode made here and decomposed is one mode.
inline double from_middle(int i, int n) { return i - n / 2; }

// Offsets from the centre in lengths (pixel offset times the pixel size of its axis), so that a
// vortex stays round and its phase is the true azimuth on oblong pixels, and the per-row and
// per-column parts of I = rho^2 / w^2. xp holds the row offsets in pixels for a row phase ramp.
struct vortex_grid {
  double w;
  std::vector<double> xp, x, y, ix, iy;
  vortex_grid(const immagini& img, double w_length, double x0) : w(w_length) {
    const double px = img.nx > 0 ? img.size_x / img.nx : 1.0, py = img.ny > 0 ? img.size_y / img.ny : 1.0;
    xp.resize(static_cast<size_t>(img.nx));
    x.resize(xp.size());
    ix.resize(xp.size());
    y.resize(static_cast<size_t>(img.ny));
    iy.resize(y.size());
    for (int i = 0; i < img.nx; i++) {
      xp[i] = from_middle(i, img.nx) - x0;
      x[i] = xp[i] * px;
      ix[i] = x[i] * x[i] / (w * w);
    }
    for (int j = 0; j < img.ny; j++) {
      y[j] = from_middle(j, img.ny) * py;
      iy[j] = y[j] * y[j] / (w * w);
    }
  }
};

// Fills a vortex wave amplitude(i, j, rho) * exp(i (l theta + extra phase of the row)). For an
// integer charge the phase factor is ((x + i y) / rho)^|l| (conjugated for l < 0), which is
// exp(i l theta) without an arc tangent or a sine per pixel. At the centre the azimuth has no
// value: the phase factor is 1 there, and the amplitude decides (0 for a charge other than 0).
template <class Amplitude>
void fill_vortex(immagini& img, const vortex_grid& g, double l, double row_phase_rate, Amplitude amplitude) {
  const bool integer_charge = l == std::trunc(l) && std::fabs(l) < 4096.0;
  const unsigned al = integer_charge ? static_cast<unsigned>(std::fabs(l)) : 0u;
  for (int i = 0; i < img.nx; i++) {
    const double x = g.x[i];
    const double rp = row_phase_rate * g.xp[i];
    const double rc = row_phase_rate != 0.0 ? std::cos(rp) : 1.0, rs = row_phase_rate != 0.0 ? std::sin(rp) : 0.0;
    float* __restrict wr = img.re[i];
    float* __restrict wi = img.im[i];
    for (int j = 0; j < img.ny; j++) {
      const double y = g.y[j];
      const double rho2 = x * x + y * y;
      const double rho = std::sqrt(rho2);
      const double A = amplitude(i, j, rho);
      double c = 1.0, s = 0.0;
      if (rho2 == 0.0) {
        // the centre: phase factor 1
      } else if (integer_charge) {
        // (cos t + i sin t)^|l| by repeated squaring.
        double br = x / rho, bi = y / rho, pr = 1.0, pi = 0.0;
        for (unsigned e = al; e; e >>= 1u) {
          if (e & 1u) {
            const double t = pr * br - pi * bi;
            pi = pr * bi + pi * br;
            pr = t;
          }
          const double t = br * br - bi * bi;
          bi = 2.0 * br * bi;
          br = t;
        }
        c = pr;
        s = l < 0 ? -pi : pi;
      } else {
        const double t = l * atan2_safe(y, x);
        c = std::cos(t);
        s = std::sin(t);
      }
      if (row_phase_rate != 0.0) {
        const double t = c * rc - s * rs;
        s = c * rs + s * rc;
        c = t;
      }
      wr[j] = static_cast<float>(A * c);
      wi[j] = static_cast<float>(A * s);
    }
  }
}

// log(r^p) with 0^0 = 1 (log 0) and 0^p = 0 (log -inf) for p > 0.
inline double log_power(double r, double p) { return p == 0.0 ? 0.0 : p * std::log(r); }

// exp(log_a) times sign, held at the floor where it underflows: the phase stays shown there.
inline double floored_exp(double log_a, double sign = 1.0) {
  const double a = std::exp(log_a);
  return a <= amplitude_floor || !(a == a) ? amplitude_floor : sign * a;
}

// (rho / w)^|l| sqrt(2^|l| / |l|!) exp(-rho^2 / w^2) with the floor: the plain and the shifted
// vortex. Summed in logarithms, so that high charges neither overflow nor underflow early.
void plain_vortex(immagini& img, const immagini& src, double w, double l, double Kp, double x0) {
  adopt_complex(img, src);
  const vortex_grid g(img, w, x0);
  const double al = std::fabs(l);
  const double log_norm = 0.5 * (al * std::log(2.0) - std::lgamma(al + 1.0));
  fill_vortex(img, g, l, Kp, [&](int i, int j, double rho) {
    return floored_exp(log_norm + log_power(rho / g.w, al) - g.ix[i] - g.iy[j]);
  });
}

// L_n^alpha(x) = v exp(log_scale) by the three-term recurrence, rescaled as it grows.
double laguerre_scaled(int n, double alpha, double x, double& log_scale) {
  log_scale = 0.0;
  if (n == 0) return 1.0;
  double l0 = 1.0, l1 = 1.0 + alpha - x;
  for (int k = 1; k < n; k++) {
    const double l2 = laguerre_step(k, alpha, x, l1, l0);
    l0 = l1;
    l1 = l2;
    if (std::fabs(l1) > 1e150) {
      l0 *= 1e-150;
      l1 *= 1e-150;
      log_scale += 150.0 * std::log(10.0);
    }
  }
  return l1;
}

// The Laguerre-Gauss mode with radial order n: sqrt(2^|l| n! / (n + |l|)!) I^(|l|/2)
// L_n^|l|(2 I) exp(-I) times norm, I = rho^2 / w^2, in logarithms.
int radial_mode(immagini& img, const immagini& src, double w, double l, double n, double norm) {
  adopt_complex(img, src);
  const vortex_grid g(img, w, 0.0);
  const double al = std::fabs(l);
  const int order = static_cast<int>(n);
  const double log_P = 0.5 * (al * std::log(2.0) + std::lgamma(n + 1.0) - std::lgamma(n + al + 1.0));
  fill_vortex(img, g, l, 0.0, [&](int i, int j, double) {
    const double I = g.ix[i] + g.iy[j];
    double log_scale = 0.0;
    const double v = laguerre_scaled(order, al, 2.0 * I, log_scale);
    if (v == 0.0) return amplitude_floor;
    const double A = floored_exp(log_P + log_power(std::sqrt(I), al) - I + log_scale + std::log(std::fabs(v)),
                                 v < 0 ? -1.0 : 1.0);
    return A == amplitude_floor ? A : A * norm;
  });
  char text[80];
  std::snprintf(text, sizeof text, "LG l=%d n=%d", static_cast<int>(l), static_cast<int>(n));
  img.set_name(text);
  return 0;
}

bool radial_order_refused(double n) {
  if (n >= 0 && n == std::trunc(n) && n < laguerre_coefficient_count) return false;
  char text[100];
  std::snprintf(text, sizeof text, "radial order must be a whole number from 0 to %d", laguerre_coefficient_count - 1);
  Application.message_box(text, "guarda", ui::mbOk);
  return true;
}

}  // namespace

void immagini::laguerre_gauss(const immagini& src, double w, double l) { plain_vortex(*this, src, w, l, 0.0, 0.0); }

void immagini::shifted_vortex_beam(const immagini& src, double w, double Kp, double q, float x0) {
  plain_vortex(*this, src, w, q, Kp, x0);
}

int immagini::laguerre_gauss_n(const immagini& src, double w, double l, double n, double norm) {
  if (w == 0.0) return 0;
  if (radial_order_refused(n)) return -1;
  std::printf("\n N=%f q=%f  ", n, l);
  const double al = std::fabs(l);
  for (int m = 0; m < n + 1; m++) {
    const long double cm = binomial(n + al, n - m) * (m % 2 ? -1.0L : 1.0L) / lfactorial(m);
    std::printf("c[%d]=%Le   ", m, cm);
  }
  // The explicit sum of these coefficients cancels catastrophically from order about 30 on; the
  // recurrence gives the same polynomial stably.
  return radial_mode(*this, src, w, l, n, norm);
}

int immagini::laguerre_gauss_rec(const immagini& src, double w, double l, double n, double norm) {
  if (w == 0.0) return 0;
  if (radial_order_refused(n)) return -1;
  std::printf("\n N=%f q=%f  ", n, l);
  return radial_mode(*this, src, w, l, n, norm);
}

namespace {

// exp(-u^2 / 2) H_n(u) / sqrt(2^n n!) by the recurrence of the normalised functions, rescaled as
// it grows: finite for every order, where 2^n n! alone overflows a double from n = 171.
double hermite_function(int n, double u) {
  double g0 = 1.0, g1 = std::sqrt(2.0) * u, log_scale = 0.0;
  if (n == 0) return std::exp(-0.5 * u * u);
  for (int k = 1; k < n; k++) {
    const double g2 = std::sqrt(2.0 / (k + 1.0)) * u * g1 - std::sqrt(k / (k + 1.0)) * g0;
    g0 = g1;
    g1 = g2;
    if (std::fabs(g1) > 1e150) {
      g0 *= 1e-150;
      g1 *= 1e-150;
      log_scale += 150.0 * std::log(10.0);
    }
  }
  if (g1 == 0.0) return 0.0;
  return (g1 < 0 ? -1.0 : 1.0) * std::exp(std::log(std::fabs(g1)) + log_scale - 0.5 * u * u);
}

}  // namespace

void immagini::hermite_gauss(const immagini& src, double w, double n1, double n2) {
  if (w == 0.0) return;
  adopt_complex(*this, src);
  const double wr = w * nx / size_x, wc = w * ny / size_y;
  std::vector<double> fx(static_cast<size_t>(nx)), fy(static_cast<size_t>(ny));
  for (int i = 0; i < nx; i++) fx[i] = hermite_function(static_cast<int>(n1), std::sqrt(2.0) * from_middle(i, nx) / wr);
  for (int j = 0; j < ny; j++) fy[j] = hermite_function(static_cast<int>(n2), std::sqrt(2.0) * from_middle(j, ny) / wc);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      re[i][j] = static_cast<float>(floored(fx[i] * fy[j]));
      im[i][j] = 0.0f;
    }
  char text[80];
  std::snprintf(text, sizeof text, "HG n1=%d n2=%d", static_cast<int>(n1), static_cast<int>(n2));
  set_name(text);
}

void immagini::c_beam(const immagini& src, double w, double q) {
  adopt_complex(*this, src);
  const vortex_grid g(*this, w, 0.0);
  // rho in pixels of the first axis, so that the amplitude scale does not depend on the extents.
  const double px = nx > 0 ? size_x / nx : 1.0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double x = g.x[i], y = g.y[j];
      const double rho = std::sqrt(x * x + y * y) / px;
      if (rho == 0.0) continue;
      const double A = std::exp(-g.ix[i] - g.iy[j]) * std::pow(rho, q);
      const double t = std::atan2(y, x);
      const double h = 1.0 - 0.5 * std::exp(-2.0 * t * t);
      put(*this, i, j, A * h, std::cos(q * t), std::sin(q * t));
    }
}

void immagini::bessel_mode(const immagini& src, double w, double q) {
  adopt_complex(*this, src, q != 0.0 ? 2 : 1);
  const double wr = w * nx / size_x, wc = w * ny / size_y;
  const double px = nx > 0 ? size_x / nx : 1.0, py = ny > 0 ? size_y / ny : 1.0;
  const int k = static_cast<int>(std::floor(std::fabs(q)));
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double x = from_middle(i, nx), y = from_middle(j, ny);
      const double t = std::sqrt(x * x / (wr * wr) + y * y / (wc * wc));
      const double J = k == 0 ? bessel_j0(t) : k == 1 ? bessel_j1(t) : bessj(k, t);
      if (q == 0.0) {
        re[i][j] = static_cast<float>(J);
      } else {
        // The azimuth of the offset in lengths: round on oblong pixels.
        const double phi = t != 0.0 ? std::atan2(y * py, x * px) : 0.0;
        put(*this, i, j, J, std::cos(q * phi), std::sin(q * phi));
      }
    }
}

void immagini::airy_phase(const immagini& src, double a, double b) {
  adopt_complex(*this, src);
  for (int i = 0; i < nx; i++) {
    const double u = from_middle(i, nx) / nx;
    for (int j = 0; j < ny; j++) {
      const double v = from_middle(j, ny) / ny;
      const double phi = a * u * u * u + b * v * v * v;
      put(*this, i, j, 1.0, std::cos(phi), std::sin(phi));
    }
  }
}

void immagini::vortex_row(const immagini& src, double s, int c) {
  adopt_complex(*this, src);
  // Offsets in the lengths of the extents, so that the spacing s is one along the first axis and the
  // azimuth of each vortex is the true one on oblong pixels. A spacing of 0 or below would never
  // leave the row of vortices: no vortex, phase 0 everywhere.
  const double px = nx > 0 ? size_x / nx : 1.0, py = ny > 0 ? size_y / ny : 1.0;
  const int count = s > 0 && c > 0 ? c : 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      double phi = 0.0;
      const double Y = from_middle(j, ny) * py;
      for (int k = -count; k < count; k++) {
        const double X = (i - nx / 2) * px - k * s;
        if (X * X + Y * Y != 0.0) phi += std::atan2(Y, X);
      }
      put(*this, i, j, 1.0, std::cos(phi), std::sin(phi));
    }
}

void immagini::flat_vortex(const immagini& src, double R, double Rmin, double q, int type) {
  adopt_complex(*this, src);
  // Offsets in pixels of the first axis (the column offsets scaled by the pixels' aspect): the
  // rings stay round on oblong pixels and the phase is the true azimuth.
  const double aspect = processing::column_aspect(*this);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double x = from_middle(i, nx), y = from_middle(j, ny) * aspect;
      const double rho = std::sqrt(x * x + y * y);
      const bool inside = rho < R && rho > Rmin;
      double amplitude = 0.0, t = 0.0;
      if (rho != 0.0 && (inside || R == 0.0)) {
        amplitude = 1.0;
        t = std::atan2(y, x);
      }
      if (type != 0)
        put(*this, i, j, amplitude, std::cos(q * t), std::sin(q * t));
      else if (std::cos(q * t) > 0.0)
        put(*this, i, j, amplitude, std::cos(3.0), std::sin(3.0));
      else
        put(*this, i, j, amplitude, 1.0, 0.0);
    }
}

void immagini::fringing_field(const immagini& src) {
  adopt_complex(*this, src);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double x = from_middle(i, nx), y = from_middle(j, ny);
      re[i][j] = static_cast<float>(x * x * y);
      im[i][j] = static_cast<float>(x * y * y);
    }
}

void immagini::rotation_field(const immagini& src) {
  adopt_complex(*this, src);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      re[i][j] = static_cast<float>(-from_middle(j, ny));
      im[i][j] = static_cast<float>(from_middle(i, nx));
    }
}
