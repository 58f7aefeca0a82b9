// SPDX-License-Identifier: GPL-3.0-or-later
// Fresnel propagation of a wave held in an image, with or without beam tilt, and the propagated
// intensity averaged over a disc of tilts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/slice_numerics.h"
#include "image/axis_units.h"
#include "image/immagini.h"

// The row loops (element-wise complex products and plane copies) are vectorised; element-wise
// float operations give the same numbers either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

namespace {

// Propagator factors exp(-i pi dz (lambda k^2 - 2 k tan t)) along one axis of n samples whose
// frequency grid comes from the real-space length L.
void axis_factors(int n, double L, double dz, double lambda, double tan_t, std::vector<float>& k2,
                  std::vector<float>& f_re, std::vector<float>& f_im) {
  constexpr double pi = 3.141592;
  std::vector<float> k(static_cast<size_t>(n)), pos(static_cast<size_t>(n));
  k2.resize(static_cast<size_t>(n));
  f_re.resize(static_cast<size_t>(n));
  f_im.resize(static_cast<size_t>(n));
  freq_axis(k.data(), k2.data(), pos.data(), n, static_cast<float>(L));
  for (size_t i = 0; i < static_cast<size_t>(n); i++) {
    const double phi = pi * dz * (lambda * k[i] * k[i] - 2.0 * k[i] * tan_t);
    f_re[i] = static_cast<float>(std::cos(phi));
    f_im[i] = static_cast<float>(-std::sin(phi));
  }
}

}  // namespace

void immagini::propagate(float dz, float kev, double tilt_x, double tilt_y) {
  if (nx < 1 || ny < 1) return;
  if (type != 2 || im == nullptr) {
    // The transform of a wave is complex; a real plane gets a zero imaginary plane first.
    const double one[2] = {1.0, 0.0};
    mul_complex_constant(one);
  }
  const double lambda = wavelength(kev);
  // The real-space lengths in A from the transform's frequency extents, each through its unit (a
  // wave in nm has its transform in 1/nm). An axis in another unit is read as 1/A, as it stands.
  double ux = axis_units::frequency_unit_in_reciprocal_angstrom(unit_x);
  double uy = axis_units::frequency_unit_in_reciprocal_angstrom(unit_y);
  if (!(ux > 0)) ux = 1.0;
  if (!(uy > 0)) uy = 1.0;
  const double Lx = nx / (size_x * ux), Ly = ny / (size_y * uy);
  std::vector<float> kx2, ky2, px_re, px_im, py_re, py_im;
  axis_factors(nx, Lx, dz, lambda, std::tan(tilt_x), kx2, px_re, px_im);
  axis_factors(ny, Ly, dz, lambda, std::tan(tilt_y), ky2, py_re, py_im);
  // 0.7 of the smaller Nyquist frequency, squared and raised by 1e10: a limit no frequency reaches.
  const double kc = 0.7 * std::min(nx / (2.0 * Lx), ny / (2.0 * Ly));
  const float limit = static_cast<float>(std::min(kc * kc * 1e10, 1e38));
  const float kx2_max = *std::max_element(kx2.begin(), kx2.end());
  const float ky2_max = *std::max_element(ky2.begin(), ky2.end());
  if (kx2_max + ky2_max >= limit) {
    ::propagate(re, im, px_re.data(), px_im.data(), py_re.data(), py_im.data(), kx2.data(), ky2.data(), limit, nx,
                ny);
    return;
  }
  // No frequency reaches the limit (the usual case): each row is multiplied by px[i] py[j] in one
  // branch-free pass.
  std::vector<float> f_re(static_cast<size_t>(ny)), f_im(static_cast<size_t>(ny));
  for (int i = 0; i < nx; i++) {
    const float a = px_re[static_cast<size_t>(i)], b = px_im[static_cast<size_t>(i)];
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (size_t j = 0; j < static_cast<size_t>(ny); j++) {
      f_re[j] = py_re[j] * a - py_im[j] * b;
      f_im[j] = py_re[j] * b + py_im[j] * a;
    }
    float* __restrict wr = re[i];
    float* __restrict wi = im[i];
    const float* __restrict fr = f_re.data();
    const float* __restrict fi = f_im.data();
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int j = 0; j < ny; j++) {
      const float r = wr[j], m = wi[j];
      wr[j] = r * fr[j] - m * fi[j];
      wi[j] = r * fi[j] + m * fr[j];
    }
  }
}

void immagini::propagate_untilted(float dz, float kev) { propagate(dz, kev, 0.0, 0.0); }

void immagini::propagate_tilt_average(float dz, float kev, double radius) {
  immagini sum;
  int used = 0;
  for (int j = -3; j <= 3; j++)
    for (int k = -3; k <= 3; k++) {
      const double tx = radius * j / 3.0, ty = radius * k / 3.0;
      if (!(radius * radius > tx * tx + ty * ty)) continue;
      immagini c(*this);
      std::printf("tilt %e %e \n", tx, ty);
      c.fft_inplace_plus();
      c.propagate(dz, kev, tx, ty);
      c.fft_inplace_minus();
      immagini d;
      d.square(c);
      if (used == 0)
        sum = d;
      else
        sum.add_inplace(d);
      used++;
    }
  if (used == 0) {
    // A radius of 0 leaves no tilt inside the disc: the untilted intensity is the average.
    immagini c(*this);
    c.fft_inplace_plus();
    c.propagate(dz, kev, 0.0, 0.0);
    c.fft_inplace_minus();
    sum.square(c);
    used = 1;
  }
  sum.div_constant(static_cast<float>(used));
  assign(sum);
}
