// SPDX-License-Identifier: GPL-3.0-or-later
// Radix-4/radix-2 decimation-in-frequency FFT with a bit-reversal at the end.
// Column transforms of the 2-D version run the butterflies on whole rows, so they stream memory.
#include "foundation/fft_radix2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

bool is_pow2(long n) { return n >= 1 && (n & (n - 1)) == 0; }

// Twiddles exp(+2 pi i k/n), k < n, for the last length used; rebuilt when the length changes.
// Per thread, so that two threads transforming at once cannot disturb each other's tables.
struct TwiddleTables {
  std::vector<float> c, s;
  std::vector<std::pair<int, int>> swaps;  // bit-reversal pairs i < j
  int length = -10;
};
thread_local TwiddleTables tables;

// Fills the tables for length n by the rotation recurrence in double precision.
const TwiddleTables& tables_for(int n) {
  if (tables.length == n) return tables;
  tables.c.resize(n);
  tables.s.resize(n);
  const double theta = 6.283185307 / n;
  const double ct = std::cos(theta), st = std::sin(theta);
  double c = 1, s = 0;
  for (int k = 0; k < n; k++) {
    tables.c[k] = static_cast<float>(c);
    tables.s[k] = static_cast<float>(s);
    const double cn = c * ct - s * st;
    s = s * ct + c * st;
    c = cn;
  }
  tables.swaps.clear();
  int j = 0;
  for (int i = 0; i < n - 1; i++) {
    if (i < j) tables.swaps.emplace_back(i, j);
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  tables.length = n;
  return tables;
}

// One radix-4 butterfly on (re, im)[a..d] with twiddles w1 = w^i, w2 = w^2i, w3 = w^3i.
inline void butterfly4(float& r0, float& i0, float& r1, float& i1, float& r2, float& i2, float& r3, float& i3,
                       float c1, float s1, float c2, float s2, float c3, float s3) {
  const float ar = r0 + r2, ai = i0 + i2;  // x0 + x2
  const float br = r0 - r2, bi = i0 - i2;  // x0 - x2
  const float cr = r1 + r3, ci = i1 + i3;  // x1 + x3
  const float dr = r1 - r3, di = i1 - i3;  // x1 - x3
  r0 = ar + cr;
  i0 = ai + ci;
  const float er = ar - cr, ei = ai - ci;  // (x0 + x2 - x1 - x3) w^2i
  r1 = er * c2 - ei * s2;
  i1 = er * s2 + ei * c2;
  const float fr = br - di, fi = bi + dr;  // (x0 - x2 + i(x1 - x3)) w^i
  r2 = fr * c1 - fi * s1;
  i2 = fr * s1 + fi * c1;
  const float gr = br + di, gi = bi - dr;  // (x0 - x2 - i(x1 - x3)) w^3i
  r3 = gr * c3 - gi * s3;
  i3 = gr * s3 + gi * c3;
}

void bit_reverse(float* re, float* im, const std::vector<std::pair<int, int>>& swaps) {
  for (const auto& [i, j] : swaps) {
    std::swap(re[i], re[j]);
    std::swap(im[i], im[j]);
  }
}

void transform_with_tables(float* re, float* im, int n) {
  const TwiddleTables& t = tables_for(n);
  const float* tc = t.c.data();
  const float* ts = t.s.data();
  int b = n;
  while (b > 3) {
    const int q = b / 4, step = n / b;
    for (int g = 0; g < n; g += b) {
      float *r = re + g, *m = im + g;
      for (int i = 0; i < q; i++) {
        const int k1 = i * step;
        butterfly4(r[i], m[i], r[i + q], m[i + q], r[i + 2 * q], m[i + 2 * q], r[i + 3 * q], m[i + 3 * q],
                   tc[k1], ts[k1], tc[2 * k1], ts[2 * k1], tc[3 * k1], ts[3 * k1]);
      }
    }
    b = q;
  }
  if (b == 2) {  // last radix-2 stage: its only twiddle is 1
    for (int g = 0; g < n; g += 2) {
      const float r0 = re[g], i0 = im[g];
      re[g] = r0 + re[g + 1];
      im[g] = i0 + im[g + 1];
      re[g + 1] = r0 - re[g + 1];
      im[g + 1] = i0 - im[g + 1];
    }
  }
  bit_reverse(re, im, t.swaps);
}

// Column transform of every column of a 2-D plane at once: the butterflies of fft1D applied to
// whole rows, then the bit-reversal as row swaps of content.
void transform_columns(float** re, float** im, int nx, int ny) {
  const TwiddleTables& t = tables_for(nx);
  const float* tc = t.c.data();
  const float* ts = t.s.data();
  int b = nx;
  while (b > 3) {
    const int q = b / 4, step = nx / b;
    for (int g = 0; g < nx; g += b) {
      for (int i = 0; i < q; i++) {
        const int k1 = i * step;
        const float c1 = tc[k1], s1 = ts[k1], c2 = tc[2 * k1], s2 = ts[2 * k1], c3 = tc[3 * k1],
                    s3 = ts[3 * k1];
        float *r0 = re[g + i], *r1 = re[g + i + q], *r2 = re[g + i + 2 * q], *r3 = re[g + i + 3 * q];
        float *m0 = im[g + i], *m1 = im[g + i + q], *m2 = im[g + i + 2 * q], *m3 = im[g + i + 3 * q];
        for (int j = 0; j < ny; j++)
          butterfly4(r0[j], m0[j], r1[j], m1[j], r2[j], m2[j], r3[j], m3[j], c1, s1, c2, s2, c3, s3);
      }
    }
    b = q;
  }
  if (b == 2) {
    for (int g = 0; g < nx; g += 2) {
      float *r0 = re[g], *r1 = re[g + 1], *m0 = im[g], *m1 = im[g + 1];
      for (int j = 0; j < ny; j++) {
        const float a = r0[j], c = m0[j];
        r0[j] = a + r1[j];
        m0[j] = c + m1[j];
        r1[j] = a - r1[j];
        m1[j] = c - m1[j];
      }
    }
  }
  for (const auto& [i, j] : t.swaps) {
    std::swap_ranges(re[i], re[i] + ny, re[j]);
    std::swap_ranges(im[i], im[i] + ny, im[j]);
  }
}

// Prints the size line of the 2-D transforms; false when a size is unusable.
bool check_sizes(long nx, long ny, const char* format) {
  if (nx >= 2 && ny >= 2 && nx == next_pow2(static_cast<int>(nx)) && ny == next_pow2(static_cast<int>(ny)))
    return true;
  std::printf(format, nx, ny);
  std::printf("\n");
  return false;
}

}  // namespace

int next_pow2(int n) {
  int p = 2;
  for (int i = 0; i < 30 && p < n; i++) p *= 2;
  return p;
}

int fft1D(float* re, float* im, int n) {
  if (!is_pow2(n)) {
    std::printf("n=%d not a power of 2 in fft1D\n", n);
    return -1;
  }
  transform_with_tables(re, im, n);
  return 0;
}

int fft1D_plain(float* re, float* im, int n) {
  if (!is_pow2(n)) {
    std::printf("n=%d not a power of 2 in fft1D\n", n);
    return -1;
  }
  int b = n;
  while (b > 3) {
    const int q = b / 4;
    const double theta = 6.283185307 / b;
    const double ct = std::cos(theta), st = std::sin(theta);
    double c = 1, s = 0;  // w^i by recurrence
    for (int i = 0; i < q; i++) {
      const double c2 = c * c - s * s, s2 = 2 * c * s;
      const double c3 = c2 * c - s2 * s, s3 = s2 * c + c2 * s;
      for (int g = 0; g < n; g += b) {
        float *r = re + g, *m = im + g;
        butterfly4(r[i], m[i], r[i + q], m[i + q], r[i + 2 * q], m[i + 2 * q], r[i + 3 * q], m[i + 3 * q],
                   float(c), float(s), float(c2), float(s2), float(c3), float(s3));
      }
      const double cn = c * ct - s * st;
      s = s * ct + c * st;
      c = cn;
    }
    b = q;
  }
  if (b == 2) {
    for (int g = 0; g < n; g += 2) {
      const float r0 = re[g], i0 = im[g];
      re[g] = r0 + re[g + 1];
      im[g] = i0 + im[g + 1];
      re[g + 1] = r0 - re[g + 1];
      im[g + 1] = i0 - im[g + 1];
    }
  }
  int j = 0;
  for (int i = 0; i < n - 1; i++) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  return 0;
}

int fft2D(float** re, float** im, long nx, long ny, int direction) {
  if (!check_sizes(nx, ny, "nx=%ld, ny=%ld not apower of 2 in fft2D")) return -1;
  const int rows = static_cast<int>(nx), cols = static_cast<int>(ny);
  if (direction < 0)
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < cols; j++) im[i][j] = -im[i][j];
  for (int i = 0; i < rows; i++) transform_with_tables(re[i], im[i], cols);
  transform_columns(re, im, rows, cols);
  if (direction < 0) {
    const float s = static_cast<float>(1.0 / (static_cast<double>(nx) * ny));
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < cols; j++) {
        re[i][j] = s * re[i][j];
        im[i][j] = -s * im[i][j];
      }
  }
  return 0;
}

int fft2D_real(float** rows, long nx_l, long ny_l, int direction) {
  if (!check_sizes(nx_l, ny_l, "nx=%ld, ny=%ld not a power of 2 in fft2D")) return -1;
  const int nx = static_cast<int>(nx_l), ny = static_cast<int>(ny_l);
  float* R = new (std::nothrow) float[nx];
  float* I = new (std::nothrow) float[nx];
  if (R == nullptr || I == nullptr) {
    delete[] R;
    delete[] I;
    std::printf("Cannot alloc temp storage in fft2D\n");
    return -1;
  }
  const int half = nx / 2;
  if (direction > 0) {
    for (int c = 0; c < ny; c += 2) {
      for (int m = 0; m < nx; m++) {
        R[m] = rows[m][c];
        I[m] = rows[m][c + 1];
      }
      transform_with_tables(R, I, nx);
      for (int k = 1; k <= half; k++) {
        const int j = nx - k;
        rows[2 * k][c] = 0.5f * (R[k] + R[j]);
        rows[2 * k + 1][c] = 0.5f * (I[k] - I[j]);
        rows[2 * k][c + 1] = 0.5f * (I[k] + I[j]);
        rows[2 * k + 1][c + 1] = 0.5f * (R[j] - R[k]);
      }
      rows[0][c] = R[0];
      rows[0][c + 1] = I[0];
      rows[1][c] = 0;
      rows[1][c + 1] = 0;
    }
    for (int k = 0; k <= half; k++) transform_with_tables(rows[2 * k], rows[2 * k + 1], ny);
  } else {
    const float s = static_cast<float>(1.0 / (static_cast<double>(ny) * nx));
    for (int k = 0; k <= half; k++) {
      float *r = rows[2 * k], *m = rows[2 * k + 1];
      for (int j = 0; j < ny; j++) m[j] = -m[j];
      transform_with_tables(r, m, ny);
      for (int j = 0; j < ny; j++) {
        r[j] = s * r[j];
        m[j] = -s * m[j];
      }
    }
    for (int c = 0; c < ny; c += 2) {
      for (int k = 1; k <= half; k++) {
        const int j = nx - k;
        const float a = rows[2 * k][c], b = rows[2 * k + 1][c];
        const float p = rows[2 * k][c + 1], q = rows[2 * k + 1][c + 1];
        R[k] = a - q;
        I[k] = -b - p;
        R[j] = a + q;  // at k = nx/2 these two replace the pair above
        I[j] = b - p;
      }
      R[0] = rows[0][c] - rows[1][c + 1];
      I[0] = -(rows[1][c] + rows[0][c + 1]);
      transform_with_tables(R, I, nx);
      for (int k = 0; k < nx; k++) {
        rows[k][c] = R[k];
        rows[k][c + 1] = -I[k];
      }
    }
  }
  delete[] R;
  delete[] I;
  return 0;
}
