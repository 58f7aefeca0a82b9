// SPDX-License-Identifier: GPL-3.0-or-later
// The fast multislice stepper.
#include "simulation/multislice_kernel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "image/fft_plans.h"
#include "image/immagini.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"

namespace multislice {

grid grid::from(const immagini& image) {
  grid g;
  g.rows = image.nx;
  g.cols = image.ny;
  g.data.assign(2 * static_cast<size_t>(g.rows) * static_cast<size_t>(g.cols), 0.f);
  const bool complex = image.type == 2 && image.im != nullptr;
  for (int i = 0; i < g.rows; i++) {
    float* d = g.data.data() + 2 * static_cast<size_t>(i) * g.cols;
    for (int j = 0; j < g.cols; j++) {
      d[2 * j] = image.re[i][j];
      d[2 * j + 1] = complex ? image.im[i][j] : 0.f;
    }
  }
  return g;
}

wave::wave(size_t n) : p_(fftwf_alloc_complex(n)) {
  if (p_ == nullptr) throw std::bad_alloc();
  std::memset(p_, 0, sizeof(fftwf_complex) * n);
}

wave::~wave() { fftwf_free(p_); }

namespace {

// A plan of our own (a cached one may be replaced while the kernel lives): from the wisdom of the
// plan cache, which measures a size new to this machine once, else estimated.
fftwf_plan own_plan(int n, int m, int sign) {
  fft_plans::plan_2d(n, m, sign, true, 1);
  wave scratch(static_cast<size_t>(n) * static_cast<size_t>(m));
  fftwf_plan_with_nthreads(1);
  fftwf_plan p = fftwf_plan_dft_2d(n, m, scratch.data(), scratch.data(), sign, FFTW_MEASURE | FFTW_WISDOM_ONLY);
  if (p == nullptr) p = fftwf_plan_dft_2d(n, m, scratch.data(), scratch.data(), sign, FFTW_ESTIMATE);
  return p;
}

}  // namespace

kernel::kernel(const probe_cl& probe, const propagatore& prop) : n_(probe.npx), m_(probe.npy) {
  to_real_ = own_plan(n_, m_, FFTW_FORWARD);
  to_reciprocal_ = own_plan(n_, m_, FFTW_BACKWARD);
  kx2_.assign(probe.kx2, probe.kx2 + n_);
  ky2_.assign(probe.ky2, probe.ky2 + m_);
  const float k2max = static_cast<float>(probe.k2max);
  const float scale = 1.0f / (static_cast<float>(n_) * static_cast<float>(m_));
  prop_.assign(2 * size(), 0.f);
  for (int i = 0; i < n_; i++) {
    float* p = prop_.data() + 2 * static_cast<size_t>(i) * m_;
    for (int j = 0; j < m_; j++) {
      if (!(kx2_[i] < k2max && kx2_[i] + ky2_[j] < k2max)) continue;
      // The same products as the plain propagator (y factor first), then the scale.
      const float ar = prop.py_re[j], ai = prop.py_im[j], br = prop.px_re[i], bi = prop.px_im[i];
      p[2 * j] = (ar * br - ai * bi) * scale;
      p[2 * j + 1] = (ar * bi + ai * br) * scale;
    }
  }
}

kernel::~kernel() {
  if (to_real_ != nullptr) fftwf_destroy_plan(to_real_);
  if (to_reciprocal_ != nullptr) fftwf_destroy_plan(to_reciprocal_);
}

void kernel::load(const probe_cl& probe, fftwf_complex* w) const {
  for (int i = 0; i < n_; i++) {
    fftwf_complex* row = w + static_cast<size_t>(i) * m_;
    const float* re = probe.re[i];
    const float* im = probe.im[i];
    for (int j = 0; j < m_; j++) row[j][0] = re[j], row[j][1] = im[j];
  }
}

void kernel::store(const fftwf_complex* w, probe_cl& probe) const {
  for (int i = 0; i < n_; i++) {
    const fftwf_complex* row = w + static_cast<size_t>(i) * m_;
    float* re = probe.re[i];
    float* im = probe.im[i];
    for (int j = 0; j < m_; j++) re[j] = row[j][0], im[j] = row[j][1];
  }
}

void kernel::to_real(fftwf_complex* w) const { fftwf_execute_dft(to_real_, w, w); }

void kernel::to_reciprocal(fftwf_complex* w) const { fftwf_execute_dft(to_reciprocal_, w, w); }

void kernel::transmit(fftwf_complex* w, const grid& t, int ix0, int iy0) const {
  const int n = t.rows, m = t.cols;
  auto wrap = [](int v, int size) { return ((v % size) + size) % size; };
  for (int i = 0; i < n_; i++) {
    const float* trow = t.data.data() + 2 * static_cast<size_t>(wrap(ix0 + i, n)) * m;
    float* __restrict wrow = reinterpret_cast<float*>(w + static_cast<size_t>(i) * m_);
    for (int j = 0; j < m_;) {
      const int jj = wrap(iy0 + j, m);
      const int len = std::min(m_ - j, m - jj);
      float* __restrict a = wrow + 2 * j;
      const float* __restrict b = trow + 2 * jj;
      for (int k = 0; k < len; k++) {
        const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
        a[2 * k] = br * ar - bi * ai;
        a[2 * k + 1] = br * ai + bi * ar;
      }
      j += len;
    }
  }
}

void kernel::propagate(fftwf_complex* w) const {
  float* __restrict a = reinterpret_cast<float*>(w);
  const float* __restrict b = prop_.data();
  const size_t n = size();
  for (size_t k = 0; k < n; k++) {
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    a[2 * k] = ar * br - ai * bi;
    a[2 * k + 1] = ar * bi + ai * br;
  }
}

void kernel::step(fftwf_complex* w, const grid& t, int ix0, int iy0) const {
  to_real(w);
  transmit(w, t, ix0, iy0);
  to_reciprocal(w);
  propagate(w);
}

double kernel::detect(const fftwf_complex* w, const std::vector<double>& k2_inner, const std::vector<double>& k2_outer,
                      double* signal) const {
  const size_t rings = k2_inner.size();
  for (size_t r = 0; r < rings; r++) signal[r] = 0.0;
  double total = 0;
  for (int i = 0; i < n_; i++) {
    const fftwf_complex* row = w + static_cast<size_t>(i) * m_;
    for (int j = 0; j < m_; j++) {
      const double v = double(row[j][0]) * row[j][0] + double(row[j][1]) * row[j][1];
      total += v;
      const double k2 = double(kx2_[i]) + ky2_[j];
      for (size_t r = 0; r < rings; r++)
        if (k2_inner[r] <= k2 && k2 <= k2_outer[r]) signal[r] += v;
    }
  }
  return total;
}

}  // namespace multislice
