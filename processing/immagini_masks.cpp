// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic masks and supports, rings of pinholes, sectors and spiral slits, and the radial kernels
// laid out like an unshifted transform (origin at pixel (0, 0), periodic wrap).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <numbers>

#include "foundation/number_utils.h"
#include "image/axis_units.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "processing/focus_scan.h"
#include "processing/plane_helpers.h"

using processing::fresh_planes;
using processing::wrap_offset;

namespace {

const double pi = 3.141592653;

// This image takes the source's grid (size, extents, units, centre), real, with fresh planes; name, header, region of
// interest and display state stay. The source is read for its size only, so it may be this image.
void adopt_shape(immagini& img, const immagini& src) {
  fresh_planes(img, src.nx, src.ny, 1);
  result_geometry::apply(img, src, result_geometry::kind::same);
}

// Squared wrap-around distance scaled by the length a (in the units of the extents) on each axis.
struct scaled_distance {
  std::vector<double> wx, wy;
  scaled_distance(const immagini& img, double a, double b) {
    const double lx = a * img.nx / img.size_x, ly = b * img.ny / img.size_y;
    wx.resize(static_cast<size_t>(img.nx));
    wy.resize(static_cast<size_t>(img.ny));
    for (int i = 0; i < img.nx; i++) {
      const double w = wrap_offset(i, img.nx);
      wx[i] = w * w / (lx * lx);
    }
    for (int j = 0; j < img.ny; j++) {
      const double w = wrap_offset(j, img.ny);
      wy[j] = w * w / (ly * ly);
    }
  }
  double operator()(int i, int j) const { return wx[i] + wy[j]; }
};

template <class F>
void fill(immagini& img, F f) {
  for (int i = 0; i < img.nx; i++)
    for (int j = 0; j < img.ny; j++) img.re[i][j] = static_cast<float>(f(i, j));
}

// t - period * floor(t / period) in single precision.
float mod_float(float t, float period) { return t - period * std::floor(t / period); }

// The two console lines of the conical phase the spiral masks share; an extent of 0 becomes 1.
void spiral_lines(immagini& img, double a) {
  if (img.size_x == 0.0) img.size_x = 1.0;
  double kr = a / img.size_x / (2 * std::numbers::pi);
  if (kr == 0.0) kr = 1.0;
  std::printf("kr=%f A^-1 alfa=%f\n", kr, kr * 0.025);
  const double zmax = (img.size_x * 0.5) / (kr * 0.025);
  std::printf("zmax =%e A  %e m\n", zmax, zmax * 1e-10);
}

}  // namespace

void immagini::fill_roi(float value) {
  // Exactly the region drawn (right and bottom one past its last column and row), cut to the image;
  // no region drawn is the whole image.
  const image_rect r = roi_pixels();
  for (int i = r.top; i < r.bottom; i++)
    for (int j = r.left; j < r.right; j++) re[i][j] = value;
}

void immagini::support_rect(const immagini& src, double inside, double outside) {
  // The inside is the region drawn (half-open), cut to the image; no region drawn is the whole image.
  const image_rect r = src.roi_pixels();
  adopt_shape(*this, src);
  fill(*this, [&](int i, int j) { return r.top <= i && i < r.bottom && r.left <= j && j < r.right ? inside : outside; });
}

void immagini::support_circle(const immagini& src, double inside, double outside) {
  const image_rect r = src.roi();
  adopt_shape(*this, src);
  const int ci = (r.top + r.bottom) / 2, cj = (r.left + r.right) / 2;
  const long radius = (r.bottom - r.top) / 2;  // half the height, in rows
  // Round in lengths: a column is `aspect` rows long on oblong pixels (1 in pixel units).
  const double aspect = processing::column_aspect(src);
  fill(*this, [&](int i, int j) {
    const double di = i - ci, dj = (j - cj) * aspect;
    return di * di + dj * dj > static_cast<double>(radius) * radius ? outside : inside;
  });
}

void immagini::support_disc(const immagini& src, double ci, double cj, double r) {
  adopt_shape(*this, src);
  fill(*this, [&](int i, int j) { return (i - ci) * (i - ci) + (j - cj) * (j - cj) > r * r ? 0.0 : 1.0; });
}

void immagini::polygon_support(const immagini& src, double R, int N, double p) {
  const double alpha = N != 0 ? 2.0 * pi / N : 2.0 * pi;
  const double h = std::cos(alpha / 2.0);
  // R counts pixels of the rows; on oblong pixels a column is aspect of them long, so that the
  // polygon keeps its shape in lengths. An image left in pixel units (1 x 1) has square pixels.
  double aspect = 1.0;
  if (!src.in_pixel_units() && src.nx > 0 && src.ny > 0) {
    const double px = src.size_x / src.nx * axis_units::length_in_angstrom(src.unit_x);
    const double py = src.size_y / src.ny * axis_units::length_in_angstrom(src.unit_y);
    if (px > 0.0 && py > 0.0 && std::isfinite(py / px)) aspect = py / px;
  }
  adopt_shape(*this, src);
  fill(*this, [&](int i, int j) {
    const double y = i - nx / 2.0, x = (j - ny / 2.0) * aspect;
    const double d2 = x * x + y * y;
    double theta = atan2_safe(y, x);
    while (theta < 0.0) theta += 2.0 * pi;
    if (alpha > 0.0)
      while (theta > alpha) theta -= alpha;
    const double B = h / std::cos(alpha / 2.0 - theta) * R;
    const double T = std::pow(B, p) / std::pow(R, p - 2.0);
    // A bound that is not a number (a power of a negative B) holds nothing.
    return d2 <= T ? 1.0 : 0.0;
  });
}

void immagini::smooth(int size, double w) {
  if (size < 0) size = 0;
  fresh_planes(*this, size, size, 1);
  fill(*this, [&](int i, int j) {
    const double a = wrap_offset(i, size), b = wrap_offset(j, size);
    return std::exp(-(a * a + b * b) / w / w);
  });
  centre[0] = static_cast<float>(size / 2);
  centre[1] = static_cast<float>(size / 2);
}

void immagini::gauss_pixels(const immagini& src, double w) {
  adopt_shape(*this, src);
  fill(*this, [&](int i, int j) {
    const double a = wrap_offset(i, nx), b = wrap_offset(j, ny);
    return std::exp(-(a * a + b * b) / (w * w));
  });
}

void gaussian_factors(const immagini& src, double a, double b, std::vector<double>& ex, std::vector<double>& ey) {
  // exp(-(x + y)) = exp(-x) exp(-y): one exponential per row and per column. A width of 0 gives
  // the limit of a vanishing width, 1 at the origin pixel and 0 elsewhere.
  const scaled_distance s(src, a, b);
  ex.resize(static_cast<size_t>(src.nx));
  ey.resize(static_cast<size_t>(src.ny));
  for (int i = 0; i < src.nx; i++) ex[i] = std::isnan(s.wx[i]) ? 1.0 : std::exp(-s.wx[i]);
  for (int j = 0; j < src.ny; j++) ey[j] = std::isnan(s.wy[j]) ? 1.0 : std::exp(-s.wy[j]);
}

void immagini::gaussian_beam(const immagini& src, double a, double b) {
  adopt_shape(*this, src);
  std::vector<double> ex, ey;
  gaussian_factors(*this, a, b, ex, ey);
  for (int i = 0; i < nx; i++) {
    float* row = re[i];
    const double e = ex[i];
    for (int j = 0; j < ny; j++) row[j] = static_cast<float>(e * ey[j]);
  }
}

void immagini::gauss_fourier(const immagini& src, double a) { gaussian_beam(src, a, a); }

void immagini::radial_gauss(const immagini& src, double a) {
  gauss_fourier(src, a);
  // r e^{-(r/a)^2} with r in the lengths of the gaussian's own width (pixels over non-square pixels
  // would stretch it along one axis).
  const double px = nx > 0 && size_x != 0.0 ? std::fabs(size_x) / nx : 1.0;
  const double py = ny > 0 && size_y != 0.0 ? std::fabs(size_y) / ny : 1.0;
  for (int i = 0; i < nx; i++) {
    const double ci = centered_index(nx, i) * px;
    for (int j = 0; j < ny; j++) {
      const double cj = centered_index(ny, j) * py;
      re[i][j] = static_cast<float>(re[i][j] * std::sqrt(ci * ci + cj * cj));
    }
  }
}

void immagini::log_radius(const immagini& src, double a) {
  adopt_shape(*this, src);
  const scaled_distance s(*this, a, a);
  fill(*this, [&](int i, int j) {
    const double v = s(i, j);
    return v > 1e-20 ? std::log(v) : std::log(1e-20);
  });
}

void immagini::inverse_power(const immagini& src, double a, int n) {
  adopt_shape(*this, src);
  const scaled_distance s(*this, a, a);
  fill(*this, [&](int i, int j) {
    const double v = s(i, j);
    return v > 1e-5 ? 1.0 / std::pow(v, n) : 1.0;
  });
}

void immagini::pinhole_ring(const immagini& src, int N, double b, double c) {
  adopt_shape(*this, src);
  const int hx = nx / 2, hy = ny / 2;
  for (double k = 0; k < N; k += 1.0) {
    const double ak = 2.0 * pi * k / N;
    const double ci = c * std::cos(ak) + hx, cj = c * std::sin(ak) + hy;
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++)
        if ((i - ci) * (i - ci) + (j - cj) * (j - cj) < b * b) re[i][j] = 1.0f;
  }
}

void immagini::sector_mask(const immagini& src, int N, double b, double c) {
  adopt_shape(*this, src);
  const int hx = nx / 2, hy = ny / 2;
  const double half_width = c != 0.0 ? b / c * 2.0 * 3.14156 : 0.0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const long di = i - hx, dj = j - hy;
      const long q = di * di + dj * dj;
      if (!(q > c * c)) continue;
      const float mt = mod_float(static_cast<float>(atan2_safe(static_cast<double>(dj), static_cast<double>(di))),
                                 6.28312f);
      for (double k = 0; k < N; k += 1.0) {
        const float phik = static_cast<float>(2.0 * pi * k / N - pi);
        if (std::fabs(mod_float(phik, 6.28312f) - mt) < half_width) {
          re[i][j] = 1.0f;
          break;
        }
      }
    }
}

void immagini::spiral_mask(const immagini& src, double a, double b, int c) {
  adopt_shape(*this, src);
  spiral_lines(*this, a);
  const int hy = ny / 2;
  fill(*this, [&](int i, int j) {
    const double u = static_cast<double>(i) / nx - 0.500001, v = static_cast<double>(j - hy) / ny;
    const double rho = std::sqrt(u * u + v * v);
    const double theta = atan2_safe(v, u);
    const double rt = a + b * mod_float(static_cast<float>(c * theta), static_cast<float>(2 * std::numbers::pi)) / (2 * std::numbers::pi);
    return std::fabs(rt - rho) < 0.1 * b ? 1.0 : 0.0;
  });
}

void immagini::spiral_mask_long(const immagini& src, double a, double b, int c) {
  adopt_shape(*this, src);
  spiral_lines(*this, a);
  const int hy = ny / 2;
  const float period = static_cast<float>(2.0 * pi * b / c);
  fill(*this, [&](int i, int j) {
    const double u = static_cast<double>(i) / nx - 0.500001, v = static_cast<double>(j - hy) / ny;
    const double rho = std::sqrt(u * u + v * v);
    const double theta = atan2_safe(v, u) + pi;
    const double rt = a + b * theta;
    return std::fabs(mod_float(static_cast<float>(rho - rt), period)) < 0.2 * b ? 1.0 : 0.0;
  });
}
