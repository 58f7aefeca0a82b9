// SPDX-License-Identifier: GPL-3.0-or-later
// 2-D arrays as tables of row arrays (planes of images, work arrays), and two 1-D allocators.
// An allocator never returns a missing array: on failure it releases what it had made and throws
// allocation_refused, which the command that asked catches as a refusal (platform/ui/command_guard.h).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

// The memory for an array could not be had; what() is the allocator's line ("float2D cannot
// allocate arrays, size=70000: immagini re").
class allocation_refused : public std::bad_alloc {
 public:
  explicit allocation_refused(const char* line);
  const char* what() const noexcept override { return line_; }

 private:
  char line_[200];
};

namespace alloc_detail {
// Throws allocation_refused with the line.
[[noreturn]] void fail(const char* line);
}  // namespace alloc_detail

// Bytes the system can still give, from /proc/meminfo (0 when it does not say). Commands check a
// size from the user against it before they allocate.
// Under an address-space limit (RLIMIT_AS) it is at most what is left below the limit.
double available_memory();
// Whether `bytes` fit in half of available_memory() (true when it is unknown; false for a size
// that is no number or beyond any memory).
bool fits_in_memory(double bytes);

// malloc family; released with free() row by row and then the table.
int* int1D(int n, const char* label);
double* double1D(int n, const char* label);
int** long2D(int rows, int cols, const char* label);
double** double2D(int rows, int cols, const char* label);

// Operator family: float2D<T> for float (default), double, int and long (32-bit, same as int).
template <class T = float>
T** float2D(int rows, int cols, const char* label) {
  char line[200];
  T** table = new (std::nothrow) T*[rows > 0 ? rows : 0];
  if (table == nullptr) {
    std::snprintf(line, sizeof line, "float2D cannot allocate pointers, size=%d: %s", rows, label);
    alloc_detail::fail(line);
  }
  for (int i = 0; i < rows; i++) {
    table[i] = new (std::nothrow) T[cols > 0 ? cols : 0];
    if (table[i] == nullptr) {
      for (int k = 0; k < i; k++) delete[] table[k];
      delete[] table;
      std::snprintf(line, sizeof line, "float2D cannot allocate arrays, size=%d: %s", cols, label);
      alloc_detail::fail(line);
    }
  }
  return table;
}

// Releases an array of the operator family; nothing happens for 0 rows or a null array.
// free2D<float> also clears each row pointer; the caller's pointer itself is left unchanged.
template <class T>
void free2D(int rows, T** array) {
  if (rows == 0 || array == nullptr) return;
  for (int i = 0; i < rows; i++) {
    delete[] array[i];
    if constexpr (std::is_same_v<T, float>) array[i] = nullptr;
  }
  delete[] array;
}

// planes x rows x cols doubles, released with free3D_double (throws allocation_refused as above).
double*** alloc3D_double(int planes, int rows, int cols);
void free3D_double(int planes, int rows, double*** cube);
