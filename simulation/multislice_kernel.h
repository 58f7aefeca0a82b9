// SPDX-License-Identifier: GPL-3.0-or-later
// A fast multislice stepper for STEM: the wave as interleaved complex values, measured FFTW plans
// made once, the propagator (band limit and the 1/(n m) of the transform pair folded in) as one
// array, and ring detection on the reciprocal wave. Several threads may step their own waves with
// one kernel at once; making the kernel is not thread-safe.
//
// Pairing, as in process: to real space with the negative exponent, back with the positive one.
// The wave is kept in reciprocal space between calls.
#pragma once

#include <fftw3.h>

#include <memory>
#include <vector>

class probe_cl;
class propagatore;
class immagini;

namespace multislice {

// A transmission function (or any complex grid) as interleaved values, row by row.
struct grid {
  int rows = 0, cols = 0;
  std::vector<float> data;  // re, im, re, im ...
  // The planes of an image; a real image gets imaginary parts of 0.
  static grid from(const immagini& image);
};

// An aligned complex buffer of n values (fftwf_malloc), zeroed.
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
  // its grid with wrap, back to reciprocal space, times the propagator.
  void step(fftwf_complex* w, const grid& t, int ix0, int iy0) const;
  // The parts of a step, for callers that look at the wave in between.
  void to_real(fftwf_complex* w) const;        // unscaled; the propagator holds the scale
  void to_reciprocal(fftwf_complex* w) const;  // unscaled
  void transmit(fftwf_complex* w, const grid& t, int ix0, int iy0) const;
  void propagate(fftwf_complex* w) const;

  // Ring sums of |w|^2 over inner^2 <= k^2 <= outer^2 (1/angstrom^2) into signal; returns the total.
  double detect(const fftwf_complex* w, const std::vector<double>& k2_inner, const std::vector<double>& k2_outer,
                double* signal) const;

 private:
  int n_, m_;
  fftwf_plan to_real_ = nullptr, to_reciprocal_ = nullptr;
  std::vector<float> prop_;  // interleaved, n x m, 0 outside the band
  std::vector<float> kx2_, ky2_;
};

}  // namespace multislice
