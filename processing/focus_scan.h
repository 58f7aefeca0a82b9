// SPDX-License-Identifier: GPL-3.0-or-later
// Scoring of blurring kernels against one image for the entropy focus searches: the regularised
// deconvolution of the image by each kernel and the entropy of its real part. The image's transform
// is made once; each kernel then costs one forward and one backward library transform in kept
// buffers. The numbers are those of immagini::deconvolve_regularised followed by
// immagini::entropy, up to the rounding of the transforms.
#pragma once

#include <fftw3.h>

#include <vector>

#include "image/immagini.h"

// Gaussian blur of a by a kernel of radius r normalised to unit sum: kind 0 exp(-(d/r)^2) with d
// in a's physical units, 1 the same with d in pixels, 2 the Lorentzian 1 / (1 + (d/r)^2) in
// physical units; origin at pixel (0, 0). result: the real part of the convolution (through the
// general transforms for power-of-two sizes, the library otherwise); kernel, when given: the
// normalised kernel.
void gaussian_blur(const immagini& a, double r, int kind, immagini& result, immagini* kernel);

// The row and column factors of immagini::gaussian_beam(src, a, b): its value at (i, j) is
// ex[i] * ey[j]. A width of 0 gives 1 at offset 0 and 0 elsewhere.
void gaussian_factors(const immagini& src, double a, double b, std::vector<double>& ex, std::vector<double>& ey);

class deconvolution_scorer {
 public:
  // Keeps the transform (exponent +, unscaled) of the real plane of g (imaginary plane too when g
  // is complex). ready() is false when g is empty or a buffer or plan cannot be had.
  explicit deconvolution_scorer(const immagini& g);
  ~deconvolution_scorer();
  deconvolution_scorer(const deconvolution_scorer&) = delete;
  deconvolution_scorer& operator=(const deconvolution_scorer&) = delete;
  bool ready() const { return ready_; }

  // Entropy of the deconvolution of g by h (h of g's size, origin at pixel (0, 0)). With lambda at
  // or above 0 the inverse filter is conj(H) / (lambda w^2 + |H|^2 + offset), w the smoothness
  // weight sin^2(pi i / rows) sin^2(pi j / columns); with lambda below 0 it is 1 / H where
  // |H|^2 > offset |H(0)|^2 and 0 elsewhere. keep, when given, receives the complex deconvolution
  // with g's calibration and header. NaN when h's size differs from g's.
  double score(const immagini& h, double lambda, double offset, immagini* keep);
  // The same for the kernel immagini::gaussian_beam(g, width_x, width_y) scaled to a sum of 1, the
  // widths in the units of g's extents along each axis, written straight into the buffer.
  double score_gaussian(double width_x, double width_y, double lambda, double offset, immagini* keep);
  // The same with one width on both axes: the kernel immagini::gauss_fourier(g, width).
  double score_gaussian(double width, double lambda, double offset, immagini* keep) {
    return score_gaussian(width, width, lambda, offset, keep);
  }

  // The regularisation offset chosen from the noise and signal levels of g's power spectrum, as
  // immagini::search_focus chooses it.
  double noise_offset() const;

 private:
  double deconvolve_loaded(double lambda, double offset, immagini* keep);
  int rows_ = 0, columns_ = 0;
  bool ready_ = false;
  fftwf_complex* g_ = nullptr;     // transform of g
  fftwf_complex* work_ = nullptr;  // kernel transform, then the deconvolution
  fftwf_plan plus_ = nullptr, minus_ = nullptr;
  immagini source_;  // g, for the calibration of kept results and the noise levels
};
