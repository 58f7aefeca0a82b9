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

// ---------------------------------------------------------------- 2-D transform on lane blocks
// The 2-D transform runs every 1-D transform eight at a time: a block of eight rows (or columns)
// is copied into a scratch area with element k of transform l at [8 k + l], so each butterfly works
// on whole 8-float vectors in cache, and is written back in natural order (the decimation leaves
// it bit-reversed) with the inverse's scaling applied on the way.

constexpr int kLanes = 8;
typedef float lanes __attribute__((vector_size(kLanes * sizeof(float))));

// Loads and stores of eight floats at any float-aligned address, written as expressions rather
// than functions taking or returning a 32-byte vector: a function of the default target that passes
// such a vector by value has an ABI of its own, which clang refuses inside the target clones.
typedef float unaligned_lanes
    __attribute__((vector_size(kLanes * sizeof(float)), aligned(alignof(float)), may_alias));
#define load_lanes(p) (*reinterpret_cast<const unaligned_lanes*>(p))
#define store_lanes(p, v) (*reinterpret_cast<unaligned_lanes*>(p) = (v))

// Radix-4 (and a last radix-2) decimation in frequency over the eight interleaved transforms of
// length n; sign +1 uses exp(+2 pi i k/n) twiddles, -1 their conjugates. Output bit-reversed.
__attribute__((target_clones("arch=x86-64-v3", "default")))
void transform_lane_block(float* __restrict re, float* __restrict im, int n, const float* tc, const float* ts,
                          float sign) {
  int b = n;
  while (b > 3) {
    const int q = b / 4, step = n / b;
    for (int g = 0; g < n; g += b) {
      for (int i = 0; i < q; i++) {
        const int k1 = i * step;
        const float c1 = tc[k1], s1 = sign * ts[k1], c2 = tc[2 * k1], s2 = sign * ts[2 * k1], c3 = tc[3 * k1],
                    s3 = sign * ts[3 * k1];
        float* r = re + static_cast<size_t>(g + i) * kLanes;
        float* m = im + static_cast<size_t>(g + i) * kLanes;
        const size_t d = static_cast<size_t>(q) * kLanes;
        const lanes r0 = load_lanes(r), r1 = load_lanes(r + d), r2 = load_lanes(r + 2 * d), r3 = load_lanes(r + 3 * d);
        const lanes i0 = load_lanes(m), i1 = load_lanes(m + d), i2 = load_lanes(m + 2 * d), i3 = load_lanes(m + 3 * d);
        const lanes ar = r0 + r2, ai = i0 + i2, br = r0 - r2, bi = i0 - i2;
        // The inverse direction turns the butterfly's factor i into -i.
        const lanes cr = r1 + r3, ci = i1 + i3, dr = (r1 - r3) * sign, di = (i1 - i3) * sign;
        store_lanes(r, ar + cr);
        store_lanes(m, ai + ci);
        const lanes er = ar - cr, ei = ai - ci;
        store_lanes(r + d, er * c2 - ei * s2);
        store_lanes(m + d, er * s2 + ei * c2);
        const lanes fr = br - di, fi = bi + dr;
        store_lanes(r + 2 * d, fr * c1 - fi * s1);
        store_lanes(m + 2 * d, fr * s1 + fi * c1);
        const lanes gr = br + di, gi = bi - dr;
        store_lanes(r + 3 * d, gr * c3 - gi * s3);
        store_lanes(m + 3 * d, gr * s3 + gi * c3);
      }
    }
    b = q;
  }
  if (b == 2) {
    for (int g = 0; g < n; g += 2) {
      float* r = re + static_cast<size_t>(g) * kLanes;
      float* m = im + static_cast<size_t>(g) * kLanes;
      const lanes r0 = load_lanes(r), r1 = load_lanes(r + kLanes), i0 = load_lanes(m), i1 = load_lanes(m + kLanes);
      store_lanes(r, r0 + r1);
      store_lanes(r + kLanes, r0 - r1);
      store_lanes(m, i0 + i1);
      store_lanes(m + kLanes, i0 - i1);
    }
  }
}

// Transposes the 8 x 8 block held in v[0..7] (v[r][c] becomes v[c][r]) with in-register shuffles
// (constant lane indices; both GCC and clang turn them into the same unpack and permute steps).
inline void transpose8(lanes v[kLanes]) {
#define MARVITEL_UNPACK_LO(a, b) __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13)
#define MARVITEL_UNPACK_HI(a, b) __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15)
  const lanes t0 = MARVITEL_UNPACK_LO(v[0], v[1]), t1 = MARVITEL_UNPACK_HI(v[0], v[1]);
  const lanes t2 = MARVITEL_UNPACK_LO(v[2], v[3]), t3 = MARVITEL_UNPACK_HI(v[2], v[3]);
  const lanes t4 = MARVITEL_UNPACK_LO(v[4], v[5]), t5 = MARVITEL_UNPACK_HI(v[4], v[5]);
  const lanes t6 = MARVITEL_UNPACK_LO(v[6], v[7]), t7 = MARVITEL_UNPACK_HI(v[6], v[7]);
#undef MARVITEL_UNPACK_LO
#undef MARVITEL_UNPACK_HI
#define MARVITEL_PAIRS_LO(a, b) __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13)
#define MARVITEL_PAIRS_HI(a, b) __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15)
  const lanes u0 = MARVITEL_PAIRS_LO(t0, t2), u1 = MARVITEL_PAIRS_HI(t0, t2);
  const lanes u2 = MARVITEL_PAIRS_LO(t1, t3), u3 = MARVITEL_PAIRS_HI(t1, t3);
  const lanes u4 = MARVITEL_PAIRS_LO(t4, t6), u5 = MARVITEL_PAIRS_HI(t4, t6);
  const lanes u6 = MARVITEL_PAIRS_LO(t5, t7), u7 = MARVITEL_PAIRS_HI(t5, t7);
#undef MARVITEL_PAIRS_LO
#undef MARVITEL_PAIRS_HI
#define MARVITEL_HALVES_FIRST(a, b) __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11)
#define MARVITEL_HALVES_SECOND(a, b) __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15)
  v[0] = MARVITEL_HALVES_FIRST(u0, u4);
  v[1] = MARVITEL_HALVES_FIRST(u1, u5);
  v[2] = MARVITEL_HALVES_FIRST(u2, u6);
  v[3] = MARVITEL_HALVES_FIRST(u3, u7);
  v[4] = MARVITEL_HALVES_SECOND(u0, u4);
  v[5] = MARVITEL_HALVES_SECOND(u1, u5);
  v[6] = MARVITEL_HALVES_SECOND(u2, u6);
  v[7] = MARVITEL_HALVES_SECOND(u3, u7);
#undef MARVITEL_HALVES_FIRST
#undef MARVITEL_HALVES_SECOND
}

// Eight rows [row, row + 8) of a plane into lane layout: block[8 k + l] = plane[row + l][k].
__attribute__((target_clones("arch=x86-64-v3", "default")))
void rows_to_lanes(float* __restrict block, float* const* plane, int row, int n) {
  for (int k0 = 0; k0 < n; k0 += kLanes) {
    lanes v[kLanes];
    for (int l = 0; l < kLanes; l++) v[l] = load_lanes(plane[row + l] + k0);
    transpose8(v);
    for (int c = 0; c < kLanes; c++) store_lanes(block + static_cast<size_t>(k0 + c) * kLanes, v[c]);
  }
}

// Lane layout back into eight rows, undoing the bit-reversed order.
__attribute__((target_clones("arch=x86-64-v3", "default")))
void lanes_to_rows(float* const* plane, int row, int n, const float* __restrict block, const int* reversed) {
  for (int k0 = 0; k0 < n; k0 += kLanes) {
    lanes v[kLanes];
    for (int c = 0; c < kLanes; c++) v[c] = load_lanes(block + static_cast<size_t>(reversed[k0 + c]) * kLanes);
    transpose8(v);
    for (int l = 0; l < kLanes; l++) store_lanes(plane[row + l] + k0, v[l]);
  }
}

// Eight columns [col, col + 8) of a plane into lane layout, and back in natural order scaled by s.
__attribute__((target_clones("arch=x86-64-v3", "default")))
void columns_to_lanes(float* __restrict block, float* const* plane, int col, int n) {
  for (int k = 0; k < n; k++) store_lanes(block + static_cast<size_t>(k) * kLanes, load_lanes(plane[k] + col));
}
__attribute__((target_clones("arch=x86-64-v3", "default")))
void lanes_to_columns(float* const* plane, int col, int n, const float* __restrict block, const int* reversed,
                      float s) {
  for (int k = 0; k < n; k++)
    store_lanes(plane[k] + col, load_lanes(block + static_cast<size_t>(reversed[k]) * kLanes) * s);
}

// Lane-block scratch and bit-reversal index for one length, per thread like the twiddle tables.
struct LaneScratch {
  std::vector<float> re, im;
  std::vector<int> reversed;
  int length = -1;
};
thread_local LaneScratch lane_scratch[2];  // one per transform direction of the plane: rows, columns

LaneScratch& scratch_for(int which, int n) {
  LaneScratch& s = lane_scratch[which];
  if (s.length == n) return s;
  s.re.assign(static_cast<size_t>(n) * kLanes, 0.f);
  s.im.assign(static_cast<size_t>(n) * kLanes, 0.f);
  s.reversed.resize(n);
  int bits = 0;
  while ((1 << bits) < n) bits++;
  for (int k = 0; k < n; k++) {
    int r = 0;
    for (int b = 0; b < bits; b++) r |= ((k >> b) & 1) << (bits - 1 - b);
    s.reversed[k] = r;
  }
  s.length = n;
  return s;
}

// The 2-D transform through lane blocks: both sizes multiples of 8.
void fft2D_lanes(float** re, float** im, int rows, int cols, int direction) {
  const float sign = direction < 0 ? -1.f : 1.f;
  {
    const TwiddleTables& t = tables_for(cols);
    LaneScratch& s = scratch_for(0, cols);
    for (int r = 0; r < rows; r += kLanes) {
      rows_to_lanes(s.re.data(), re, r, cols);
      rows_to_lanes(s.im.data(), im, r, cols);
      transform_lane_block(s.re.data(), s.im.data(), cols, t.c.data(), t.s.data(), sign);
      lanes_to_rows(re, r, cols, s.re.data(), s.reversed.data());
      lanes_to_rows(im, r, cols, s.im.data(), s.reversed.data());
    }
  }
  const TwiddleTables& t = tables_for(rows);
  LaneScratch& s = scratch_for(1, rows);
  const float scale = direction < 0 ? static_cast<float>(1.0 / (static_cast<double>(rows) * cols)) : 1.f;
  for (int c = 0; c < cols; c += kLanes) {
    columns_to_lanes(s.re.data(), re, c, rows);
    columns_to_lanes(s.im.data(), im, c, rows);
    transform_lane_block(s.re.data(), s.im.data(), rows, t.c.data(), t.s.data(), sign);
    lanes_to_columns(re, c, rows, s.re.data(), s.reversed.data(), scale);
    lanes_to_columns(im, c, rows, s.im.data(), s.reversed.data(), scale);
  }
}

#undef load_lanes
#undef store_lanes

// Prints the size line of the 2-D transforms; false when a size is unusable.
bool check_sizes(long nx, long ny, const char* format) {
  if (nx >= 2 && ny >= 2 && nx == next_pow2(static_cast<int>(nx)) && ny == next_pow2(static_cast<int>(ny)))
    return true;
  std::printf(format, nx, ny);
  std::printf("\n");
  return false;
}

}  // namespace

bool whole_power_of_two(double v, long least, long most) {
  return v >= static_cast<double>(least) && v <= static_cast<double>(most) && v == std::floor(v) &&
         is_pow2(static_cast<long>(v));
}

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
  if (rows >= kLanes && cols >= kLanes) {
    fft2D_lanes(re, im, rows, cols, direction);
    return 0;
  }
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
