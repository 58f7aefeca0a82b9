// SPDX-License-Identifier: GPL-3.0-or-later
// Small image builders and comparisons shared by the processing tests.
#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

#include "image/immagini.h"

namespace fixtures {

inline immagini real_image(int rows, int columns, const std::function<double(int, int)>& f) {
  immagini img(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) img.re[i][j] = static_cast<float>(f(i, j));
  img.set_name("src");
  return img;
}

inline immagini complex_image(int rows, int columns, const std::function<double(int, int)>& fr,
                              const std::function<double(int, int)>& fi) {
  immagini img(rows, columns, 2);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      img.re[i][j] = static_cast<float>(fr(i, j));
      img.im[i][j] = static_cast<float>(fi(i, j));
    }
  img.set_name("src");
  return img;
}

inline double mse(const immagini& a, const immagini& b) {
  double s = 0.0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      const double d = a.re[i][j] - b.re[i][j];
      s += d * d;
    }
  return s / (static_cast<double>(a.nx) * a.ny);
}

inline double correlation(const immagini& a, const immagini& b) {
  const double n = static_cast<double>(a.nx) * a.ny;
  double ma = 0, mb = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      ma += a.re[i][j];
      mb += b.re[i][j];
    }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      const double x = a.re[i][j] - ma, y = b.re[i][j] - mb;
      sab += x * y;
      saa += x * x;
      sbb += y * y;
    }
  return sab / std::sqrt(saa * sbb);
}

inline double max_abs_diff(const immagini& a, const immagini& b) {
  double m = 0.0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) m = std::max(m, static_cast<double>(std::fabs(a.re[i][j] - b.re[i][j])));
  return m;
}

// Mean of a over the pixels where mask is above 0.5.
inline double mean_at(const immagini& a, const immagini& mask) {
  double s = 0;
  int c = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++)
      if (mask.re[i][j] > 0.5f) {
        s += a.re[i][j];
        c++;
      }
  return c > 0 ? s / c : 0.0;
}

// 40 unit dots at distinct random pixels of an n x n image.
inline immagini dots(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pick(0, n - 1);
  immagini img = real_image(n, n, [](int, int) { return 0.0; });
  int placed = 0;
  while (placed < 40) {
    const int i = pick(gen), j = pick(gen);
    if (img.re[i][j] != 0.0f) continue;
    img.re[i][j] = 1.0f;
    placed++;
  }
  return img;
}

// Circular convolution of x with the kernel k (origin at pixel (0, 0)), computed directly.
inline immagini circular_convolution(const immagini& x, const immagini& k) {
  const int n = x.nx, m = x.ny;
  immagini r = real_image(n, m, [](int, int) { return 0.0; });
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      if (x.re[i][j] == 0.0f) continue;
      for (int p = 0; p < n; p++)
        for (int q = 0; q < m; q++) r.re[(i + p) % n][(j + q) % m] += x.re[i][j] * k.re[p][q];
    }
  return r;
}

// Unit-sum Gaussian of deviation sigma pixels with its peak at pixel (0, 0), wrapped.
inline immagini unit_gaussian(int n, double sigma) {
  auto w = [n](int i) { return static_cast<double>(i <= n / 2 ? i : i - n); };
  immagini g = real_image(n, n, [&](int i, int j) {
    return std::exp(-(w(i) * w(i) + w(j) * w(j)) / (2 * sigma * sigma));
  });
  const double s = g.total();
  g.scale_inplace_d(1.0 / s);
  return g;
}

inline void add_gaussian_noise(immagini& img, double sigma, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> nd(0.0, sigma);
  for (int i = 0; i < img.nx; i++)
    for (int j = 0; j < img.ny; j++) img.re[i][j] = static_cast<float>(img.re[i][j] + nd(gen));
}

}  // namespace fixtures

namespace fixtures {

// In-place separable discrete Fourier transform of an n x m row-major array in double precision:
// sign -1 is exp(-2 pi i ...), +1 exp(+2 pi i ...); unscaled.
inline void dft2(std::vector<std::complex<double>>& a, int n, int m, int sign) {
  auto pass = [&](int len, int count, int stride, int step) {
    std::vector<std::complex<double>> tw(static_cast<size_t>(len)), line(static_cast<size_t>(len));
    for (int k = 0; k < len; k++) tw[k] = std::polar(1.0, sign * 2 * M_PI * k / len);
    for (int c = 0; c < count; c++) {
      for (int k = 0; k < len; k++) {
        std::complex<double> s = 0;
        for (int x = 0; x < len; x++) s += a[static_cast<size_t>(c) * step + static_cast<size_t>(x) * stride] * tw[(static_cast<long>(k) * x) % len];
        line[k] = s;
      }
      for (int k = 0; k < len; k++) a[static_cast<size_t>(c) * step + static_cast<size_t>(k) * stride] = line[k];
    }
  };
  pass(m, n, 1, m);  // along each row
  pass(n, m, m, 1);  // along each column
}

}  // namespace fixtures
