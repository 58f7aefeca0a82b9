// SPDX-License-Identifier: GPL-3.0-or-later
// The work an iterative deconvolution (Richardson-Lucy, maximum entropy) may be asked for: each
// iteration costs a few Fourier transforms of the whole image, so the pixels times the iterations
// are bounded; beyond the bound a run takes many minutes to hours and prints a line per iteration.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

// Pixel-iterations allowed: about 40 s of maximum-entropy iterations (0.1 us per pixel and iteration).
inline constexpr double deconvolution_work_limit = 4e8;

// The largest iteration count for an image of this many pixels (at least 1).
inline long long deconvolution_max_iterations(double pixels) {
  const double n = std::floor(deconvolution_work_limit / (pixels > 1 ? pixels : 1));
  return n > 1 ? static_cast<long long>(n) : 1;
}

// Empty when the count fits the image; otherwise the message that refuses it.
inline std::string deconvolution_count_refusal(double iterations, int rows, int columns) {
  const long long most = deconvolution_max_iterations(static_cast<double>(rows) * columns);
  if (!(iterations > static_cast<double>(most))) return {};
  char text[200];
  std::snprintf(text, sizeof text, "%.0f iterations on %d x %d points is too long a deconvolution: at most %lld", iterations,
                rows, columns, most);
  return text;
}

// Empty when a blur kernel of this sum can be normalised to a sum of 1; otherwise the message that
// refuses the deconvolution (an all-zero kernel, or one whose values cancel, blurs nothing away).
inline std::string deconvolution_kernel_refusal(double kernel_sum, const char* command) {
  if (kernel_sum != 0.0 && std::isfinite(kernel_sum)) return {};
  char text[200];
  std::snprintf(text, sizeof text, "%s: the kernel (arg2) sums to %g and cannot be normalised: nothing done", command,
                kernel_sum);
  return text;
}

// Empty when every value of the data is a finite number of no negative sign: the iterative
// deconvolutions (maximum entropy, Richardson-Lucy) work on intensities, whose logarithm and
// ratios a negative or missing value turns into NaN. Otherwise the refusal naming the first value
// that is not; `at(i, j)` reads row i, column j of `rows` x `columns` values.
template <class At>
std::string deconvolution_data_refusal(const char* command, const char* operand, int rows, int columns, At at) {
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      const double v = at(i, j);
      if (std::isfinite(v) && v >= 0) continue;
      char text[300];
      if (rows == 1)
        std::snprintf(text, sizeof text,
                      "%s: %s holds %g at point %d: the deconvolution works on intensities, of no negative value: "
                      "nothing done",
                      command, operand, v, j);
      else
        std::snprintf(text, sizeof text,
                      "%s: %s holds %g at row %d, column %d: the deconvolution works on intensities, of no negative "
                      "value: nothing done",
                      command, operand, v, i, j);
      return text;
    }
  return {};
}
