// SPDX-License-Identifier: GPL-3.0-or-later
// Reader of the dipole list: line by line, two numbers a line, bounded by the count asked for.
#include "processing/dipole_list.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int parse_dipole_list(const std::string& text, int n, double* V, double* A) {
  std::istringstream in(text);
  std::string line;
  int read = 0;
  bool have = false;
  double v = 0.0, a = 0.0;
  for (int k = 0; k < n; k++) {
    const bool got_line = static_cast<bool>(std::getline(in, line));
    double x = 0.0, y = 0.0;
    if (got_line && std::sscanf(line.c_str(), "%lf %lf", &x, &y) == 2) {
      v = x;
      a = y;
      have = true;
      read++;
    }
    if (have) {
      V[k] = v;
      A[k] = a;
    }
    std::printf("%f %f\n", V[k], A[k]);
  }
  return read;
}

int read_dipole_list(const char* path, int n, double* V, double* A) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return -1;
  // The list holds a few dozen short lines; anything past 1 MiB is no dipole list.
  std::string text;
  char buffer[4096];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
    if (text.size() > (1u << 20)) break;
  }
  return parse_dipole_list(text, n, V, A);
}
