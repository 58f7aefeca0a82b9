// SPDX-License-Identifier: GPL-3.0-or-later
// Fourier transforms of images (FFTW or the own radix-2 transform), frequency masks, phase wrapping.
// Every transform leaves a complex image; the negative exponent is scaled by 1/(nx ny).
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void immagini::set_fourier_calibration(double in_size_x, double in_size_y, const char* in_unit_x,
                                       const char* in_unit_y, bool set_units) {
  size_x = nx / in_size_x;
  size_y = ny / in_size_y;
  if (!set_units) return;
  centre[0] = static_cast<float>(nx / 2 + 0.5);
  centre[1] = static_cast<float>(ny / 2 + 0.5);
  if (std::strcmp(in_unit_x, "A") == 0) std::strcpy(unit_x, "1/A");
  if (std::strcmp(in_unit_y, "A") == 0) std::strcpy(unit_y, "1/A");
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

// Makes this image the complex transform of the source through a cached plan.
// The source may be this image: its values are in the buffer before the planes change.
int immagini::transform_fftw(const immagini& source, int sign, int threads) {
  const int rows = source.nx, columns = source.ny;
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  fftwf_complex* buffer = fft_plans::work_buffer(n);
  fftwf_plan plan = fft_plans::plan_2d(rows, columns, sign, true, threads);
  if (buffer == nullptr || plan == nullptr) {
    std::printf("FFTW cannot transform %d x %d\n", rows, columns);
    return -1;
  }
  const bool complex_source = source.type == 2 && source.im != nullptr;
  for (int i = 0; i < rows; i++)
    interleave_row(reinterpret_cast<float*>(buffer + static_cast<size_t>(i) * columns), source.re[i],
                   complex_source ? source.im[i] : nullptr, columns);
  fftwf_execute_dft(plan, buffer, buffer);

  // Planes of the right shape are reused; anything else is made anew.
  if (re == nullptr || nx != rows || ny != columns) {
    release_planes();
    allocate_planes(rows, columns, 2, "im_real", "im_imag");
    reset_roi();
  } else if (im == nullptr) {
    im = float2D<float>(nx, ny, "im_imag");
  }
  type = 2;
  rows_stored = 2 * nx;
  const float scale = sign == FFTW_FORWARD ? static_cast<float>(1.0 / (static_cast<double>(n))) : 1.0f;
  for (int i = 0; i < rows; i++)
    deinterleave_row(re[i], im[i], reinterpret_cast<const float*>(buffer + static_cast<size_t>(i) * columns), columns,
                     scale);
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
  double sx, sy;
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
// carries one, the display state, and the reciprocal calibration (units turned to "1/A" when
// to_reciprocal; compared as the source's units when from_source, else as img's own).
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
  if (transform_fftw(source, FFTW_FORWARD, 2) != 0) return -1;
  finish_transform(*this, state, display_after{0, 0, 2, 0}, true, true, true);
  return 0;
}

int immagini::idft_fftw(const immagini& source) {
  if (!usable_for_fft(source)) return -1;
  const source_state state(source, "idft of ", 107);
  if (transform_fftw(source, FFTW_BACKWARD, 1) != 0) return -1;
  finish_transform(*this, state, display_after{1, 1, 2, 0}, true, true, true);
  return 0;
}

int immagini::fft_fftw_inplace_minus() {
  if (!usable_for_fft(*this)) return -1;
  const source_state state(*this);
  if (transform_fftw(*this, FFTW_FORWARD, 2) != 0) return -1;
  finish_transform(*this, state, display_after{-1, 0, 2, 0}, false, true, true);
  return 0;
}

int immagini::fft_fftw_inplace_plus() {
  if (!usable_for_fft(*this)) return -1;
  const source_state state(*this);
  if (transform_fftw(*this, FFTW_BACKWARD, 2) != 0) return -1;
  finish_transform(*this, state, display_after{-1, 0, 2, 1}, false, false, false);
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
    release_planes();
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
  finish_transform(*this, state, display_after{0, 0, 0, -1}, true, false, false);
  return 0;
}

int immagini::fft_own_inplace_minus() {
  const source_state state(*this);
  if (transform_own(nullptr, -1) != 0) return -1;
  finish_transform(*this, state, display_after{-1, 0, 2, 1}, false, false, false);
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

using fft_rows::uses_own_transform;

int immagini::fft_forward(const immagini& source) {
  return uses_own_transform(source) ? ifft_own(source) : fft_fftw(source);
}

int immagini::fft_backward(const immagini& source) {
  return uses_own_transform(source) ? fft_own(source) : idft_fftw(source);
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
    // The region is clipped to the image so a stale region never reaches outside it.
    r0 = roi.top < 0 ? 0 : roi.top;
    r1 = roi.bottom > nx ? nx : roi.bottom;
    c0 = roi.left < 0 ? 0 : roi.left;
    c1 = roi.right > ny ? ny : roi.right;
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
