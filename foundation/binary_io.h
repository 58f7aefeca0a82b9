// SPDX-License-Identifier: GPL-3.0-or-later
// Binary readers on stdio files (big-endian values, 64-bit low words) and file-size checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Each reads its bytes and stores the value in out; returns 1 on success, 0 on a short read
// (out is then set to 0).
int fread_float_be(float* out, std::FILE* file);
int fread_int32_be(std::int32_t* out, std::FILE* file);
int fread_int64_be_low(std::int32_t* out, std::FILE* file);

// swap 1: one big-endian float into buffer[0] (size and count ignored), returns 1 or 0;
// otherwise a plain read of count items of size bytes, returning the items read.
std::size_t fread_float(float* buffer, std::size_t size, std::size_t count, std::FILE* file, int swap);
// swap 1: the low word of one big-endian 64-bit integer into buffer[0]; otherwise a plain read.
std::size_t fread_int(std::int32_t* buffer, std::size_t size, std::size_t count, std::FILE* file, int swap);
// An integer stored with width 8 or 4 bytes, into buffer[0]. Width 8 little-endian keeps the
// low word and skips the high one. Callers pass size 4 and count 1.
std::size_t fread_int_sized(std::int32_t* buffer, std::size_t size, std::size_t count, std::FILE* file,
                            int swap, int width);

// Size of the file in bytes (also for a stream open for writing only); leaves the position
// at the end of the file. 0 for an empty file.
long file_byte_count(std::FILE* file);
// Bytes from the current position to the end of the file (position unchanged); -1 when the
// stream cannot seek.
long long bytes_remaining(std::FILE* file);
// True when count items of item_size bytes fit in what is left of the file: check a size
// read from a file before allocating for it.
bool fits_in_file(std::FILE* file, std::uint64_t count, std::uint64_t item_size);
