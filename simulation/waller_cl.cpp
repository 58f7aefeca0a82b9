// SPDX-License-Identifier: GPL-3.0-or-later
// Debye-Waller table: construction, table files and the console listing.
#include "simulation/waller_cl.h"

#include <string>

#include "foundation/data_files.h"
#include "foundation/access_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/value_text.h"

#include "sample/element_table.h"
#include "simulation/param_cl.h"

namespace {
// The largest displacement a table file may give, in A: as the dialog takes it.
constexpr double max_displacement = 1.0;
}  // namespace

waller_cl::waller_cl(bool name_source) {
  for (double& v : dw) v = default_value;
  // The standard table of the working folder, else the one shipped in the DOZERU folder; the
  // shipped one gives measured values in place of 0.05, so the console names it.
  const std::string found = find_data_file("waller_std.dat");
  if (name_source && !found.empty() && found != "waller_std.dat")
    std::printf("Debye-Waller table read from %s\n", found.c_str());
  read(found.empty() ? "waller_std.dat" : found.c_str());
}

double waller_cl::get(int z) const {
  access_record::waller(false);
  return z >= 0 && z < table_size ? dw[z] : default_value;
}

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
  access_record::waller(true);
  if (z > 0 && z < table_size && std::isfinite(value)) dw[z] = value;
}

int waller_cl::read(const char* file_name, std::string* why) {
  std::vector<std::string> lines;
  if (!read_text_lines(file_name, lines)) {
    std::printf("file waller not found\n");
    if (why != nullptr) *why = std::string(file_name) + " cannot be read: the table is unchanged";
    return 0;
  }
  // A "Z value" pair per line; blank and "#" comment lines hold none. At most 111 pairs are taken.
  // The pairs go into a copy first: a line that holds no pair refuses the whole file, naming the
  // line, and the table stays as it was (skipping it would quietly leave that element's value).
  double read[table_size];
  std::copy(std::begin(dw), std::end(dw), read);
  int pairs = 0;
  for (std::size_t k = 0; k < lines.size() && pairs < 111; ++k) {
    const std::string& line = lines[k];
    if (blank_or_comment(line)) continue;
    const std::vector<std::string> tokens = line_tokens(line);
    double v[2] = {0, 0};
    if (tokens.size() < 2 || !read_number_token(tokens[0], v[0]) || !read_number_token(tokens[1], v[1]) ||
        v[0] != std::floor(v[0])) {
      char text[400];
      std::snprintf(text, sizeof text, "%s: line %d \"%.40s\" is no pair of atomic number and displacement: table unchanged",
                    file_name, static_cast<int>(k + 1), line.c_str());
      std::printf("%s\n", text);
      if (why != nullptr) *why = text;
      return 0;
    }
    // A displacement is a root-mean-square length in A: up to 1 A (a B factor of 79 A^2, far beyond
    // any solid), as the dialog takes it. A negative value only marks the element as following
    // slot 26; its size is not used.
    if (!(v[1] <= max_displacement)) {
      char text[400];
      std::snprintf(text, sizeof text,
                    "%s: line %d \"%.40s\": a displacement of %g A is beyond the %g A a thermal vibration can have: "
                    "table unchanged",
                    file_name, static_cast<int>(k + 1), line.c_str(), v[1], max_displacement);
      std::printf("%s\n", text);
      if (why != nullptr) *why = text;
      return 0;
    }
    // Elements 1 to 109: an entry 0 is never shown, written or used, yet a negative one there
    // turned every STEM loop away; another number names no element of the table.
    if (!(v[0] >= 1 && v[0] < table_size)) {
      char text[400];
      std::snprintf(text, sizeof text,
                    "%s: line %d \"%.40s\": atomic number %g is not one of 1 to %d: table unchanged", file_name,
                    static_cast<int>(k + 1), line.c_str(), v[0], table_size - 1);
      std::printf("%s\n", text);
      if (why != nullptr) *why = text;
      return 0;
    }
    pairs++;
    read[static_cast<int>(v[0])] = v[1];
  }
  // A file of comments and blank lines alone holds no table: said, as a bad line is.
  if (pairs == 0) {
    char text[400];
    std::snprintf(text, sizeof text, "%s: the file holds no pair of atomic number and displacement in its %d lines: table unchanged",
                  file_name, static_cast<int>(lines.size()));
    std::printf("%s\n", text);
    if (why != nullptr) *why = text;
    return 0;
  }
  std::copy(std::begin(read), std::end(read), dw);
  return pairs;
}

// Every element is written, so that loading the file gives back this table whatever the table
// held before (a file of the differences from 0.05 alone could not restore a default).
void waller_cl::write(const char* file_name) const {
  std::FILE* f = std::fopen(file_name, "w");
  if (!f) {
    std::printf("file waller not found\n");
    return;
  }
  // Each value as the shortest text that reads back to it exactly (vostrek3 reads the same "Z value"
  // lines through this reader).
  for (int z = 1; z < table_size; ++z) std::fprintf(f, "%d %s\n", z, value_text(dw[z]).c_str());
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
  for (int z = 1; z < table_size; ++z)
    if (!(dw[z] >= 0)) return -1;
  return 1;
}
