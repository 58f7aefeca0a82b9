// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF reading: directory decoding into one module state, integer and float pixel reads, error report.
// Every size taken from the file is checked against the file's length before memory is reserved.

#include "image/tiff_layer.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "image/tiff_state.h"

namespace tiff_detail {

tiff_state_record tiff_state;

int type_size(int type) {
  switch (type) {
    case 1:
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 4;
    case 5:
      return 8;
    default:
      return 0;
  }
}

}  // namespace tiff_detail

using tiff_detail::tiff_state;

namespace {

constexpr std::uint16_t order_ii = 0x4949;
constexpr std::uint16_t order_mm = 0x4D4D;

void report(const char* format, int a, int b) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b);
  tiff_error(line);
}

void reset_fields() {
  auto& s = tiff_state;
  s.bits_per_sample[0] = 1;
  s.bits_per_sample[1] = 0;
  s.bits_per_sample[2] = 0;
  s.compression = 1;
  s.fill_order = 1;
  s.max_sample = 1;
  s.min_sample = 0;
  s.strip_offsets.clear();
  s.strip_counts.clear();
  s.orientation = 1;
  s.photometric = 1;
  s.planar_config = 1;
  s.predictor = 1;
  s.resolution_unit = 2;
  s.rows_per_strip = 0;
  s.samples_per_pixel = 1;
  s.sample_format = 1;
  s.subfile_type = 0;
  for (int i = 0; i < 2; i++) {
    s.x_resolution[i] = s.y_resolution[i] = 0;
    s.x_position[i] = s.y_position[i] = 0;
  }
  std::strcpy(s.date_text, "No-Date-Given");
}

// Reads count values of a strip table (SHORT or LONG) into out; values inside the entry when they fit.
int read_table(const tiff_detail::ifd_entry& e, std::vector<std::uint32_t>& out, int alloc_code,
               const char* alloc_message) {
  const int size = tiff_detail::type_size(e.type);
  if (e.type != 3 && e.type != 4) return -8;
  const std::uint64_t bytes = static_cast<std::uint64_t>(e.count) * static_cast<std::uint64_t>(size);
  if (bytes > static_cast<std::uint64_t>(tfile_length())) {
    tiff_error(alloc_message);
    return alloc_code;
  }
  out.assign(e.count, 0);
  if (bytes <= 4) {
    if (e.count >= 1) out[0] = e.type == 3 ? e.short_value[0] : e.value;
    if (e.count == 2 && e.type == 3) out[1] = e.short_value[1];
    return 1;
  }
  if (e.type == 4) {
    if (tread(out.data(), 4, static_cast<int>(e.count), e.value) != 1) return -10;
  } else {
    std::vector<std::uint16_t> shorts(e.count);
    if (tread(shorts.data(), 2, static_cast<int>(e.count), e.value) != 1) return -10;
    for (std::uint32_t i = 0; i < e.count; i++) out[i] = shorts[i];
  }
  return 1;
}

bool is_float_directory() { return tiff_state.sample_format == 3 && tiff_state.bits_per_sample[0] == 32; }

// The header checks shared by the two openers: order, version, first directory.
int open_common(const char* path, const char* bad_name, const char* not_tiff, const char* bad_ifd) {
  tclose();
  errno = 0;
  auto& s = tiff_state;
  s.machine_order = order_ii;
  s.file = std::fopen(path, "rb");
  if (s.file == nullptr) {
    tiff_error(bad_name);
    return -1;
  }
  std::fseek(s.file, 0, SEEK_END);
  s.file_length = std::ftell(s.file);
  std::rewind(s.file);
  unsigned char order[2];
  if (std::fread(order, 1, 2, s.file) != 2) {
    tiff_error(not_tiff);
    return -2;
  }
  s.file_order = static_cast<std::uint16_t>(order[0] | (order[1] << 8));
  if (s.file_order != order_ii && s.file_order != order_mm) {
    tiff_error(not_tiff);
    return -2;
  }
  if (tread(&s.version, 2, 1, 2) != 1 || s.version != 42) {
    tiff_error(not_tiff);
    return -3;
  }
  if (tread(&s.first_ifd, 4, 1, 4) != 1) {
    tiff_error(not_tiff);
    return -3;
  }
  const int rc = treadIFD(s.first_ifd);
  if (rc != 1) {
    tiff_error(bad_ifd);
    return rc;
  }
  return 1;
}

}  // namespace

// The system's reason is printed only when a call of this file's operation failed (each opening
// and creation starts with errno cleared), once, beside the message: a reason left over from
// unrelated calls, or "Success", tells the user nothing.
void tiff_error(const char* message) {
  const int err = errno;
  if (err != 0) std::fprintf(stderr, "System Error: %s\n", std::strerror(err));
  std::fprintf(stderr, "TIFF Error: %s\n", message);
  errno = 0;
}

long long tfile_length() { return tiff_state.file == nullptr ? 0 : tiff_state.file_length; }

bool tiff_image_fits(std::uint32_t width, std::uint32_t length, int sample_size) {
  if (width == 0 || length == 0) return true;
  const auto file = static_cast<std::uint64_t>(tfile_length());
  return width <= file / (static_cast<std::uint64_t>(length) * static_cast<std::uint64_t>(sample_size));
}

int tread(void* buffer, int size, int count, long offset) {
  auto& s = tiff_state;
  if (s.file == nullptr) return -1;
  if (offset > 0 && std::fseek(s.file, offset, SEEK_SET) != 0) {
    tiff_error("Bad file seek in tread().");
    return -1;
  }
  if (count <= 0) return 1;
  if (std::fread(buffer, static_cast<std::size_t>(size), static_cast<std::size_t>(count), s.file) !=
      static_cast<std::size_t>(count)) {
    tiff_error("Bad file read in tread().");
    return -2;
  }
  if (s.file_order != s.machine_order && size > 1) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int k = 0; k < count; k++) {
      unsigned char* item = bytes + static_cast<std::size_t>(k) * static_cast<std::size_t>(size);
      for (int a = 0, b = size - 1; a < b; a++, b--) std::swap(item[a], item[b]);
    }
  }
  return 1;
}

int treadIFD(std::uint32_t offset) {
  auto& s = tiff_state;
  std::uint16_t n = 0;
  if (offset == 0 || offset >= static_cast<std::uint64_t>(tfile_length())) {
    tiff_error("Bad file seek in tread().");
    return -10;
  }
  if (tread(&n, 2, 1, offset) != 1) return -10;
  // Each entry takes 12 bytes: a count that cannot fit is a corrupt directory.
  if (static_cast<std::uint64_t>(offset) + 2 + 12ull * n > static_cast<std::uint64_t>(tfile_length())) {
    tiff_error("Unable to allocate memory in treadIFD(1).");
    return -10;  // a cut directory, not a file that cannot be opened (-1)
  }
  if (s.entries.size() < n) s.entries.resize(n);
  for (int k = 0; k < n; k++) {
    auto& e = s.entries[k];
    if (tread(&e.tag, 2, 1, 0) != 1 || tread(&e.type, 2, 1, 0) != 1 || tread(&e.count, 4, 1, 0) != 1) return -10;
    if (e.type == 3 && e.count <= 2) {
      if (tread(e.short_value, 2, 2, 0) != 1) return -10;
      e.value = e.short_value[0];
    } else {
      if (tread(&e.value, 4, 1, 0) != 1) return -10;
      e.short_value[0] = static_cast<std::uint16_t>(e.value);
      e.short_value[1] = 0;
    }
  }
  if (tread(&s.next_ifd, 4, 1, 0) != 1) return -10;
  reset_fields();

  for (int k = 0; k < n; k++) {
    const auto& e = s.entries[k];
    const bool short1 = e.type == 3 && e.count == 1;
    const bool short_or_long1 = (e.type == 3 || e.type == 4) && e.count == 1;
    const bool rational1 = e.type == 5 && e.count == 1;
    switch (e.tag) {
      case 254:
        if (e.type != 4 || e.count != 1) return report("NewSubfileType type=%d, length=%d ??\n", e.type, e.count), -8;
        s.new_subfile_type = e.value;
        break;
      case 256:
      case 257:
      case 278:
        if (!short_or_long1) {
          if (e.tag == 278) return report("RowsPerStrip type=%d, length=%d ??\n", e.type, e.count), -6;
          report(e.tag == 256 ? "ImageWidth type=%d, length=%d ??\n" : "ImageLength type=%d, length=%d ??\n", e.type,
                 e.count);
          return -8;
        }
        if (e.tag == 256) s.width = e.value;
        if (e.tag == 257) s.length = e.value;
        if (e.tag == 278) s.rows_per_strip = e.value;
        break;
      case 258:
        // One width per sample: RGBA and other many-sample files list more than three; the first
        // three are kept, so that the readers can name the sample count they do not take.
        if (e.type != 3 || e.count < 1 || e.count > 16)
          return report("BitsPerSample type=%d, length=%d ??\n", e.type, e.count), -4;
        if (e.count == 1) {
          s.bits_per_sample[0] = e.short_value[0];
          if (s.bits_per_sample[0] == 0 || s.bits_per_sample[0] > 32) {
            report("Bad BitsPerSample = %d, will try 8.", s.bits_per_sample[0], 0);
            s.bits_per_sample[0] = 8;
          }
        } else if (e.count == 2) {
          s.bits_per_sample[0] = e.short_value[0];
          s.bits_per_sample[1] = e.short_value[1];
        } else {
          std::uint16_t widths[16];
          if (tread(widths, 2, static_cast<int>(e.count), e.value) != 1) return -10;
          for (int i = 0; i < 3; i++) s.bits_per_sample[i] = widths[i];
        }
        break;
      case 259:
        if (!short1) return report("Compression type=%d, length=%d ??\n", e.type, e.count), -5;
        s.compression = e.short_value[0];
        break;
      case 284:
        if (!short1) return report("PlanarConfiguration type=%d, length=%d ??\n", e.type, e.count), -7;
        s.planar_config = e.short_value[0];
        break;
      case 255:
      case 262:
      case 266:
      case 274:
      case 277:
      case 280:
      case 281:
      case 296:
      case 317:
      case 339: {
        if (!short1) {
          char line[120];
          std::snprintf(line, sizeof line, "Tag %d type=%d, length=%d ??\n", e.tag, e.type, static_cast<int>(e.count));
          tiff_error(line);
          return -8;
        }
        const int v = e.short_value[0];
        if (e.tag == 255) s.subfile_type = v;
        if (e.tag == 262) s.photometric = v;
        if (e.tag == 266) s.fill_order = v;
        if (e.tag == 274) s.orientation = v;
        if (e.tag == 277) s.samples_per_pixel = v;
        if (e.tag == 280) s.min_sample = v;
        if (e.tag == 281) s.max_sample = v;
        if (e.tag == 296) s.resolution_unit = v;
        if (e.tag == 317) s.predictor = v;
        if (e.tag == 339) s.sample_format = v;
        break;
      }
      case 273:
      case 279: {
        const bool offsets = e.tag == 273;
        int rc = offsets ? read_table(e, s.strip_offsets, -2, "treadIFD is unable to allocate Offsets memory(2).")
                         : read_table(e, s.strip_counts, -3, "treadIFD is unable to allocate memory(3).");
        if (rc == -8) {
          report(offsets ? "StripOffsets type=%d, length=%d ??\n" : "StripByteCounts type=%d, length=%d ??\n", e.type,
                 e.count);
        }
        if (rc != 1) return rc;
        break;
      }
      case 282:
      case 283:
      case 286:
      case 287: {
        if (!rational1) {
          report("Rational tag type=%d, length=%d ??\n", e.type, e.count);
          return -8;
        }
        std::uint32_t pair[2];
        if (tread(pair, 4, 2, e.value) != 1) return -10;
        std::uint32_t* dst = e.tag == 282 ? s.x_resolution : e.tag == 283 ? s.y_resolution
                             : e.tag == 286 ? s.x_position : s.y_position;
        dst[0] = pair[0];
        dst[1] = pair[1];
        break;
      }
      case 306:
        if (e.type != 2) return report("DateTime type=%d, length=%d ??\n", e.type, e.count), -8;
        if (tread(s.date_text, 1, 20, e.value) != 1) return -10;
        s.date_text[19] = '\0';
        break;
      default:
        // Tags the readers do not use (software, description, colour map, ...) are skipped quietly.
        break;
    }
  }
  if (s.rows_per_strip == 0) s.rows_per_strip = s.length;
  return 1;
}

int topen(const char* path) {
  return open_common(path, "topen() bad filename.", "Not a TIFF file in topen().", "topen() can't read IFD.");
}

int topenFloat(const char* path) {
  int rc = open_common(path, "topenFloat() bad filename.", "Not a TIFF file in topenFloat().",
                       "topenFloat() can't read first IFD.");
  if (rc != 1) return rc;
  // A bounded walk: a directory chain that loops back on itself must not run forever.
  int steps = 0;
  // The walk stops at the first directory with float samples or 32 bits; it must have both.
  while (!(tiff_state.sample_format == 3 || tiff_state.bits_per_sample[0] == 32) && tiff_state.next_ifd != 0) {
    if (++steps > 10000 || treadIFD(tiff_state.next_ifd) != 1) {
      tiff_error("Cannot read IFD in treadFloatPix.");
      return -4;
    }
  }
  return is_float_directory() ? 1 : -5;
}

int tget_info(std::uint32_t* width, std::uint32_t* length, int bits[3], int* samples_per_pixel) {
  *width = tiff_state.width;
  *length = tiff_state.length;
  for (int i = 0; i < 3; i++) bits[i] = tiff_state.bits_per_sample[i];
  *samples_per_pixel = tiff_state.samples_per_pixel;
  return 1;
}

namespace {

// Reads the strips of the current directory, handing runs of whole scanlines to
// put_rows(first_row, rows, bytes): `rows` scanlines of width samples (sample_size bytes each, already
// in machine order) one after another. Strips that continue one another in the file and in the image
// are read with one call, and a strip larger than the work buffer in pieces, so the buffer stays
// small whatever the strips. Codes are those of the caller's table.
struct strip_codes {
  int buffer, strip_read, seek, row_read;
  const char *buffer_msg, *strip_msg, *seek_msg, *row_msg;
};

// Bytes of the work buffer that the scanlines are read into (at least one scanline).
constexpr std::size_t strip_buffer_bytes = 1024 * 1024;

template <class PutRows>
int read_strips(int sample_size, const strip_codes& codes, PutRows put_rows) {
  auto& s = tiff_state;
  const std::uint64_t width = s.width;
  const std::uint64_t length = s.length;
  if (width == 0 || length == 0) return 1;
  // The image must fit in the file before any memory is reserved for it.
  if (!tiff_image_fits(s.width, s.length, sample_size)) {
    tiff_error(codes.strip_msg);
    return codes.strip_read;
  }
  const std::size_t nstrips = s.strip_offsets.size() == 1 ? 1 : std::min(s.strip_offsets.size(), s.strip_counts.size());
  if (nstrips == 0) {
    tiff_error(codes.seek_msg);
    return codes.seek;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(sample_size);
  // Scanlines the buffer holds; a piece of rows x width samples always fits an int count.
  const std::uint64_t capacity = std::max<std::uint64_t>(1, strip_buffer_bytes / row_bytes);
  std::vector<unsigned char> buffer(static_cast<std::size_t>(capacity) * row_bytes);
  auto read_into = [&](std::uint64_t at_row, std::uint64_t samples, long offset) {
    return tread(buffer.data() + static_cast<std::size_t>(at_row) * row_bytes, sample_size, static_cast<int>(samples),
                 offset) == 1;
  };
  if (nstrips == 1) {
    // One strip: the scanlines follow its offset, whatever its byte count says.
    if (std::fseek(s.file, static_cast<long>(s.strip_offsets[0]), SEEK_SET) != 0) {
      tiff_error(codes.seek_msg);
      return codes.seek;
    }
    for (std::uint64_t r = 0; r < length;) {
      const std::uint64_t rows = std::min(capacity, length - r);
      if (!read_into(0, rows * width, 0)) {
        tiff_error(codes.row_msg);
        return codes.row_read;
      }
      put_rows(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(rows), buffer.data());
      r += rows;
    }
    return 1;
  }
  // The buffer holds scanlines [first, first + held); the last `pending` of them are still to be read,
  // from pending_offset (0: where the file stands after the previous read, as tread takes it).
  std::uint64_t first = 0, held = 0, pending = 0;
  long pending_offset = 0;
  auto read_pending = [&]() {
    if (pending == 0) return true;
    const bool ok = read_into(held - pending, pending * width, pending_offset);
    pending = 0;
    return ok;
  };
  auto hand_over = [&]() {
    if (!read_pending()) return false;
    if (held > 0) put_rows(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(held), buffer.data());
    held = 0;
    return true;
  };
  auto failed = [&]() {
    tiff_error(codes.strip_msg);
    return codes.strip_read;
  };
  const std::uint64_t rps = std::min<std::uint64_t>(std::max<std::uint64_t>(s.rows_per_strip, 1), length);
  for (std::size_t k = 0; k < nstrips; k++) {
    const std::uint64_t first_row = k * rps;
    if (first_row >= length) break;
    // A strip larger than rows_per_strip scanlines is read only as far as those go.
    const std::uint64_t samples = std::min<std::uint64_t>(s.strip_counts[k] / sample_size, rps * width);
    if (samples == 0) continue;
    const std::uint64_t rows = std::min(samples / width, length - first_row);
    std::uint64_t spare = samples - rows * width;  // read, not used: past the last whole scanline
    long offset = static_cast<long>(s.strip_offsets[k]);
    if (held > 0 && first_row != first + held && !hand_over()) return failed();
    for (std::uint64_t done = 0; done < rows;) {
      if (held == capacity && !hand_over()) return failed();
      if (held == 0) first = first_row + done;
      const std::uint64_t n = std::min(rows - done, capacity - held);
      // A piece that starts where the pending read ends in the file joins it.
      const bool joins = pending > 0 && (offset == 0 || (pending_offset > 0 &&
                                                         static_cast<std::uint64_t>(offset) ==
                                                             static_cast<std::uint64_t>(pending_offset) + pending * row_bytes));
      if (!joins) {
        if (!read_pending()) return failed();
        pending_offset = offset;
      }
      pending += n;
      held += n;
      done += n;
      offset = 0;  // the strip's next scanlines follow in the file
    }
    if (spare > 0) {
      if (!hand_over()) return failed();
      while (spare > 0) {
        const std::uint64_t n = std::min<std::uint64_t>(spare, capacity * width);
        if (!read_into(0, n, offset)) return failed();
        offset = 0;
        spare -= n;
      }
    }
  }
  if (!hand_over()) return failed();
  return 1;
}

// Copies rows x width floats (scanlines one after another) into values[x][first_row + r]. The
// transposition goes by blocks of 4 x 4 within bands of 64 columns, so that the band's target lines
// stay in the cache until they are full and the source is read in order.
void transpose_rows(const unsigned char* bytes, std::uint32_t first_row, std::uint32_t rows, std::uint32_t width,
                    float** values) {
  constexpr std::uint32_t band = 64;
  auto sample = [&](std::uint32_t r, std::uint32_t c) {
    float v;
    std::memcpy(&v, bytes + (static_cast<std::size_t>(r) * width + c) * 4, 4);
    return v;
  };
  for (std::uint32_t c0 = 0; c0 < width; c0 += band) {
    const std::uint32_t c1 = std::min(width, c0 + band);
    std::uint32_t r = 0;
#if defined(__SSE2__)
    const std::uint32_t c_blocks = c0 + (c1 - c0) / 4 * 4;
    for (; r + 4 <= rows; r += 4) {
      const float* in = reinterpret_cast<const float*>(bytes) + static_cast<std::size_t>(r) * width;
      for (std::uint32_t c = c0; c < c_blocks; c += 4) {
        __m128 a = _mm_loadu_ps(in + c), b = _mm_loadu_ps(in + width + c), d = _mm_loadu_ps(in + 2 * width + c),
               e = _mm_loadu_ps(in + 3 * width + c);
        _MM_TRANSPOSE4_PS(a, b, d, e);
        _mm_storeu_ps(values[c] + first_row + r, a);
        _mm_storeu_ps(values[c + 1] + first_row + r, b);
        _mm_storeu_ps(values[c + 2] + first_row + r, d);
        _mm_storeu_ps(values[c + 3] + first_row + r, e);
      }
      for (std::uint32_t c = c_blocks; c < c1; c++)
        for (std::uint32_t q = 0; q < 4; q++) values[c][first_row + r + q] = sample(r + q, c);
    }
#endif
    for (; r < rows; r++)
      for (std::uint32_t c = c0; c < c1; c++) values[c][first_row + r] = sample(r, c);
  }
}

}  // namespace

int treadPix(int** values) {
  auto& s = tiff_state;
  if (s.file == nullptr) return -1;
  if (s.strip_offsets.size() != s.strip_counts.size()) tiff_error("nstrips and nstripcounts do not agree in treadPix.");
  if (s.samples_per_pixel != 1) {
    tiff_error("treadPix cannot handle more than 1 sample/pixel.");
    return -2;
  }
  const int bits = s.bits_per_sample[0];
  if (bits != 8 && bits != 16) {
    tiff_error("treadPix cannot handle anything except 1 or 2 bytes/pixel.");
    return -3;
  }
  if (s.compression != 1) {
    tiff_error("treadPix cannot read compressed data.");
    return -8;
  }
  if (s.sample_format != 1 && s.sample_format != 2) {
    tiff_error("treadPix reads only integer samples.");
    return -9;
  }
  const int size = bits / 8;
  const bool is_signed = s.sample_format == 2;
  // White is zero (photometric 0): unsigned samples read inverted over their full range.
  const bool invert = s.photometric == 0 && !is_signed;
  const std::uint32_t width = s.width;
  const strip_codes codes{-4,
                          -5,
                          -6,
                          -7,
                          "treadPix unable to allocate pix temporary memory.",
                          "Bad file read in treadPix.",
                          "Bad file seek in treadPix.",
                          "Bad file read in treadPix"};
  auto put_row = [&](std::uint32_t r, const unsigned char* row) {
    int* out = values[r];
    if (size == 1) {
      if (is_signed)
        for (std::uint32_t c = 0; c < width; c++) out[c] = static_cast<signed char>(row[c]);
      else
        for (std::uint32_t c = 0; c < width; c++) out[c] = invert ? 255 - row[c] : row[c];
    } else {
      for (std::uint32_t c = 0; c < width; c++) {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * c, 2);
        out[c] = is_signed ? static_cast<std::int16_t>(v) : invert ? 65535 - v : v;
      }
    }
  };
  return read_strips(size, codes, [&](std::uint32_t first_row, std::uint32_t rows, const unsigned char* bytes) {
    for (std::uint32_t r = 0; r < rows; r++) put_row(first_row + r, bytes + static_cast<std::size_t>(r) * width * size);
  });
}

int treadFloatPix(float** values, int max_width, int max_length, int* npix_out, char* date_out, float* params_out) {
  auto& s = tiff_state;
  if (s.file == nullptr) return -1;
  if (!is_float_directory()) {
    tiff_error("treadFloatPix cannot find floating point image.");
    return -2;
  }
  if (s.strip_offsets.size() != s.strip_counts.size())
    tiff_error("nstrips and nstripcounts do not agree in treadFloatPix.");
  if (s.samples_per_pixel != 1) {
    tiff_error("treadFloatPix cannot handle more than 1 sample/pixel.");
    return -4;
  }
  if (s.compression != 1) {
    tiff_error("treadFloatPix cannot read compressed data.");
    return -3;
  }
  if (max_width < 0 || max_length < 0 || static_cast<std::uint32_t>(max_width) < s.width ||
      static_cast<std::uint32_t>(max_length) < s.length) {
    tiff_error("Pix array size too small in treadFloatPix.");
    return -5;
  }
  const std::uint32_t width = s.width;
  const strip_codes codes{-6,
                          -7,
                          -8,
                          -9,
                          "treadFloatPix unable to allocate pix temporary memory.",
                          "Bad file read in treadFloatPix.",
                          "Bad file seek in treadFloatPix.",
                          "Bad file read in treadFloatPix"};
  int rc = read_strips(4, codes, [&](std::uint32_t first_row, std::uint32_t rows, const unsigned char* bytes) {
    transpose_rows(bytes, first_row, rows, width, values);
  });
  if (rc != 1) return rc;

  if (s.next_ifd == 0) {
    tiff_error("No parameters available in treadFloatPix.");
    return 3;
  }
  if (treadIFD(s.next_ifd) != 1) {
    tiff_error("Cannot read parameter IFD in treadFloatPix.");
    return 2;
  }
  if (!is_float_directory()) {
    tiff_error("treadFloatPix cannot read parameters.");
    return 4;
  }
  std::memcpy(date_out, s.date_text, 20);
  if (s.strip_offsets.empty() || s.strip_counts.empty()) {
    tiff_error("treadFloatPix cannot read parameters.");
    return 4;
  }
  const std::uint32_t np = s.strip_counts[0] / 4;
  std::printf("np=%d\n", static_cast<int>(np));
  if (np > 512) return 5;
  if (np > 0) {
    if (tread(params_out, 4, static_cast<int>(np), s.strip_offsets[0]) != 1) {
      tiff_error("Bad file read in treadFloatPix.");
      return -10;
    }
    // Rounded type; a value that is not a number or does not fit an int gives 0.
    const float rounded = std::floor(params_out[0] + 0.5f);
    *npix_out = std::fabs(rounded) < 2147483520.0f ? static_cast<int>(rounded) : 0;
  }
  return 1;
}

const char* tiff_readers_note() {
  return "OpenExpImage reads 8- and 16-bit integer TIFF files, Open Image t32 reads T32 files (32-bit float "
         "with the parameter block this program and the simulation programs write)";
}

std::string tiff_directory_reason(bool want_float) {
  const auto& s = tiff_state;
  char text[400];
  const int bits = s.bits_per_sample[0];
  if (s.compression != 1)
    std::snprintf(text, sizeof text, "compression %d: only uncompressed TIFF files are read", s.compression);
  else if (s.samples_per_pixel != 1)
    std::snprintf(text, sizeof text, "%d samples per pixel: only single-sample (grey) files are read",
                  s.samples_per_pixel);
  else if (want_float && !(bits == 32 && s.sample_format == 3))
    std::snprintf(text, sizeof text,
                  "%d bits per sample, sample format %d: no 32-bit floating-point image; %s", bits,
                  s.sample_format, tiff_readers_note());
  else if (!want_float && (bits != 8 && bits != 16))
    std::snprintf(text, sizeof text, "%d bits per sample, sample format %d: %s", bits, s.sample_format,
                  tiff_readers_note());
  else if (!want_float && s.sample_format != 1 && s.sample_format != 2)
    std::snprintf(text, sizeof text, "sample format %d: only integer samples are read here", s.sample_format);
  else
    return "";
  return text;
}

namespace {

// Tag and value of every entry of the directory at offset (none when it cannot be read), and the
// offset of the next directory; the decoded fields of the current directory are not touched.
bool directory_tags(std::uint32_t offset, std::vector<tiff_detail::ifd_entry>& out, std::uint32_t& next) {
  out.clear();
  next = 0;
  std::uint16_t n = 0;
  if (offset == 0 || offset >= static_cast<std::uint64_t>(tfile_length()) || tread(&n, 2, 1, offset) != 1) return false;
  if (static_cast<std::uint64_t>(offset) + 6 + 12ull * n > static_cast<std::uint64_t>(tfile_length())) return false;
  out.resize(n);
  for (auto& e : out) {
    if (tread(&e.tag, 2, 1, 0) != 1 || tread(&e.type, 2, 1, 0) != 1 || tread(&e.count, 4, 1, 0) != 1) return false;
    if (e.type == 3 && e.count <= 2) {
      if (tread(e.short_value, 2, 2, 0) != 1) return false;
      e.value = e.short_value[0];
    } else if (tread(&e.value, 4, 1, 0) != 1) {
      return false;
    }
  }
  return tread(&next, 4, 1, 0) == 1;
}

}  // namespace

std::string tiff_layout_reason(int sample_size) {
  const auto& s = tiff_state;
  if (s.file == nullptr) return "";
  std::vector<tiff_detail::ifd_entry> tags;
  std::uint32_t next = 0;
  directory_tags(s.first_ifd, tags, next);
  std::uint32_t tile_width = 0, tile_length = 0;
  bool tiled = false;
  for (const auto& e : tags) {
    if (e.tag == 322) tile_width = e.value;
    if (e.tag == 323) tile_length = e.value;
    if (e.tag >= 322 && e.tag <= 325) tiled = true;
  }
  char text[200];
  if (tiled) {
    std::snprintf(text, sizeof text, "tiled layout (tiles of %u x %u): only files stored in strips are read",
                  static_cast<unsigned>(tile_width), static_cast<unsigned>(tile_length));
    return text;
  }
  // The last byte the pixels need: the end of the last strip, and at least the whole image after
  // the first strip's offset.
  const std::uint64_t image_bytes =
      static_cast<std::uint64_t>(s.width) * s.length * static_cast<std::uint64_t>(sample_size > 0 ? sample_size : 1);
  std::uint64_t end = s.strip_offsets.empty() ? image_bytes : s.strip_offsets[0] + image_bytes;
  if (s.strip_offsets.size() > 1 && s.strip_offsets.size() == s.strip_counts.size())
    for (std::size_t k = 0; k < s.strip_offsets.size(); k++)
      end = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(s.strip_offsets[k]) + s.strip_counts[k]);
  const auto length = static_cast<std::uint64_t>(tfile_length());
  if (end > length) {
    std::snprintf(text, sizeof text, "the file ends at byte %llu of the %llu its pixels need",
                  static_cast<unsigned long long>(length), static_cast<unsigned long long>(end));
    return text;
  }
  return "";
}

int tiff_page_count() {
  const auto& s = tiff_state;
  if (s.file == nullptr) return 0;
  std::vector<tiff_detail::ifd_entry> tags;
  std::uint32_t offset = s.first_ifd, next = 0;
  int pages = 0;
  // A chain that loops back is counted once round (at most as many directories as the file can hold).
  const long long most = tfile_length() / 18 + 1;
  while (offset != 0 && pages < most && directory_tags(offset, tags, next)) {
    pages++;
    if (next == offset) break;
    offset = next;
  }
  return pages;
}

int tclose() {
  auto& s = tiff_state;
  if (s.file != nullptr && std::fclose(s.file) != 0) {
    s.file = nullptr;
    tiff_error("tclose cannot close the file.");
    return -1;
  }
  s.file = nullptr;
  s.file_length = 0;
  s.entries.clear();
  s.entries.shrink_to_fit();
  s.strip_offsets.clear();
  s.strip_counts.clear();
  return 1;
}

float interp_bilinear(float* const* array, int rows, int columns, double x, double y) {
  int i = static_cast<int>(x);
  int j = static_cast<int>(y);
  if (i > rows - 2) i = rows - 2;
  if (i < 0) i = 0;
  if (j > columns - 2) j = columns - 2;
  if (j < 0) j = 0;
  // A single row or column has no second neighbour: the value is constant along it.
  const int i1 = rows > 1 ? i + 1 : i;
  const int j1 = columns > 1 ? j + 1 : j;
  const float p00 = array[i][j], p10 = array[i1][j], p01 = array[i][j1], p11 = array[i1][j1];
  const float dx = static_cast<float>(x - i), dy = static_cast<float>(y - j);
  return p00 + dx * (p10 - p00) + dy * (p01 - p00) + dx * dy * (p00 - p01 - p10 + p11);
}

float interp_bilinear_periodic(float* const* array, int rows, int columns, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return array[0][0];
  x = std::fmod(x, static_cast<double>(rows));
  if (x < 0) x += rows;
  y = std::fmod(y, static_cast<double>(columns));
  if (y < 0) y += columns;
  int i = static_cast<int>(x);
  int j = static_cast<int>(y);
  if (i >= rows) i = rows - 1;
  if (j >= columns) j = columns - 1;
  const int i1 = i + 1 == rows ? 0 : i + 1;
  const int j1 = j + 1 == columns ? 0 : j + 1;
  const float p00 = array[i][j], p10 = array[i1][j], p01 = array[i][j1], p11 = array[i1][j1];
  const float dx = static_cast<float>(x - i), dy = static_cast<float>(y - j);
  return p00 + dx * (p10 - p00) + dy * (p01 - p00) + dx * dy * (p00 - p01 - p10 + p11);
}
