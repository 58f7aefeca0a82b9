// SPDX-License-Identifier: GPL-3.0-or-later
// A weak Gaussian phase object and its intensities propagated exactly (Fresnel, in double precision):
// the focal series against which the transport-of-intensity retrievals are measured.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "image/immagini.h"
#include "tests/processing/image_fixtures.h"

namespace fixtures {

// In-place double-precision radix-2 transform of n samples spaced by stride, exp(sign i ...).
inline void fft_line(std::complex<double>* a, int n, int stride, int sign) {
  std::vector<std::complex<double>> v(static_cast<size_t>(n));
  for (int k = 0; k < n; k++) v[k] = a[static_cast<size_t>(k) * stride];
  for (int i = 1, j = 0; i < n; i++) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(v[i], v[j]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, sign * 2 * M_PI / len);
    for (int i = 0; i < n; i += len) {
      std::complex<double> t = 1.0;
      for (int k = 0; k < len / 2; k++, t *= w) {
        const std::complex<double> u = v[i + k], x = v[i + k + len / 2] * t;
        v[i + k] = u + x;
        v[i + k + len / 2] = u - x;
      }
    }
  }
  for (int k = 0; k < n; k++) a[static_cast<size_t>(k) * stride] = v[k];
}

inline void fft2(std::vector<std::complex<double>>& a, int n, int sign) {
  for (int i = 0; i < n; i++) fft_line(a.data() + static_cast<size_t>(i) * n, n, 1, sign);
  for (int j = 0; j < n; j++) fft_line(a.data() + j, n, n, sign);
}

// Relativistic wavelength in angstrom, from h, m, e and c directly.
inline double electron_wavelength(double kev) {
  const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
  const double V = kev * 1e3;
  return h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
}

// A uniformly attenuated Gaussian phase object on 256 x 256 pixels of `pixel` x `pixel_y` angstrom
// (along rows, along columns), and its intensities propagated exactly (Fresnel, in double precision)
// by -5000, 0 and +5000 A at 200 kV.
struct exact_series {
  static constexpr int n = 256;
  static constexpr double amplitude = 0.8, peak = 0.4, sigma = 13.0, dz = 5000.0, kev = 200.0;
  double pixel, pixel_y, contrast;
  immagini minus, zero, plus;
  // contrast: a broad amplitude bump of that relative height beside the phase bump.
  exact_series(double px, double py, double amplitude_contrast = 0.0)
      : pixel(px), pixel_y(py), contrast(amplitude_contrast) {
    minus = at(-dz);
    zero = at(0.0);
    plus = at(dz);
  }
  double phase(int i, int j) const {
    const double x = (i - n / 2) * pixel, y = (j - n / 2) * pixel_y;
    return peak * std::exp(-(x * x + y * y) / (2 * sigma * sigma));
  }
  double modulus(int i, int j) const {
    const double x = (i - n / 2) * pixel - 1.5 * sigma, y = (j - n / 2) * pixel_y;
    return amplitude * (1 + contrast * std::exp(-(x * x + y * y) / (8 * sigma * sigma)));
  }
  immagini at(double z) const {
    const double lambda = electron_wavelength(kev), L = n * pixel, Ly = n * pixel_y;
    std::vector<std::complex<double>> w(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) w[static_cast<size_t>(i) * n + j] = std::polar(modulus(i, j), phase(i, j));
    fft2(w, n, -1);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double kx = (i <= n / 2 ? i : i - n) / L, ky = (j <= n / 2 ? j : j - n) / Ly;
        w[static_cast<size_t>(i) * n + j] *= std::polar(1.0 / (n * n), -M_PI * lambda * z * (kx * kx + ky * ky));
      }
    fft2(w, n, +1);
    immagini img = real_image(n, n, [&](int i, int j) { return std::norm(w[static_cast<size_t>(i) * n + j]); });
    img.set_size(L, Ly);
    return img;
  }
  // Largest deviation from the phase over the central half, the mean of each removed there,
  // relative to the peak phase.
  double error(const immagini& P) const {
    const int lo = n / 4, hi = 3 * n / 4;
    double mp = 0, mo = 0;
    for (int i = lo; i < hi; i++)
      for (int j = lo; j < hi; j++) {
        mp += P.re[i][j];
        mo += phase(i, j);
      }
    mp /= (hi - lo) * (hi - lo);
    mo /= (hi - lo) * (hi - lo);
    double worst = 0;
    for (int i = lo; i < hi; i++)
      for (int j = lo; j < hi; j++) worst = std::max(worst, std::fabs((P.re[i][j] - mp) - (phase(i, j) - mo)));
    return worst / peak;
  }
};

}  // namespace fixtures
