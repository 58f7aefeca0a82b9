// SPDX-License-Identifier: GPL-3.0-or-later
// The fast multislice stepper: row transforms in cache-sized blocks, each block propagated while it
// is in the cache, column blocks transformed, transmitted and transformed back in one pass, and no
// transforms of rows that are known to be zero.
#include "simulation/multislice_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <tuple>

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

wave::wave(size_t n) : p_(static_cast<fftwf_complex*>(large_block(sizeof(fftwf_complex) * n))), n_(n) {
  std::memset(p_, 0, sizeof(fftwf_complex) * n);
}

wave::~wave() { release_large_block(p_, sizeof(fftwf_complex) * n_); }

namespace {

// The kernels' plans, made once per shape and planner flags and kept for the life of the process
// (apart from the image plan cache, whose plans may be replaced while a kernel lives): a kernel
// made again for a size it had before plans nothing.
struct plan_shape {
  int rank, length, count, in_stride, in_distance, out_stride, out_distance, sign;
  unsigned flags;
  bool operator<(const plan_shape& o) const {
    return std::tie(rank, length, count, in_stride, in_distance, out_stride, out_distance, sign, flags) <
           std::tie(o.rank, o.length, o.count, o.in_stride, o.in_distance, o.out_stride, o.out_distance, o.sign,
                    o.flags);
  }
};

std::mutex plans_lock;
// Kept for the life of the process and never destroyed, so that no plan dangles at exit.
std::map<plan_shape, fftwf_plan>& kept_plans() {
  static auto* plans = new std::map<plan_shape, fftwf_plan>;
  return *plans;
}

template <class Make>
fftwf_plan kept_plan(const plan_shape& shape, Make make) {
  std::lock_guard<std::mutex> guard(plans_lock);
  auto& plans = kept_plans();
  if (auto found = plans.find(shape); found != plans.end()) return found->second;
  fftwf_plan p = make();
  if (p != nullptr) plans.emplace(shape, p);
  return p;
}

// The whole-wave transform of n x m, in place: from the wisdom of the plan cache, which measures a
// size new to this machine once, else estimated. Planned on the cache's work buffer.
fftwf_plan own_plan(int n, int m, int sign) {
  const unsigned mode = fft_plans::current_planner() == fft_plans::planner::measure ? FFTW_MEASURE : FFTW_ESTIMATE;
  return kept_plan(plan_shape{2, n, m, 0, 0, 0, 0, sign, mode}, [&] {
    fft_plans::plan_2d(n, m, sign, true, 1);
    fftwf_complex* scratch = fft_plans::work_buffer(static_cast<size_t>(n) * static_cast<size_t>(m));
    if (scratch == nullptr) throw std::bad_alloc();
    fftwf_plan_with_nthreads(1);
    fftwf_plan p = fftwf_plan_dft_2d(n, m, scratch, scratch, sign, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (p == nullptr) p = fftwf_plan_dft_2d(n, m, scratch, scratch, sign, FFTW_ESTIMATE);
    return p;
  });
}

// a[k] *= b[k] for count interleaved complex values.
void multiply_plain(float* __restrict a, const float* __restrict b, int count) {
  for (int k = 0; k < count; k++) {
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    a[2 * k] = ar * br - ai * bi;
    a[2 * k + 1] = ar * bi + ai * br;
  }
}

// Four values at a time: (ar, ai) (br, br) -+ (ai, ar) (bi, bi).
__attribute__((target("avx2,fma"))) void multiply_avx2(float* __restrict a, const float* __restrict b,
                                                       int count) {
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256 a0 = _mm256_loadu_ps(a + 2 * k), a1 = _mm256_loadu_ps(a + 2 * k + 8);
    const __m256 b0 = _mm256_loadu_ps(b + 2 * k), b1 = _mm256_loadu_ps(b + 2 * k + 8);
    const __m256 s0 = _mm256_mul_ps(_mm256_permute_ps(a0, 0xB1), _mm256_movehdup_ps(b0));
    const __m256 s1 = _mm256_mul_ps(_mm256_permute_ps(a1, 0xB1), _mm256_movehdup_ps(b1));
    _mm256_storeu_ps(a + 2 * k, _mm256_fmaddsub_ps(a0, _mm256_moveldup_ps(b0), s0));
    _mm256_storeu_ps(a + 2 * k + 8, _mm256_fmaddsub_ps(a1, _mm256_moveldup_ps(b1), s1));
  }
  for (; k + 4 <= count; k += 4) {
    const __m256 a0 = _mm256_loadu_ps(a + 2 * k), b0 = _mm256_loadu_ps(b + 2 * k);
    const __m256 s0 = _mm256_mul_ps(_mm256_permute_ps(a0, 0xB1), _mm256_movehdup_ps(b0));
    _mm256_storeu_ps(a + 2 * k, _mm256_fmaddsub_ps(a0, _mm256_moveldup_ps(b0), s0));
  }
  if (k < count) multiply_plain(a + 2 * k, b + 2 * k, count - k);
}

void multiply(float* a, const float* b, int count) {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2)
    multiply_avx2(a, b, count);
  else
    multiply_plain(a, b, count);
}

int wrap(int v, int size) { return ((v % size) + size) % size; }

// count complex samples from src to dst. The column pass copies a full block (8 samples, one
// 64-byte line) per row thousands of times a step: inline, not through a library call.
inline void copy_samples(fftwf_complex* dst, const fftwf_complex* src, int count) {
  if (count == 8) {
    float* d = &dst[0][0];
    const float* f = &src[0][0];
    _mm_storeu_ps(d, _mm_loadu_ps(f));
    _mm_storeu_ps(d + 4, _mm_loadu_ps(f + 4));
    _mm_storeu_ps(d + 8, _mm_loadu_ps(f + 8));
    _mm_storeu_ps(d + 12, _mm_loadu_ps(f + 12));
    return;
  }
  std::memcpy(dst, src, sizeof(fftwf_complex) * static_cast<size_t>(count));
}

// a[k] = b[k] c[k] for count interleaved complex values.
void multiply_into_plain(float* __restrict a, const float* __restrict b, const float* __restrict c,
                         int count) {
  for (int k = 0; k < count; k++) {
    const float br = b[2 * k], bi = b[2 * k + 1], cr = c[2 * k], ci = c[2 * k + 1];
    a[2 * k] = br * cr - bi * ci;
    a[2 * k + 1] = br * ci + bi * cr;
  }
}

__attribute__((target("avx2,fma"))) void multiply_into_avx2(float* __restrict a, const float* __restrict b,
                                                            const float* __restrict c, int count) {
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256 b0 = _mm256_loadu_ps(b + 2 * k), c0 = _mm256_loadu_ps(c + 2 * k);
    const __m256 s0 = _mm256_mul_ps(_mm256_permute_ps(b0, 0xB1), _mm256_movehdup_ps(c0));
    _mm256_storeu_ps(a + 2 * k, _mm256_fmaddsub_ps(b0, _mm256_moveldup_ps(c0), s0));
  }
  if (k < count) multiply_into_plain(a + 2 * k, b + 2 * k, c + 2 * k, count - k);
}

void multiply_into(float* a, const float* b, const float* c, int count) {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2)
    multiply_into_avx2(a, b, c, count);
  else
    multiply_into_plain(a, b, c, count);
}

// Transforms of `count` sequences of `length` values between two arrays: input values `in_stride`
// apart within a sequence and `in_distance` apart between sequences, and so for the output. flags
// says whether the input may be overwritten (FFTW_DESTROY_INPUT) or not. A measured plan comes
// from the wisdom when it holds the shape; measured is set when it had to be measured.
fftwf_plan block_plan(int length, int count, int in_stride, int in_distance, int out_stride, int out_distance,
                      int sign, unsigned flags, bool& measured) {
  return kept_plan(plan_shape{1, length, count, in_stride, in_distance, out_stride, out_distance, sign, flags}, [&] {
    const size_t in_size =
        static_cast<size_t>(length - 1) * in_stride + static_cast<size_t>(count - 1) * in_distance + 1;
    const size_t out_size =
        static_cast<size_t>(length - 1) * out_stride + static_cast<size_t>(count - 1) * out_distance + 1;
    wave in(in_size), out(out_size);
    fftwf_plan_with_nthreads(1);
    auto make = [&](unsigned f) {
      return fftwf_plan_many_dft(1, &length, count, in.data(), nullptr, in_stride, in_distance, out.data(), nullptr,
                                 out_stride, out_distance, sign, f);
    };
    if ((flags & FFTW_ESTIMATE) != 0) return make(flags);
    fftwf_plan p = make(flags | FFTW_WISDOM_ONLY);
    if (p == nullptr) {
      p = make(flags);
      measured = true;
    }
    return p;
  });
}

// An aligned buffer of at least n complex values, grown on demand and kept.
struct growing_buffer {
  fftwf_complex* p = nullptr;
  size_t size = 0;
  fftwf_complex* get(size_t n) {
    if (n > size) {
      fftwf_free(p);
      p = fftwf_alloc_complex(n);
      if (p == nullptr) {
        size = 0;
        throw std::bad_alloc();
      }
      size = n;
    }
    return p;
  }
  ~growing_buffer() { fftwf_free(p); }
};

}  // namespace

struct kernel::scratch {
  growing_buffer rows, a, b;
};

kernel::scratch& kernel::buffers() const {
  // One set per thread, shared by the kernels it runs (one step at a time), sized for the largest.
  thread_local scratch s;
  s.rows.get(static_cast<size_t>(row_block_) * static_cast<size_t>(m_));
  s.a.get(static_cast<size_t>(n_) * static_cast<size_t>(column_block_));
  s.b.get(static_cast<size_t>(n_) * static_cast<size_t>(column_block_));
  return s;
}

kernel::kernel(const probe_cl& probe, const propagatore& prop) : n_(probe.npx), m_(probe.npy) {
  to_real_ = own_plan(n_, m_, FFTW_FORWARD);
  to_reciprocal_ = own_plan(n_, m_, FFTW_BACKWARD);
  kx2_.assign(probe.kx2, probe.kx2 + n_);
  ky2_.assign(probe.ky2, probe.ky2 + m_);
  const float k2max = static_cast<float>(probe.k2max);
  const float scale = 1.0f / (static_cast<float>(n_) * static_cast<float>(m_));
  // The band samples of each row in runs, their factors packed in order.
  row_runs_.assign(static_cast<size_t>(n_) + 1, 0);
  for (int i = 0; i < n_; i++) {
    row_runs_[static_cast<size_t>(i)] = static_cast<int>(runs_.size());
    auto inside = [&](int j) { return kx2_[i] < k2max && kx2_[i] + ky2_[j] < k2max; };
    for (int j = 0; j < m_;) {
      if (!inside(j)) {
        j++;
        continue;
      }
      band_run run{j, 0, prop_.size()};
      for (; j < m_ && inside(j); j++) {
        // The same products as the plain propagator (y factor first), then the scale.
        const float ar = prop.py_re[j], ai = prop.py_im[j], br = prop.px_re[i], bi = prop.px_im[i];
        prop_.push_back((ar * br - ai * bi) * scale);
        prop_.push_back((ar * bi + ai * br) * scale);
        run.length++;
      }
      runs_.push_back(run);
    }
    const bool in_band = row_runs_[static_cast<size_t>(i)] != static_cast<int>(runs_.size());
    if (in_band && !band_rows_.empty() && band_rows_.back().second == i)
      band_rows_.back().second = i + 1;
    else if (in_band)
      band_rows_.push_back({i, i + 1});
  }
  row_runs_[static_cast<size_t>(n_)] = static_cast<int>(runs_.size());
  make_block_plans();
}

void kernel::make_block_plans() {
  unsigned flags = fft_plans::current_planner() == fft_plans::planner::measure ? FFTW_MEASURE : FFTW_ESTIMATE;
  // Row blocks start inside the wave; their alignment is that of the wave only when a row holds a
  // whole number of 64-byte lines. Column blocks start at multiples of column_block_ samples.
  row_block_ = std::max(1, std::min(row_block_, n_));
  column_block_ = std::max(1, std::min(column_block_, m_));
  const unsigned row_flags = m_ % 8 != 0 ? flags | FFTW_UNALIGNED : flags;
  // Row block counts that occur: full blocks and the remainders of all rows and of every row range
  // of the band.
  std::vector<bool> row_counts(static_cast<size_t>(row_block_) + 1, false);
  row_counts[static_cast<size_t>(row_block_)] = true;
  row_counts[static_cast<size_t>(n_ % row_block_)] = true;
  for (const auto& r : band_rows_) row_counts[static_cast<size_t>((r.second - r.first) % row_block_)] = true;
  row_counts[0] = false;
  bool measured = false;
  for (block_plans* p : {&rows_to_real_, &rows_to_reciprocal_, &columns_to_real_, &columns_to_reciprocal_})
    p->by_count.clear();
  rows_to_real_.by_count.assign(static_cast<size_t>(row_block_) + 1, nullptr);
  rows_to_reciprocal_.by_count.assign(static_cast<size_t>(row_block_) + 1, nullptr);
  for (int c = 1; c <= row_block_; c++) {
    if (!row_counts[static_cast<size_t>(c)]) continue;
    rows_to_real_.by_count[static_cast<size_t>(c)] =
        block_plan(m_, c, 1, m_, 1, m_, FFTW_FORWARD, row_flags | FFTW_DESTROY_INPUT, measured);
    rows_to_reciprocal_.by_count[static_cast<size_t>(c)] =
        block_plan(m_, c, 1, m_, 1, m_, FFTW_BACKWARD, row_flags | FFTW_DESTROY_INPUT, measured);
  }
  // Column blocks: full ones and the remainder. The block buffer holds row i of the block at i * c.
  columns_to_real_.by_count.assign(static_cast<size_t>(column_block_) + 1, nullptr);
  columns_to_reciprocal_.by_count.assign(static_cast<size_t>(column_block_) + 1, nullptr);
  for (int c : {column_block_, m_ % column_block_}) {
    if (c == 0 || columns_to_real_[c] != nullptr) continue;
    columns_to_real_.by_count[static_cast<size_t>(c)] =
        block_plan(n_, c, c, 1, c, 1, FFTW_FORWARD, flags | FFTW_DESTROY_INPUT, measured);
    columns_to_reciprocal_.by_count[static_cast<size_t>(c)] =
        block_plan(n_, c, c, 1, c, 1, FFTW_BACKWARD, flags | FFTW_DESTROY_INPUT, measured);
  }
  // What was measured goes into the wisdom file, so that the next process plans this size at once.
  if (measured) fft_plans::save_wisdom();
}

kernel::~kernel() = default;  // the plans are kept for the next kernel

size_t kernel::kept_plan_count() {
  std::lock_guard<std::mutex> guard(plans_lock);
  return kept_plans().size();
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

void kernel::transmit_columns(fftwf_complex* w, const grid& t, int ix0, int iy0, int j0, int j1) const {
  const int n = t.rows, m = t.cols;
  const int first_column = wrap(iy0 + j0, m);
  int ti = wrap(ix0, n);
  for (int i = 0; i < n_; i++, ti = ti + 1 == n ? 0 : ti + 1) {
    const float* trow = t.data.data() + 2 * static_cast<size_t>(ti) * m;
    float* wrow = reinterpret_cast<float*>(w + static_cast<size_t>(i) * m_);
    for (int j = j0, jj = first_column; j < j1;) {
      const int len = std::min(j1 - j, m - jj);
      multiply(wrow + 2 * j, trow + 2 * jj, len);
      j += len;
      jj = 0;
    }
  }
}

void kernel::transmit(fftwf_complex* w, const grid& t, int ix0, int iy0) const {
  transmit_columns(w, t, ix0, iy0, 0, m_);
}

void kernel::propagate_rows(fftwf_complex* w, int first, int last) const {
  for (int i = first; i < last; i++) {
    float* row = reinterpret_cast<float*>(w + static_cast<size_t>(i) * m_);
    int column = 0;  // samples before it are done
    for (int r = row_runs_[static_cast<size_t>(i)]; r < row_runs_[static_cast<size_t>(i) + 1]; r++) {
      const band_run& run = runs_[static_cast<size_t>(r)];
      std::memset(row + 2 * column, 0, sizeof(float) * 2 * static_cast<size_t>(run.column - column));
      multiply(row + 2 * run.column, prop_.data() + run.offset, run.length);
      column = run.column + run.length;
    }
    std::memset(row + 2 * column, 0, sizeof(float) * 2 * static_cast<size_t>(m_ - column));
  }
}

void kernel::propagate(fftwf_complex* w) const { propagate_rows(w, 0, n_); }

void kernel::propagate_row(const fftwf_complex* in, fftwf_complex* out, int i) const {
  const float* a = reinterpret_cast<const float*>(in);
  float* row = reinterpret_cast<float*>(out);
  int column = 0;  // samples before it are done
  for (int r = row_runs_[static_cast<size_t>(i)]; r < row_runs_[static_cast<size_t>(i) + 1]; r++) {
    const band_run& run = runs_[static_cast<size_t>(r)];
    std::memset(row + 2 * column, 0, sizeof(float) * 2 * static_cast<size_t>(run.column - column));
    multiply_into(row + 2 * run.column, a + 2 * run.column, prop_.data() + run.offset, run.length);
    column = run.column + run.length;
  }
  std::memset(row + 2 * column, 0, sizeof(float) * 2 * static_cast<size_t>(m_ - column));
}

void kernel::rows_to_real(fftwf_complex* w, fftwf_complex* row_buffer, int first, int last) const {
  for (int i = first; i < last; i += row_block_) {
    const int count = std::min(row_block_, last - i);
    fftwf_complex* block = w + static_cast<size_t>(i) * m_;
    fftwf_execute_dft(rows_to_real_[count], block, row_buffer);
    std::memcpy(block, row_buffer, sizeof(fftwf_complex) * static_cast<size_t>(count) * m_);
  }
}

void kernel::rows_back(fftwf_complex* w, fftwf_complex* row_buffer, int first, int last) const {
  for (int i = first; i < last; i += row_block_) {
    const int count = std::min(row_block_, last - i);
    fftwf_complex* block = w + static_cast<size_t>(i) * m_;
    fftwf_execute_dft(rows_to_reciprocal_[count], block, row_buffer);
    for (int r = 0; r < count; r++)
      propagate_row(row_buffer + static_cast<size_t>(r) * m_, block + static_cast<size_t>(r) * m_, i + r);
  }
}

namespace {

// Where a column block reads the transmission: its grid, the first row and column taken (with
// wrap), and the columns of the next block to fetch ahead.
struct block_transmission {
  const float* data;
  int rows, cols, first_row, first_column, next_first, next_last;
  bool ahead;
};

// The block (n rows of c values, row i at i * c) times the transmission, row by row. The block
// reads a few samples from each of n rows of the grid, a stride the hardware does not foresee, so
// the samples of the next block are fetched ahead, row by row.
void transmit_block(float* a, int n, int c, const block_transmission& t) {
  int ti = t.first_row;
  for (int i = 0; i < n; i++, ti = ti + 1 == t.rows ? 0 : ti + 1) {
    const float* trow = t.data + 2 * static_cast<size_t>(ti) * t.cols;
    if (t.ahead) {
      _mm_prefetch(reinterpret_cast<const char*>(trow + 2 * t.next_first), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(trow + 2 * t.next_last), _MM_HINT_T0);
    }
    float* brow = a + 2 * static_cast<size_t>(i) * c;
    for (int j = 0, jj = t.first_column; j < c;) {
      const int len = std::min(c - j, t.cols - jj);
      multiply(brow + 2 * j, trow + 2 * jj, len);
      j += len;
      jj = 0;
    }
  }
}

// The same with the multiplies inline: a block of 8 columns that does not wrap is two vectors.
__attribute__((target("avx2,fma"))) void transmit_block_avx2(float* a, int n, int c, const block_transmission& t) {
  const bool whole = c == 8 && t.first_column + 8 <= t.cols;
  int ti = t.first_row;
  for (int i = 0; i < n; i++, ti = ti + 1 == t.rows ? 0 : ti + 1) {
    const float* trow = t.data + 2 * static_cast<size_t>(ti) * t.cols;
    if (t.ahead) {
      _mm_prefetch(reinterpret_cast<const char*>(trow + 2 * t.next_first), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(trow + 2 * t.next_last), _MM_HINT_T0);
    }
    float* brow = a + 2 * static_cast<size_t>(i) * c;
    if (whole) {
      const float* b = trow + 2 * t.first_column;
      const __m256 a0 = _mm256_loadu_ps(brow), a1 = _mm256_loadu_ps(brow + 8);
      const __m256 b0 = _mm256_loadu_ps(b), b1 = _mm256_loadu_ps(b + 8);
      const __m256 s0 = _mm256_mul_ps(_mm256_permute_ps(a0, 0xB1), _mm256_movehdup_ps(b0));
      const __m256 s1 = _mm256_mul_ps(_mm256_permute_ps(a1, 0xB1), _mm256_movehdup_ps(b1));
      _mm256_storeu_ps(brow, _mm256_fmaddsub_ps(a0, _mm256_moveldup_ps(b0), s0));
      _mm256_storeu_ps(brow + 8, _mm256_fmaddsub_ps(a1, _mm256_moveldup_ps(b1), s1));
      continue;
    }
    for (int j = 0, jj = t.first_column; j < c;) {
      const int len = std::min(c - j, t.cols - jj);
      multiply_avx2(brow + 2 * j, trow + 2 * jj, len);
      j += len;
      jj = 0;
    }
  }
}

const bool avx2_block = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

}  // namespace

void kernel::columns(fftwf_complex* w, const grid& t, int ix0, int iy0, fftwf_complex* a,
                     fftwf_complex* b) const {
  const int gn = t.rows, gm = t.cols;
  const int first_row = wrap(ix0, gn);
  for (int j0 = 0; j0 < m_; j0 += column_block_) {
    const int c = std::min(column_block_, m_ - j0);
    // The block copied into b (row i at i * c), a dense piece that FFTW transforms across adjacent
    // columns at once (faster than strided reads from the wave), then to real space into a.
    for (int i = 0; i < n_; i++) copy_samples(b + static_cast<size_t>(i) * c, w + static_cast<size_t>(i) * m_ + j0, c);
    fftwf_execute_dft(columns_to_real_[c], b, a);
    // Times the transmission, taken with wrap on its grid.
    const int first_column = wrap(iy0 + j0, gm);
    const int next_first = wrap(iy0 + j0 + c, gm), next_last = wrap(iy0 + std::min(j0 + 2 * c, m_) - 1, gm);
    const block_transmission bt{t.data.data(), gn, gm, first_row, first_column, next_first, next_last,
                                j0 + c < m_};
    if (avx2_block)
      transmit_block_avx2(reinterpret_cast<float*>(a), n_, c, bt);
    else
      transmit_block(reinterpret_cast<float*>(a), n_, c, bt);
    // Back, and into the rows of the band only: the others become zero in the propagation.
    fftwf_execute_dft(columns_to_reciprocal_[c], a, b);
    for (const auto& r : band_rows_)
      for (int i = r.first; i < r.second; i++)
        copy_samples(w + static_cast<size_t>(i) * m_ + j0, b + static_cast<size_t>(i) * c, c);
  }
}

void kernel::step(fftwf_complex* w, const grid& t, int ix0, int iy0, bool band_limited) const {
  scratch& s = buffers();
  fftwf_complex* row_buffer = s.rows.p;
  // Rows to real space: on a band-limited wave only those with band samples (the rest are zero).
  if (band_limited)
    for (const auto& r : band_rows_) rows_to_real(w, row_buffer, r.first, r.second);
  else
    rows_to_real(w, row_buffer, 0, n_);
  columns(w, t, ix0, iy0, s.a.p, s.b.p);
  // Rows back to reciprocal space and propagated; rows outside the band become (or stay) zero.
  int done = 0;
  for (const auto& r : band_rows_) {
    if (!band_limited && r.first > done)
      std::memset(w + static_cast<size_t>(done) * m_, 0,
                  sizeof(fftwf_complex) * static_cast<size_t>(r.first - done) * m_);
    rows_back(w, row_buffer, r.first, r.second);
    done = r.second;
  }
  if (!band_limited && n_ > done)
    std::memset(w + static_cast<size_t>(done) * m_, 0,
                sizeof(fftwf_complex) * static_cast<size_t>(n_ - done) * m_);
}

ring_table::ring_table(const kernel& k, const std::vector<double>& k2_inner, const std::vector<double>& k2_outer)
    : rows_(k.rows()), cols_(k.cols()), k2_inner_(k2_inner), k2_outer_(k2_outer) {
  k2_outer_.resize(k2_inner_.size(), 0.0);
  const std::vector<float>& kx2 = k.kx2();
  const std::vector<float>& ky2 = k.ky2();
  row_runs_.assign(static_cast<size_t>(rows_) + 1, 0);
  for (int i = 0; i < rows_; i++) {
    row_runs_[static_cast<size_t>(i)] = static_cast<int>(runs_.size());
    for (size_t r = 0; r < k2_inner_.size(); r++) {
      auto inside = [&](int j) {
        const double k2 = double(kx2[static_cast<size_t>(i)]) + ky2[static_cast<size_t>(j)];
        return k2_inner_[r] <= k2 && k2 <= k2_outer_[r];
      };
      for (int j = 0; j < cols_;) {
        if (!inside(j)) {
          j++;
          continue;
        }
        run found{j, 0, static_cast<int>(r)};
        for (; j < cols_ && inside(j); j++) found.length++;
        runs_.push_back(found);
      }
    }
  }
  row_runs_[static_cast<size_t>(rows_)] = static_cast<int>(runs_.size());
}

namespace {

// The sum of v[k]^2 over count floats (the |w|^2 of count / 2 complex values), in single precision.
float sum_of_squares_plain(const float* v, int count) {
  float s[4] = {0.f, 0.f, 0.f, 0.f};
  int k = 0;
  for (; k + 4 <= count; k += 4)
    for (int l = 0; l < 4; l++) s[l] += v[k + l] * v[k + l];
  for (; k < count; k++) s[0] += v[k] * v[k];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

__attribute__((target("avx2,fma"))) float sum_of_squares_avx2(const float* v, int count) {
  __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
  int k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m256 x0 = _mm256_loadu_ps(v + k), x1 = _mm256_loadu_ps(v + k + 8);
    a0 = _mm256_fmadd_ps(x0, x0, a0);
    a1 = _mm256_fmadd_ps(x1, x1, a1);
  }
  if (k + 8 <= count) {
    const __m256 x0 = _mm256_loadu_ps(v + k);
    a0 = _mm256_fmadd_ps(x0, x0, a0);
    k += 8;
  }
  const __m256 a = _mm256_add_ps(a0, a1);
  __m128 h = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
  h = _mm_add_ps(h, _mm_movehl_ps(h, h));
  h = _mm_add_ss(h, _mm_movehdup_ps(h));
  float s = _mm_cvtss_f32(h);
  for (; k < count; k++) s += v[k] * v[k];
  return s;
}

float sum_of_squares(const float* v, int count) {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return avx2 ? sum_of_squares_avx2(v, count) : sum_of_squares_plain(v, count);
}

}  // namespace

double kernel::detect(const fftwf_complex* w, const ring_table& rings, double* signal) const {
  const size_t count = rings.rings();
  for (size_t r = 0; r < count; r++) signal[r] = 0.0;
  if (rings.rows_ != n_ || rings.cols_ != m_) throw std::invalid_argument("ring table made for another window");
  double total = 0;
  for (int i = 0; i < n_; i++) {
    const float* row = reinterpret_cast<const float*>(w + static_cast<size_t>(i) * m_);
    total += sum_of_squares(row, 2 * m_);
    for (int r = rings.row_runs_[static_cast<size_t>(i)]; r < rings.row_runs_[static_cast<size_t>(i) + 1]; r++) {
      const ring_table::run& run = rings.runs_[static_cast<size_t>(r)];
      signal[run.ring] += sum_of_squares(row + 2 * run.column, 2 * run.length);
    }
  }
  return total;
}

}  // namespace multislice
