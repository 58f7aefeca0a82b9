// SPDX-License-Identifier: GPL-3.0-or-later
// Noise and signal levels of a power spectrum, Wiener filters, added Gaussian noise, uniform random
// images, images recorded electron by electron, and the normalisation of very bright images.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/random.h"
#include "image/immagini.h"
#include "image/result_geometry.h"
#include "processing/plane_helpers.h"

using processing::fresh_planes;
using processing::is_complex;

double immagini::noise_level(double& lo, double& hi) const {
  lo = hi = 0.0;
  if (nx < 1 || ny < 1) return 0.0;
  float big = re[0][0], c = re[0][0];
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const float v = re[i][j];
      if (v > big) big = v;
      if (v > 0.0f && v < c) c = v;
    }
  const double t = std::sqrt(std::fabs(static_cast<double>(c) * big));
  double sum_lo = 0.0, sum_hi = 0.0;
  long n_lo = 0, n_hi = 0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      if (i == 0 && j == 0) continue;
      const float v = re[i][j];
      if (v < t) {
        sum_lo += v;
        n_lo++;
      } else {
        sum_hi += v;
        n_hi++;
      }
    }
  // A class without values has the mean 0.
  lo = n_lo > 0 ? sum_lo / n_lo : 0.0;
  hi = n_hi > 0 ? sum_hi / n_hi : 0.0;
  return lo;
}

double immagini::central_mean() const {
  // The mean over the pixels strictly inside the central half: on an unshifted power spectrum the
  // highest frequencies, where white noise alone is left, so the mean is its power.
  double sum = 0.0;
  long count = 0;
  for (int i = nx / 4 + 1; i < 3 * nx / 4; i++)
    for (int j = ny / 4 + 1; j < 3 * ny / 4; j++) {
      sum += re[i][j];
      count++;
    }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

int immagini::wiener(const immagini& S, double n) {
  std::printf("thereshold of noise is %f\n", n);
  const int rows = std::min(nx, S.nx), columns = std::min(ny, S.ny);
  const bool c = is_complex(*this);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      const double s = S.re[i][j];
      const double w = s + n != 0.0 ? s / (s + n) : 1.0;
      re[i][j] = static_cast<float>(re[i][j] * w);
      if (c) im[i][j] = static_cast<float>(im[i][j] * w);
    }
  return 0;
}

immagini& immagini::wiener2(const immagini& S, double n, int flag) {
  if (nx != S.nx || ny != S.ny)
    fresh_planes(*this, S.nx, S.ny, 1);  // the filter needs S's size
  else
    to_real();
  std::printf("thereshold of noise is %e\n", n);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double s = S.re[i][j];
      double w;
      if (flag != 0) {
        w = s + n != 0.0 ? s / (s + n) : 1.0;
      } else if (s == 0.0) {
        w = 1.0;
      } else {
        w = (s - n) / s;
        if (w < 0.0) w = 0.0;
      }
      re[i][j] = static_cast<float>(w);
    }
  set_name("wien filter");
  return *this;
}

// Additive Gaussian noise whose variance is v times the image's own variance: the signal-to-noise
// model of a recording with read-out noise, not of counted electrons, so the noisy values are
// kept as they come (a negative offset or a negative image stays negative; ratio 0 and offset 0
// leave the image as it was). A complex image (a wave) gets circular noise: the variance is that of
// the complex values, E|z - mean z|^2, split evenly between the two planes, so the noise does not
// depend on the wave's global phase; the offset is real.
void immagini::add_noise(double v, float b) {
  if (nx < 1 || ny < 1) return;
  const bool c = is_complex(*this);
  const double count = static_cast<double>(nx) * ny;
  double mean_re = 0.0, mean_im = 0.0, var = 0.0;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      mean_re += re[i][j];
      if (c) mean_im += im[i][j];
    }
  mean_re /= count;
  mean_im /= count;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double d = re[i][j] - mean_re, e = c ? im[i][j] - mean_im : 0.0;
      var += d * d + e * e;
    }
  var /= count;
  const double sigma = std::sqrt(v * var);
  std::printf("added noise with sigma=%e var=%e\n", sigma, sigma * sigma);
  const double per_plane = c ? sigma / std::sqrt(2.0) : sigma;
  // A new pattern on every call: the state is drawn from the shared generator (seeded from the
  // time in the program, fixed by tests that need repeatable draws).
  unsigned state = static_cast<unsigned>(rand_int(32767)) * 32768u + static_cast<unsigned>(rand_int(32767)) + 1u;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      re[i][j] = static_cast<float>(re[i][j] + per_plane * rand_gauss(&state) + b);
      if (c) im[i][j] = static_cast<float>(im[i][j] + per_plane * rand_gauss(&state));
    }
}

int immagini::fill_random(double a, double b) {
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) re[i][j] = static_cast<float>(a + rand_uniform(0.0) * (b - a));
  return nx;
}

// Random draws a single-electron image may take (a few minutes); beyond it the count is refused
// with -2 and nothing placed.
constexpr double kSingleElectronDrawLimit = 4294967296.0;

int immagini::single_electron(const immagini& P_in, int n) {
  const immagini P(P_in);  // P may be this image
  fresh_planes(*this, P.nx, P.ny, 1);
  // The counts lie on P's grid: its extents, units and centre.
  result_geometry::apply(*this, P, result_geometry::kind::same);
  if (n < 1) return -3;  // no electron is no image
  if (P.nx < 1 || P.ny < 1) return 0;
  const bool c = is_complex(P);
  // A complex image is a wave: an electron lands with the probability |psi|^2.
  auto prob = [&](int i, int j) -> double {
    return c ? double(P.re[i][j]) * P.re[i][j] + double(P.im[i][j]) * P.im[i][j] : P.re[i][j];
  };
  double big = 0.0;
  for (int i = 0; i < P.nx; i++)
    for (int j = 0; j < P.ny; j++)
      if (std::isfinite(prob(i, j))) big = std::max(big, prob(i, j));
  if (!(big > 0.0)) {
    // Rejection sampling would never accept a hit.
    std::printf("single electron image: the probability image has no positive value\n");
    return -1;
  }
  // Each hit takes nx ny max / sum draws on average: beyond 2^32 draws (minutes) the count is
  // refused before anything is drawn.
  double sum = 0.0;
  for (int i = 0; i < P.nx; i++)
    for (int j = 0; j < P.ny; j++) sum += std::max(0.0, static_cast<double>(prob(i, j)));
  const double draws = static_cast<double>(n) * P.nx * P.ny * big / sum;
  if (!(draws <= kSingleElectronDrawLimit)) {
    std::printf("single electron image: %d electrons need about %.3g draws, beyond %.3g\n", n, draws,
                kSingleElectronDrawLimit);
    return -2;
  }
  int accepted = 0;
  while (accepted < n) {
    const int i = rand_int(nx), j = rand_int(ny);
    const double u = rand_uniform(0.0);
    if (u * big < prob(i, j)) {
      re[i][j] += 1.0f;
      accepted++;
      if (accepted % 10000 == 0) std::printf("%d \n", accepted);
    }
  }
  return 0;
}

void immagini::normalise_if_large() {
  const double m = mean_value();
  if (m > 500000.0) div_constant(static_cast<float>(m));
}
