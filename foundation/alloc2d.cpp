// SPDX-License-Identifier: GPL-3.0-or-later
// 2-D array allocators: failure lines and the malloc family.
#include "foundation/alloc2d.h"

#include <cstdio>

#include "platform/ui/application.h"

namespace alloc_detail {

void fail(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
  std::exit(1);
}

void show_allocation_error() { Application.message_box("errore allocazione", "guarda", ui::mbOk); }

}  // namespace alloc_detail

namespace {

template <class T>
T** malloc_2d(int rows, int cols, const char* table_fmt, const char* row_fmt, const char* label) {
  char line[256];
  T** table = static_cast<T**>(std::malloc(sizeof(T*) * static_cast<size_t>(rows > 0 ? rows : 1)));
  if (table == nullptr || rows < 0) {
    std::snprintf(line, sizeof line, table_fmt, rows, label);
    alloc_detail::fail(line);
  }
  for (int i = 0; i < rows; i++) {
    table[i] = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(cols > 0 ? cols : 1)));
    if (table[i] == nullptr || cols < 0) {
      std::snprintf(line, sizeof line, row_fmt, cols, label);
      alloc_detail::fail(line);
    }
  }
  return table;
}

template <class T>
T* malloc_1d(int n, const char* fmt, const char* label) {
  T* block = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
  if (block == nullptr || n < 0) {
    char line[256];
    std::snprintf(line, sizeof line, fmt, n, label);
    alloc_detail::fail(line);
  }
  return block;
}

}  // namespace

int* int1D(int n, const char* label) {
  return malloc_1d<int>(n, "int1D() cannot allocate memory size=%d: %s\n", label);
}

double* double1D(int n, const char* label) {
  return malloc_1d<double>(n, "double1D() cannot allocate memory size=%d: %s\n", label);
}

int** long2D(int rows, int cols, const char* label) {
  return malloc_2d<int>(rows, cols, "long2D cannot allocate pointers, size=%d : %s\n",
                        "long2D cannot allocate arrays, size=%d : %s\n", label);
}

double** double2D(int rows, int cols, const char* label) {
  return malloc_2d<double>(rows, cols, "double2D cannot allocate pointers, size=%d: %s\n",
                           "double2D cannot allocate arrays, size=%d: %s\n", label);
}

double*** alloc3D_double(int planes, int rows, int cols) {
  double*** cube = new double**[planes];
  for (int p = 0; p < planes; p++) {
    cube[p] = new double*[rows];
    for (int i = 0; i < rows; i++) cube[p][i] = new double[cols];
  }
  return cube;
}

void free3D_double(int planes, int rows, double*** cube) {
  if (cube == nullptr) return;
  for (int p = 0; p < planes; p++) {
    for (int i = 0; i < rows; i++) delete[] cube[p][i];
    delete[] cube[p];
  }
  delete[] cube;
}

double available_memory() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return 0.0;
  char line[256];
  double kib = 0.0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "MemAvailable: %lf kB", &kib) == 1) break;
  std::fclose(f);
  return kib * 1024.0;
}
