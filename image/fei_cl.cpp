// SPDX-License-Identifier: GPL-3.0-or-later
// SER series reader: prints the header, then reads the first two-dimensional element into the image.
// The file is read whole and every field is bounds-checked; offsets come from the offset array.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/text_utils.h"
#include "image/fei_cl.h"
#include "platform/ui/application.h"

namespace {

constexpr int max_side = 4096;  // largest element side accepted

// Little-endian reader over a byte buffer; every read checks the bounds.
class reader {
 public:
  reader(const unsigned char* p, std::size_t n) : p_(p), n_(n) {}
  bool seek(long long at) {
    if (at < 0 || static_cast<unsigned long long>(at) > n_) return false;
    pos_ = static_cast<std::size_t>(at);
    return true;
  }
  bool has(std::size_t k) const { return k <= n_ - pos_; }
  std::size_t remaining() const { return n_ - pos_; }
  template <typename T>
  bool get(T& v) {
    if (!has(sizeof(T))) return false;
    std::memcpy(&v, p_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  const unsigned char* bytes(std::size_t k) {
    if (!has(k)) return nullptr;
    const unsigned char* q = p_ + pos_;
    pos_ += k;
    return q;
  }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

float element_value(const unsigned char* v, int type) {
  switch (type) {
    case 1: return v[0];
    case 2: { std::uint16_t x; std::memcpy(&x, v, 2); return x; }
    case 3: { std::uint32_t x; std::memcpy(&x, v, 4); return static_cast<float>(x); }
    case 4: return static_cast<signed char>(v[0]);
    case 5: { std::int16_t x; std::memcpy(&x, v, 2); return x; }
    case 6: { std::int32_t x; std::memcpy(&x, v, 4); return static_cast<float>(x); }
    case 7: { float x; std::memcpy(&x, v, 4); return x; }
    default: { double x; std::memcpy(&x, v, 8); return static_cast<float>(x); }
  }
}

}  // namespace

int fei_cl::read_buffer(const unsigned char* data, std::size_t length, std::string& error) {
  reader r(data, length);
  unsigned char order[2];
  std::uint16_t series_id = 0;
  unsigned char series_version[2];
  std::int32_t data_type_id = 0, tag_type_id = 0, total = 0, valid = 0, dims = 0;
  const char* truncated = "the file ends inside the header";
  const unsigned char* q = r.bytes(2);
  if (!q) return error = truncated, 0;
  std::memcpy(order, q, 2);
  if (verbose) {
    std::printf("byte order=%#x \n", (order[0] << 8) | order[1]);
    std::printf("byte order=%c %c\n", order[0], order[1]);
  }
  if (!r.get(series_id) || !(q = r.bytes(2))) return error = truncated, 0;
  std::memcpy(series_version, q, 2);
  if (verbose) {
    std::printf("seriesID=%#x\n", series_id);
    std::printf("version=%d %d\n", series_version[0], series_version[1]);
  }
  if (order[0] != 'I' || order[1] != 'I') return error = "not a SER file (byte order mark)", 0;
  // Version 0x0220 and later store the offsets as 64-bit numbers.
  const int version = series_version[0] | (series_version[1] << 8);
  const bool wide = version >= 0x220;
  if (!r.get(data_type_id) || !r.get(tag_type_id) || !r.get(total) || !r.get(valid)) return error = truncated, 0;
  long long array_offset = 0;
  if (wide) {
    std::int64_t v = 0;
    if (!r.get(v)) return error = truncated, 0;
    array_offset = v;
  } else {
    std::int32_t v = 0;
    if (!r.get(v)) return error = truncated, 0;
    array_offset = v;
  }
  if (!r.get(dims)) return error = truncated, 0;
  if (verbose) {
    std::printf("data type=%#x\n (0x4122 for 2D)", data_type_id);
    std::printf("data type=%#x (siple for 0x4152)\n", tag_type_id);
    std::printf("data tot number=%d\n", total);
    std::printf("data tot valid number=%d\n", valid);
    std::printf("data offset=%lld\n", array_offset);
    std::printf("number dim=%d\n", dims);
  }
  if (data_type_id != 0x4122) return error = "the series holds no two-dimensional data", 0;
  if (total < 1) return error = "the series holds no element", 0;

  // First dimension record (printed; long texts are skipped, not read).
  std::int32_t size = 0, calibration_element = 0, text_length = 0;
  double calibration_offset = 0, calibration_delta = 0;
  if (!r.get(size) || !r.get(calibration_offset) || !r.get(calibration_delta) || !r.get(calibration_element))
    return error = "the file ends inside the dimension record", 0;
  if (verbose) {
    std::printf("size %d=%d\n", 0, size);
    std::printf("dx = %f\n", calibration_delta);
  }
  for (int text = 0; text < 2; text++) {
    if (!r.get(text_length) || text_length < 0 || !r.has(static_cast<std::size_t>(text_length)))
      return error = "the file ends inside the dimension record", 0;
    const unsigned char* t = r.bytes(static_cast<std::size_t>(text_length));
    if (!verbose) continue;
    if (text_length >= 50) {
      std::printf(text == 0 ? "size too long %d\n" : "size too long %d", text_length);
    } else {
      std::string s(reinterpret_cast<const char*>(t), static_cast<std::size_t>(text_length));
      std::printf(text == 0 ? "decsription is %s\n" : "unit is %s", s.c_str());
    }
  }

  // The offset array: data offsets of the elements (the first is read), then the tag offsets.
  if (!r.seek(array_offset)) return error = "the offset array lies beyond the file", 0;
  long long first = 0;
  for (int k = 0; k < 2 && k < total; k++) {
    long long v = 0;
    if (wide) {
      std::int64_t w = 0;
      if (!r.get(w)) return error = "the file ends inside the offset array", 0;
      v = w;
    } else {
      std::int32_t w = 0;
      if (!r.get(w)) return error = "the file ends inside the offset array", 0;
      v = w;
    }
    if (verbose) std::printf("\nval=%lld\n", v);
    if (k == 0) first = v;
  }
  if (!r.seek(first)) return error = "the first element lies beyond the file", 0;

  double offset_x = 0, dx = 0, offset_y = 0, dy = 0;
  std::int32_t element_x = 0, element_y = 0, sx = 0, sy = 0;
  std::int16_t type16 = 0;
  if (!r.get(offset_x) || !r.get(dx) || !r.get(element_x) || !r.get(offset_y) || !r.get(dy) ||
      !r.get(element_y) || !r.get(type16) || !r.get(sx) || !r.get(sy))
    return error = "the file ends inside the element header", 0;
  if (verbose) {
    std::printf("offx = %e\n", offset_x);
    std::printf("dx = %e\n", dx);
    std::printf("offy = %e\n", offset_y);
    std::printf("dy = %e\n", dy);
    std::printf("datatype=%d\n", type16);
    std::printf("image is %d x %d \n", sx, sy);
  }
  if (sx < 1 || sy < 1 || sx > max_side || sy > max_side)
    return error = "element size " + std::to_string(sx) + " x " + std::to_string(sy) + " not accepted (1 to 4096)", 0;
  // Element types: 1 uint8, 2 uint16, 3 uint32, 4 int8, 5 int16, 6 int32, 7 float, 8 double.
  static const int value_bytes[9] = {0, 1, 2, 4, 1, 2, 4, 4, 8};
  int bytes_per_value = type16 >= 1 && type16 <= 8 ? value_bytes[type16] : 0;
  if (bytes_per_value == 0) return error = "element data type " + std::to_string(type16) + " not readable", 0;
  std::size_t count = static_cast<std::size_t>(sx) * static_cast<std::size_t>(sy);
  const unsigned char* values = r.bytes(count * static_cast<std::size_t>(bytes_per_value));
  if (!values) return error = "the file ends inside the element data", 0;

  // Values in file order, the column index (array size x) running fastest. The file keeps the bottom row
  // first: the last row of the file is the top row of the image (row 0), as in the acquisition program.
  const std::size_t columns = static_cast<std::size_t>(sx), rows = static_cast<std::size_t>(sy);
  immagini planes(sy, sx, 1);
  for (std::size_t r = 0; r < rows; r++) {
    float* row = planes.re[rows - 1 - r];
    const unsigned char* v = values + r * columns * static_cast<std::size_t>(bytes_per_value);
    for (std::size_t c = 0; c < columns; c++, v += bytes_per_value) row[c] = element_value(v, type16);
  }
  take_planes(planes.re, nullptr, planes.nx, planes.ny, 1);
  planes.re = nullptr;  // now owned by this image
  total_elements = total;
  offset_array_offset = array_offset;
  dimension_size = size;
  delta_x = dx;
  delta_y = dy;
  data_type = type16;
  array_size_x = sx;
  array_size_y = sy;
  // Deltas are metres per pixel, or reciprocal metres for a diffraction pattern: no real pixel is a metre
  // wide, so a delta of 1 or more is a reciprocal length (1/m to 1/angstrom is x 1e-10).
  const bool reciprocal = dx >= 1.0 || dy >= 1.0;
  const double factor = reciprocal ? 1e-10 : 1e10;
  size_x.set_length(dy * factor * nx);  // rows run along y
  size_y.set_length(dx * factor * ny);
  if (!(size_x > 0) || !(size_y > 0) || !std::isfinite(size_x) || !std::isfinite(size_y)) {
    set_pixel_units();  // no calibration
  } else if (reciprocal) {
    std::strcpy(unit_x, "1/A");
    std::strcpy(unit_y, "1/A");
  }
  // The calibration offsets place the value 0 (the optical axis, or a diffraction pattern's
  // undiffracted beam) at index element - offset / delta along each axis: the centre, in pixels.
  // The file keeps the bottom row first, so the row counts from the other end.
  const auto zero_at = [](double offset, double delta, std::int32_t element) {
    return delta != 0.0 ? element - offset / delta : std::numeric_limits<double>::quiet_NaN();
  };
  const double column0 = zero_at(offset_x, dx, element_x), row0 = (sy - 1) - zero_at(offset_y, dy, element_y);
  if (std::isfinite(column0) && std::isfinite(row0) && std::fabs(column0) < 1e7 && std::fabs(row0) < 1e7) {
    centre[0] = static_cast<float>(column0);
    centre[1] = static_cast<float>(row0);
  } else {
    centre[0] = centre[1] = 0.0f;
  }
  renderable = 1;
  reset_roi();
  return 1;
}

int fei_cl::read_header(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string error;
  int result = 0;
  if (!in) {
    error = "the file cannot be opened";
  } else {
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    result = read_buffer(bytes.data(), bytes.size(), error);
  }
  if (result != 1) {
    Application.message_box(std::string("cannot read ") + path + ": " + error, "guarda", ui::mbOk);
    return 0;
  }
  char buffer[120];
  std::snprintf(buffer, sizeof buffer, "%.115s", path);
  strip_path(buffer);
  set_name(buffer);
  return 1;
}
