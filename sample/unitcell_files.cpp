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

#include "foundation/text_lines.h"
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

// The first line from the start that begins with key: printed, its index in at (line at + 1 of
// the file). False when none does.
bool find_keyword(const std::vector<std::string>& lines, const char* key, size_t& at) {
  const size_t n = std::strlen(key);
  for (at = 0; at < lines.size(); ++at)
    if (lines[at].compare(0, n, key) == 0) {
      std::printf("check aux=%s \n", lines[at].c_str());
      return true;
    }
  return false;
}

// Splits a line into fields at blanks and control characters.
std::vector<std::string> fields_of(const std::string& text) {
  const char* line = text.c_str();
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

// An occupancy is a fraction of a site: above 0 and at most 1.
bool occupancy_fits(const std::string& path, int line, double occupancy) {
  if (occupancy > 0 && occupancy <= 1) return true;
  std::printf("%s: line %d: occupancy %g is not above 0 and at most 1\n", path.c_str(), line, occupancy);
  return false;
}

// The symbol field: the first two characters of the line, a blank or control character ending it.
void symbol_of(const std::string& line, atom_& at) {
  char s[3] = {0, 0, 0};
  for (size_t i = 0; i < 2 && i < line.size() && static_cast<unsigned char>(line[i]) > ' '; ++i) s[i] = line[i];
  at.set_symbol(s);
}
}  // namespace

int unitcell_cl::read_cell_file(const std::string& path) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) return -1;
  int natom = 0;
  size_t at = 0;
  numbers read{path};
  if (find_keyword(lines, "NATOM", at)) natom = read.whole(fields_of(lines[at]), 1, static_cast<int>(at) + 1);
  if (natom < 0) natom = 0;
  if (read.bad || !find_keyword(lines, "CELL", at)) return -2;
  const auto cell = fields_of(lines[at]);
  const int cell_line = static_cast<int>(at) + 1;
  // The atom lines follow the CELL line, each alternative species on a line after its atom.
  size_t next = at + 1;
  std::vector<atom_> list;
  for (int i = 0; i < natom; ++i) {
    if (next >= lines.size()) {
      std::printf("%s: the file ends before atom %d of %d\n", path.c_str(), i + 1, natom);
      return -2;
    }
    const int at_line = static_cast<int>(next) + 1;
    const std::string& line = lines[next++];
    const auto fl = fields_of(line);
    atom_ atom;
    symbol_of(line, atom);
    // An atom line names an element and holds its seven fields: a file with fewer atom lines than
    // NATOM would otherwise take the lines after them (RGNR, STN) for atoms.
    if (fl.size() < 8 || z_from_symbol(atom.symbol) <= 0) {
      std::printf("%s: line %d: atom %d of %d is missing\n", path.c_str(), at_line, i + 1, natom);
      return -2;
    }
    atom.x = read.real(fl, 2, at_line);
    atom.y = read.real(fl, 3, at_line);
    atom.z = read.real(fl, 4, at_line);
    atom.occupancy = read.real(fl, 5, at_line);
    atom.dw = read.real(fl, 6, at_line);
    const int n_alt = read.whole(fl, 7, at_line);
    for (int j = 0; !read.bad && j < n_alt; ++j) {
      if (next >= lines.size()) {
        std::printf("%s: the file ends before alternative %d of atom %d\n", path.c_str(), j + 1, i + 1);
        return -2;
      }
      const int alt_line = static_cast<int>(next) + 1;
      const std::string& text = lines[next++];
      const auto fa = fields_of(text);
      atom_ alt;
      symbol_of(text, alt);
      alt.occupancy = read.real(fa, 2, alt_line);
      alt.dw = read.real(fa, 3, alt_line);
      if (!read.bad && !occupancy_fits(path, alt_line, alt.occupancy)) return -2;
      atom.alternatives.push_back(alt);
    }
    if (read.bad) return -2;
    if (!occupancy_fits(path, at_line, atom.occupancy)) return -2;
    // The species of one site share it: together they fill it at most once.
    double site = atom.occupancy;
    for (const atom_& alt : atom.alternatives) site += alt.occupancy;
    if (site > 1 + 1e-6) {
      std::printf("%s: line %d: the occupancies of atom %d add up to %g, above 1\n", path.c_str(), at_line, i + 1, site);
      return -2;
    }
    list.push_back(std::move(atom));
  }
  int group = 0, stn = 1;
  if (find_keyword(lines, "RGNR", at)) {
    group = read.whole(fields_of(lines[at]), 1, static_cast<int>(at) + 1);
    // A group number that names no space group would be replaced by the nearest one (230 for 999).
    // 0 is the group of a cell that has none yet, as a file without RGNR gives and the writer stores.
    if (!read.bad && (group < 0 || group > 230)) {
      std::printf("%s: line %d: space group %d is not one of 1 to 230\n", path.c_str(), static_cast<int>(at) + 1, group);
      return -2;
    }
  }
  if (find_keyword(lines, "STN", at)) stn = read.whole(fields_of(lines[at]), 1, static_cast<int>(at) + 1);

  float lattice[6];
  for (int k = 0; k < 6; k++) lattice[k] = static_cast<float>(read.real(cell, static_cast<size_t>(k) + 1, cell_line));
  if (read.bad) return -2;
  if (!is_real_cell(lattice[0], lattice[1], lattice[2], lattice[3], lattice[4], lattice[5])) {
    std::printf("%s: line %d: the lattice %g %g %g %g %g %g is no cell\n", path.c_str(), cell_line, lattice[0], lattice[1],
                lattice[2], lattice[3], lattice[4], lattice[5]);
    return -2;
  }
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
