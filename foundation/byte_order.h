// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-order conversion: little-endian (native) and big-endian (reversed) values in byte buffers.
#pragma once

#include <cstdint>

// Writers in little-endian order.
void put_int32(std::int32_t v, unsigned char* buffer);
void put_float32(float v, unsigned char* buffer);
void put_double(double d, unsigned char* buffer);
// Reverses the first n bytes in place.
void reverse_bytes(unsigned char* buffer, int n);

std::int32_t get_int32_le(const unsigned char* src);
std::int32_t get_int32_be(const unsigned char* src);
// The low 32 bits of a big-endian 64-bit integer (src bytes 7, 6, 5, 4).
std::int32_t get_int64_be_low(const unsigned char* src);
std::int16_t get_int16_le(const unsigned char* src);
std::int16_t get_int16_be(const unsigned char* src);
float get_float_le(const unsigned char* src);
float get_float_be(const unsigned char* src);
double get_double_le(const unsigned char* src);
double get_double_be(const unsigned char* src);

// The 16-bit value with its two bytes exchanged.
std::uint16_t swap16(std::uint16_t v);
// The float whose bytes are those of bits in reverse order.
float float_from_swapped_int(std::uint32_t bits);
// A double read from a file as two 32-bit words (w0 first, each as stored in memory),
// returned with all 8 bytes in reverse order.
double double_from_swapped_words(std::uint32_t w0, std::uint32_t w1);
