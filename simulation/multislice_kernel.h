// SPDX-License-Identifier: GPL-3.0-or-later
// A fast multislice stepper for STEM: the wave as interleaved complex values, measured FFTW plans
// made once, the propagator (band limit and the 1/(n m) of the transform pair folded in) kept for
// the samples inside the band only, and ring detection on the reciprocal wave. Several threads may
// step their own waves with one kernel at once; making the kernel is not thread-safe. The plans
// are kept for the process, so a kernel made again for a size plans nothing.
//
// A step makes three passes over the wave, each on pieces that stay in the first-level cache: the
// rows to real space; the columns in blocks, each block copied into a small buffer, transformed,
// multiplied by the transmission and transformed back; the rows back, each propagated as it comes
// out of its transform. Rows that lie wholly outside the band are zero after a propagation, so a
// step on a band-limited wave neither transforms nor writes them. Every transform reads and
// writes different arrays, so FFTW needs no buffers of its own (which it would allocate at every
// call).
//
// Pairing, as in process: to real space with the negative exponent, back with the positive one.
// The wave is kept in reciprocal space between calls.
#pragma once

#include <fftw3.h>

#include <memory>
#include <utility>
#include <vector>

#include "foundation/large_pages.h"

class probe_cl;
class propagatore;
class immagini;

namespace multislice {

// A transmission function (or any complex grid) as interleaved values, row by row.
struct grid {
  int rows = 0, cols = 0;
  large_vector<float> data;  // re, im, re, im ... (in 2 MiB pages)
  // The planes of an image; a real image gets imaginary parts of 0.
  static grid from(const immagini& image);
};

// An aligned complex buffer of n values, zeroed; in 2 MiB pages from a megabyte on.
class wave {
 public:
  explicit wave(size_t n);
  ~wave();
  wave(const wave&) = delete;
  wave& operator=(const wave&) = delete;
  fftwf_complex* data() { return p_; }
  const fftwf_complex* data() const { return p_; }

 private:
  fftwf_complex* p_;
  size_t n_;
};

class kernel;

// Detector rings laid over a kernel's window: for every row, the runs of adjacent samples whose
// k^2 = kx^2 + ky^2 (1/angstrom^2) lies in inner^2 <= k^2 <= outer^2 of each ring. Made once per
// window and set of rings; read by any number of threads at once. Rings may overlap.
class ring_table {
 public:
  ring_table() = default;
  ring_table(const kernel& k, const std::vector<double>& k2_inner, const std::vector<double>& k2_outer);
  size_t rings() const { return k2_inner_.size(); }
  // True when made for these bounds (the same values in the same order).
  bool holds(const std::vector<double>& k2_inner, const std::vector<double>& k2_outer) const {
    return k2_inner == k2_inner_ && k2_outer == k2_outer_;
  }

 private:
  friend class kernel;
  struct run {
    int column, length, ring;
  };
  int rows_ = 0, cols_ = 0;
  std::vector<double> k2_inner_, k2_outer_;
  std::vector<int> row_runs_;  // first run of each row; row_runs_[rows] = number of runs
  std::vector<run> runs_;
};

class kernel {
 public:
  // The probe's window (npx x npy), its frequency axes and band limit, and the propagator's
  // factors (made for that probe).
  kernel(const probe_cl& probe, const propagatore& prop);
  ~kernel();
  kernel(const kernel&) = delete;
  kernel& operator=(const kernel&) = delete;

  int rows() const { return n_; }
  int cols() const { return m_; }
  size_t size() const { return static_cast<size_t>(n_) * static_cast<size_t>(m_); }

  // The probe's planes into w and back.
  void load(const probe_cl& probe, fftwf_complex* w) const;
  void store(const fftwf_complex* w, probe_cl& probe) const;

  // One slice on a reciprocal wave: to real space, times the transmission taken at (ix0, iy0) of
  // its grid with wrap, back to reciprocal space, times the propagator. band_limited: w is zero on
  // the rows outside the band, as every step leaves it.
  void step(fftwf_complex* w, const grid& t, int ix0, int iy0, bool band_limited = false) const;
  // The parts of a step, for callers that look at the wave in between.
  void to_real(fftwf_complex* w) const;        // unscaled; the propagator holds the scale
  void to_reciprocal(fftwf_complex* w) const;  // unscaled
  void transmit(fftwf_complex* w, const grid& t, int ix0, int iy0) const;
  void propagate(fftwf_complex* w) const;

  // The transform plans held for all kernels: one set per window size and planner mode, made by
  // the first kernel of that size.
  static size_t kept_plan_count();

  // Ring sums of |w|^2 over the rings of the table (made for this window) into signal[0 ..
  // rings - 1]; returns the sum of |w|^2 over the whole window. Single-precision sums along each
  // run and row, added in double.
  double detect(const fftwf_complex* w, const ring_table& rings, double* signal) const;
  // The squared frequencies of the window's rows and columns (1/angstrom^2).
  const std::vector<float>& kx2() const { return kx2_; }
  const std::vector<float>& ky2() const { return ky2_; }

 private:
  // Transforms of `count` adjacent rows or columns, in one direction.
  struct block_plans {
    std::vector<fftwf_plan> by_count;  // index: count; null where no block of that count occurs
    fftwf_plan operator[](int count) const { return by_count[static_cast<size_t>(count)]; }
  };
  // The buffers of one thread for a step (row block, two column blocks), kept between steps.
  struct scratch;
  scratch& buffers() const;
  // Adjacent samples of one row inside the band, their factors at `offset` of prop_.
  struct band_run {
    int column, length;
    size_t offset;
  };

  void make_block_plans();
  // Rows first .. last - 1 to real space, in place (through the row buffer).
  void rows_to_real(fftwf_complex* w, fftwf_complex* row_buffer, int first, int last) const;
  // Rows first .. last - 1 back to reciprocal space and propagated.
  void rows_back(fftwf_complex* w, fftwf_complex* row_buffer, int first, int last) const;
  // The column pass of a step: every block of columns to real space, transmitted and back; only
  // the rows of the band are written back.
  void columns(fftwf_complex* w, const grid& t, int ix0, int iy0, fftwf_complex* a, fftwf_complex* b) const;
  void transmit_columns(fftwf_complex* w, const grid& t, int ix0, int iy0, int j0, int j1) const;
  void propagate_rows(fftwf_complex* w, int first, int last) const;
  // out = in x propagator on row i (zero outside the band).
  void propagate_row(const fftwf_complex* in, fftwf_complex* out, int i) const;

  int n_, m_;
  fftwf_plan to_real_ = nullptr, to_reciprocal_ = nullptr;
  int row_block_ = 8, column_block_ = 8;
  // Rows: wave -> row buffer. Columns: block buffer -> block buffer, both ways.
  block_plans rows_to_real_, rows_to_reciprocal_;
  block_plans columns_to_real_, columns_to_reciprocal_;
  std::vector<std::pair<int, int>> band_rows_;  // [first, last) ranges of rows with band samples
  std::vector<int> row_runs_;                   // first run of each row; row_runs_[n] = number of runs
  std::vector<band_run> runs_;
  std::vector<float> prop_;  // interleaved factors of the band samples, run after run
  std::vector<float> kx2_, ky2_;
};

}  // namespace multislice
