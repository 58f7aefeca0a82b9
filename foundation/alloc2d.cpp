// SPDX-License-Identifier: GPL-3.0-or-later
// 2-D array allocators: failure lines and the malloc family.
#include "foundation/alloc2d.h"

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

allocation_refused::allocation_refused(const char* line) {
  // A null line becomes empty, and lines longer than 199 characters are cut.
  std::snprintf(line_, sizeof line_, "%s", line != nullptr ? line : "");
}

namespace alloc_detail {

void fail(const char* line) {
  // The line is printed and flushed before the throw, so it shows even if the catching command
  // prints nothing.
  std::printf("%s\n", line);
  std::fflush(stdout);
  throw allocation_refused(line);
}

}  // namespace alloc_detail

namespace {

template <class T>
T** malloc_2d(int rows, int cols, const char* table_fmt, const char* row_fmt, const char* label) {
  char line[200];
  // A zero count still mallocs one element, so the result is non-null and must be freed. A
  // negative count gives null and so fails. The elements are uninitialised.
  T** table = rows < 0 ? nullptr : static_cast<T**>(std::malloc(sizeof(T*) * static_cast<size_t>(rows > 0 ? rows : 1)));
  if (table == nullptr) {
    std::snprintf(line, sizeof line, table_fmt, rows, label);
    alloc_detail::fail(line);
  }
  for (int i = 0; i < rows; i++) {
    table[i] = cols < 0 ? nullptr : static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(cols > 0 ? cols : 1)));
    if (table[i] == nullptr) {
      // The rows made so far and the table are freed before throwing, so a refusal leaks nothing.
      for (int k = 0; k < i; k++) std::free(table[k]);
      std::free(table);
      std::snprintf(line, sizeof line, row_fmt, cols, label);
      alloc_detail::fail(line);
    }
  }
  return table;
}

template <class T>
T* malloc_1d(int n, const char* fmt, const char* label) {
  T* block = n < 0 ? nullptr : static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
  if (block == nullptr) {
    char line[200];
    std::snprintf(line, sizeof line, fmt, n, label);
    alloc_detail::fail(line);
  }
  return block;
}

}  // namespace

int* int1D(int n, const char* label) {
  return malloc_1d<int>(n, "int1D() cannot allocate memory size=%d: %s", label);
}

double* double1D(int n, const char* label) {
  return malloc_1d<double>(n, "double1D() cannot allocate memory size=%d: %s", label);
}

int** long2D(int rows, int cols, const char* label) {
  return malloc_2d<int>(rows, cols, "long2D cannot allocate pointers, size=%d : %s",
                        "long2D cannot allocate arrays, size=%d : %s", label);
}

double** double2D(int rows, int cols, const char* label) {
  return malloc_2d<double>(rows, cols, "double2D cannot allocate pointers, size=%d: %s",
                           "double2D cannot allocate arrays, size=%d: %s", label);
}

double*** alloc3D_double(int planes, int rows, int cols) {
  if (planes < 0 || rows < 0 || cols < 0) alloc_detail::fail("alloc3D_double cannot allocate a negative size");
  // The () value-initialises the plane pointers to null, so the cleanup can tell made planes from
  // unmade ones.
  double*** cube = new (std::nothrow) double**[planes]();
  bool made = cube != nullptr;
  for (int p = 0; made && p < planes; p++) {
    // The row pointers start null as well, so the cleanup's delete[] on a row never allocated does
    // nothing. The doubles themselves are uninitialised.
    cube[p] = new (std::nothrow) double*[rows]();
    made = cube[p] != nullptr;
    for (int i = 0; made && i < rows; i++) made = (cube[p][i] = new (std::nothrow) double[cols]) != nullptr;
  }
  if (!made) {
    if (cube != nullptr)
      for (int p = 0; p < planes; p++)
        if (cube[p] != nullptr) {
          for (int i = 0; i < rows; i++) delete[] cube[p][i];
          delete[] cube[p];
        }
    delete[] cube;
    char line[200];
    std::snprintf(line, sizeof line, "alloc3D_double cannot allocate %d x %d x %d", planes, rows, cols);
    alloc_detail::fail(line);
  }
  return cube;
}

// planes and rows must be the ones given to alloc3D_double. Memory from new[] is released with
// delete[], not free.
void free3D_double(int planes, int rows, double*** cube) {
  if (cube == nullptr) return;
  for (int p = 0; p < planes; p++) {
    for (int i = 0; i < rows; i++) delete[] cube[p][i];
    delete[] cube[p];
  }
  delete[] cube;
}

double available_memory() {
  double bytes = 0.0;
  std::vector<std::string> lines;
  if (read_text_lines("/proc/meminfo", lines)) {
    double kib = 0.0;
    constexpr char key[] = "MemAvailable:";
    for (const std::string& line : lines)
      if (line.compare(0, sizeof key - 1, key) == 0) {
        // The value is in kB: "MemAvailable: 2048000 kB" gives 2097152000 bytes. If the number
        // cannot be read, kib is 0.
        if (read_number_tokens(line.c_str() + sizeof key - 1, &kib, 1) != 1) kib = 0.0;
        break;
      }
    bytes = kib * 1024.0;
  }
  // Under an address-space limit only what is left below it can be had.
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    double used = 0.0;
    // The first statm field is the program size in pages, which is multiplied by the page size.
    if (!read_text_lines("/proc/self/statm", lines) || lines.empty() || read_number_tokens(lines[0].c_str(), &used, 1) != 1)
      used = 0.0;
    // With a 4 GiB limit and 262144 pages of 4096 bytes in use (1 GiB), 3 GiB is left.
    const double left = std::max(0.0, static_cast<double>(limit.rlim_cur) - used * static_cast<double>(sysconf(_SC_PAGESIZE)));
    // If meminfo gave nothing, the room left below the limit alone counts.
    bytes = bytes > 0.0 ? std::min(bytes, left) : left;
  }
  return bytes;
}

bool fits_in_memory(double bytes) {
  // The negated test also rejects NaN as well as negative sizes.
  if (!(bytes >= 0.0) || bytes > 9e18) return false;
  const double memory = available_memory();
  // An unknown amount of memory (0) accepts any size; with 8 GB available, up to 4 GB is accepted.
  return memory <= 0.0 || bytes <= 0.5 * memory;
}
