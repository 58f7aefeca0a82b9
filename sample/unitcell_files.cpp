// SPDX-License-Identifier: GPL-3.0-or-later
// The ".uce" unit-cell file: the lattice, the asymmetric unit with its alternatives, group and setting.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Reads the file from its start until a line begins with key; prints it. False at the end.
bool find_keyword(std::FILE* f, const char* key, char* line) {
  std::rewind(f);
  const size_t n = std::strlen(key);
  while (std::fgets(line, kLineLen, f)) {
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

double num(const std::vector<std::string>& f, size_t i) { return i < f.size() ? std::atof(f[i].c_str()) : 0.0; }
int inum(const std::vector<std::string>& f, size_t i) { return i < f.size() ? std::atoi(f[i].c_str()) : 0; }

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
  int natom = 0;
  if (find_keyword(f, "NATOM", line)) natom = inum(fields_of(line), 1);
  if (natom < 0) natom = 0;
  if (!find_keyword(f, "CELL", line)) {
    std::fclose(f);
    return -2;
  }
  const auto cell = fields_of(line);
  std::vector<atom_> list;
  for (int i = 0; i < natom; ++i) {
    if (!std::fgets(line, kLineLen, f)) {
      std::fclose(f);
      return -2;
    }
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
    at.x = num(fl, 2);
    at.y = num(fl, 3);
    at.z = num(fl, 4);
    at.occupancy = num(fl, 5);
    at.dw = num(fl, 6);
    const int n_alt = inum(fl, 7);
    for (int j = 0; j < n_alt; ++j) {
      if (!std::fgets(line, kLineLen, f)) {
        std::fclose(f);
        return -2;
      }
      const auto fa = fields_of(line);
      atom_ alt;
      symbol_of(line, alt);
      alt.occupancy = num(fa, 2);
      alt.dw = num(fa, 3);
      at.alternatives.push_back(alt);
    }
    list.push_back(std::move(at));
  }
  int group = 0, stn = 1;
  if (find_keyword(f, "RGNR", line)) group = inum(fields_of(line), 1);
  if (find_keyword(f, "STN", line)) stn = inum(fields_of(line), 1);
  std::fclose(f);

  a = static_cast<float>(num(cell, 1));
  b = static_cast<float>(num(cell, 2));
  c = static_cast<float>(num(cell, 3));
  alpha = static_cast<float>(num(cell, 4));
  beta = static_cast<float>(num(cell, 5));
  gamma = static_cast<float>(num(cell, 6));
  n_asym = natom;
  asym_atoms = std::move(list);
  space_group = group;
  setting = stn;
  return 0;
}
