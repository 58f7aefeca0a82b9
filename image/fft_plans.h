// SPDX-License-Identifier: GPL-3.0-or-later
// Cache of single-precision FFTW plans per size, direction, placement and thread count.
// Plans are measured (FFTW_MEASURE) and what the measuring learnt is kept as wisdom in the user's
// settings folder, so that a size is measured once per machine; later runs plan it at once.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <filesystem>
#include <functional>

namespace fft_plans {

// Complex 2-D plan of nx rows by ny columns with the given sign (FFTW_FORWARD or FFTW_BACKWARD).
// in_place: the plan is executed with the same array as input and output. Arrays passed to
// fftwf_execute_dft must come from fftwf_malloc (or work_buffer). Null when FFTW cannot plan.
fftwf_plan plan_2d(int nx, int ny, int sign, bool in_place, int threads);
// In-place complex 1-D transforms of each of `rows` contiguous rows of `columns` values.
fftwf_plan plan_rows(int rows, int columns, int sign, int threads);
// Complex 3-D plan of n0 x n1 x n2 (n0 slowest).
fftwf_plan plan_3d(int n0, int n1, int n2, int sign, bool in_place, int threads);
// In-place complex 1-D transforms of length n, one thread: `howmany` of them, element m of
// transform k at k * dist + m * stride. Executed on new arrays with the alignment of fftwf_malloc
// (fftwf_alignment_of 0).
fftwf_plan plan_strided(int n, int howmany, int stride, int dist, int sign);

// The thread count of the image transforms: the processors this process may use (at least 1).
int machine_threads();
// Runs body(k) for k = 0 .. tasks - 1 on up to `threads` threads, the caller's included, and
// returns when all are done. The workers are kept between calls. A call made while another is
// running (from a worker or another thread) runs its tasks on the calling thread alone.
void parallel_for(int tasks, int threads, const std::function<void(int)>& body);
// Runs body(i0, i1) over row ranges covering 0 .. rows - 1, in chunks of about 32768 values, on
// the threads of the transforms of an image of rows x columns with `threads` (one below 128 x 128).
void parallel_rows(int rows, int columns, int threads, const std::function<void(int, int)>& body);

// How new plans are made. measure: timed trials, fastest on this machine, wisdom kept in the
// settings folder. estimate: no trials and no wisdom file, for runs that make many throw-away
// plans (the tests). The start value is measure unless the environment variable
// MARVITEL_FFT_PLANNER is "estimate". A change applies to plans made afterwards.
enum class planner { measure, estimate };
void set_planner(planner p);
planner current_planner();

// The wisdom file: "fftwf_wisdom" in the user's settings folder; empty when there is none.
std::filesystem::path wisdom_file();
// Adds the wisdom of the file to FFTW's; true when the file was read. Plans read it on first use.
bool load_wisdom();
// Writes FFTW's wisdom to the file (in measure mode only), so that plans measured outside the
// cache (with FFTW's own calls) are known to later runs.
void save_wisdom();

// A buffer of at least n complex values, reused between calls and owned by the cache; null when
// it cannot be had. The contents are not kept between calls.
fftwf_complex* work_buffer(size_t n);

// A second such buffer, for work beside the first.
fftwf_complex* scratch_buffer(size_t n);

// Number of plans held (for tests and diagnostics).
size_t cached_plan_count();
// Destroys every plan and releases the buffer; the wisdom file is read again by the next plan.
void clear();

}  // namespace fft_plans
