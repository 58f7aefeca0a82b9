// SPDX-License-Identifier: GPL-3.0-or-later
// Preparing a slice potential for the multislice: scaling, band limit, transmission function,
// shift by whole steps, and the transmission of the probe.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/fft_radix2.h"
#include "foundation/slice_numerics.h"
#include "image/fft_plans.h"
#include "image/fft_rows.h"
#include "image/result_geometry.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"

namespace {
// Frequency axis (1/angstrom) of n samples over length: the potential's own grid, so that a
// potential larger than the probe is never indexed past the probe's axes.
std::vector<float> own_axis(int n, double length) {
  std::vector<float> k(static_cast<size_t>(n)), k2(static_cast<size_t>(n)), pos(static_cast<size_t>(n));
  freq_axis(k.data(), k2.data(), pos.data(), n, static_cast<float>(length));
  return k;
}

int wrap(int i, int n) { return ((i % n) + n) % n; }
}  // namespace

void potenziale::scale_sigma(double E) {
  const float f = static_cast<float>(interaction_sigma(E) * 0.001 / (wavelength(E) * (1 + E * (1.0 / 511))));
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) re[i][j] *= f;
}

int potenziale::band_limit(float fraction) {
  double wx, wy;
  get_size(wx, wy);
  const double dmax = std::max(2 * wy / ny, 2 * wx / nx);
  std::printf("Maximum symmetrical resolution set to %g Angstroms\n", dmax);
  const double limit = fraction / (dmax * dmax);
  if (check_grid() != 0) return -1;
  const bool was_real = im == nullptr;
  make_complex();
  if (fft2D(re, im, nx, ny, 1) != 0) return -1;
  for (int i = 0; i < nx; i++) {
    const int ix = i < nx / 2 ? i : i - nx;
    for (int j = 0; j < ny; j++) {
      const int iy = j < ny / 2 ? j : j - ny;
      if (ix * ix / (wx * wx) + iy * iy / (wy * wy) >= limit) re[i][j] = im[i][j] = 0.f;
    }
  }
  fft2D(re, im, nx, ny, -1);
  if (was_real) make_real();
  return 0;
}

int potenziale::transmission(const probe_cl& probe, int mode) {
  if (check_grid() != 0) return -1;
  make_complex();
  const double b = mode == 1 ? probe.lambda * probe.gamma : interaction_sigma(probe.E) * 0.001;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const float phase = static_cast<float>(b * re[i][j]);
      re[i][j] = std::cos(phase);
      im[i][j] = std::sin(phase);
    }
  fft2D(re, im, nx, ny, 1);
  double wx, wy;
  get_size(wx, wy);
  const std::vector<float> kx = own_axis(nx, wx), ky = own_axis(ny, wy);
  const float k2max = static_cast<float>(probe.k2max);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      if (kx[i] * kx[i] + ky[j] * ky[j] >= k2max) re[i][j] = im[i][j] = 0.f;
  fft2D(re, im, nx, ny, -1);
  return 0;
}

void potenziale::shift(potenziale& target, const potenziale& source, const probe_cl& /*probe*/, int ix, int iy) {
  double wx, wy;
  source.get_size(wx, wy);
  if (&target != &source) {
    if (target.nx != source.nx || target.ny != source.ny) {
      target.fresh_planes(source.nx);  // potentials are square
    }
    target.make_complex();
  }
  const std::vector<float> kx = own_axis(source.nx, wx), ky = own_axis(source.ny, wy);
  // A whole cell is the grid's width over its repetitions: ix cells move by ix wx / nrep_x.
  const double cx = ix * wx / std::max(source.nrep_x, 1), dy = iy * wy / std::max(source.nrep_y, 1);
  for (int i = 0; i < source.nx; i++)
    for (int j = 0; j < source.ny; j++) {
      const float phase = static_cast<float>(6.2831854 * (cx * kx[i] + dy * ky[j]));
      const float cr = std::cos(phase), ci = std::sin(phase);
      const float sr = source.re[i][j], si = source.im != nullptr ? source.im[i][j] : 0.f;
      if (target.im == nullptr) target.make_complex();
      target.re[i][j] = sr * cr - si * ci;
      target.im[i][j] = sr * ci + si * cr;
    }
  if (&target != &source) {
    // The target is the source moved: its grid and calibration, in whichever space the source is
    // (a potential in reciprocal space keeps its 1/A extents and units).
    result_geometry::apply(target, source, result_geometry::kind::same);
    target.nrep_x = source.nrep_x;
    target.nrep_y = source.nrep_y;
    target.c = source.c;
  }
}

namespace {

// n samples of the wave times the transmission function (imaginary part null: real). Runs on
// vector lanes; products are not fused, so every machine gives the same numbers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "fp-contract=off")
#endif
__attribute__((target_clones("arch=x86-64-v3", "default"))) void transmit_piece(
    float* __restrict pr, float* __restrict pi, const float* __restrict ar, const float* __restrict ai, int n) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  if (ai == nullptr) {
    for (int k = 0; k < n; k++) {
      pr[k] *= ar[k];
      pi[k] *= ar[k];
    }
    return;
  }
  for (int k = 0; k < n; k++) {
    const float br = pr[k], bi = pi[k];
    pr[k] = ar[k] * br - ai[k] * bi;
    pi[k] = ar[k] * bi + ai[k] * br;
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// Rows i0 .. i1 - 1 of the wave times the transmission function.
void transmit_rows(const potenziale& potential, probe_cl& probe, int i0, int i1) {
  const int n = potential.nx, m = potential.ny;
  for (int i = i0; i < i1; i++) {
    const float* vr = potential.re[wrap(probe.ix0 + i, n)];
    const float* vi = potential.im != nullptr ? potential.im[wrap(probe.ix0 + i, n)] : nullptr;
    // The window's row runs through the periodic potential in unbroken pieces.
    for (int j = 0; j < probe.npy;) {
      const int jj = wrap(probe.iy0 + j, m);
      const int len = std::min(probe.npy - j, m - jj);
      transmit_piece(probe.re[i] + j, probe.im[i] + j, vr + jj, vi != nullptr ? vi + jj : nullptr, len);
      j += len;
    }
  }
}

}  // namespace

void potenziale::transmit(const potenziale& potential, probe_cl& probe) {
  // On the threads of the wave's transforms, so that the step between them keeps their pace.
  fft_plans::parallel_rows(probe.npx, probe.npy, fft_rows::transform_threads(probe),
                           [&](int i0, int i1) { transmit_rows(potential, probe, i0, i1); });
}
