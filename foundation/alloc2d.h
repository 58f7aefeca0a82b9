// SPDX-License-Identifier: GPL-3.0-or-later
// 2-D arrays as tables of row arrays (planes of images, work arrays), and two 1-D allocators.
// An allocator never returns a missing array: on failure it prints its line and ends the program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace alloc_detail {
// Prints the failure line and ends the program with a non-zero status (out of memory is an error).
[[noreturn]] void fail(const char* line);
// Shown when the table allocation raises a failure while no allocation handler is installed.
void show_allocation_error();
}  // namespace alloc_detail

// Bytes the system can still give, from /proc/meminfo (0 when it does not say). Commands check a
// size from the user against it before they allocate.
double available_memory();

// malloc family; released with free() row by row and then the table.
int* int1D(int n, const char* label);
double* double1D(int n, const char* label);
int** long2D(int rows, int cols, const char* label);
double** double2D(int rows, int cols, const char* label);

// Operator family: float2D<T> for float (default), double, int and long (32-bit, same as int).
template <class T = float>
T** float2D(int rows, int cols, const char* label) {
  char line[256];
  T** table = nullptr;
  try {
    table = new T*[rows > 0 ? rows : 0];
  } catch (const std::bad_alloc&) {
    alloc_detail::show_allocation_error();
    table = nullptr;
  }
  if (table == nullptr) {
    std::snprintf(line, sizeof line, "float2D cannot allocate pointers, size=%d: %s\n", rows, label);
    alloc_detail::fail(line);
  }
  for (int i = 0; i < rows; i++) {
    table[i] = new (std::nothrow) T[cols > 0 ? cols : 0];
    if (table[i] == nullptr) {
      std::snprintf(line, sizeof line, "float2D cannot allocate arrays, size=%d: %s\n", cols, label);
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

// planes x rows x cols doubles, released with free3D_double.
double*** alloc3D_double(int planes, int rows, int cols);
void free3D_double(int planes, int rows, double*** cube);
