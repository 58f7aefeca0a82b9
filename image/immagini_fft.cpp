// SPDX-License-Identifier: GPL-3.0-or-later
// Fourier transforms of images (FFTW or the own radix-2 transform), frequency masks, phase wrapping.
// Every transform leaves a complex image; the negative exponent is scaled by 1/(nx ny).
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/fft_radix2.h"
#include "foundation/number_utils.h"
#include "image/fft_plans.h"
#include "image/fft_rows.h"
#include "image/immagini.h"

// The row loops (element-wise complex products and plane copies) are vectorised; element-wise
// float operations give the same numbers either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif


namespace {

bool power_of_two_at_least_2(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// Formats "<prefix><name>" with the source name cut to keep characters.
void result_name(char* out, size_t out_size, const char* prefix, const char* source_name, int keep) {
  std::snprintf(out, out_size, "%s%.*s", prefix, keep, source_name);
}

}  // namespace

// ---------------------------------------------------------------- calibration after a transform

namespace {

bool reciprocal_unit(const char* unit) { return std::strncmp(unit, "1/", 2) == 0; }

// The unit of the other space: "1/U" gives "U" and any other length unit U gives "1/U" (A and 1/A,
// nm and 1/nm, ...). An empty unit, or one too long to carry the "1/", leaves out unchanged.
void turned_unit(char* out, size_t out_size, const char* in) {
  const size_t n = std::strlen(in);
  if (n == 0 || n >= out_size) return;
  if (reciprocal_unit(in)) {
    if (n > 2) std::memmove(out, in + 2, n - 1);  // the terminating zero comes along
  } else if (n + 2 < out_size) {
    char turned[sizeof(immagini::unit_x)];
    std::snprintf(turned, sizeof turned, "1/%s", in);
    std::memcpy(out, turned, std::strlen(turned) + 1);
  }
}

}  // namespace

void immagini::set_fourier_calibration(axis_extent in_size_x, axis_extent in_size_y, const char* in_unit_x,
                                       const char* in_unit_y, bool set_units) {
  // An axis in pixel units has no length to turn into a frequency: its transform is counted in
  // pixels too (the extents come by value, as a caller may pass this image's own).
  size_x.set_length(nx / in_size_x.value());
  size_y.set_length(ny / in_size_y.value());
  if (in_size_x.in_pixels()) size_x.set_pixels();
  if (in_size_y.in_pixels()) size_y.set_pixels();
  if (!set_units) return;
  // Lengths become frequencies and frequencies lengths: a transform back from "1/nm" is in "nm".
  const bool back = reciprocal_unit(in_unit_x) || reciprocal_unit(in_unit_y);
  turned_unit(unit_x, sizeof unit_x, in_unit_x);
  turned_unit(unit_y, sizeof unit_y, in_unit_y);
  // A transform's centre is the middle that its centred display shows the zero frequency at; an
  // image back in real space has its origin at pixel (0, 0), where the transform puts it.
  if (back) {
    centre[0] = 0.0f;
    centre[1] = 0.0f;
  } else {
    centre_at_middle();
  }
}

// ---------------------------------------------------------------- FFTW engine

namespace {
typedef float floats8 __attribute__((vector_size(8 * sizeof(float))));
}  // namespace

namespace fft_rows {

// The vectors stay inside these functions: the note about passing wide vectors without AVX
// concerns no caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

__attribute__((target_clones("arch=x86-64-v3", "default")))
void interleave_row(float* __restrict b, const float* __restrict r, const float* __restrict m, int n) {
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    floats8 vr, vm = {};
    std::memcpy(&vr, r + j, sizeof vr);
    if (m != nullptr) std::memcpy(&vm, m + j, sizeof vm);
    const floats8 lo = __builtin_shufflevector(vr, vm, 0, 8, 1, 9, 2, 10, 3, 11);
    const floats8 hi = __builtin_shufflevector(vr, vm, 4, 12, 5, 13, 6, 14, 7, 15);
    std::memcpy(b + 2 * j, &lo, sizeof lo);
    std::memcpy(b + 2 * j + 8, &hi, sizeof hi);
  }
  for (; j < n; j++) {
    b[2 * j] = r[j];
    b[2 * j + 1] = m != nullptr ? m[j] : 0.0f;
  }
}

__attribute__((target_clones("arch=x86-64-v3", "default")))
void deinterleave_row(float* __restrict r, float* __restrict m, const float* __restrict b, int n, float s) {
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    floats8 lo, hi;
    std::memcpy(&lo, b + 2 * j, sizeof lo);
    std::memcpy(&hi, b + 2 * j + 8, sizeof hi);
    const floats8 vr = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14) * s;
    const floats8 vm = __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15) * s;
    std::memcpy(r + j, &vr, sizeof vr);
    std::memcpy(m + j, &vm, sizeof vm);
  }
  for (; j < n; j++) {
    r[j] = b[2 * j] * s;
    m[j] = b[2 * j + 1] * s;
  }
}

#pragma GCC diagnostic pop
}  // namespace fft_rows

using fft_rows::deinterleave_row;
using fft_rows::interleave_row;

namespace {

// Columns transformed together in the second pass of the row-column transform: a block of rows x
// this many values stays in a core's cache between its transform and its copy into the planes.
constexpr int kColumnBlock = 32;
// Below this many values a transform is done on one thread.
constexpr size_t kThreadedFrom = 128 * 128;

int threads_for(size_t n, int threads) { return n < kThreadedFrom ? 1 : (threads < 1 ? 1 : threads); }

// The plans of the row-column transform: rows of `columns`, then blocks of columns (the full
// block and the last, narrower one). Null when a plan cannot be had.
struct row_column_plans {
  fftwf_plan rows = nullptr, block = nullptr, last = nullptr;
  int width = kColumnBlock, last_width = 0;
};

// Rows first, then columns: each row is copied in and transformed while it is in cache, and each
// block of columns is transformed and copied out (scaled) while it is, so the moves between the
// planes and the interleaved buffer cost no pass over memory of their own. Needs the rows and the
// blocks of the buffer aligned as FFTW planned them (an even column count).
bool row_column_plans_for(int rows, int columns, int sign, fftwf_complex* buffer, row_column_plans& p) {
  if (rows < 2 || columns < 2 || columns % 2 != 0 || fftwf_alignment_of(reinterpret_cast<float*>(buffer)) != 0)
    return false;
  p.width = std::min(kColumnBlock, columns);
  p.last_width = columns % p.width;
  p.rows = fft_plans::plan_strided(columns, 1, 1, columns, sign);
  p.block = fft_plans::plan_strided(rows, p.width, p.width, 1, sign);
  if (p.last_width > 0) p.last = fft_plans::plan_strided(rows, p.last_width, p.last_width, 1, sign);
  return p.rows != nullptr && p.block != nullptr && (p.last_width == 0 || p.last != nullptr);
}

}  // namespace

// Makes this image the complex transform of the source through cached plans.
// The source may be this image: its values are in the buffer before the planes change. Memory that
// cannot be had is thrown as allocation_refused before anything of this image changes.
int immagini::transform_fftw(const immagini& source, int sign, int threads) {
  const int rows = source.nx, columns = source.ny;
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  fftwf_complex* buffer = fft_plans::work_buffer(n);
  threads = threads_for(n, threads);
  // Measured plans take the row-column route; with estimated plans a 2-D plan gives the numbers
  // of a fresh plan of the library.
  row_column_plans split;
  const bool by_rows = buffer != nullptr && fft_plans::current_planner() == fft_plans::planner::measure &&
                       row_column_plans_for(rows, columns, sign, buffer, split);
  fftwf_plan plan = by_rows ? nullptr : fft_plans::plan_2d(rows, columns, sign, true, threads);
  const size_t block_size = static_cast<size_t>(rows) * static_cast<size_t>(split.width);
  fftwf_complex* scratch = by_rows ? fft_plans::scratch_buffer(block_size * static_cast<size_t>(threads)) : nullptr;
  if (buffer == nullptr || (!by_rows && plan == nullptr) || (by_rows && scratch == nullptr)) {
    // The buffers, or the room a plan is made in, cannot be had: the memory is lacking, and the
    // failure is thrown like that of any other allocation, so that no caller goes on with the
    // planes untransformed. The command that asked ends with a message; the planes are as they were.
    char line[80];
    std::snprintf(line, sizeof line, "FFTW cannot transform %d x %d", rows, columns);
    alloc_detail::fail(line);
  }
  const bool complex_source = source.type == 2 && source.im != nullptr;
  float* const* source_re = source.re;
  float* const* source_im = complex_source ? source.im : nullptr;
  // Rows in chunks of about 32768 values per task, so the threads share the work evenly.
  const int row_chunk = std::max(1, std::min(rows, static_cast<int>(32768 / std::max(columns, 1))));
  const int row_tasks = (rows + row_chunk - 1) / row_chunk;
  auto rows_in = [&](int t) {
    const int i1 = std::min(rows, (t + 1) * row_chunk);
    for (int i = t * row_chunk; i < i1; i++) {
      fftwf_complex* b = buffer + static_cast<size_t>(i) * columns;
      interleave_row(reinterpret_cast<float*>(b), source_re[i], source_im != nullptr ? source_im[i] : nullptr, columns);
      if (by_rows) fftwf_execute_dft(split.rows, b, b);
    }
  };
  fft_plans::parallel_for(row_tasks, threads, rows_in);
  if (!by_rows) fftwf_execute_dft(plan, buffer, buffer);

  // Planes of the right shape are reused; anything else is made anew.
  if (re == nullptr || nx != rows || ny != columns) {
    allocate_planes(rows, columns, 2, "im_real", "im_imag");
    reset_roi();
  } else if (im == nullptr) {
    im = float2D<float>(nx, ny, "im_imag");
  }
  type = 2;
  rows_stored = 2 * nx;
  const float scale = sign == FFTW_FORWARD ? static_cast<float>(1.0 / (static_cast<double>(n))) : 1.0f;
  std::mutex slots_lock;
  std::vector<int> free_slots;
  for (int t = 0; t < threads; t++) free_slots.push_back(t);
  if (by_rows) {
    const int blocks = (columns + split.width - 1) / split.width;
    fft_plans::parallel_for(blocks, threads, [&](int k) {
      // The block is gathered into a compact scratch of rows x width first: the buffer's rows lie
      // a power of two apart, and transforming them where they are would crowd a few cache sets.
      // At most `threads` blocks are in work at once, each in a slot of its own.
      int slot;
      {
        std::lock_guard<std::mutex> g(slots_lock);
        slot = free_slots.back();
        free_slots.pop_back();
      }
      const int c0 = k * split.width, width = std::min(split.width, columns - c0);
      fftwf_complex* b = scratch + static_cast<size_t>(slot) * block_size;
      for (int i = 0; i < rows; i++)
        std::memcpy(b + static_cast<size_t>(i) * width, buffer + static_cast<size_t>(i) * columns + c0,
                    sizeof(fftwf_complex) * static_cast<size_t>(width));
      fftwf_execute_dft(width == split.width ? split.block : split.last, b, b);
      for (int i = 0; i < rows; i++)
        deinterleave_row(re[i] + c0, im[i] + c0, reinterpret_cast<const float*>(b + static_cast<size_t>(i) * width),
                         width, scale);
      std::lock_guard<std::mutex> g(slots_lock);
      free_slots.push_back(slot);
    });
  } else {
    fft_plans::parallel_for(row_tasks, threads, [&](int t) {
      const int i1 = std::min(rows, (t + 1) * row_chunk);
      for (int i = t * row_chunk; i < i1; i++)
        deinterleave_row(re[i], im[i], reinterpret_cast<const float*>(buffer + static_cast<size_t>(i) * columns),
                         columns, scale);
    });
  }
  return 0;
}

namespace {
bool usable_for_fft(const immagini& img) {
  if (img.nx >= 1 && img.ny >= 1 && img.re != nullptr) return true;
  std::printf("cannot transform an empty image (%d x %d)\n", img.nx, img.ny);
  return false;
}

// What a transform keeps of the image it starts from: extent, axis units, header and the result's
// name (empty when the result keeps its own).
struct source_state {
  axis_extent sx, sy;
  char ux[20], uy[20];
  float header[image_header_slots];
  char name[120] = "";
  source_state(const immagini& s, const char* prefix = nullptr, int keep = 0) : sx(s.size_x), sy(s.size_y) {
    std::memcpy(ux, s.unit_x, sizeof ux);
    std::memcpy(uy, s.unit_y, sizeof uy);
    std::memcpy(header, s.params, sizeof header);
    if (prefix != nullptr) result_name(name, sizeof name, prefix, s.name, keep);
  }
};

// Display state a transform leaves; -1 keeps the current value.
struct display_after {
  int centred, log_display, component, contrast_mode;
};

void apply_display(immagini& img, const display_after& d) {
  if (d.centred >= 0) img.centred = d.centred;
  if (d.log_display >= 0) img.log_display = static_cast<unsigned char>(d.log_display);
  if (d.component >= 0) img.component = d.component;
  if (d.contrast_mode >= 0) img.contrast_mode = d.contrast_mode;
}

// Finishes a transform into img: the source's header (keep_header) and the new name when the state
// carries one, the display state, and the reciprocal calibration (units turned "A" <-> "1/A" when
// to_reciprocal; compared as the source's units when from_source, else as img's own). Every
// transform, in either direction and on either engine, turns the units and sets the centre, so
// that a transform and its inverse bring an image back to its own units with its origin at (0, 0).
void finish_transform(immagini& img, const source_state& state, const display_after& display, bool keep_header,
                      bool to_reciprocal, bool from_source) {
  if (keep_header) std::memcpy(img.params, state.header, sizeof state.header);
  if (state.name[0] != '\0') img.set_name(state.name);
  apply_display(img, display);
  if (from_source)
    img.set_fourier_calibration(state.sx, state.sy, state.ux, state.uy, to_reciprocal);
  else
    img.set_fourier_calibration(state.sx, state.sy, img.unit_x, img.unit_y, to_reciprocal);
}
}  // namespace

int immagini::fft_fftw(const immagini& source) {
  if (!usable_for_fft(source)) return -1;
  const source_state state(source, "fft of ", 108);
  if (transform_fftw(source, FFTW_FORWARD, fft_plans::machine_threads()) != 0) return -1;
  finish_transform(*this, state, display_after{0, 0, 2, 0}, true, true, true);
  return 0;
}

int immagini::idft_fftw(const immagini& source) {
  if (!usable_for_fft(source)) return -1;
  const source_state state(source, "idft of ", 107);
  if (transform_fftw(source, FFTW_BACKWARD, fft_plans::machine_threads()) != 0) return -1;
  finish_transform(*this, state, display_after{1, 1, 2, 0}, true, true, true);
  return 0;
}

int immagini::fft_fftw_inplace_minus() {
  if (!usable_for_fft(*this)) return -1;
  const source_state state(*this);
  if (transform_fftw(*this, FFTW_FORWARD, fft_plans::machine_threads()) != 0) return -1;
  finish_transform(*this, state, display_after{-1, 0, 2, 0}, false, true, true);
  return 0;
}

int immagini::fft_fftw_inplace_plus() {
  if (!usable_for_fft(*this)) return -1;
  const source_state state(*this);
  if (transform_fftw(*this, FFTW_BACKWARD, fft_plans::machine_threads()) != 0) return -1;
  finish_transform(*this, state, display_after{-1, 0, 2, 1}, false, true, true);
  return 0;
}

// ---------------------------------------------------------------- own radix-2 engine

// Transforms the source's planes (or this image's, when source is null) with the radix-2
// transform into this image. -1 without any change when a size is not a power of two of at least 2.
int immagini::transform_own(const immagini* source, int direction) {
  const immagini& src = source != nullptr ? *source : *this;
  if (!power_of_two_at_least_2(src.nx) || !power_of_two_at_least_2(src.ny)) {
    if (src.nx == 1 || src.ny == 1)
      std::printf("image of %d x %d: the radix-2 transform needs at least 2 rows and 2 columns\n", src.nx,
                  src.ny);
    return -1;
  }
  if (source != nullptr && source != this) {
    allocate_planes(src.nx, src.ny, 2, "im", "im");
    reset_roi();
    for (int i = 0; i < nx; i++) {
      std::memcpy(re[i], src.re[i], sizeof(float) * static_cast<size_t>(ny));
      if (src.type == 2 && src.im != nullptr) std::memcpy(im[i], src.im[i], sizeof(float) * static_cast<size_t>(ny));
    }
  } else if (im == nullptr) {
    im = float2D<float>(nx, ny, "im");
    for (int i = 0; i < nx; i++) std::memset(im[i], 0, sizeof(float) * static_cast<size_t>(ny));
  }
  type = 2;
  rows_stored = 2 * nx;
  if (fft2D(re, im, nx, ny, direction) != 0) return -1;
  return 0;
}

int immagini::fft_own(const immagini& source) {
  std::printf("old FFT");
  const source_state state(source, "fft of ", 108);
  if (transform_own(&source, 1) != 0) return -1;
  finish_transform(*this, state, display_after{1, 1, 2, 0}, true, true, true);
  return 0;
}

int immagini::ifft_own(const immagini& source) {
  const source_state state(source, "ifft of ", 107);
  if (transform_own(&source, -1) != 0) return -1;
  finish_transform(*this, state, display_after{0, 0, 0, -1}, true, true, true);
  return 0;
}

int immagini::fft_own_inplace_minus() {
  const source_state state(*this);
  if (transform_own(nullptr, -1) != 0) return -1;
  finish_transform(*this, state, display_after{-1, 0, 2, 1}, false, true, true);
  return 0;
}

int immagini::fft_own_inplace_plus() {
  const source_state state(*this);
  if (transform_own(nullptr, 1) != 0) return -1;
  finish_transform(*this, state, display_after{-1, 1, 2, 0}, false, true, true);
  return 0;
}

// ---------------------------------------------------------------- dispatch

bool fft_rows::uses_own_transform(const immagini& img) {
  return immagini::get_fftw() == 0 && power_of_two_at_least_2(img.nx) && power_of_two_at_least_2(img.ny);
}

int fft_rows::transform_threads(const immagini& img) {
  return uses_own_transform(img) ? 1 : fft_plans::machine_threads();
}

using fft_rows::uses_own_transform;

int immagini::fft_forward(const immagini& source) {
  return uses_own_transform(source) ? ifft_own(source) : fft_fftw(source);
}

int immagini::fft_backward(const immagini& source) {
  if (uses_own_transform(source)) return fft_own(source);
  // The same transform as the own engine's, named as that one names it whatever the image's size.
  const source_state state(source, "fft of ", 108);
  if (idft_fftw(source) != 0) return -1;
  set_name(state.name);
  return 0;
}

int immagini::fft_inplace_minus() { return uses_own_transform(*this) ? fft_own_inplace_minus() : fft_fftw_inplace_minus(); }

int immagini::fft_inplace_plus() { return uses_own_transform(*this) ? fft_own_inplace_plus() : fft_fftw_inplace_plus(); }

// ---------------------------------------------------------------- masks and radial filter

namespace {

// Physical offsets of every row and column index from the centre, in the centred frequency frame.
void centred_offsets(const immagini& img, int centre_row, int centre_column, std::vector<float>& dr,
                     std::vector<float>& dc) {
  dr.resize(static_cast<size_t>(img.nx));
  dc.resize(static_cast<size_t>(img.ny));
  float cr = img.pixel_to_length(centered_index(img.nx, centre_row), 1, 0);
  float cc = img.pixel_to_length(centered_index(img.ny, centre_column), 0, 0);
  for (int i = 0; i < img.nx; i++) dr[i] = img.pixel_to_length(centered_index(img.nx, i), 1, 0) - cr;
  for (int j = 0; j < img.ny; j++) dc[j] = img.pixel_to_length(centered_index(img.ny, j), 0, 0) - cc;
}

template <class Distance>
void apply_mask(immagini& img, const int centre_rc[2], float radius, int mode, Distance distance) {
  if (mode != 0 && mode != 1) return;
  std::vector<float> dr, dc;
  centred_offsets(img, centre_rc[0], centre_rc[1], dr, dc);
  for (int i = 0; i < img.nx; i++)
    for (int j = 0; j < img.ny; j++) {
      float d = distance(dr[i], dc[j]);
      bool clear = mode == 1 ? d > radius : d < radius;
      if (!clear) continue;
      img.re[i][j] = 0.0f;
      if (img.type == 2 && img.im != nullptr) img.im[i][j] = 0.0f;
    }
}

}  // namespace

void immagini::mask_circle(const int centre_rc[2], float radius, int mode) {
  apply_mask(*this, centre_rc, radius, mode, [](float a, float b) { return std::sqrt(a * a + b * b); });
}

void immagini::mask_square(const int centre_rc[2], float half_width, int mode) {
  apply_mask(*this, centre_rc, half_width, mode,
             [](float a, float b) { return std::fmax(std::fabs(a), std::fabs(b)); });
}

void immagini::filter_radial(radial_shape_fn f, const float centre_rc[2], float threshold) {
  if (f == nullptr) return;
  std::vector<float> dr, dc;
  centred_offsets(*this, static_cast<int>(centre_rc[0]), static_cast<int>(centre_rc[1]), dr, dc);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      float d = std::sqrt(dr[i] * dr[i] + dc[j] * dc[j]);
      if (!(d > threshold)) continue;
      float w = f(d, threshold);
      re[i][j] *= w;
      if (type == 2 && im != nullptr) im[i][j] *= w;
    }
}

// ---------------------------------------------------------------- phase operations

void immagini::wrap_2pi(int in_roi) {
  int r0 = 0, r1 = nx, c0 = 0, c1 = ny;
  if (in_roi != 0) {
    const image_rect px = roi_pixels();  // clipped, so a stale region never reaches outside
    r0 = px.top, r1 = px.bottom, c0 = px.left, c1 = px.right;
  }
  for (int i = r0; i < r1; i++)
    for (int j = c0; j < c1; j++)
      if (!(re[i][j] >= 0.0f)) re[i][j] += static_cast<float>(6.28318530717958);
  set_name("unwtwopi");
}

void immagini::unwrap_rows(const immagini& source, float threshold) {
  if (nx < 1 || ny < 1 || source.nx < nx || source.ny < 1) return;
  std::vector<float> first(static_cast<size_t>(nx)), column(static_cast<size_t>(nx));
  for (int i = 0; i < nx; i++) first[i] = source.re[i][0];
  unwrap_phase_1d(first.data(), column.data(), nx, threshold);
  // Every row is unwrapped along its length, the first one included.
  std::vector<float> row(static_cast<size_t>(ny));
  for (int i = 0; i < nx; i++) {
    unwrap_phase_1d(re[i], row.data(), ny, threshold);
    std::memcpy(re[i], row.data(), sizeof(float) * static_cast<size_t>(ny));
  }
  for (int i = 0; i < nx; i++) {
    re[i][0] = column[i];
    float w = column[i] - source.re[i][0];
    std::printf("w[%i]=%f\n", i, w);
    for (int j = 1; j < ny; j++) re[i][j] += w;
  }
}
