// SPDX-License-Identifier: GPL-3.0-or-later
// Binary readers on stdio files and the checks of sizes read from files.
#include "foundation/binary_io.h"

#include "foundation/byte_order.h"

namespace {
bool read_exact(unsigned char* bytes, std::size_t n, std::FILE* file) {
  return std::fread(bytes, 1, n, file) == n;
}
}  // namespace

int fread_float_be(float* out, std::FILE* file) {
  unsigned char b[4];
  if (!read_exact(b, 4, file)) {
    *out = 0.0f;
    return 0;
  }
  *out = get_float_be(b);
  return 1;
}

int fread_int32_be(std::int32_t* out, std::FILE* file) {
  unsigned char b[4];
  if (!read_exact(b, 4, file)) {
    *out = 0;
    return 0;
  }
  *out = get_int32_be(b);
  return 1;
}

int fread_int64_be_low(std::int32_t* out, std::FILE* file) {
  unsigned char b[8];
  if (!read_exact(b, 8, file)) {
    *out = 0;
    return 0;
  }
  *out = get_int64_be_low(b);
  return 1;
}

std::size_t fread_float(float* buffer, std::size_t size, std::size_t count, std::FILE* file, int swap) {
  if (swap == 1) return static_cast<std::size_t>(fread_float_be(buffer, file));
  return std::fread(buffer, size, count, file);
}

std::size_t fread_int(std::int32_t* buffer, std::size_t size, std::size_t count, std::FILE* file, int swap) {
  if (swap == 1) return static_cast<std::size_t>(fread_int64_be_low(buffer, file));
  return std::fread(buffer, size, count, file);
}

std::size_t fread_int_sized(std::int32_t* buffer, std::size_t size, std::size_t count, std::FILE* file,
                            int swap, int width) {
  if (width == 8) {
    if (swap) return static_cast<std::size_t>(fread_int64_be_low(buffer, file));
    // Little-endian 64-bit value: the low word first, then the high word, read and dropped.
    const std::size_t got = std::fread(buffer, size, count, file);
    unsigned char skip[64];
    for (std::size_t left = size * count; left > 0;) {
      const std::size_t chunk = left < sizeof skip ? left : sizeof skip;
      if (std::fread(skip, 1, chunk, file) != chunk) return 0;
      left -= chunk;
    }
    return got;
  }
  if (swap) return static_cast<std::size_t>(fread_int32_be(buffer, file));
  return std::fread(buffer, 4, 1, file);
}

long file_byte_count(std::FILE* file) {
  // Counting by seeking gives the same number as reading every byte, and also works on a
  // stream open for writing only (the template-based writers size their own output).
  std::fflush(file);
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::rewind(file);
    long n = 0;
    while (std::fgetc(file) != EOF) ++n;
    return n;
  }
  const long n = std::ftell(file);
  return n < 0 ? 0 : n;
}

long long bytes_remaining(std::FILE* file) {
  const long here = std::ftell(file);
  if (here < 0) return -1;
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  if (end < here) return 0;
  return static_cast<long long>(end) - here;
}

bool fits_in_file(std::FILE* file, std::uint64_t count, std::uint64_t item_size) {
  const long long left = bytes_remaining(file);
  if (left < 0) return false;
  if (item_size != 0 && count > static_cast<std::uint64_t>(left) / item_size) return false;
  return true;
}
