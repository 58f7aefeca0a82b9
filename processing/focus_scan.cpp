// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/result_geometry.h"
#include "processing/focus_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/alloc2d.h"
#include "image/fft_plans.h"
#include "processing/plane_helpers.h"
#include "processing/transform_buffers.h"

namespace {

void load(fftwf_complex* buffer, const immagini& img) {
  const int columns = img.ny;
  const bool complex_image = img.type == 2 && img.im != nullptr;
  for (int i = 0; i < img.nx; i++) {
    float* b = reinterpret_cast<float*>(buffer + static_cast<size_t>(i) * columns);
    const float* r = img.re[i];
    const float* m = complex_image ? img.im[i] : nullptr;
    for (int j = 0; j < columns; j++) {
      b[2 * j] = r[j];
      b[2 * j + 1] = m != nullptr ? m[j] : 0.0f;
    }
  }
}

// The separable Gaussian exp(-(x/wx)^2) exp(-(y/wy)^2) of gauss_fourier written into a buffer, its
// values scaled by `scale`.
void load_gaussian(fftwf_complex* buffer, int rows, int columns, const std::vector<double>& ex,
                   const std::vector<double>& ey, double scale) {
  for (int i = 0; i < rows; i++) {
    float* b = reinterpret_cast<float*>(buffer + static_cast<size_t>(i) * columns);
    const double e = ex[static_cast<size_t>(i)] * scale;
    for (int j = 0; j < columns; j++) {
      b[2 * j] = static_cast<float>(e * ey[static_cast<size_t>(j)]);
      b[2 * j + 1] = 0.0f;
    }
  }
}

// Four-lane single-precision vectors (SSE on every x86-64).
typedef float v4f __attribute__((vector_size(16)));
typedef int v4i __attribute__((vector_size(16)));

// Natural logarithm of positive normal floats, four at a time without branches: the mantissa m in
// [sqrt(1/2), sqrt(2)) from the bits, then the classic single-precision polynomial for log(1 + x)
// (relative error about 1e-7). The library's log, one value at a time, would cost more than the
// transforms of a scan step.
inline v4f fast_log4(v4f v) {
  const v4i bits = reinterpret_cast<v4i>(v);
  v4f e = __builtin_convertvector(((bits >> 23) & 0xff) - 126, v4f);
  v4f m = reinterpret_cast<v4f>((bits & 0x007fffff) | 0x3f000000);  // [0.5, 1)
  const v4i small = m < 0.707106781f;
  e = small ? e - 1.0f : e;
  const v4f x = small ? m + m - 1.0f : m - 1.0f;
  const v4f z = x * x;
  v4f y = 7.0376836292e-2f * x - 1.1514610310e-1f;
  y = y * x + 1.1676998740e-1f;
  y = y * x - 1.2420140846e-1f;
  y = y * x + 1.4249322787e-1f;
  y = y * x - 1.6668057665e-1f;
  y = y * x + 2.0000714765e-1f;
  y = y * x - 2.4999993993e-1f;
  y = y * x + 3.3333331174e-1f;
  y = y * x * z;
  y += -2.12194440e-4f * e;
  y += -0.5f * z;
  return x + y + 0.693359375f * e;
}

// Entropy -sum p log p, p = v / sum, of the real parts v of an interleaved complex array (only the
// terms with p > 0). It does not depend on a common scale of the values, so the unscaled result of
// a backward transform can be measured directly.
double entropy_of_real_parts(const float* w, size_t count) {
  // The real parts of values k .. k + 3.
  auto real_parts = [w](size_t k) {
    v4f lo, hi;
    std::memcpy(&lo, w + 2 * k, sizeof lo);
    std::memcpy(&hi, w + 2 * k + 4, sizeof hi);
    return __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
  };
  constexpr size_t block = 1024;
  const size_t whole = count & ~static_cast<size_t>(3);
  double sum = 0.0;
  for (size_t k = 0; k < whole;) {
    const size_t end = std::min(whole, k + block);
    v4f s = {0, 0, 0, 0};
    for (; k < end; k += 4) s += real_parts(k);
    sum += static_cast<double>(s[0]) + s[1] + s[2] + s[3];
  }
  for (size_t k = whole; k < count; k++) sum += w[2 * k];
  if (sum == 0.0) return 0.0;
  const float sign = sum > 0 ? 1.0f : -1.0f;
  // Four lanes over blocks of 1024 values in single precision, blocks added in double precision.
  double vlogv = 0.0, total = 0.0;
  size_t k = 0;
  while (k < whole) {
    const size_t end = std::min(whole, k + block);
    v4f acc = {0, 0, 0, 0}, tot = {0, 0, 0, 0};
    for (; k < end; k += 4) {
      const v4f v = real_parts(k);
      const v4f sv = sign * v;
      const v4i kept = sv > 0.0f;
      const v4f one = {1, 1, 1, 1}, zero = {0, 0, 0, 0};
      const v4f kv = kept ? v : zero;
      acc += kv * fast_log4(kept ? sv : one);
      tot += kv;
    }
    vlogv += static_cast<double>(acc[0]) + acc[1] + acc[2] + acc[3];
    total += static_cast<double>(tot[0]) + tot[1] + tot[2] + tot[3];
  }
  for (; k < count; k++) {
    const float v = w[2 * k];
    if (sign * v > 0.0f) {
      vlogv += v * std::log(sign * v);
      total += v;
    }
  }
  // -sum (v / sum) log(v / sum) = (total log|sum| - sum v log|v|) / sum.
  return (total * std::log(std::fabs(sum)) - vlogv) / sum;
}

}  // namespace

void gaussian_blur(const immagini& a, double r, int kind, immagini& result, immagini* kernel) {
  const int rows = a.nx, columns = a.ny;
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  // The Gaussian in physical units through the library transforms: the kernel is written straight
  // into the transform buffer, normalised by the product of its row and column sums.
  const bool library = immagini::get_fftw() != 0 || !a.is_pow2();
  if (kind == 0 && library && a.has_content() && rows > 0 && columns > 0) {
    fftwf_complex* A = processing::cached_buffer(0, count);
    fftwf_complex* B = processing::cached_buffer(1, count);
    fftwf_plan plus = fft_plans::plan_2d(rows, columns, FFTW_BACKWARD, true, 1);
    fftwf_plan minus = fft_plans::plan_2d(rows, columns, FFTW_FORWARD, true, 2);
    if (A != nullptr && B != nullptr && plus != nullptr && minus != nullptr) {
      std::vector<double> ex, ey;
      gaussian_factors(a, r, r, ex, ey);
      double sx = 0, sy = 0;
      for (double v : ex) sx += v;
      for (double v : ey) sy += v;
      const double total = sx * sy;
      load_gaussian(B, rows, columns, ex, ey, total != 0.0 ? 1.0 / total : 1.0);
      load(A, a);
      fftwf_execute_dft(plus, A, A);
      fftwf_execute_dft(plus, B, B);
      float* p = reinterpret_cast<float*>(A);
      const float* q = reinterpret_cast<const float*>(B);
      for (size_t k = 0; k < count; k++) {
        const float are = p[2 * k], aim = p[2 * k + 1], bre = q[2 * k], bim = q[2 * k + 1];
        p[2 * k] = are * bre - aim * bim;
        p[2 * k + 1] = are * bim + aim * bre;
      }
      fftwf_execute_dft(minus, A, A);
      float** re = float2D<float>(rows, columns, "im_real");
      const float scale = static_cast<float>(1.0 / static_cast<double>(count));
      for (int i = 0; i < rows; i++) {
        const float* s = p + 2 * static_cast<size_t>(i) * columns;
        float* d = re[i];
        for (int j = 0; j < columns; j++) d[j] = s[2 * j] * scale;
      }
      result.take_planes(re, nullptr, rows, columns, 1);
      result.reset_roi();
      std::memcpy(result.params, a.params, sizeof(float) * image_header_slots);
      result_geometry::apply(result, a, result_geometry::kind::same);
      if (kernel != nullptr) {
        kernel->gauss_fourier(a, r);
        kernel->scale_inplace_d(total != 0.0 ? 1.0 / total : 1.0);
      }
      return;
    }
  }
  immagini k;
  if (kind == 1)
    k.gauss_pixels(a, r);
  else if (kind == 2)
    k.lorentzian(a, r);
  else
    k.gauss_fourier(a, r);
  double sum = k.total();
  if (sum == 0.0) sum = 1.0;
  k.scale_inplace_d(1.0 / sum);
  const immagini c = a.is_pow2() ? immagini::convolve(a, k) : immagini::convolve_fft(a, k);
  result.real_part(c);
  if (kernel != nullptr) kernel->assign(k);
}

deconvolution_scorer::deconvolution_scorer(const immagini& g) : source_(g) {
  rows_ = g.nx;
  columns_ = g.ny;
  if (rows_ < 1 || columns_ < 1 || g.re == nullptr) return;
  const size_t count = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
  g_ = fftwf_alloc_complex(count);
  work_ = fftwf_alloc_complex(count);
  // One thread, as the radix-2 transform whose numbers these reproduce.
  plus_ = fft_plans::plan_2d(rows_, columns_, FFTW_BACKWARD, true, 1);
  minus_ = fft_plans::plan_2d(rows_, columns_, FFTW_FORWARD, true, 1);
  if (g_ == nullptr || work_ == nullptr || plus_ == nullptr || minus_ == nullptr) return;
  load(g_, g);
  fftwf_execute_dft(plus_, g_, g_);
  ready_ = true;
}

deconvolution_scorer::~deconvolution_scorer() {
  fftwf_free(g_);
  fftwf_free(work_);
}

double deconvolution_scorer::noise_offset() const {
  immagini a(source_);
  if (a.fft_inplace_plus() != 0) return 0.0;
  immagini b;
  b.square(a);
  double lo = 0.0, hi = 0.0;
  b.noise_level(lo, hi);
  return hi != 0.0 ? lo / hi : 0.0;
}

double deconvolution_scorer::score(const immagini& h, double lambda, double offset, immagini* keep) {
  if (!ready_ || h.nx != rows_ || h.ny != columns_ || h.re == nullptr) return std::numeric_limits<double>::quiet_NaN();
  load(work_, h);
  return deconvolve_loaded(lambda, offset, keep);
}

double deconvolution_scorer::score_gaussian(double width_x, double width_y, double lambda, double offset,
                                            immagini* keep) {
  if (!ready_) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> ex, ey;
  gaussian_factors(source_, width_x, width_y, ex, ey);
  // Unit sum: a blur keeps the level of the image, so its deconvolution does too, and the offset
  // weighs the same against |H|^2 at every width.
  double sx = 0, sy = 0;
  for (double v : ex) sx += v;
  for (double v : ey) sy += v;
  const double total = sx * sy;
  load_gaussian(work_, rows_, columns_, ex, ey, total > 0.0 && std::isfinite(total) ? 1.0 / total : 1.0);
  return deconvolve_loaded(lambda, offset, keep);
}

double deconvolution_scorer::deconvolve_loaded(double lambda, double offset, immagini* keep) {
  fftwf_execute_dft(plus_, work_, work_);
  float* w = reinterpret_cast<float*>(work_);
  const float* gk = reinterpret_cast<const float*>(g_);
  if (lambda >= 0) {
    // The smoothness weight of the image class's inverse filter: |L|^2 of the 5-point Laplacian,
    // (sin^2(pi i / rows) + sin^2(pi j / columns))^2.
    const float pi = 3.14159265f;
    std::vector<float> si(static_cast<size_t>(rows_)), sj(static_cast<size_t>(columns_));
    for (int i = 0; i < rows_; i++) {
      const float s = std::sin(pi * i / rows_);
      si[i] = s * s;
    }
    for (int j = 0; j < columns_; j++) {
      const float s = std::sin(pi * j / columns_);
      sj[j] = s * s;
    }
    // Two complex values per four-lane vector: c = conj(h) / (lambda s^2 + |h|^2 + offset), then
    // g times c; a zero denominator gives 0.
    const float lam = static_cast<float>(lambda), off = static_cast<float>(offset);
    const v4f flip = {1.0f, -1.0f, 1.0f, -1.0f};
    const v4f zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const int pairs = columns_ / 2;
    for (int i = 0; i < rows_; i++) {
      float* wr = w + 2 * static_cast<size_t>(i) * columns_;
      const float* gr = gk + 2 * static_cast<size_t>(i) * columns_;
      const float sii = si[static_cast<size_t>(i)];
      for (int q = 0; q < pairs; q++) {
        v4f h, g;
        std::memcpy(&h, wr + 4 * q, sizeof h);
        std::memcpy(&g, gr + 4 * q, sizeof g);
        const float s0 = sii + sj[static_cast<size_t>(2 * q)], s1 = sii + sj[static_cast<size_t>(2 * q + 1)];
        const v4f s = {s0, s0, s1, s1};
        const v4f h2 = h * h;
        const v4f m = h2 + __builtin_shufflevector(h2, h2, 1, 0, 3, 2);
        const v4f d = lam * s * s + m + off;
        const v4f inverse = d != zero ? 1.0f / d : zero;
        const v4f c = h * flip * inverse;  // cr, ci, cr, ci
        const v4f cr = __builtin_shufflevector(c, c, 0, 0, 2, 2);
        const v4f ci = __builtin_shufflevector(c, c, 1, 1, 3, 3);
        const v4f out = g * cr - flip * __builtin_shufflevector(g, g, 1, 0, 3, 2) * ci;
        std::memcpy(wr + 4 * q, &out, sizeof out);
      }
      for (int j = 2 * pairs; j < columns_; j++) {
        const float sv = sii + sj[static_cast<size_t>(j)];
        const float hr = wr[2 * j], hi = wr[2 * j + 1];
        const float d = lam * sv * sv + (hr * hr + hi * hi) + off;
        const float cr = d != 0.0f ? hr / d : 0.0f, ci = d != 0.0f ? -hi / d : 0.0f;
        const float ar = gr[2 * j], ai = gr[2 * j + 1];
        wr[2 * j] = ar * cr - ai * ci;
        wr[2 * j + 1] = ar * ci + ai * cr;
      }
    }
  } else {
    const float m0 = w[0] * w[0] + w[1] * w[1];
    const size_t count = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
    for (size_t k = 0; k < count; k++) {
      const float hr = w[2 * k], hi = w[2 * k + 1];
      const float m = hr * hr + hi * hi;
      float cr = 0.0f, ci = 0.0f;
      if (!(offset * m0 >= m || m == 0.0f)) {
        cr = hr / m;
        ci = -hi / m;
      }
      const float ar = gk[2 * k], ai = gk[2 * k + 1];
      w[2 * k] = ar * cr - ai * ci;
      w[2 * k + 1] = ar * ci + ai * cr;
    }
  }
  fftwf_execute_dft(minus_, work_, work_);
  const size_t count = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
  const double e = entropy_of_real_parts(w, count);
  if (keep != nullptr) {
    const float scale = static_cast<float>(1.0 / static_cast<double>(count));
    float** re = float2D<float>(rows_, columns_, "im_real");
    float** im = float2D<float>(rows_, columns_, "im_imag");
    for (int i = 0; i < rows_; i++) {
      const float* p = w + 2 * static_cast<size_t>(i) * columns_;
      for (int j = 0; j < columns_; j++) {
        re[i][j] = p[2 * j] * scale;
        im[i][j] = p[2 * j + 1] * scale;
      }
    }
    keep->assign(source_);
    keep->take_planes(re, im, rows_, columns_, 2);
  }
  return e;
}
