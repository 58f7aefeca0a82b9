// SPDX-License-Identifier: GPL-3.0-or-later
// Error-reduction phase retrieval on one complex buffer with cached transforms. Setting an
// amplitude while keeping the phase multiplies by z / |z|, so no angle is formed until the end.
#include "processing/phase_retrieval.h"

#include <fftw3.h>
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "image/fft_plans.h"
#include "image/immagini.h"
#include "platform/ui/application.h"

namespace {

// One value: a z / |z|, or a where z is 0 (its phase taken as 0).
inline void set_one(float* z, float a, float b) {
  const float zr = z[0], zi = z[1];
  const float m2 = zr * zr + zi * zi;
  const bool some = m2 > 0.0f;
  const float m = std::sqrt(some ? m2 : 1.0f);
  const float cr = some ? zr / m : 1.0f, ci = some ? zi / m : 0.0f;
  z[0] = a * cr - b * ci;
  z[1] = a * ci + b * cr;
}

void set_amplitude_plain(float* z, const float* ar, const float* ai, int n) {
  for (int j = 0; j < n; j++) set_one(z + 2 * j, ar[j], ai[j]);
}

// Eight values at a time: the interleaved pairs are split into real and imaginary lanes and joined
// again after.
__attribute__((target("avx2,fma")))
void set_amplitude_avx2(float* z, const float* ar, const float* ai, int n) {
  int j = 0;
  const __m256 one = _mm256_set1_ps(1.0f), nought = _mm256_setzero_ps();
  for (; j + 8 <= n; j += 8) {
    const __m256 p = _mm256_loadu_ps(z + 2 * j), q = _mm256_loadu_ps(z + 2 * j + 8);
    // Within each 128-bit half: p = r0 i0 r1 i1 | r2 i2 r3 i3, q = r4 i4 r5 i5 | r6 i6 r7 i7.
    const __m256 zr = _mm256_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0));  // r0 r1 r4 r5 | r2 r3 r6 r7
    const __m256 zi = _mm256_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 m2 = _mm256_fmadd_ps(zr, zr, _mm256_mul_ps(zi, zi));
    const __m256 some = _mm256_cmp_ps(m2, nought, _CMP_GT_OQ);
    const __m256 m = _mm256_sqrt_ps(_mm256_blendv_ps(one, m2, some));
    const __m256 cr = _mm256_blendv_ps(one, _mm256_div_ps(zr, m), some);
    const __m256 ci = _mm256_blendv_ps(nought, _mm256_div_ps(zi, m), some);
    // The amplitudes in the same lane order as zr: a0 a1 a4 a5 | a2 a3 a6 a7.
    const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(ar + j), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(ai + j), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const __m256 re = _mm256_fmsub_ps(a, cr, _mm256_mul_ps(b, ci));
    const __m256 im = _mm256_fmadd_ps(a, ci, _mm256_mul_ps(b, cr));
    _mm256_storeu_ps(z + 2 * j, _mm256_unpacklo_ps(re, im));
    _mm256_storeu_ps(z + 2 * j + 8, _mm256_unpackhi_ps(re, im));
  }
  for (; j < n; j++) set_one(z + 2 * j, ar[j], ai[j]);
}

// z (interleaved, n values) becomes a z / |z| for the amplitudes a (real ar, imaginary ai).
void set_amplitude(float* z, const float* ar, const float* ai, int n) {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2)
    set_amplitude_avx2(z, ar, ai, n);
  else
    set_amplitude_plain(z, ar, ai, n);
}

struct fftw_buffer {
  explicit fftw_buffer(size_t n) : data(fftwf_alloc_complex(n)) {}
  ~fftw_buffer() { fftwf_free(data); }
  fftw_buffer(const fftw_buffer&) = delete;
  fftw_buffer& operator=(const fftw_buffer&) = delete;
  fftwf_complex* data;
};

}  // namespace

int gerchberg_saxton(immagini& phi, const immagini& U, const immagini& V, int iterations,
                     const std::function<void(int)>& after_each) {
  const int nx = U.nx, ny = U.ny;
  if (V.nx != nx || V.ny != ny || phi.nx != nx || phi.ny != ny) {
    Application.message_box(V.nx != nx ? "nx dimension mismatch" : "ny dimension mismatch", "guarda", ui::mbOk);
    return -1;
  }
  if (iterations <= 0) return 0;
  // The image transforms run on two threads: so do these.
  fftwf_plan backward = fft_plans::plan_2d(nx, ny, FFTW_BACKWARD, true, 2);
  fftwf_plan forward = fft_plans::plan_2d(nx, ny, FFTW_FORWARD, true, 2);
  const size_t n = static_cast<size_t>(nx) * ny;
  fftw_buffer buffer(n);
  if (backward == nullptr || forward == nullptr || buffer.data == nullptr) {
    Application.message_box("no transform for this size", "guarda", ui::mbOk);
    return -1;
  }
  float* b = &buffer.data[0][0];
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const size_t k = static_cast<size_t>(i) * ny + j;
      const double p = phi.re[i][j];
      b[2 * k] = static_cast<float>(U.re[i][j] * std::cos(p));
      b[2 * k + 1] = static_cast<float>(U.re[i][j] * std::sin(p));
    }
  const bool complex_v = V.type == 2 && V.im != nullptr;
  const std::vector<float> zeros(static_cast<size_t>(ny), 0.0f);
  for (int it = 0; it < iterations; it++) {
    fftwf_execute_dft(backward, buffer.data, buffer.data);
    for (int i = 0; i < nx; i++)
      set_amplitude(b + 2 * static_cast<size_t>(i) * ny, V.re[i], complex_v ? V.im[i] : zeros.data(), ny);
    // The scale of the forward transform does not change a phase: it is left out.
    fftwf_execute_dft(forward, buffer.data, buffer.data);
    const bool last = it + 1 == iterations;
    for (int i = 0; i < nx; i++) {
      const float* u = U.re[i];
      float* row = b + 2 * static_cast<size_t>(i) * ny;
      if (last) {
        for (int j = 0; j < ny; j++) phi.re[i][j] = std::atan2(row[2 * j + 1], row[2 * j]);
      } else {
        set_amplitude(row, u, zeros.data(), ny);
      }
    }
    if (after_each) after_each(it);
  }
  return 0;
}
