// SPDX-License-Identifier: GPL-3.0-or-later
// Image stacks: slots, equalising, bodies of revolution, 3-D transforms, sections, projections,
// the surface-tilt fit, volume files, and appending a stack's slices to the archive.
#include "image/image3D.h"
#include "image/result_geometry.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "image/axis_units.h"
#include "image/fft_plans.h"
#include "platform/ui/application.h"

namespace {

constexpr int header_words = 19;
constexpr double level_span_bin = 32385.0;
constexpr double level_span_export = 255.0;

// Gives image the source's header, calibration and display state.
void take_state(immagini& image, const immagini& source) {
  std::memcpy(image.params, source.params, sizeof image.params);
  image.copy_calibration(source);
  image.axis_angle = source.axis_angle;
  image.copy_display_state(source);
  std::memcpy(image.unit_x, source.unit_x, sizeof image.unit_x);
  std::memcpy(image.unit_y, source.unit_y, sizeof image.unit_y);
  image.centre[0] = source.centre[0];
  image.centre[1] = source.centre[1];
  image.renderable = 1;
}

// An image of rows x columns and type (values 0) that takes the source's header, calibration and
// display state.
std::unique_ptr<immagini> shaped_like(const immagini& source, int rows, int columns, int type) {
  auto image = std::make_unique<immagini>(rows, columns, type);
  take_state(*image, source);
  return image;
}

// The result of a section or projection: new planes, display state reset, header kept.
void reset_result(immagini& result, int rows, int columns, const char* name, int type = 1) {
  immagini fresh(rows, columns, type);
  std::memcpy(fresh.params, result.params, sizeof fresh.params);
  fresh.set_name(name);
  fresh.renderable = 1;
  result.assign(fresh);
  result.contrast_mode = 0;
  result.log_display = 0;
  result.scale_bar_x = result.scale_bar_y = 0;
  result.centred = 0;
  result.component = 0;
  result.set_pixel_units();
}

float real_or_zero(const immagini& image, int row, int column) {
  if (row < 0 || column < 0 || row >= image.nx || column >= image.ny) return 0.0f;
  return image.re[row][column];
}

float imaginary_or_zero(const immagini& image, int row, int column) {
  if (row < 0 || column < 0 || row >= image.nx || column >= image.ny) return 0.0f;
  return image.type == 2 && image.im != nullptr ? image.im[row][column] : 0.0f;
}

void put_u16(std::FILE* f, int value) {
  const auto v = static_cast<std::uint16_t>(value & 0xFFFF);
  const unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

void put_f32(std::FILE* f, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const unsigned char b[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                              static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  std::fwrite(b, 1, 4, f);
}

std::int16_t get_i16(const unsigned char* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

float get_f32(const unsigned char* p) {
  const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                             (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void refuse(const std::string& text) { Application.message_box(text, "guarda", ui::mbOk); }

}  // namespace

image3D::image3D() { refuse_meaningless = false; }

immagini& image3D::get_slice(int k) {
  if (k < 0) {
    std::printf("error coll is to small %d\n", k);
    k = 0;
  }
  if (k >= count1) k = count1 - 1;
  return *list1[static_cast<size_t>(k)];
}

void image3D::remove() {
  list1.resize(1);
  list1[0] = std::make_unique<immagini>();
  count1 = 1;
  arg_index[0] = arg_index[1] = arg_index[2] = -1;
}

void image3D::print_centres() const {
  for (int p = 0; p < count1; p++) std::printf("center %d =%f\n", p, list1[static_cast<size_t>(p)]->centre[0]);
}

void image3D::equalise_sizes() {
  if (count1 < 2) return;
  int min_r = list1[1]->nx, max_r = min_r, min_c = list1[1]->ny, max_c = min_c;
  for (int p = 2; p < count1; p++) {
    const immagini& s = *list1[static_cast<size_t>(p)];
    min_r = std::min(min_r, s.nx);
    max_r = std::max(max_r, s.nx);
    min_c = std::min(min_c, s.ny);
    max_c = std::max(max_c, s.ny);
  }
  slice_rows = max_r;
  slice_cols = max_c;
  if (min_r == max_r && min_c == max_c) return;
  for (int p = 1; p < count1; p++) {
    std::unique_ptr<immagini>& slot = list1[static_cast<size_t>(p)];
    std::printf("center %d =%f\n", p, slot->centre[0]);
    const int r = slot->nx, c = slot->ny;
    if (r == slice_rows && c == slice_cols) continue;
    const int dr = (slice_rows - r) / 2, dc = (slice_cols - c) / 2;
    const bool complex_slice = slot->type == 2 && slot->im != nullptr;
    auto grown = shaped_like(*slot, slice_rows, slice_cols, complex_slice ? 2 : 1);
    // The pixels keep their size: the slice's extents grow with its counts, its origin moves
    // by the margin.
    result_geometry::cropped(*grown, *slot, -dr, -dc);
    grown->set_name(slot->name);
    if (r < 1 || c < 1) {  // nothing to repeat: an empty slice becomes zeros
      slot = std::move(grown);
      continue;
    }
    for (int i = 0; i < slice_rows; i++) {
      const int si = std::clamp(i - dr, 0, r - 1);
      for (int j = 0; j < slice_cols; j++) {
        const int sj = std::clamp(j - dc, 0, c - 1);
        grown->re[i][j] = slot->re[si][sj];
        if (complex_slice) grown->im[i][j] = slot->im[si][sj];
      }
    }
    slot = std::move(grown);
  }
}

int image3D::from_revolution(const immagini& source) {
  const int n = source.nx, m = source.ny;
  if (n < 1 || m < 1 || source.re == nullptr) {
    refuse("to 3DIMage: the image has no pixel: the stack is kept");
    return -1;
  }
  // m slices of 2n x 2n floats, checked before the stack is touched.
  const double side = 2.0 * n;
  const double bytes = side * side * m * sizeof(float);
  if (side > 2147483647.0 || !fits_in_memory(bytes)) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "to 3DIMage: %d slices of %.0f x %.0f pixels (%.3g MB) do not fit in the free memory: the stack is kept",
                  m, side, side, bytes / 1e6);
    refuse(text);
    return -1;
  }
  // The slices are made aside, so that a failed allocation leaves the stack as it was.
  std::vector<std::unique_ptr<immagini>> slots;
  slots.reserve(static_cast<size_t>(m) + 1);
  slots.push_back(std::make_unique<immagini>());
  for (int s = 1; s <= m; s++) {
    auto slice = std::make_unique<immagini>(2 * n, 2 * n, 1);
    slice->renderable = 1;
    for (int y = -n; y < n; y++) {
      float* row = slice->re[n + y];
      for (int x = -n; x < n; x++) {
        int r = static_cast<int>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
        if (r > n - 1) r = n - 1;
        row[n + x] = source.re[r][s - 1];
      }
    }
    slots.push_back(std::move(slice));
  }
  remove();
  list1 = std::move(slots);
  slice_rows = slice_cols = 2 * n;
  count1 = m + 1;
  std::printf("body of revolution: %d slices of %d x %d\n", m, 2 * n, 2 * n);
  return 0;
}

namespace {

// The 3-D transform of the source's slices into this stack's new slots: power or complex.
int transform_3d(image3D& target, const image3D& source, bool power) {
  const int S = source.slices(), R = source.slice_rows, C = source.slice_cols;
  if (&target == &source || S < 1 || R < 1 || C < 1) return -1;
  for (int s = 1; s <= S; s++) {
    const immagini& slice = *source.list1[static_cast<size_t>(s)];
    if (slice.nx != R || slice.ny != C) return -1;
  }
  const size_t plane = static_cast<size_t>(R) * C;
  const size_t total = plane * static_cast<size_t>(S);
  fftwf_complex* data = fft_plans::work_buffer(total);
  fftwf_plan plan = data != nullptr ? fft_plans::plan_3d(S, R, C, FFTW_FORWARD, true, 2) : nullptr;
  if (plan == nullptr) return -1;

  for (int s = 1; s <= S; s++) {
    const immagini& slice = *source.list1[static_cast<size_t>(s)];
    fftwf_complex* base = data + static_cast<size_t>(s - 1) * plane;
    for (int i = 0; i < R; i++) {
      fftwf_complex* row = base + static_cast<size_t>(i) * C;
      const float* re = slice.re[i];
      if (slice.type == 2 && slice.im != nullptr) {
        const float* im = slice.im[i];
        for (int j = 0; j < C; j++) row[j][0] = re[j], row[j][1] = im[j];
      } else {
        for (int j = 0; j < C; j++) row[j][0] = re[j], row[j][1] = 0.0f;
      }
    }
  }
  fftwf_execute_dft(plan, data, data);

  const float e = 1.0f / (static_cast<float>(R) * static_cast<float>(C) * static_cast<float>(S));
  // Slices of a previous transform of the same shape are written over; others are made anew.
  const int type = power ? 1 : 2;
  std::vector<std::unique_ptr<immagini>> slots;
  slots.reserve(static_cast<size_t>(S) + 1);
  slots.push_back(std::make_unique<immagini>());
  for (int s = 1; s <= S; s++) {
    const immagini& src = *source.list1[static_cast<size_t>(s)];
    std::unique_ptr<immagini> out;
    if (s < target.count1) {
      std::unique_ptr<immagini>& old = target.list1[static_cast<size_t>(s)];
      if (old->nx == R && old->ny == C && old->type == type && (type == 1 || old->im != nullptr)) {
        out = std::move(old);
        take_state(*out, src);
      }
    }
    if (!out) out = shaped_like(src, R, C, type);
    // Each slice of the transform is in reciprocal space: 1 / (n d) per axis, units turned.
    result_geometry::apply(*out, src, result_geometry::kind::reciprocal);
    out->set_name("FT");
    const fftwf_complex* base = data + static_cast<size_t>(s - 1) * plane;
    std::printf("size of %d is %d\n", s - 1, R);
    for (int i = 0; i < R; i++) {
      const fftwf_complex* row = base + static_cast<size_t>(i) * C;
      float* re = out->re[i];
      if (power) {
        for (int j = 0; j < C; j++) {
          const float a = e * row[j][0], b = e * row[j][1];
          re[j] = a * a + b * b;
        }
      } else {
        float* im = out->im[i];
        for (int j = 0; j < C; j++) re[j] = e * row[j][0], im[j] = e * row[j][1];
      }
    }
    slots.push_back(std::move(out));
  }
  target.list1 = std::move(slots);
  target.count1 = S + 1;
  target.slice_rows = R;
  target.slice_cols = C;
  target.value_low = source.value_low;
  target.value_high = source.value_high;
  target.arg_index[0] = target.arg_index[1] = target.arg_index[2] = -1;
  return 0;
}

}  // namespace

int image3D::fft3d_power(const image3D& source) { return transform_3d(*this, source, true); }
int image3D::fft3d_complex(const image3D& source) { return transform_3d(*this, source, false); }

namespace {

// A section or projection across the slices: its rows run along axis 0 (the slices' rows) or 1
// (their columns) of the first slice, in its lengths and unit; its columns count the slices.
void across_slices_geometry(immagini& result, const immagini& slice, int axis) {
  const int along = axis == 0 ? 0 : 1;
  result.size_x.set_length(result.nx * result_geometry::pitch(slice, along));
  if ((along == 0 ? slice.size_x : slice.size_y).in_pixels()) result.size_x.set_pixels();
  result.size_y.set_length(result.ny);
  std::memcpy(result.unit_x, along == 0 ? slice.unit_x : slice.unit_y, sizeof result.unit_x);
  std::snprintf(result.unit_y, sizeof result.unit_y, "slice");
}

}  // namespace

immagini& image3D::section(immagini& result, int axis, int offset) const {
  const int S = slices();
  const int rows = axis == 0 ? slice_rows : slice_cols;
  char name[32];
  std::snprintf(name, sizeof name, "sezione %d", axis);
  // A cut through complex slices is complex.
  bool complex_stack = false;
  for (int s = 1; s <= S; s++)
    complex_stack = complex_stack || (list1[static_cast<size_t>(s)]->type == 2 && list1[static_cast<size_t>(s)]->im);
  reset_result(result, rows, S, name, complex_stack ? 2 : 1);
  for (int s = 1; s <= S; s++) {
    const immagini& slice = *list1[static_cast<size_t>(s)];
    for (int j = 0; j < rows; j++) {
      const int row = axis == 0 ? j : slice_rows / 2 + offset, column = axis == 0 ? slice_cols / 2 + offset : j;
      const float v = real_or_zero(slice, row, column);
      result.re[j][s - 1] = v;
      if (complex_stack) result.im[j][s - 1] = imaginary_or_zero(slice, row, column);
      std::printf(" %d %d v=%f\t", j, s - 1, v);
    }
  }
  if (S >= 1) across_slices_geometry(result, *list1[1], axis);
  return result;
}

immagini& image3D::projection(immagini& result, int axis) const {
  if (axis < 0 || axis > 2) {
    std::printf("projection axis %d: give 0, 1 or 2\n", axis);
    return result;
  }
  const int S = slices();
  char name[32];
  std::snprintf(name, sizeof name, "projection %d", axis);
  if (axis == 2) {
    // Along the slices: the sum of the slices, pixel by pixel.
    reset_result(result, slice_rows, slice_cols, name);
    for (int s = 1; s <= S; s++) {
      const immagini& slice = *list1[static_cast<size_t>(s)];
      const int rows = std::min(slice_rows, slice.nx), cols = std::min(slice_cols, slice.ny);
      for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) result.re[i][j] += slice.re[i][j];
    }
    // The sum along the slices lies on the slices' grid.
    if (S >= 1) result_geometry::apply(result, *list1[1], result_geometry::kind::same);
    return result;
  }
  const int rows = axis == 0 ? slice_rows : slice_cols;
  const int terms = axis == 0 ? slice_cols : slice_rows;
  reset_result(result, rows, S, name);
  for (int s = 1; s <= S; s++) {
    const immagini& slice = *list1[static_cast<size_t>(s)];
    for (int j = 0; j < rows; j++) {
      float sum = 0.0f;
      for (int k = 0; k < terms; k++) {
        sum += axis == 0 ? real_or_zero(slice, j, k) : real_or_zero(slice, k, j);
        std::printf(" %d %d v=%f\t", j, s - 1, sum);
      }
      result.re[j][s - 1] = sum;
    }
  }
  if (S >= 1) across_slices_geometry(result, *list1[1], axis);
  return result;
}

void image3D::find_surface_tilt(immagini& result) const {
  if (count1 < 2) return;
  immagini a(*list1[1]);
  const int S = slices();
  // Least squares in t - t_mean (better conditioned); the vertex is shifted back afterwards.
  std::vector<double> t(static_cast<size_t>(S));
  double t_mean = 0.0;
  for (int k = 0; k < S; k++) t_mean += t[static_cast<size_t>(k)] = list1[static_cast<size_t>(k + 1)]->get_param(10);
  t_mean /= S;
  double s0 = S, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  for (double tk : t) {
    const double u = tk - t_mean;
    s1 += u, s2 += u * u, s3 += u * u * u, s4 += u * u * u * u;
  }
  const double det = s0 * (s2 * s4 - s3 * s3) - s1 * (s1 * s4 - s3 * s2) + s2 * (s1 * s3 - s2 * s2);
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      double y0 = 0, y1 = 0, y2 = 0;
      for (int k = 0; k < S; k++) {
        const double u = t[static_cast<size_t>(k)] - t_mean;
        const double y = list1[static_cast<size_t>(k + 1)]->modulus_at(i, j);
        y0 += y, y1 += u * y, y2 += u * u * y;
      }
      double p1 = 0, p2 = 0;
      if (std::fabs(det) > 1e-300) {
        // Cramer's rule for the normal equations of p0 + p1 u + p2 u^2.
        p1 = (s0 * (y1 * s4 - s3 * y2) - y0 * (s1 * s4 - s3 * s2) + s2 * (s1 * y2 - y1 * s2)) / det;
        p2 = (s0 * (s2 * y2 - y1 * s3) - s1 * (s1 * y2 - y1 * s2) + y0 * (s1 * s3 - s2 * s2)) / det;
      }
      // Printed as coefficients of t itself.
      std::printf(" p1=%e p2=%e\n", p1 - 2.0 * p2 * t_mean, p2);
      // A pixel whose values do not curve has no vertex: 0 rather than an infinity.
      const double scale = std::fabs(y0) / S + 1e-30;
      const bool curved = std::fabs(p2) * (s2 / S) > 1e-9 * scale;
      a.set_pixel_wrap(i, j, curved ? static_cast<float>(t_mean - p1 / (2.0 * p2)) : 0.0f);
    }
  result.assign(a);
}


namespace {
// value_high and value_low of the stack: the extremes of the values written, over every row and
// column of every slice (a region of interest stops one short of the last row and column, so
// its statistics would leave values above the top level, and they would wrap in 16 bits).
void slice_value_range(image3D& stack) {
  bool first = true;
  for (int s = 1; s < stack.count1; s++) {
    immagini& slice = *stack.list1[static_cast<size_t>(s)];
    slice.reset_roi();
    for (int i = 0; i < stack.slice_rows; i++)
      for (int j = 0; j < stack.slice_cols; j++) {
        const double v = real_or_zero(slice, i, j);
        if (std::isnan(v)) continue;
        if (first || v > stack.value_high) stack.value_high = v;
        if (first || v < stack.value_low) stack.value_low = v;
        first = false;
      }
  }
}

// The 16-bit level of v on 0..top; values outside the range (and NaN) are held at its ends.
int level_of(double v, double low, double span, double top) {
  if (!(span > 0) || std::isnan(v)) return 0;
  const double level = (v - low) * top / span;
  return level <= 0 ? 0 : level >= top ? static_cast<int>(top) : static_cast<int>(level);
}
}  // namespace

int image3D::export_bin() {
  std::FILE* f = std::fopen("image3d.bin", "wb");
  if (f == nullptr) {
    refuse("cannot write image3d.bin");
    return -1;
  }
  slice_value_range(*this);
  const double span = value_high - value_low;
  for (int s = 1; s < count1; s++) {
    const immagini& slice = *list1[static_cast<size_t>(s)];
    for (int i = 0; i < slice_rows; i++)
      for (int j = 0; j < slice_cols; j++) {
        const double v = real_or_zero(slice, i, j);
        const int level = level_of(v, value_low, span, level_span_export);
        put_u16(f, level);
        if (i == slice_rows / 2) std::printf("val is %d \t", level);
      }
  }
  std::printf("dim are %d %d %d\n", count1 - 1, slice_rows, slice_cols);
  const bool ok = std::fclose(f) == 0;
  if (!ok) refuse("cannot write image3d.bin");
  return ok ? 0 : -1;
}

int image3D::write_bin(const char* path, int values, int header) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    refuse(std::string("cannot write ") + path);
    return -1;
  }
  if (header == 1) {
    put_u16(f, values);
    put_u16(f, slice_rows);
    put_u16(f, slice_cols);
    put_u16(f, count1);
    // Words 4-7: the pixel sizes along the rows and the columns (floats, low word first), taken
    // from the first slice; word 8: 1 when they are reciprocal (1/A). 0 in files without them.
    // Extents of 1 x 1 are pixel units (no calibration): the words stay 0.
    const immagini* first = count1 > 1 ? list1[1].get() : nullptr;
    if (first != nullptr && first->in_pixel_units()) first = nullptr;
    const float row_pixel = first != nullptr && first->nx > 0 ? static_cast<float>(first->size_x / first->nx) : 0.0f;
    const float column_pixel = first != nullptr && first->ny > 0 ? static_cast<float>(first->size_y / first->ny) : 0.0f;
    for (const float pixel : {row_pixel, column_pixel}) {
      std::uint32_t bits;
      std::memcpy(&bits, &pixel, 4);
      put_u16(f, static_cast<int>(bits & 0xFFFF));
      put_u16(f, static_cast<int>(bits >> 16));
    }
    // Word 8: the unit code of the rows (axis_units: 0 A, 1 1/A, 2 nm, ...); word 9: the unit code
    // of the columns plus one, 0 in older files (the columns then share the rows' unit). A unit
    // without a code is named on the console and stored as angstrom.
    int codes[2] = {0, 0};
    if (first != nullptr)
      for (int a = 0; a < 2; ++a) {
        const char* unit = a == 0 ? first->unit_x : first->unit_y;
        codes[a] = axis_units::code_of(unit);
        if (codes[a] < 0) {
          std::printf("%s: the unit \"%s\" has no place in a .bih header: it reopens in A\n", path, unit);
          codes[a] = 0;
        }
      }
    put_u16(f, codes[0]);
    put_u16(f, first != nullptr ? codes[1] + 1 : 0);
    for (int k = 10; k < header_words; k++) put_u16(f, 0);
  }
  slice_value_range(*this);
  const double span = value_high - value_low;
  for (int s = 1; s < count1; s++) {
    const immagini& slice = *list1[static_cast<size_t>(s)];
    for (int i = 0; i < slice_rows; i++)
      for (int j = 0; j < slice_cols; j++) {
        const float v = real_or_zero(slice, i, j);
        const bool middle = i == slice_rows / 2;
        if (values == 0) {
          const int level = level_of(v, value_low, span, level_span_bin);
          if (level > 32385) std::printf("vv=%d\n", level);
          put_u16(f, level);
          if (middle) std::printf("val is %d \t", level);
        } else {
          put_f32(f, v);
          if (middle) std::printf("val is %f \t", v);
        }
      }
  }
  std::printf("dim are %d %d %d\n", count1 - 1, slice_rows, slice_cols);
  const bool ok = std::ferror(f) == 0 && std::fclose(f) == 0;
  if (!ok) refuse(std::string("cannot write ") + path);
  return ok ? 0 : -1;
}

int image3D::read_bin(const char* path, const int dims[3], int mode) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    refuse(std::string("file ") + path + " not found");
    return -1;
  }
  std::vector<unsigned char> bytes;
  {
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
  }
  size_t offset = 0;
  bool floats = false;
  long rows = 0, cols = 0, wanted = 0;
  bool header = false;
  float row_pixel = 0, column_pixel = 0;  // from the header; 0: pixel units
  const char* unit_rows = "A";  // from the header's unit codes
  const char* unit_columns = "A";
  if (mode == 0) {
    std::printf("noheader");
    rows = dims[0], cols = dims[1], wanted = dims[2];
  } else if (mode == -1) {
    offset = 4;
    floats = true;
    rows = dims[0], cols = dims[1], wanted = dims[2];
  } else {
    header = true;
    if (bytes.size() < 2 * header_words) {
      refuse(std::string(path) + ": too short for a volume header");
      return -1;
    }
    floats = get_i16(&bytes[0]) != 0;
    rows = get_i16(&bytes[2]);
    cols = get_i16(&bytes[4]);
    wanted = get_i16(&bytes[6]);  // slot count: one more than the slices written
    offset = 2 * header_words;
    const auto word_float = [&](size_t at) {
      const std::uint32_t bits = static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                 static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                 static_cast<std::uint32_t>(bytes[at + 3]) << 24;
      float v;
      std::memcpy(&v, &bits, 4);
      return v;
    };
    row_pixel = word_float(8);
    column_pixel = word_float(12);
    unit_rows = axis_units::unit_of(get_i16(&bytes[16]));
    const int column_code = get_i16(&bytes[18]);
    unit_columns = column_code > 0 ? axis_units::unit_of(column_code - 1) : unit_rows;
  }
  if (rows < 1 || cols < 1 || wanted < (header ? 1 : 0)) {
    refuse(std::string(path) + ": the volume sizes are not positive");
    return -1;
  }
  const size_t value_bytes = floats ? 4 : 2;
  // The sizes are taken from the file: a slice it cannot hold is refused before anything is
  // allocated (the sections and projections of the volume allocate by these sizes too).
  const double data_bytes = bytes.size() > offset ? static_cast<double>(bytes.size() - offset) : 0.0;
  if (static_cast<double>(rows) * static_cast<double>(cols) * value_bytes > data_bytes) {
    char text[200];
    std::snprintf(text, sizeof text, "%s: the file is shorter than one slice of %ld x %ld", path, rows, cols);
    refuse(text);
    return -1;
  }
  const size_t slice_bytes = static_cast<size_t>(rows) * static_cast<size_t>(cols) * value_bytes;
  const size_t held = bytes.size() > offset ? (bytes.size() - offset) / slice_bytes : 0;
  // A header names the slot count; files hold that many slices less one (or, from older writers, as many).
  const size_t needed = header ? static_cast<size_t>(wanted - 1) : static_cast<size_t>(wanted);
  if (held < needed) {
    char text[200];
    std::snprintf(text, sizeof text, "%s: the file is short: it holds %zu of %zu slices of %ld x %ld", path, held,
                  needed, rows, cols);
    refuse(text);
    return -1;
  }
  const size_t count = std::min(held, static_cast<size_t>(wanted));
  if (count == 0) {
    refuse(std::string(path) + ": the volume holds no slices");
    return -1;
  }

  std::vector<std::unique_ptr<immagini>> slots;
  slots.reserve(count + 1);
  slots.push_back(std::make_unique<immagini>());
  const unsigned char* p = bytes.data() + offset;
  for (size_t s = 1; s <= count; s++) {
    auto slice = std::make_unique<immagini>(static_cast<int>(rows), static_cast<int>(cols), 1);
    slice->renderable = 1;
    if (row_pixel > 0 && column_pixel > 0 && std::isfinite(row_pixel) && std::isfinite(column_pixel)) {
      slice->size_x = rows * static_cast<double>(row_pixel);
      slice->size_y = cols * static_cast<double>(column_pixel);
      std::strcpy(slice->unit_x, unit_rows);
      std::strcpy(slice->unit_y, unit_columns);
    }
    std::printf("Now at %zu\r", s);
    for (long i = 0; i < rows; i++) {
      float* row = slice->re[i];
      for (long j = 0; j < cols; j++, p += value_bytes) row[j] = floats ? get_f32(p) : static_cast<float>(get_i16(p));
    }
    slots.push_back(std::move(slice));
  }
  list1 = std::move(slots);
  count1 = static_cast<int>(count) + 1;
  slice_rows = static_cast<int>(rows);
  slice_cols = static_cast<int>(cols);
  arg_index[0] = arg_index[1] = arg_index[2] = -1;
  return 0;
}

void gestore::append_stack(const image3D& stack) {
  for (int s = 1; s < stack.count1; s++) {
    auto copy = std::make_unique<immagini>();
    copy->assign(*stack.list1[static_cast<size_t>(s)]);
    list1.push_back(std::move(copy));
    count1++;
  }
  draw_thumbnails(1);
  place_markers();
}
