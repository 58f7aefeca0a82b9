// SPDX-License-Identifier: GPL-3.0-or-later
// The ".uce" unit-cell file: the lattice, the asymmetric unit with its alternatives, group and setting.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "sample/element_table.h"
#include "sample/unitcell_cl.h"

int unitcell_cl::write_cell_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return -1;
  std::fprintf(f, "NATOM   %i\n", n_asym);
  std::fprintf(f, "CELL   %f   %f   %f   %f   %f   %f\n", a, b, c, alpha, beta, gamma);
  const int n = std::min<int>(n_asym, static_cast<int>(asym_atoms.size()));
  for (int i = 0; i < n; ++i) {
    const atom_& at = asym_atoms[i];
    std::fprintf(f, "%s   %i   %f   %f   %f   %f   %f   %i\n", at.symbol, z_from_symbol(at.symbol), at.x, at.y,
                 at.z, at.occupancy, at.dw, at.n_alternatives());
    for (const atom_& alt : at.alternatives)
      std::fprintf(f, "%s   %i   %f   %f\n", alt.symbol, z_from_symbol(alt.symbol), alt.occupancy, alt.dw);
  }
  std::fprintf(f, "RGNR   %i\n", space_group);
  std::fprintf(f, "STN   %i", setting);
  return std::fclose(f);
}

namespace {
constexpr int kLineLen = 140;

// Reads the file from its start until a line begins with key; prints it and sets number to its
// line (from 1). False at the end.
bool find_keyword(std::FILE* f, const char* key, char* line, int& number) {
  std::rewind(f);
  const size_t n = std::strlen(key);
  number = 0;
  while (std::fgets(line, kLineLen, f)) {
    ++number;
    if (std::strncmp(line, key, n) == 0) {
      std::printf("check aux=%s \n", line);
      return true;
    }
  }
  return false;
}

// Splits a line into fields at blanks and control characters.
std::vector<std::string> fields_of(const char* line) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = line; *p; ++p) {
    const unsigned char ch = static_cast<unsigned char>(*p);
    if (ch <= ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The numbers of the file: each field must read whole as a finite number (an integer where one is
// asked); the first that does not is printed with its line and refuses the file.
struct numbers {
  const std::string& path;
  bool bad = false;
  double real(const std::vector<std::string>& f, size_t i, int line) {
    float v = 0;
    if (bad) return 0;
    // Every number of the file is kept in single precision.
    if (i >= f.size() || !read_number_token(f[i], v)) {
      std::printf("%s: line %d: field %d \"%s\" is no number\n", path.c_str(), line, static_cast<int>(i + 1),
                  i < f.size() ? f[i].c_str() : "");
      bad = true;
      return 0;
    }
    return v;
  }
  int whole(const std::vector<std::string>& f, size_t i, int line) {
    const double v = real(f, i, line);
    if (bad) return 0;
    if (v != static_cast<double>(static_cast<long>(v)) || v < -1e6 || v > 1e6) {
      std::printf("%s: line %d: field %d \"%s\" is no whole number\n", path.c_str(), line, static_cast<int>(i + 1),
                  f[i].c_str());
      bad = true;
      return 0;
    }
    return static_cast<int>(v);
  }
};

// The symbol field: the first two characters of the line, a blank or control character ending it.
void symbol_of(const char* line, atom_& at) {
  char s[3] = {0, 0, 0};
  for (int i = 0; i < 2 && static_cast<unsigned char>(line[i]) > ' '; ++i) s[i] = line[i];
  at.set_symbol(s);
}
}  // namespace

int unitcell_cl::read_cell_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char line[kLineLen + 1] = {};
  int natom = 0, at_line = 0;
  numbers read{path};
  if (find_keyword(f, "NATOM", line, at_line)) natom = read.whole(fields_of(line), 1, at_line);
  if (natom < 0) natom = 0;
  if (read.bad || !find_keyword(f, "CELL", line, at_line)) {
    std::fclose(f);
    return -2;
  }
  const auto cell = fields_of(line);
  const int cell_line = at_line;
  std::vector<atom_> list;
  for (int i = 0; i < natom; ++i) {
    if (!std::fgets(line, kLineLen, f)) {
      std::fclose(f);
      return -2;
    }
    ++at_line;
    const auto fl = fields_of(line);
    atom_ at;
    symbol_of(line, at);
    // An atom line names an element and holds its seven fields: a file with fewer atom lines than
    // NATOM would otherwise take the lines after them (RGNR, STN) for atoms.
    if (fl.size() < 8 || z_from_symbol(at.symbol) <= 0) {
      std::printf("%s: atom %d of %d is missing\n", path.c_str(), i + 1, natom);
      std::fclose(f);
      return -2;
    }
    at.x = read.real(fl, 2, at_line);
    at.y = read.real(fl, 3, at_line);
    at.z = read.real(fl, 4, at_line);
    at.occupancy = read.real(fl, 5, at_line);
    at.dw = read.real(fl, 6, at_line);
    const int n_alt = read.whole(fl, 7, at_line);
    for (int j = 0; !read.bad && j < n_alt; ++j) {
      if (!std::fgets(line, kLineLen, f)) {
        std::fclose(f);
        return -2;
      }
      ++at_line;
      const auto fa = fields_of(line);
      atom_ alt;
      symbol_of(line, alt);
      alt.occupancy = read.real(fa, 2, at_line);
      alt.dw = read.real(fa, 3, at_line);
      at.alternatives.push_back(alt);
    }
    if (read.bad) {
      std::fclose(f);
      return -2;
    }
    list.push_back(std::move(at));
  }
  int group = 0, stn = 1;
  if (find_keyword(f, "RGNR", line, at_line)) {
    group = read.whole(fields_of(line), 1, at_line);
    // A group number that names no space group would be replaced by the nearest one (230 for 999).
    // 0 is the group of a cell that has none yet, as a file without RGNR gives and the writer stores.
    if (!read.bad && (group < 0 || group > 230)) {
      std::printf("%s: line %d: space group %d is not one of 1 to 230\n", path.c_str(), at_line, group);
      std::fclose(f);
      return -2;
    }
  }
  if (find_keyword(f, "STN", line, at_line)) stn = read.whole(fields_of(line), 1, at_line);
  std::fclose(f);

  float lattice[6];
  for (int k = 0; k < 6; k++) lattice[k] = static_cast<float>(read.real(cell, static_cast<size_t>(k) + 1, cell_line));
  if (read.bad) return -2;
  a = lattice[0];
  b = lattice[1];
  c = lattice[2];
  alpha = lattice[3];
  beta = lattice[4];
  gamma = lattice[5];
  n_asym = natom;
  asym_atoms = std::move(list);
  space_group = group;
  setting = stn;
  return 0;
}
