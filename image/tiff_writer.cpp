// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF writing: the 8/16-bit integer file (one directory) and the three-directory float file with preview.
// Files are always little-endian; strips hold about 8192 bytes and are written from one strip buffer.

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "image/tiff_layer.h"
#include "image/tiff_state.h"

using tiff_detail::tiff_state;

namespace {

constexpr int t_ascii = 2, t_short = 3, t_long = 4, t_rational = 5;

// TIFF field type codes written into directory entries: ASCII, SHORT, LONG and RATIONAL.
void put16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// Appends all four bytes of v, least significant first, so 0x0102 becomes 02 01 00 00; this
// matches the "II" order the header declares.
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int k = 0; k < 4; k++) out.push_back(static_cast<unsigned char>((v >> (8 * k)) & 0xFF));
}

// One 12-byte directory entry as write_tail lays it out. The value field holds the value itself or
// a file offset to the data; offsets for strip tables, resolutions and the date are left 0 by
// callers and filled in by write_tail.
struct entry {
  std::uint16_t tag, type;
  std::uint32_t count, value;
};

// An empty vector counts as written without calling fwrite; otherwise the result is true only when
// every byte went out.
bool write_bytes(std::FILE* f, const std::vector<unsigned char>& bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// Writes `rows` scanlines of row_bytes in strips of rows_per_strip scanlines; fill(row, dst) makes one.
// Records each strip's offset and byte count; false on a short write.
bool write_strips(std::FILE* f, int rows, std::size_t row_bytes, int rows_per_strip,
                  const std::function<void(int, unsigned char*)>& fill, std::vector<std::uint32_t>& offsets,
                  std::vector<std::uint32_t>& counts) {
  // One strip's worth of rows; each row is filled in place at in_buffer * row_bytes and the whole
  // block is written at once.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(rows_per_strip) * row_bytes);
  int in_buffer = 0;
  for (int r = 0; r < rows; r++) {
    fill(r, buffer.data() + static_cast<std::size_t>(in_buffer) * row_bytes);
    in_buffer++;
    // A strip is flushed when it is full or at the last row, so the last strip may be shorter: 10
    // rows at 4 per strip give strips of 4, 4 and 2 rows.
    if (in_buffer == rows_per_strip || r == rows - 1) {
      const std::size_t bytes = static_cast<std::size_t>(in_buffer) * row_bytes;
      // The offset comes from ftell just before the write, so strips must follow one another from
      // the current file position.
      offsets.push_back(static_cast<std::uint32_t>(std::ftell(f)));
      counts.push_back(static_cast<std::uint32_t>(bytes));
      if (std::fwrite(buffer.data(), 1, bytes, f) != bytes) return false;
      in_buffer = 0;
    }
  }
  return true;
}

// After the strips: the strip tables (when more than one strip), the two resolutions, an optional date
// text, the pad to an even offset and the directory. The StripOffsets/StripByteCounts entries (found by tag)
// and the resolution / date entries get their values here. Returns the offset of the directory's
// next-directory field through next_field, or false on a short write.
bool write_tail(std::FILE* f, std::vector<entry> entries, const std::vector<std::uint32_t>& offsets,
                const std::vector<std::uint32_t>& counts, std::uint32_t x_numerator, std::uint32_t y_numerator,
                const char* date, long* directory_at, long* next_field, std::uint32_t x_denominator = 100,
                std::uint32_t y_denominator = 100) {
  std::vector<unsigned char> out;
  long pos = std::ftell(f);
  // With a single strip, the StripOffsets and StripByteCounts values hold that strip's offset and
  // byte count directly; with more, they point to the two tables laid out here.
  std::uint32_t offsets_value = offsets.empty() ? 0 : offsets[0];
  std::uint32_t counts_value = counts.empty() ? 0 : counts[0];
  if (offsets.size() > 1) {
    offsets_value = static_cast<std::uint32_t>(pos);
    for (auto v : offsets) put32(out, v);
    counts_value = static_cast<std::uint32_t>(pos + static_cast<long>(out.size()));
    for (auto v : counts) put32(out, v);
  }
  // Each rational is two LONGs, numerator then denominator, so every resolution takes 8 bytes.
  const auto x_at = static_cast<std::uint32_t>(pos + static_cast<long>(out.size()));
  put32(out, x_numerator);
  put32(out, x_denominator);
  const auto y_at = static_cast<std::uint32_t>(pos + static_cast<long>(out.size()));
  put32(out, y_numerator);
  put32(out, y_denominator);
  std::uint32_t date_at = 0;
  if (date != nullptr) {
    date_at = static_cast<std::uint32_t>(pos + static_cast<long>(out.size()));
    // Exactly 20 bytes are copied, so the caller's date buffer must hold 20 bytes; a 19-character
    // date keeps its terminating zero.
    for (int k = 0; k < 20; k++) out.push_back(static_cast<unsigned char>(date[k]));
  }
  // One zero byte is added when the running offset is odd, so the directory starts on an even
  // offset.
  if ((pos + static_cast<long>(out.size())) % 2 != 0) out.push_back(0);
  *directory_at = pos + static_cast<long>(out.size());
  // Entries are matched by tag: 273 StripOffsets, 279 StripByteCounts, 282 and 283 the
  // resolutions, 306 DateTime. The vector arrives by value, so the caller's list keeps its zeros.
  for (auto& e : entries) {
    if (e.tag == 273) e.value = offsets_value;
    if (e.tag == 279) e.value = counts_value;
    if (e.tag == 282) e.value = x_at;
    if (e.tag == 283) e.value = y_at;
    if (e.tag == 306) e.value = date_at;
  }
  // The directory is a 16-bit entry count, then 12 bytes per entry, then the 4-byte next-directory
  // offset. That offset is written as 0 and can be patched later through next_field.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, e.count);
    put32(out, e.value);
  }
  *next_field = pos + static_cast<long>(out.size());
  put32(out, 0);
  // All of out is written in one call at pos, so the offsets computed above hold only if nothing
  // moves the file position between the ftell and this write.
  return write_bytes(f, out);
}

// Seeks to at and overwrites four bytes there; this links a directory's next-directory field once
// the following directory's offset is known.
bool write_u32_at(std::FILE* f, long at, std::uint32_t v) {
  std::vector<unsigned char> out;
  put32(out, v);
  return std::fseek(f, at, SEEK_SET) == 0 && write_bytes(f, out);
}

// Writes the 8-byte header at offset 0: "II", the number 42 and the first directory's offset.
// Callers seek past these 8 bytes before writing strips and call this last.
bool write_header(std::FILE* f, std::uint32_t first_directory) {
  std::vector<unsigned char> out = {'I', 'I'};
  put16(out, 42);
  put32(out, first_directory);
  return std::fseek(f, 0, SEEK_SET) == 0 && write_bytes(f, out);
}

// Closes f after a failure, reports the message and gives the code back.
int fail(std::FILE* f, const char* message, int code) {
  const int err = errno;  // the failed call's reason, not the closing's
  if (f != nullptr) std::fclose(f);
  errno = err;
  tiff_error(message);
  return code;
}

// Picks rows per strip so a strip holds about 8192 bytes, with at least one row and at most the
// image. A 3000-byte row gives 2 rows, a 10000-byte row gives 1, and 100-byte rows with length 50
// give 50.
int rows_per_strip_for(int row_bytes, int length) {
  int rps = 8192 / std::max(1, row_bytes);
  return std::min(length, std::max(1, rps));
}

// Maps v linearly onto 0..255 by rounding (v - low) * scale and clamping. With low 0 and scale
// 25.5, v = 5 gives 128.0, so 128.
std::uint8_t preview_level(float v, float low, float scale) {
  const float level = (v - low) * scale + 0.5f;
  if (!(level >= 0.0f)) return 0;  // also NaN
  if (level >= 255.0f) return 255;
  return static_cast<std::uint8_t>(static_cast<int>(level));
}

}  // namespace

// Truncates q * k toward zero. A product that is not positive, NaN included, gives 0, and a large
// one saturates at the largest 32-bit value.
std::uint32_t tiff_resolution_numerator(double q) {
  const long double k = 24.99999999999999948L;
  const long double product = static_cast<long double>(q) * k;
  if (!(product > 0.0L)) return 0;
  if (product >= 4294967295.0L) return 4294967295u;
  return static_cast<std::uint32_t>(product);
}

// Finds a power-of-ten denominator up to 1000000, the largest that keeps value * denominator
// within 32 bits, then rounds the numerator. 37.5 gives 37500000/1000000, while 1e9 stays at
// denominator 1. It fails for non-positive, NaN or too large values, or a numerator that rounds to
// 0.
bool tiff_rational(double value, std::uint32_t& numerator, std::uint32_t& denominator) {
  if (!(value > 0) || !(value <= 4294967295.0)) return false;
  denominator = 1;
  while (denominator < 1000000 && value * denominator * 10 <= 4294967295.0) denominator *= 10;
  const double n = std::floor(value * denominator + 0.5);
  if (!(n >= 1 && n <= 4294967295.0)) return false;
  numerator = static_cast<std::uint32_t>(n);
  return true;
}

// Writes a one-directory grayscale TIFF of 8- or 16-bit samples taken from pixels[row_offset +
// r][column_offset + c], each scaled by (p - subtract) * scale, rounded and clamped. It returns 1
// on success or a distinct negative code for each failed step.
int tcreatePixFile(const char* path, int* const* pixels, int width, int length, int column_offset, int row_offset,
                   int nbits, int /*spare*/, int subtract, double scale, double aspect,
                   const tiff_calibration* calibration) {
  // The denominators stay 100 unless both calibration axes convert.
  std::uint32_t x_rational[2] = {0, 100}, y_rational[2] = {0, 100};
  const bool calibrated = calibration != nullptr && tiff_rational(calibration->x_per_cm, x_rational[0], x_rational[1]) &&
                          tiff_rational(calibration->y_per_cm, y_rational[0], y_rational[1]);
  // Records little-endian in the shared state, the order every file written here uses.
  tiff_state.machine_order = 0x4949;
  if (nbits != 8 && nbits != 16) {
    tiff_error("Bad nbits in tcreatePixFile().");
    return -100;
  }
  if (width <= 0 || length <= 0) {
    tiff_error("tcreatePixFile cannot write image data");
    return -6;
  }
  const int bytes = nbits / 8;
  // A width of 1000 at 16 bits makes 2000-byte rows and 4 rows per strip, so a length of 10 gives
  // 3 strips.
  const int rps = rows_per_strip_for(width * bytes, length);
  const int strips = (length + rps - 1) / rps;
  errno = 0;
  std::FILE* f = std::fopen(path, "w+b");
  if (f == nullptr) return fail(nullptr, "tcreatePixFile cannot open file.", -4);
  // The first 8 bytes are left for the header, which is written last, once the directory's offset
  // is known.
  if (std::fseek(f, 8, SEEK_SET) != 0) return fail(f, "Bad file seek in tcreatePixFile().", -5);

  const int max_value = nbits == 8 ? 255 : 65535;
  std::vector<std::uint32_t> offsets, counts;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes);
  const bool ok = write_strips(f, length, row_bytes, rps,
                               [&](int r, unsigned char* dst) {
                                 const int* src = pixels[r + row_offset] + column_offset;
                                 for (int c = 0; c < width; c++) {
                                   // With p = 300, subtract = 100 and scale = 0.5, v is 100.5 and
                                   // the sample is 100. A negative or NaN v fails both tests and
                                   // stays 0.
                                   double v = (static_cast<double>(src[c]) - subtract) * scale + 0.5;
                                   int s = 0;
                                   if (v >= max_value) s = max_value;
                                   else if (v > 0) s = static_cast<int>(v);
                                   if (bytes == 1) {
                                     dst[c] = static_cast<unsigned char>(s);
                                   } else {
                                     // 16-bit samples go low byte first, as the "II" header
                                     // requires.
                                     dst[2 * c] = static_cast<unsigned char>(s & 0xFF);
                                     dst[2 * c + 1] = static_cast<unsigned char>(s >> 8);
                                   }
                                 }
                               },
                               offsets, counts);
  if (!ok) return fail(f, "tcreatePixFile cannot write image data", -6);

  if (!calibrated) {
    x_rational[0] = tiff_resolution_numerator(width);
    // An aspect of 0 or less gives square pixels: the y resolution equals the x one.
    y_rational[0] = aspect > 0 ? tiff_resolution_numerator(width * aspect) : x_rational[0];
  }
  const auto n_strips = static_cast<std::uint32_t>(strips);
  // Values left 0 are filled by write_tail. The strip-table entries carry the strip count as their
  // count, so a reader knows each table's length.
  const std::vector<entry> entries = {
      {254, t_long, 1, 0},
      {256, t_long, 1, static_cast<std::uint32_t>(width)},
      {257, t_long, 1, static_cast<std::uint32_t>(length)},
      {258, t_short, 1, static_cast<std::uint32_t>(8 * bytes)},
      {259, t_short, 1, 1},
      {262, t_short, 1, 1},
      {273, t_long, n_strips, 0},
      {277, t_short, 1, 1},
      {278, t_long, 1, static_cast<std::uint32_t>(rps)},
      {279, t_long, n_strips, 0},
      {282, t_rational, 1, 0},
      {283, t_rational, 1, 0},
      {296, t_short, 1, calibrated ? 3u : 2u},  // centimetre for a calibration, else inch
  };
  long directory_at = 0, next_field = 0;
  // The directory follows the strips, tables and resolutions, so its offset, and with it the
  // header, is known only after this call.
  if (!write_tail(f, entries, offsets, counts, x_rational[0], y_rational[0], nullptr, &directory_at, &next_field,
                  x_rational[1], y_rational[1]))
    return fail(f, "tcreatePixFile cannot write IFD.", -7);
  if (!write_header(f, static_cast<std::uint32_t>(directory_at)))
    return fail(f, "tcreatePixFile cannot write header.", -8);
  // A failed close is reported, and the file stays on disk.
  if (std::fclose(f) != 0) {
    tiff_error("tcreatePixFile cannot close file.");
    return -9;
  }
  return 1;
}

// Writes three chained directories: an 8-bit preview with square pixels, the width x length float
// image, and a 64 x 1 float strip holding parameters plus the date. parameters must hold 64
// floats. Slots 3 and 1 map to 0 and 255 in the real part of the preview, slots 4 and 2 in the
// rest.
int tcreateFloatPixFile(const char* path, float* const* pixels, int width, int length, int npix, float* parameters) {
  tiff_state.machine_order = 0x4949;
  // A zero range between slots 1 and 3 would make s_re a division by zero.
  if (std::fabs(parameters[1] - parameters[3]) < 1e-20) return -1;
  if (npix != 1 && npix != 2) return -2;
  if (width <= 0 || length <= 0) {
    tiff_error("tcreatePixFile cannot write image data");
    return -8;
  }

  // Preview with square pixels; its sides are kept within 65536 so that a wild pixel-size ratio
  // cannot ask for an unbounded picture.
  double px = parameters[14];
  if (!(px > 0.0)) px = 1.0;
  double py = parameters[15];
  if (!(py > 0.0)) py = px;
  double wp = width, lp = length;
  // A width of 100 with px 2 and py 1 gives a preview 200 columns wide, with the length unchanged.
  if (px > py) wp = std::floor(width * px / py + 0.5);
  if (px < py) lp = std::floor(length * py / px + 0.5);
  const int preview_w = static_cast<int>(std::min(wp, 65536.0));
  const int preview_l = static_cast<int>(std::min(lp, 65536.0));

  errno = 0;
  std::FILE* f = std::fopen(path, "w+b");
  if (f == nullptr) return fail(nullptr, "tcreateFloatPixFile cannot open file.", -6);
  if (std::fseek(f, 8, SEEK_SET) != 0) return fail(f, "Bad file seek in tcreateFloatPixFile().", -6);

  // Directory 1: the 8-bit preview.
  const float s_re = 255.0f / (parameters[1] - parameters[3]);
  const float s_im = 255.0f / (parameters[2] - parameters[4]);
  // With npix 2, the left half of the preview's columns uses the real-part mapping and the right
  // half the other one; with npix 1, every column uses the real-part mapping.
  const int real_part = preview_w / npix;
  const int preview_rps = rows_per_strip_for(preview_w, preview_l);
  std::vector<std::uint32_t> offsets, counts;
  bool ok = write_strips(
      f, preview_l, static_cast<std::size_t>(preview_w), preview_rps,
      [&](int r, unsigned char* dst) {
        // Preview samples are evenly spaced from 0 to length - 1 and width - 1, so corner preview
        // pixels read the image's corners; interp_bilinear supplies the values in between.
        const double y = preview_l > 1 ? static_cast<double>(length - 1) * r / (preview_l - 1) : 0.0;
        for (int s = 0; s < preview_w; s++) {
          const double x = preview_w > 1 ? static_cast<double>(width - 1) * s / (preview_w - 1) : 0.0;
          const float v = interp_bilinear(pixels, width, length, x, y);
          dst[s] = s < real_part ? preview_level(v, parameters[3], s_re) : preview_level(v, parameters[4], s_im);
        }
      },
      offsets, counts);
  if (!ok) return fail(f, "tcreateFloatPixFile cannot write image data (aspect ratio)", -8);

  // Builds one directory's 14 entries. The 13th is DateTime (20 ASCII bytes) when date is set,
  // else ResolutionUnit 2. The last is SampleFormat: 1 for unsigned integers, 3 for floats.
  auto directory = [](std::uint32_t w, std::uint32_t l, std::uint32_t bits, std::uint32_t rps, std::uint32_t strips,
                      bool date, std::uint32_t format) {
    return std::vector<entry>{
        {254, t_long, 1, 0},
        {256, t_long, 1, w},
        {257, t_long, 1, l},
        {258, t_short, 1, bits},
        {259, t_short, 1, 1},
        {262, t_short, 1, 1},
        {273, t_long, strips, 0},
        {277, t_short, 1, 1},
        {278, t_long, 1, rps},
        {279, t_long, strips, 0},
        {282, t_rational, 1, 0},
        {283, t_rational, 1, 0},
        date ? entry{306, t_ascii, 20, 0} : entry{296, t_short, 1, 2},
        {339, t_short, 1, format},
    };
  };

  // The preview's pixels are square, so both of its resolutions share one numerator.
  const std::uint32_t preview_numerator = tiff_resolution_numerator(preview_w);
  long dir1 = 0, next1 = 0;
  ok = write_tail(f,
                  directory(static_cast<std::uint32_t>(preview_w), static_cast<std::uint32_t>(preview_l), 8,
                            static_cast<std::uint32_t>(preview_rps), static_cast<std::uint32_t>(offsets.size()), false,
                            1),
                  offsets, counts, preview_numerator, preview_numerator, nullptr, &dir1, &next1);
  if (!ok) return fail(f, "tcreateFloatPixFile cannot write IFD.", -9);
  std::printf("free intermedio \n");

  // Directory 2: the float image, scanline y holding pixels[0..width-1][y].
  const int float_rps = rows_per_strip_for(4 * width, length);
  offsets.clear();
  counts.clear();
  ok = write_strips(
      f, length, static_cast<std::size_t>(width) * 4, float_rps,
      [&](int y, unsigned char* dst) {
        for (int x = 0; x < width; x++) {
          std::uint32_t bits;
          // pixels is indexed [x][y], so scanline y gathers element y of every pointer. Each
          // float's bit pattern is copied and written low byte first.
          std::memcpy(&bits, &pixels[x][y], 4);
          for (int k = 0; k < 4; k++) dst[4 * x + k] = static_cast<unsigned char>((bits >> (8 * k)) & 0xFF);
        }
      },
      offsets, counts);
  if (!ok) return fail(f, "tcreateFloatPixFile cannot write image data", -13);
  const std::uint32_t x_numerator = tiff_resolution_numerator(width);
  std::uint32_t y_numerator = x_numerator;
  // Resolutions are pixels per unit length: the axis with the larger pixel (slot 14 along x, slot
  // 15 along y) has the lower one, so YResolution / XResolution = slot 14 / slot 15.
  if (parameters[14] > 0 && parameters[15] > 0)
    y_numerator = tiff_resolution_numerator(width * (static_cast<double>(parameters[14]) / parameters[15]));
  long dir2 = 0, next2 = 0;
  ok = write_tail(f,
                  directory(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(length), 32,
                            static_cast<std::uint32_t>(float_rps), static_cast<std::uint32_t>(offsets.size()), false,
                            3),
                  offsets, counts, x_numerator, y_numerator, nullptr, &dir2, &next2);
  if (!ok) return fail(f, "tcreateFloatPixFile cannot write IFD2.", -14);
  std::printf("secondo free \n");

  // Directory 3: the 64 parameter floats and the date.
  parameters[0] = static_cast<float>(npix);
  // The parameter block is one 256-byte strip (64 floats of 4 bytes), so its directory holds the
  // offset and count directly, with no tables.
  offsets.assign(1, static_cast<std::uint32_t>(std::ftell(f)));
  counts.assign(1, 256);
  std::vector<unsigned char> block;
  for (int k = 0; k < 64; k++) {
    std::uint32_t bits;
    std::memcpy(&bits, &parameters[k], 4);
    put32(block, bits);
  }
  if (!write_bytes(f, block)) return fail(f, "tcreateFloatPixFile cannot write image data", -15);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The buffer is cleared first so that all 20 bytes write_tail copies are defined. "YYYY:MM:DD
  // HH:MM:SS" is 19 characters plus the terminator.
  std::memset(tiff_state.date_text, 0, sizeof tiff_state.date_text);
  std::strftime(tiff_state.date_text, sizeof tiff_state.date_text, "%Y:%m:%d %H:%M:%S", &local);
  long dir3 = 0, next3 = 0;
  ok = write_tail(f, directory(64, 1, 32, 1, 1, true, 3), offsets, counts, x_numerator, y_numerator,
                  tiff_state.date_text, &dir3, &next3);
  if (!ok) return fail(f, "tcreateFloatPixFile cannot write IFD3.", -16);

  // The chain is linked only now: the header points to directory 1, then directory 1 to 2 and 2 to
  // 3. Directory 3's next field stays 0 and ends the chain.
  if (!write_header(f, static_cast<std::uint32_t>(dir1))) return fail(f, "tcreateFloatPixFile cannot write header.", -17);
  if (!write_u32_at(f, next1, static_cast<std::uint32_t>(dir2)))
    return fail(f, "tcreateFloatPixFile cannot write header.", -18);
  if (!write_u32_at(f, next2, static_cast<std::uint32_t>(dir3)))
    return fail(f, "tcreateFloatPixFile cannot write header.", -19);
  if (std::fclose(f) != 0) {
    tiff_error("tcreateFloatPixFile cannot close file.");
    return -20;
  }
  std::printf("punto free\n");
  std::printf("punto return\n");
  return 1;
}
