// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-order conversion, written byte by byte so it holds on any host order.
#include "foundation/byte_order.h"

#include <cstring>

namespace {

// Byte 0 is the least significant: bytes 01 02 03 04 give 0x04030201 on any host.
std::uint32_t load_le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Byte 0 is the most significant: the same bytes give 0x01020304.
std::uint32_t load_be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[3]) | static_cast<std::uint32_t>(p[2]) << 8 |
         static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[0]) << 24;
}
std::uint64_t load_le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(load_le32(p)) | static_cast<std::uint64_t>(load_le32(p + 4)) << 32;
}
// The first four bytes form the high word and the last four the low word.
std::uint64_t load_be64(const unsigned char* p) {
  return static_cast<std::uint64_t>(load_be32(p + 4)) | static_cast<std::uint64_t>(load_be32(p)) << 32;
}
// Byte i takes bits 8i to 8i+7, so the least significant byte is stored first.
void store_le32(std::uint32_t v, unsigned char* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void store_le64(std::uint64_t v, unsigned char* p) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
// Copies the bits of one type into another of equal size through memcpy rather than a pointer
// cast; the static_assert rejects unequal sizes at compile time.
template <typename To, typename From>
To bits_as(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

}  // namespace

// The conversion to unsigned is modular, so -1 stores as FF FF FF FF; the float writers store the
// value's bit pattern.
void put_int32(std::int32_t v, unsigned char* buffer) { store_le32(static_cast<std::uint32_t>(v), buffer); }
void put_float32(float v, unsigned char* buffer) { store_le32(bits_as<std::uint32_t>(v), buffer); }
void put_double(double d, unsigned char* buffer) { store_le64(bits_as<std::uint64_t>(d), buffer); }

// Swaps from both ends toward the middle; an n of 0 or 1 leaves the buffer unchanged.
void reverse_bytes(unsigned char* buffer, int n) {
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    const unsigned char t = buffer[i];
    buffer[i] = buffer[j];
    buffer[j] = t;
  }
}

std::int32_t get_int32_le(const unsigned char* src) { return static_cast<std::int32_t>(load_le32(src)); }
std::int32_t get_int32_be(const unsigned char* src) { return static_cast<std::int32_t>(load_be32(src)); }
std::int32_t get_int64_be_low(const unsigned char* src) { return static_cast<std::int32_t>(load_be32(src + 4)); }
// The shift works in int and the cast keeps the low 16 bits, so bytes FF FF give -1.
std::int16_t get_int16_le(const unsigned char* src) {
  return static_cast<std::int16_t>(src[0] | src[1] << 8);
}
std::int16_t get_int16_be(const unsigned char* src) {
  return static_cast<std::int16_t>(src[1] | src[0] << 8);
}
float get_float_le(const unsigned char* src) { return bits_as<float>(load_le32(src)); }
float get_float_be(const unsigned char* src) { return bits_as<float>(load_be32(src)); }
double get_double_le(const unsigned char* src) { return bits_as<double>(load_le64(src)); }
double get_double_be(const unsigned char* src) { return bits_as<double>(load_be64(src)); }

std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

// Takes the bytes of bits as they lie in host memory, so the result depends on host order, unlike
// the get_ readers.
float float_from_swapped_int(std::uint32_t bits) {
  unsigned char b[4];
  std::memcpy(b, &bits, 4);
  reverse_bytes(b, 4);
  float out;
  std::memcpy(&out, b, 4);
  return out;
}

// The bytes of w0 come first, then those of w1; reversing all eight also exchanges the two words.
double double_from_swapped_words(std::uint32_t w0, std::uint32_t w1) {
  unsigned char b[8];
  std::memcpy(b, &w0, 4);
  std::memcpy(b + 4, &w1, 4);
  reverse_bytes(b, 8);
  double out;
  std::memcpy(&out, b, 8);
  return out;
}
