// SPDX-License-Identifier: GPL-3.0-or-later
// Correlation and convolution through Fourier transforms or directly, the regularised inverse
// filter, maximum-entropy and Richardson-Lucy iterations, and the entropy focus criterion.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/fft_plans.h"
#include "image/immagini.h"
#include "processing/plane_helpers.h"
#include "processing/transform_buffers.h"

using processing::fresh_planes;
using processing::cached_buffer;
using processing::is_complex;

// The row loops are vectorised; element-wise float operations give the same numbers either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

namespace {

bool pow2_at_least_2(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// Real part of a convolution by the chosen method: 0 direct, 1 FFT, other zero-padded FFT.
immagini convolve_by(const immagini& x, const immagini& k, int method) {
  immagini r;
  if (method == 0) {
    r.convolve_direct(x, k);
  } else {
    r = method == 1 ? immagini::convolve(x, k) : immagini::convolve_padded(x, k);
    r.to_real();
  }
  return r;
}

}  // namespace

immagini immagini::correlate(const immagini& x, const immagini& y) {
  immagini a, b;
  a.fft_backward(x);
  b.fft_backward(y);
  b.conjugate();
  a.mul_inplace(b);
  a.fft_inplace_minus();
  return a;
}

namespace {

void load_interleaved(fftwf_complex* buffer, const immagini& img) {
  const int columns = img.ny;
  const bool c = is_complex(img);
  for (int i = 0; i < img.nx; i++) {
    float* b = reinterpret_cast<float*>(buffer + static_cast<size_t>(i) * columns);
    const float* r = img.re[i];
    if (c) {
      const float* m = img.im[i];
      for (int j = 0; j < columns; j++) {
        b[2 * j] = r[j];
        b[2 * j + 1] = m[j];
      }
    } else {
      for (int j = 0; j < columns; j++) {
        b[2 * j] = r[j];
        b[2 * j + 1] = 0.0f;
      }
    }
  }
}

// The library-transform convolution of two images of one size, in two kept buffers: F+ of both
// (one thread each), their product, F- (two threads) divided by the sample count. The result
// carries what the step-by-step image operations leave: x's header, the name "idft of <x>", the
// extents, units and origin of x's space, the modulus shown uncentred. False (and r untouched) when a
// buffer or a plan cannot be had.
bool convolve_library(immagini& r, const immagini& x, const immagini& y) {
  const int rows = x.nx, columns = x.ny;
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  fftwf_complex* a = cached_buffer(0, count);
  fftwf_complex* b = cached_buffer(1, count);
  fftwf_plan plus = fft_plans::plan_2d(rows, columns, FFTW_BACKWARD, true, 1);
  fftwf_plan minus = fft_plans::plan_2d(rows, columns, FFTW_FORWARD, true, 2);
  if (a == nullptr || b == nullptr || plus == nullptr || minus == nullptr) return false;
  load_interleaved(a, x);
  fftwf_execute_dft(plus, a, a);
  load_interleaved(b, y);
  fftwf_execute_dft(plus, b, b);
  {
    float* p = reinterpret_cast<float*>(a);
    const float* q = reinterpret_cast<const float*>(b);
    for (size_t k = 0; k < count; k++) {
      const float are = p[2 * k], aim = p[2 * k + 1], bre = q[2 * k], bim = q[2 * k + 1];
      p[2 * k] = are * bre - aim * bim;
      p[2 * k + 1] = are * bim + aim * bre;
    }
  }
  fftwf_execute_dft(minus, a, a);

  float** re = float2D<float>(rows, columns, "im_real");
  float** im = float2D<float>(rows, columns, "im_imag");
  const float scale = static_cast<float>(1.0 / static_cast<double>(count));
  for (int i = 0; i < rows; i++) {
    const float* p = reinterpret_cast<const float*>(a + static_cast<size_t>(i) * columns);
    float* pr = re[i];
    float* pi = im[i];
    for (int j = 0; j < columns; j++) {
      pr[j] = p[2 * j] * scale;
      pi[j] = p[2 * j + 1] * scale;
    }
  }
  r.take_planes(re, im, rows, columns, 2);
  r.reset_roi();
  std::memcpy(r.params, x.params, sizeof(float) * image_header_slots);
  char text[120];
  std::snprintf(text, sizeof text, "idft of %.*s", 107, x.name);
  r.set_name(text);
  r.centred = 0;
  r.log_display = 0;
  r.component = 2;
  r.contrast_mode = 0;
  // Calibrated as the transform there and back leaves it: extents, units and origin of x's space.
  char ux[sizeof r.unit_x], uy[sizeof r.unit_y];
  std::memcpy(r.unit_x, x.unit_x, sizeof r.unit_x);
  std::memcpy(r.unit_y, x.unit_y, sizeof r.unit_y);
  r.set_fourier_calibration(x.size_x, x.size_y, x.unit_x, x.unit_y, true);
  std::memcpy(ux, r.unit_x, sizeof ux);
  std::memcpy(uy, r.unit_y, sizeof uy);
  r.set_fourier_calibration(r.size_x, r.size_y, ux, uy, true);
  return true;
}

}  // namespace

immagini immagini::convolve(const immagini& x, const immagini& y) {
  // Two images of one size through the library transform take the fused path; anything else
  // (the own transform, differing sizes, the 2 x 2 placeholder) goes step by step.
  const bool own = get_fftw() == 0 && pow2_at_least_2(x.nx) && pow2_at_least_2(x.ny);
  if (!own && x.nx == y.nx && x.ny == y.ny && x.nx >= 1 && x.ny >= 1 && x.re != nullptr && y.re != nullptr &&
      x.has_content()) {
    immagini r;
    if (convolve_library(r, x, y)) return r;
  }
  immagini a, b;
  a.fft_backward(x);
  b.fft_backward(y);
  a.mul_inplace(b);
  if (!b.has_content()) return b;
  if (a.has_content()) {
    a.fft_inplace_minus();
    a.toggle_centred();
  }
  return a;
}

immagini immagini::convolve_fft(const immagini& x, const immagini& y) {
  immagini a, b;
  a.idft_fftw(x);
  b.idft_fftw(y);
  if (!b.has_content()) return b;
  a.mul_inplace(b);
  if (a.has_content()) {
    a.fft_fftw_inplace_minus();
    a.toggle_centred();
    // Real operands have a real convolution: the imaginary plane holds only rounding.
    if (!is_complex(x) && !is_complex(y)) a.to_real();
  }
  return a;
}

immagini immagini::convolve_padded(const immagini& x, const immagini& y) {
  // The linear convolution: the kernel's origin is its pixel (0, 0) as in the direct and the
  // transform convolutions, its indices past the middle are negative offsets as in the transform
  // convolution (index n - 1 is -1), and x has zeros outside instead of wrapping around. The frame
  // is a power of two large enough that no shift wraps into x's place.
  auto frame = [](int n) {
    int p = 2;
    while (p < n && p < (1 << 29)) p *= 2;
    return p;
  };
  const int N = frame(std::max(x.nx + y.nx / 2 + 1, y.nx)), M = frame(std::max(x.ny + y.ny / 2 + 1, y.ny));
  immagini a(N, M, 2), b(N, M, 2);
  const bool cx = is_complex(x), cy = is_complex(y);
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++) {
      a.re[i][j] = x.re[i][j];
      if (cx) a.im[i][j] = x.im[i][j];
    }
  for (int p = 0; p < y.nx; p++) {
    const int i = (static_cast<int>(processing::wrap_offset(p, y.nx)) + N) % N;
    for (int q = 0; q < y.ny; q++) {
      const int j = (static_cast<int>(processing::wrap_offset(q, y.ny)) + M) % M;
      b.re[i][j] = y.re[p][q];
      if (cy) b.im[i][j] = y.im[p][q];
    }
  }
  a.fft_inplace_plus();
  b.fft_inplace_plus();
  a.mul_inplace(b);
  a.fft_inplace_minus();
  // The result stands where x was: x's size, name, header and calibration.
  immagini r(x);
  const bool complex_result = cx || cy;
  fresh_planes(r, x.nx, x.ny, complex_result ? 2 : 1);
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++) {
      r.re[i][j] = a.re[i][j];
      if (complex_result) r.im[i][j] = a.im[i][j];
    }
  return r;
}

void immagini::convolve_direct(const immagini& x_in, const immagini& k_in) {
  // r(i, j) = sum over the whole kernel of k(p, q) x(i - dp, j - dq), zeros outside x, where
  // (dp, dq) is the kernel pixel's wrapped offset from its origin (0, 0): indices past the middle
  // are negative offsets (index n - 1 is -1), as the transform and zero-padded convolutions take
  // them, so the three methods agree where x does not wrap. The result keeps x's name, header,
  // extents, units and centre.
  const immagini x(x_in), k(k_in);  // either may be this image
  const int n = x.nx, m = x.ny;
  const bool complex_result = is_complex(x) || is_complex(k);
  assign(x);
  fresh_planes(*this, n, m, complex_result ? 2 : 1);
  const bool cx = is_complex(x), ck = is_complex(k);
  for (int p = 0; p < k.nx; p++) {
    const int dp = static_cast<int>(processing::wrap_offset(p, k.nx));
    if (dp >= n || -dp >= n) continue;
    for (int q = 0; q < k.ny; q++) {
      const int dq = static_cast<int>(processing::wrap_offset(q, k.ny));
      if (dq >= m || -dq >= m) continue;
      const float kr = k.re[p][q], ki = ck ? k.im[p][q] : 0.0f;
      if (kr == 0.0f && ki == 0.0f) continue;
      for (int i = std::max(dp, 0); i < n && i - dp < n; i++) {
        const float* xr = x.re[i - dp];
        const float* xi = cx ? x.im[i - dp] : nullptr;
        float* out = re[i];
        float* out_im = complex_result ? im[i] : nullptr;
        for (int j = std::max(dq, 0); j < m && j - dq < m; j++) {
          const float a = xr[j - dq], b = xi != nullptr ? xi[j - dq] : 0.0f;
          out[j] += a * kr - b * ki;
          if (out_im != nullptr) out_im[j] += a * ki + b * kr;
        }
      }
    }
  }
}

namespace {

// The direct correlation that the maximum-entropy iteration needs beside the direct convolution
// (its adjoint): r(i, j) = sum of k(p, q) x(i + dp, j + dq) with the kernel's wrapped offsets,
// zeros outside x; real part only.
immagini correlate_direct(const immagini& x, const immagini& k) {
  immagini r;
  r.assign(x);
  fresh_planes(r, x.nx, x.ny, 1);
  const int n = x.nx, m = x.ny;
  for (int p = 0; p < k.nx; p++) {
    const int dp = static_cast<int>(processing::wrap_offset(p, k.nx));
    if (dp >= n || -dp >= n) continue;
    for (int q = 0; q < k.ny; q++) {
      const int dq = static_cast<int>(processing::wrap_offset(q, k.ny));
      if (dq >= m || -dq >= m) continue;
      const float kv = k.re[p][q];
      if (kv == 0.0f) continue;
      for (int i = std::max(-dp, 0); i < n && i + dp < n; i++)
        for (int j = std::max(-dq, 0); j < m && j + dq < m; j++) r.re[i][j] += kv * x.re[i + dp][j + dq];
    }
  }
  return r;
}

// The kernel mirrored through its origin pixel (0, 0) with wrap: k'(i, j) = k(-i, -j). A circular
// convolution with it is the correlation with k.
immagini mirrored(const immagini& k) {
  immagini r(k);
  const bool c = is_complex(k);
  for (int i = 0; i < k.nx; i++)
    for (int j = 0; j < k.ny; j++) {
      const int a = (k.nx - i) % k.nx, b = (k.ny - j) % k.ny;
      r.re[i][j] = k.re[a][b];
      if (c) r.im[i][j] = k.im[a][b];
    }
  return r;
}

// The correlation of x with k by the chosen method, the adjoint of convolve_by.
immagini correlate_by(const immagini& x, const immagini& k, int method) {
  if (method == 0) return correlate_direct(x, k);
  return convolve_by(x, mirrored(k), method);
}

}  // namespace

void immagini::set_constant(double v) {
  const float f = static_cast<float>(v);
  const bool c = is_complex(*this);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      re[i][j] = f;
      if (c) im[i][j] = 0.0f;
    }
}

int immagini::deconvolve_regularised(immagini& g, immagini& h, double a, double b) {
  if (!pow2_at_least_2(g.nx) || !pow2_at_least_2(g.ny) || !pow2_at_least_2(h.nx) || !pow2_at_least_2(h.ny)) {
    std::printf("deconvolution needs power-of-two sizes: %d x %d and %d x %d\n", g.nx, g.ny, h.nx, h.ny);
    return -1;
  }
  g.fft_own_inplace_plus();
  h.fft_own_inplace_plus();
  immagini c;
  c.inverse_filter(h, a, b);
  h.assign(g.mul(c));
  h.fft_own_inplace_minus();
  return 0;
}

// The blur h of both maximum-entropy deconvolutions has its origin at pixel (0, 0), as the
// transform convolution takes it; the estimate comes back where the data lie.
immagini immagini::mem_deconvolve(immagini& y, immagini& h, int n, int method) {
  const double s = h.total();
  if (s == 0.0) return immagini(y);
  h.scale_inplace_d(1.0 / s);
  y.to_real();
  immagini lambda(y);
  lambda.set_constant(0.0);
  immagini d;
  for (int k = 0; k < n; k++) {
    const double err = mem_step(y, h, d, lambda, method);
    std::printf("[%d] errore=%e\t", k, err);
    std::printf("entropia=%f\n", d.entropy());
  }
  immagini r(d);
  char text[40];
  std::snprintf(text, sizeof text, "MEMdec_%d_", n);
  r.set_name(text);
  return r;
}

immagini immagini::mem_deconvolve2(immagini& y, immagini& h, int n, int method) {
  (void)method;
  const double s = h.total();
  if (s == 0.0) return immagini(y);
  h.scale_inplace_d(1.0 / s);
  y.to_real();
  immagini lambda(y);
  lambda.set_constant(0.0);
  immagini d;
  for (int k = 0; k < n; k++) {
    const double err = mem_step_fft(y, h, d, lambda);
    if (err == -1.0) return immagini(d);
    std::printf("[%d] errore=%e\t", k, err);
    std::printf("entropia=%f\n", d.entropy());
  }
  immagini r(d);
  char text[40];
  std::snprintf(text, sizeof text, "MEMdec_%d_", n);
  r.set_name(text);
  return r;
}

namespace {

// The steps both maximum-entropy iterations share: corr brings the field lambda back through the
// blur (the correlation, the blur's adjoint), conv blurs the estimate.
template <class Corr, class Conv>
double mem_iteration(const immagini& y, const immagini& h, immagini& d, immagini& lambda, Corr corr, Conv conv,
                     bool stop_on_default) {
  d.exp_of(corr(lambda, h));
  double gy = y.total();
  if (gy < 1e-20) {
    gy = 1.0;
    std::printf("errore");
  }
  const double td = d.total();
  if (td != 0.0) d.scale_inplace_d(gy / td);
  immagini e = conv(d, h);
  if (stop_on_default && d.nx == 2) return -1.0;
  const double ratio = e.total() / gy;
  immagini m = y.scaled(ratio).div(e);
  immagini l;
  l.log_clipped(m, 1e-12);
  lambda.add_inplace(l);
  immagini r;
  r.square(e.sub(y));
  return r.total();
}

}  // namespace

double immagini::mem_step(const immagini& y, const immagini& h, immagini& d, immagini& lambda, int method) {
  return mem_iteration(
      y, h, d, lambda, [method](const immagini& a, const immagini& b) { return correlate_by(a, b, method); },
      [method](const immagini& a, const immagini& b) { return convolve_by(a, b, method); }, false);
}

double immagini::mem_step_fft(const immagini& y, const immagini& h, immagini& d, immagini& lambda) {
  auto conv = [](const immagini& a, const immagini& b) {
    immagini r = convolve_fft(a, b);
    r.to_real();
    return r;
  };
  return mem_iteration(
      y, h, d, lambda, [&](const immagini& a, const immagini& b) { return conv(a, mirrored(b)); }, conv, true);
}

immagini immagini::rl_deconvolve(const immagini& y, immagini& h, int n) {
  immagini e(y);
  const double s = h.total();
  if (s == 0.0) return immagini(y);
  h.scale_inplace_d(1.0 / s);
  immagini H, Hc;
  H.fft_backward(h);
  Hc.assign(H);
  Hc.conjugate();
  immagini d;
  for (int k = 0; k < n; k++) {
    immagini fe;
    fe.fft_backward(e);
    immagini c = H.mul(fe);
    c.fft_inplace_minus();
    c.to_real();
    immagini m = y.div(c);
    immagini f;
    f.fft_backward(m);
    immagini g = Hc.mul(f);
    g.fft_inplace_minus();
    g.to_real();
    e.to_real();
    d = e.mul(g);
    std::printf("turn %d area X is %f \n", k, d.total());
    e.assign(d);
    e.to_real();
  }
  d.set_name("RL deconv");
  return d;
}

int immagini::mem_pixelwise(const immagini& data, double x) {
  // Each pixel becomes the root p > 0 of -ln p - 1 - x (p - d) = 0 (d the data value), found by
  // Newton steps from 1000 that are halved toward 0 where they would leave the positive axis. For
  // x >= 0 the left side falls steadily in p, so the root is unique.
  const immagini src(data);  // data may be this image
  assign(src);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double d = src.re[i][j];
      double p = 1000.0;
      for (int step = 0; step < 200; step++) {
        const double f = -std::log(p) - 1.0 - x * (p - d), df = -1.0 / p - x;
        if (df == 0.0 || !std::isfinite(f)) break;
        double next = p - f / df;
        if (!(next > 0.0)) next = 0.5 * p;
        const bool settled = std::fabs(next - p) <= 1e-12 * std::max(p, 1e-300);
        p = next;
        if (settled) break;
      }
      re[i][j] = static_cast<float>(p);
    }
  return 0;
}

double immagini::search_focus(const immagini& g, immagini& h) {
  immagini a(g);
  if (a.fft_own_inplace_plus() != 0) {
    std::printf("focus search needs power-of-two sizes: %d x %d\n", g.nx, g.ny);
    return -1.0;
  }
  immagini b;
  b.square(a);
  double lo = 0.0, hi = 0.0;
  b.noise_level(lo, hi);
  immagini c(g);
  if (deconvolve_regularised(c, h, 0.0, hi != 0.0 ? lo / hi : 0.0) != 0) return -1.0;
  return h.entropy();
}
