// SPDX-License-Identifier: GPL-3.0-or-later
// DM3/DM4 files into images: whole image, one-dimensional profile, one slice of a stack.
// The file is read whole and walked in memory; the image changes only when the walk succeeded.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "foundation/slice_numerics.h"
#include "foundation/text_utils.h"
#include "image/axis_units.h"
#include "image/gatan_cl.h"
#include "platform/ui/application.h"

namespace {

// Length of one unit of the text in angstrom (or 1/angstrom), 0 for a unit we do not convert.
double unit_factor(const char* unit) {
  if (static_cast<unsigned char>(unit[0]) == 0xB5 && unit[1] == 'm' && unit[2] == 0) return 10000.0;
  if (static_cast<unsigned char>(unit[0]) == 0xC5 && unit[1] == 0) return 1.0;  // the angstrom sign
  if (const double a = axis_units::length_in_angstrom(unit); a > 0) return a;
  // Reciprocal lengths are below 1 (1/nm is 0.1): the callers tell them from lengths by that.
  const double r = axis_units::reciprocal_in_angstrom(unit);
  return r > 0 && r < 1 ? r : 0.0;
}

// Image of rows x columns filled from data[first ...] (complex data interleaved), times factor.
immagini make_planes(const dm3_contents& c, long long first, int rows, int columns, float factor) {
  immagini out(rows, columns, c.complex_data ? 2 : 1);
  std::size_t e = static_cast<std::size_t>(first);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++, e++) {
      if (c.complex_data) {
        out.re[i][j] = c.data[2 * e] * factor;
        out.im[i][j] = c.data[2 * e + 1] * factor;
      } else {
        out.re[i][j] = c.data[e] * factor;
      }
    }
  return out;
}

}  // namespace

int gatan_cl::fail(const char* path, const std::string& error) {
  Application.message_box(std::string("cannot read ") + path + ": " + error, "guarda", ui::mbOk);
  return -1;
}

bool gatan_cl::load(const char* path, dm3_contents& out, std::string& error, int prefer_dims) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "the file cannot be opened";
    return false;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_buffer(bytes.data(), bytes.size(), out, error, prefer_dims);
}

void gatan_cl::apply_calibration(const dm3_contents& c, bool missing_calibration_checks) {
  // Dimension 0 runs along the columns (ny), dimension 1 along the rows (nx). Lengths become
  // angstrom and reciprocal lengths 1/A; an axis in another unit (mrad, eV) keeps the file's unit
  // and scale.
  double fy = unit_factor(c.units[0]);
  double fx = unit_factor(c.units[1]);
  // A scale that is not a finite positive length (0, negative, NaN) calibrates nothing: the axis
  // counts as uncalibrated.
  const auto usable = [&c](int k) { return c.scale[k] > 0.0f && std::isfinite(c.scale[k]); };
  for (int k = 0; k < 2; k++)
    if (c.scale[k] != 0.0f && !usable(k))
      std::printf("scale %g of dimension %d is no pixel size: the axis is taken as uncalibrated\n",
                  static_cast<double>(c.scale[k]), k);
  const auto own_unit = [&c, &usable](int k) { return c.units[k][0] != 0 && usable(k); };
  const bool own_x = fx == 0 && own_unit(1), own_y = fy == 0 && own_unit(0);
  double sx = fx > 0 && usable(1) ? nx * static_cast<double>(c.scale[1]) * fx
              : own_x             ? nx * static_cast<double>(c.scale[1])
                                  : 0.0;
  double sy = fy > 0 && usable(0) ? ny * static_cast<double>(c.scale[0]) * fy
              : own_y             ? ny * static_cast<double>(c.scale[0])
                                  : 0.0;
  int borrowed = 0;  // 1: x took y's pixel size, 2: y took x's
  if (missing_calibration_checks) {
    // The axis without a calibration takes the other's pixel size (not its extent) and unit.
    if (sx == 0.0 && sy != 0.0) {
      std::printf("MISSING  CALIB ax");
      sx = nx * (sy / ny);
      borrowed = 1;
    } else if (sy == 0.0 && sx != 0.0) {
      std::printf("MISSING  CALIB by");
      sy = ny * (sx / nx);
      borrowed = 2;
    }
  }
  // An axis without a calibration is in pixel units.
  if (sx == 0.0 && sy == 0.0) std::printf(" NO CALIB");
  if (sx == 0.0)
    size_x.set_pixels();
  else
    size_x.set_length(sx);
  if (sy == 0.0)
    size_y.set_pixels();
  else
    size_y.set_length(sy);
  const auto set_unit = [](char* unit, double factor, bool own, const char* text) {
    if (own)
      std::snprintf(unit, 20, "%s", text);
    else if (factor > 0)
      std::strcpy(unit, factor < 1 ? "1/A" : "A");
  };
  set_unit(unit_x, fx, own_x, c.units[1]);
  set_unit(unit_y, fy, own_y, c.units[0]);
  if (borrowed == 1) std::strcpy(unit_x, unit_y);
  if (borrowed == 2) std::strcpy(unit_y, unit_x);
}

void gatan_cl::apply_header(const dm3_contents& c) {
  params[30] = static_cast<float>(c.dwell_time);
  if (params[18] == 0.0f) params[18] = static_cast<float>(c.cs);
  params[16] = static_cast<float>(c.voltage * 0.001);
  if (params[16] > 0) {
    double e = params[16];
    params[19] = static_cast<float>(wavelength(e));
  }
  params[17] = 14;
  if (static_cast<long long>(nx) * ny != 0) {
    // The pixel size along the rows: a complex image has as many rows as a real one.
    params[14] = static_cast<float>(size_x / static_cast<double>(nx));
    params[15] = static_cast<float>(size_y / ny);
  }
  for (int s = 0; s < image_param_slots; s++)
    if (c.aberration_set[s]) params[s] = c.aberrations[s];
  if (c.has_low) params[3] = static_cast<float>(c.low_limit);
  if (c.has_high) params[1] = static_cast<float>(c.high_limit);
}

namespace {

float shift_factor(const dm3_contents& c, int bit_shift_switch) {
  if (bit_shift_switch != 1) return 1.0f;
  int b = c.bit_shift < -30 ? -30 : (c.bit_shift > 30 ? 30 : c.bit_shift);
  return std::ldexp(1.0f, b);
}

void take_name(immagini& image, const char* path) {
  char buffer[120];
  std::snprintf(buffer, sizeof buffer, "%.115s", path);
  strip_path(buffer);
  image.set_name(buffer);
}

// Data the readers cannot turn into an image: why, or empty when the data are usable.
std::string unusable(const dm3_contents& c) {
  if (!c.has_data) return "no readable image data";
  // Packed complex data (Fourier transforms saved as half-planes) would read as a real image of raw floats.
  if (c.data_type == 27) return "packed complex data (data type 27) cannot be read; save the image as plain complex";
  return "";
}

// Checks that rows x columns elements starting at `first` are in the data.
bool fits(const dm3_contents& c, long long first, long long rows, long long columns, std::string& error) {
  if (rows <= 0 || columns <= 0 || rows > 1000000 || columns > 1000000) {
    error = "no image of a usable size in the file (" + std::to_string(rows) + " x " + std::to_string(columns) + ")";
    return false;
  }
  if (first < 0 || first + rows * columns > c.element_count) {
    error = "the image dimensions exceed the " + std::to_string(c.element_count) + " data values";
    return false;
  }
  return true;
}

}  // namespace

int gatan_cl::read_image(const char* path, int bit_shift_switch) {
  dm3_contents c;
  std::string error;
  if (!load(path, c, error, 2)) return fail(path, error);
  if (std::string why = unusable(c); !why.empty()) return fail(path, why);
  // A file whose data set is one-dimensional (a spectrum, a line plot) holds no other image than its
  // thumbnail: the data set is read as a one-row image.
  if (c.main_dim_count == 1 && (c.dim_count < 2 || c.kept_first)) {
    std::printf("one-dimensional data: read as a one-row image\n");
    return read_profile(path, bit_shift_switch);
  }
  long long columns = c.dims[0];
  long long rows = c.dim_count >= 2 ? c.dims[1] : 1;
  if (!fits(c, 0, rows, columns, error)) return fail(path, error);
  // Floats are kept as they are; integer and complex data take the bit-shift factor.
  float f = c.integer_data || c.complex_data ? shift_factor(c, bit_shift_switch) : 1.0f;
  immagini planes = make_planes(c, 0, static_cast<int>(rows), static_cast<int>(columns), f);
  take_planes(planes.re, planes.im, planes.nx, planes.ny, planes.type);
  planes.re = nullptr;  // now owned by this image
  if (planes.type == 2) planes.im = nullptr;
  take_name(*this, path);
  apply_calibration(c, true);
  apply_header(c);
  // A stack holds more images than the first, which alone is read: say so.
  if (const long long slices = c.element_count / (rows * columns); slices > 1)
    std::printf("%s holds %lld slices: slice 1 of %lld (%lld x %lld) read\n", path, slices, slices, columns, rows);
  // The origins in file order: the first dimension's (x, the columns) is the centre's first
  // entry, the second's (y, the rows) its second, as the read-out subtracts them.
  if (c.origin_count >= 2) {
    centre[0] = static_cast<float>(c.origin[0]);
    centre[1] = static_cast<float>(c.origin[1]);
  }
  long long pixels = static_cast<long long>(nx) * ny;
  if (pixels > 2097151)
    zoom = 0.125;
  else if (pixels > 1048575)
    zoom = 0.5;
  renderable = 1;
  reset_roi();
  return 0;
}

int gatan_cl::read_profile(const char* path, int bit_shift_switch) {
  dm3_contents c;
  std::string error;
  if (!load(path, c, error, 1)) return fail(path, error);
  if (std::string why = unusable(c); !why.empty()) return fail(path, why);
  if (c.complex_data) return fail(path, "complex data cannot be read as a profile");
  long long length = c.dims[0];
  if (!fits(c, 0, 1, length, error)) return fail(path, error);
  float f = c.integer_data ? shift_factor(c, bit_shift_switch) : 1.0f;
  immagini planes = make_planes(c, 0, 1, static_cast<int>(length), f);
  take_planes(planes.re, planes.im, planes.nx, planes.ny, planes.type);
  planes.re = nullptr;  // now owned by this image
  if (planes.type == 2) planes.im = nullptr;
  take_name(*this, path);
  // The one dimension runs along the columns; the row takes the same pixel length.
  double factor = unit_factor(c.units[0]);
  if (factor > 0 && c.scale[0] != 0.0f) {
    size_y = ny * static_cast<double>(c.scale[0]) * factor;
    size_x = static_cast<double>(c.scale[0]) * factor;
    if (factor < 1) std::strcpy(unit_y, "1/A");
  } else if (c.units[0][0] != 0 && c.scale[0] > 0.0f) {
    // Not a length (a spectrum in eV, a time series): the axis keeps the file's own unit.
    size_y = ny * static_cast<double>(c.scale[0]);
    size_x = static_cast<double>(c.scale[0]);
    std::snprintf(unit_y, sizeof unit_y, "%s", c.units[0]);
  } else {
    // No calibration: one unit per channel, as the file's scale of 1 means.
    size_y = ny;
    size_x = 1.0;
  }
  // The calibrated value of column j is (j - origin) x scale: the origin is kept as the centre's
  // column (x), its first entry, as every reader keeps it.
  if (c.origin_count >= 1) centre[0] = static_cast<float>(c.origin[0]);
  // The microscope's header (beam energy and wavelength, aberrations, dwell time) as for an image.
  apply_header(c);
  renderable = 1;
  reset_roi();
  return 0;
}

int gatan_cl::read_slice(const char* path, int bit_shift_switch, int index) {
  dm3_contents c;
  std::string error;
  if (!load(path, c, error, 2)) return fail(path, error);
  if (std::string why = unusable(c); !why.empty()) return fail(path, why);
  long long columns = c.dims[0];
  long long rows = c.dim_count >= 2 ? c.dims[1] : 1;
  if (!fits(c, 0, rows, columns, error)) return fail(path, error);
  long long slices = c.element_count / (rows * columns);
  if (index < 0 || index >= slices)
    return fail(path, "slice " + std::to_string(index) + " is not in the stack of " + std::to_string(slices));
  float f = c.integer_data || c.complex_data ? shift_factor(c, bit_shift_switch) : 1.0f;
  immagini planes =
      make_planes(c, index * rows * columns, static_cast<int>(rows), static_cast<int>(columns), f);
  take_planes(planes.re, planes.im, planes.nx, planes.ny, planes.type);
  planes.re = nullptr;  // now owned by this image
  if (planes.type == 2) planes.im = nullptr;
  take_name(*this, path);
  apply_calibration(c, false);
  apply_header(c);
  renderable = 1;
  reset_roi();
  return static_cast<int>(slices);
}
