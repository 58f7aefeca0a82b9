// SPDX-License-Identifier: GPL-3.0-or-later
// Cache of single-precision FFTW plans per size, direction, placement and thread count.
// Plans use FFTW_ESTIMATE, so a cached plan gives exactly the numbers of a freshly made one.
#pragma once

#include <fftw3.h>

#include <cstddef>

namespace fft_plans {

// Complex 2-D plan of nx rows by ny columns with the given sign (FFTW_FORWARD or FFTW_BACKWARD).
// in_place: the plan is executed with the same array as input and output. Arrays passed to
// fftwf_execute_dft must come from fftwf_malloc (or work_buffer). Null when FFTW cannot plan.
fftwf_plan plan_2d(int nx, int ny, int sign, bool in_place, int threads);
// Complex 3-D plan of n0 x n1 x n2 (n0 slowest).
fftwf_plan plan_3d(int n0, int n1, int n2, int sign, bool in_place, int threads);

// A buffer of at least n complex values, reused between calls and owned by the cache; null when
// it cannot be had. The contents are not kept between calls.
fftwf_complex* work_buffer(size_t n);

// Number of plans held (for tests and diagnostics).
size_t cached_plan_count();
// Destroys every plan and releases the buffer.
void clear();

}  // namespace fft_plans
