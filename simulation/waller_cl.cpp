// SPDX-License-Identifier: GPL-3.0-or-later
// Debye-Waller table: construction, table files and the console listing.
#include "simulation/waller_cl.h"

#include <string>

#include "foundation/data_files.h"

#include <cmath>
#include <cstdio>

#include "sample/element_table.h"
#include "simulation/param_cl.h"

waller_cl::waller_cl(bool name_source) {
  for (double& v : dw) v = default_value;
  // The standard table of the working folder, else the one shipped in the DOZERU folder; the
  // shipped one gives measured values in place of 0.05, so the console names it.
  const std::string found = find_data_file("waller_std.dat");
  if (name_source && !found.empty() && found != "waller_std.dat")
    std::printf("Debye-Waller table read from %s\n", found.c_str());
  read(found.empty() ? "waller_std.dat" : found.c_str());
}

double waller_cl::get(int z) const { return z >= 0 && z < table_size ? dw[z] : default_value; }

double waller_cl::get_or(int z, double fallback) const {
  double v = get(z);
  return v < 0 ? fallback : v;
}

double waller_cl::get_or_param(int z, const Param_cl& table) const {
  double v = get(z);
  return v < 0 ? table.get(26) : v;
}

// A displacement that is not a number ("nan", "inf" typed or read) would make every atom of the
// element, and so every simulated potential, NaN: the entry keeps its value.
void waller_cl::set(double value, int z) {
  if (z > 0 && z < table_size && std::isfinite(value)) dw[z] = value;
}

int waller_cl::read(const char* file_name) {
  std::FILE* f = std::fopen(file_name, "r");
  if (!f) {
    std::printf("file waller not found\n");
    return 0;
  }
  // The line count bounds the pairs read; a file of more lines is read no further than 111 pairs.
  int lines = 0;
  for (int c; (c = std::fgetc(f)) != EOF && lines < 111;)
    if (c == '\n') ++lines;
  std::rewind(f);
  for (int i = 0; i < lines; ++i) {
    int z = 0;
    double value = 0;
    if (std::fscanf(f, "%d %lf", &z, &value) != 2) break;
    if (!std::isfinite(value)) {
      std::printf("%s: the displacement of Z=%d is not a number: skipped\n", file_name, z);
      continue;
    }
    if (z >= 0 && z < table_size) dw[z] = value;
  }
  std::fclose(f);
  return lines;
}

void waller_cl::write(const char* file_name) const {
  std::FILE* f = std::fopen(file_name, "w");
  if (!f) {
    std::printf("file waller not found\n");
    return;
  }
  for (int z = 1; z < table_size; ++z) {
    if (dw[z] == default_value) continue;
    std::fprintf(f, "%d ", z);
    std::fprintf(f, "%lf\n", dw[z]);
  }
  std::fclose(f);
}

void waller_cl::print() const {
  std::printf("Debye waller\n");
  char symbol[3];
  for (int z = 1; z < table_size; ++z) {
    if (dw[z] == default_value) continue;
    symbol_from_z(z, symbol);
    std::printf("%d [%s] ", z, symbol);
    std::printf("%lf\n", dw[z]);
  }
}

void waller_cl::copy(const waller_cl& other) {
  for (int z = 0; z < table_size; ++z) dw[z] = other.dw[z];
}

int waller_cl::all_non_negative() const {
  for (double v : dw)
    if (!(v >= 0)) return -1;
  return 1;
}
