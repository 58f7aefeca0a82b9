// SPDX-License-Identifier: GPL-3.0-or-later
// Crystal and coordinate files of other programs: ".at" crystal files (read and write), paired
// ".vf0"/".vff" files, and the "|" cell text (read and write).
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/slice_numerics.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/value_text.h"
#include "sample/element_table.h"
#include "sample/fs_conversion.h"
#include "sample/site_grid.h"
#include "sample/slicelist.h"
#include "sample/spacegroup.h"
#include "sample/unitcell_cl.h"
#include "simulation/param_cl.h"

namespace {
struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

constexpr int kLine = 140;
// Bounds on what a header may announce: far above real cells, low enough to stop a corrupted
// count from driving the reader.
constexpr int max_cell_atoms = 100000;
constexpr int max_operators = 192;
// Largest coordinate a position file may hold, in angstrom (10 micrometres).
constexpr double max_position = 1e5;

// The B factor (A^2) of a mean square displacement u^2 along one axis, B = 8 pi^2 u^2 (u the
// atom's Debye-Waller value in A, as the supercell holds it), and back.
constexpr double eight_pi_squared = 8 * 3.14159265358979323846 * 3.14159265358979323846;
double b_factor_of(double u) { return eight_pi_squared * u * u; }
double displacement_of_b(double b) { return b > 0 ? std::sqrt(b / eight_pi_squared) : 0.0; }

// One number field of a file, read whole (blanks around it allowed): false when it is no finite
// number or holds more than one ("5abc", "1.5.2").
bool file_number(const std::string& text, double& value) { return read_number_token(text, value); }

// The blank-separated tokens of a line.
std::vector<std::string> tokens_of(const char* line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// Reads up to count numbers from the tokens, starting at token first. Returns how many were read;
// bad gets the first token present that is no number (empty when the tokens ran out).
int token_numbers(const std::vector<std::string>& t, size_t first, double* v, int count, std::string& bad) {
  bad.clear();
  int n = 0;
  for (; n < count && first + static_cast<size_t>(n) < t.size(); ++n)
    if (!file_number(t[first + static_cast<size_t>(n)], v[n])) {
      bad = t[first + static_cast<size_t>(n)];
      break;
    }
  return n;
}

bool whole(double v) { return v == std::floor(v) && std::fabs(v) <= 2147483647.0; }

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Field i of a "|"-separated line, a run of "|" counting as one separator; empty when absent.
std::string bar_field(const std::string& line, int i) {
  size_t p = 0;
  for (int f = 0; f < i; ++f) {
    p = line.find('|', p);
    if (p == std::string::npos) return std::string();
    while (p < line.size() && line[p] == '|') ++p;
  }
  const size_t e = line.find('|', p);
  std::string out = line.substr(p, e == std::string::npos ? std::string::npos : e - p);
  const size_t end = out.find_first_of("\r\n");
  return end == std::string::npos ? out : out.substr(0, end);
}

}  // namespace

void collapse_shared_sites(std::vector<atom_>& atoms) {
  std::vector<atom_> out;
  std::vector<bool> taken(atoms.size(), false);
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (taken[i]) continue;
    atom_ a = atoms[i];
    if (a.occupancy != 1.0)
      for (size_t j = i + 1; j < atoms.size(); ++j)
        if (!taken[j] && atoms[j].same_site(a)) {
          atom_ alt = atoms[j];
          alt.alternatives.clear();
          a.alternatives.push_back(alt);
          taken[j] = true;
        }
    out.push_back(std::move(a));
  }
  atoms = std::move(out);
}

bool is_real_cell(double a, double b, double c, double alpha, double beta, double gamma) {
  for (double l : {a, b, c})
    if (!(l > 0 && l <= max_position)) return false;  // also NaN
  for (double g : {alpha, beta, gamma})
    if (!(g > 0 && g < 180)) return false;
  const double to_rad = std::acos(-1.0) / 180;
  const double ca = std::cos(alpha * to_rad), cb = std::cos(beta * to_rad), cg = std::cos(gamma * to_rad);
  // Volume over abc squared; angles such as 60, 60, 150 pass one by one but span no volume.
  const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  return v2 > 1e-9;
}

void SliceList::expand_with_operators(const std::vector<atom_>& work, const std::vector<std::string>& operators) {
  // At most each distinct site under each operator: reserved up to a bound, grown past it if needed.
  const size_t most = distinct_sites(work) * operators.size();
  atoms.reserve(atoms.size() + std::min<size_t>(most, 1u << 20));
  periodic_site_grid kept(atoms);
  expansion_trace trace;
  for (const std::string& op : operators) add_operator_images(work, op, op.c_str(), kept, trace);
  trace.finish();
}

void SliceList::finish_cell(unitcell_cl& cell) {
  const mat3D m = fractional_to_cartesian(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);
  for (atom_& at : atoms) at.set_pos(m * at.get_pos());
  cell.atoms = atoms;
  cell.n_atoms = n_atoms();
  cell.set_bases();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) box.cell.m[i][j] = m.m[j][i];
  for (int i = 0; i < 3; ++i) box.size[i] = m.m[i][i];
  reset_cell_box_origin();
}

// A cell's box starts at the origin with the beam along z: limits or axes left from an earlier
// sample (an oriented, automatically sliced one) would put atoms outside every slice.
void SliceList::reset_cell_box_origin() {
  for (int i = 0; i < 3; ++i) {
    box.lim[i] = 0;
    box.perm[i] = i;
  }
}

// ---- ".at" crystal files ----

void write_at_microscope(std::FILE* o, const Param_cl& P, const char* E) {
  std::fprintf(o, "JEM2010F %7.6f %7.6f %7.6f%s", P.get(8), P.get(20), P.get(6), E);
  std::fprintf(o, "%7.6f%s", P.get(18), E);
  std::fprintf(o, "0 0%s", E);
  std::fprintf(o, "%7.6f%s", P.get(2), E);
  std::fprintf(o, "NO%s", E);
  std::fprintf(o, "%7.6f%s", P.get(1), E);
  std::fprintf(o, "%7.6f%s", static_cast<float>(P.get(22) * wavelength(P.get(18))), E);
  std::fprintf(o, "0.0000 0.0000 ");
  std::fprintf(o, "0.0000 0.0000%s", E);
  std::fprintf(o, "x,y,z%s", E);
  std::fprintf(o, "1%s", E);
  std::fprintf(o, "0.00%s", E);
}

namespace {

// Three comma-separated formulas of x, y, z, whole numbers and + - * / (blanks allowed), each with
// something in it: a symmetry operator as the operator evaluator reads it ("-y,x-y,z+1/3").
bool operator_text(const char* text) {
  int commas = 0;
  bool filled = false, variable = false;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == ',') {
      if (!filled) return false;
      ++commas;
      filled = false;
    } else if (c == 'x' || c == 'y' || c == 'z') {
      filled = variable = true;
    } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '*' || c == '/') {
      filled = true;
    } else if (c != ' ' && c != '\t') {
      return false;
    }
  }
  return commas == 2 && filled && variable;
}

}  // namespace

int SliceList::read_at(const std::string& file_name) {
  std::vector<std::string> text_lines;
  if (!read_text_lines(file_name, text_lines)) {
    std::printf("cannot open %s\n", file_name.c_str());
    return -1;
  }
  char line[kLine + 2];
  int line_number = 0;
  // The next line; one longer than kLine keeps its first kLine characters. False past the end.
  auto next = [&]() {
    const size_t k = static_cast<size_t>(line_number++);
    const size_t count = k < text_lines.size() ? std::min<size_t>(text_lines[k].size(), kLine) : 0;
    if (count > 0) std::memcpy(line, text_lines[k].data(), count);
    line[count] = '\0';
    return k < text_lines.size();
  };
  for (int i = 0; i < 2; ++i) next();
  // Every number of the header and the atom lines must read whole: a token that is no number
  // refuses the file, naming its line.
  auto refuse = [&](const char* what, const std::string& token) {
    std::printf("%s: line %d: %s \"%s\" is no number\n", file_name.c_str(), line_number, what, token.c_str());
    return -1;
  };
  std::string bad;
  // a b c and the angles alpha beta gamma (90 when the line stops after c).
  double cell_v[6] = {0, 0, 0, 90, 90, 90};
  const bool cell_line = next();
  const int cell_n = cell_line ? token_numbers(tokens_of(line), 0, cell_v, 6, bad) : 0;
  if (!bad.empty()) return refuse("the cell", bad);
  const double a = cell_v[0], b = cell_v[1], c = cell_v[2];
  bool angles_ok = true;
  for (int i = 3; i < 6; ++i) angles_ok = angles_ok && cell_v[i] > 0 && cell_v[i] < 180;
  if (cell_n < 3 || !(a > 0 && b > 0 && c > 0) || !std::isfinite(a * b * c) || !angles_ok) {
    std::printf("%s: no cell line\n", file_name.c_str());
    return -1;
  }
  for (int i = 0; i < 2; ++i) next();
  int nops = 1, nslice = 2;
  next();
  double counts[2] = {1, 2};
  const int got = token_numbers(tokens_of(line), 0, counts, 2, bad);
  if (!bad.empty() || (got >= 1 && !whole(counts[0])) || (got >= 2 && !whole(counts[1])))
    return refuse("the operator and slice counts", bad.empty() ? line : bad);
  if (got >= 1) nops = static_cast<int>(counts[0]);
  nslice = got >= 2 ? static_cast<int>(counts[1]) : 2;
  std::printf("nslice=%d\n", nslice);
  if (nslice < 2) nslice = 2;
  if (nslice > 10000) nslice = 10000;
  if (nops < 1 || nops > max_operators) {
    std::printf("%s: %d operators\n", file_name.c_str(), nops);
    return -1;
  }
  int nat = 50;
  next();
  double atoms_v = 50;
  const int got_nat = token_numbers(tokens_of(line), 0, &atoms_v, 1, bad);
  if (!bad.empty() || (got_nat == 1 && !whole(atoms_v))) return refuse("the atom count", bad.empty() ? line : bad);
  if (got_nat == 1) nat = static_cast<int>(atoms_v);
  if (nat < 1 || nat > max_cell_atoms) {
    std::printf("%s: %d atoms\n", file_name.c_str(), nat);
    return -1;
  }
  std::vector<atom_> asym;
  for (int i = 0; i < nat; ++i) {
    if (!next()) break;
    const std::vector<std::string> t = tokens_of(line);
    if (t.size() < 2) break;
    const std::string symbol = t[1].substr(0, 63);
    // A symbol that names no element would load as an atom that no simulation can scatter from.
    if (z_from_symbol(symbol.c_str()) == 0) {
      std::printf("%s: line %d: the symbol \"%s\" names no element\n", file_name.c_str(), line_number, symbol.c_str());
      return -1;
    }
    double r[3];
    const int got_r = token_numbers(t, 2, r, 3, bad);
    if (!bad.empty()) {
      std::printf("%s: line %d: atom %s has the coordinate '%s', which is not a finite number\n", file_name.c_str(),
                  line_number, symbol.c_str(), bad.c_str());
      return -1;
    }
    if (got_r < 3) break;  // a short atom list
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(r[k]) <= FLT_MAX)) {  // kept in single precision
        std::printf("%s: line %d: atom %s has the coordinate '%s', which is not a finite number\n", file_name.c_str(),
                    line_number, symbol.c_str(), t[2 + static_cast<size_t>(k)].c_str());
        return -1;
      }
    // After the position: the B factor and the occupancy, when present.
    double extra[2] = {0, 1};
    const int got_extra = token_numbers(t, 5, extra, 2, bad);
    if ((got_extra == 0 && !bad.empty()) || (got_extra >= 1 && !(extra[0] >= 0 && extra[0] <= FLT_MAX))) {
      std::printf("%s: line %d: atom %s has a B factor that is no number of 0 or more\n", file_name.c_str(),
                  line_number, symbol.c_str());
      return -1;
    }
    if (!bad.empty() || !(extra[1] > 0 && extra[1] <= 1)) {
      std::printf("%s: line %d: atom %s has an occupancy that is no number in (0, 1]\n", file_name.c_str(),
                  line_number, symbol.c_str());
      return -1;
    }
    atom_ at;
    at.set_symbol(symbol.c_str());
    at.x = r[0];
    at.y = r[1];
    at.z = r[2];
    at.occupancy = extra[1];
    at.dw = displacement_of_b(extra[0]);
    asym.push_back(at);
  }
  if (static_cast<int>(asym.size()) < nat) {
    // The list stopped on line_number: a short atom line, or the file's end.
    std::printf("%s: %d of %d atoms: the atom list stops at line %d\n", file_name.c_str(), static_cast<int>(asym.size()),
                nat, line_number);
    return -1;
  }
  for (int i = 0; i < 8; ++i) next();
  // The operators the count announces, each on its line. Blank lines are passed over, and so is
  // one line that is no operator before the first; any other line must be an operator.
  std::vector<std::string> ops;
  bool skipped_one = false;
  while (static_cast<int>(ops.size()) < nops && next()) {
    if (line[count_blanks(line)] == '\0') continue;
    if (!operator_text(line)) {
      if (ops.empty() && !skipped_one) {
        skipped_one = true;
        continue;
      }
      std::printf("%s: line %d: \"%s\" is no symmetry operator\n", file_name.c_str(), line_number, line);
      return -1;
    }
    ops.emplace_back(line);
  }
  if (static_cast<int>(ops.size()) < nops) {
    std::printf("%s: %d of %d operators\n", file_name.c_str(), static_cast<int>(ops.size()), nops);
    return -1;
  }

  std::vector<atom_> out;
  SliceList probe;
  for (const std::string& op : ops)
    for (const atom_& at : asym) {
      const auto r = apply_operator_checked(op.c_str(), static_cast<float>(at.x), static_cast<float>(at.y),
                                            static_cast<float>(at.z));
      atom_ copy = at;
      // Into [0, 1) by one step each way, as the other cell readers do. An atom at 0 kept at 1
      // would sit on the box's upper face, in no slice, and be left out of every simulation.
      auto into_cell = [](double v) {
        if (v < 0) v += 1;
        if (v >= 1) v -= 1;
        return v;
      };
      copy.x = into_cell(r[0]);
      copy.y = into_cell(r[1]);
      copy.z = into_cell(r[2]);
      std::printf("atom_prova %f %f %f \n", copy.x, copy.y, copy.z);
      // An image of a site already held is dropped; another species at that site is kept.
      bool held = false;
      for (const atom_& p : probe.atoms) held = held || (p.same_site(copy) && std::strcmp(p.symbol, copy.symbol) == 0);
      if (!held) probe.atoms.push_back(copy);
    }
  const SliceList before = *this;
  atoms = std::move(probe.atoms);
  // Fractional to cartesian through the cell with its angles; the box is the cell.
  mat3D m;
  if (cell_v[3] == 90 && cell_v[4] == 90 && cell_v[5] == 90) {
    m.m[0][0] = a;  // exact for the common orthogonal cell
    m.m[1][1] = b;
    m.m[2][2] = c;
  } else {
    m = fractional_to_cartesian(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                                static_cast<float>(cell_v[3]), static_cast<float>(cell_v[4]),
                                static_cast<float>(cell_v[5]));
  }
  bool partial_read = false;
  for (atom_& at : atoms) {
    at.set_pos(m * at.get_pos());
    partial_read = partial_read || at.occupancy < 1;
  }
  for (int i = 0; i < 3; ++i) {
    box.lim[i] = 0;
    box.size[i] = m.m[i][i];
    for (int j = 0; j < 3; ++j) box.cell.m[i][j] = m.m[j][i];
  }
  partial = partial_read ? 1 : 0;
  selection.clear();
  // Species that share a site become alternatives of one atom.
  if (partial_read && group_partial_sites() == -2) {
    *this = before;
    return -1;
  }
  box.nslices = nslice;
  box.th = box.size[2] / nslice;
  set_name(file_name);
  return 0;
}

namespace {

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross3(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The periodic cell of a supercell, rows the cell vectors: the crystal cell when the box is that cell
// (a cell just expanded, or replicated along its vectors), else the orthogonal box.
mat3D periodic_cell(const geom_& box) {
  bool crystal = std::fabs(box.cell.det()) > 0;
  for (int i = 0; i < 3 && crystal; ++i)
    crystal = std::fabs(box.cell.m[i][i] - box.size[i]) <= 1e-6 * std::max(1.0, std::fabs(box.size[i]));
  if (crystal) return box.cell;
  mat3D m;
  for (int i = 0; i < 3; ++i) m.m[i][i] = box.size[i];
  return m;
}

// Angle between two rows in degrees. Cells are built in single precision, which leaves an angle
// some 1e-6 degrees off what was typed (90.000003, 120.000005): within 2e-5 of a whole 1e-4
// degree it is that value.
double angle_between(const double a[3], const double b[3]) {
  const double c = dot3(a, b) / std::sqrt(dot3(a, a) * dot3(b, b));
  const double angle = std::acos(std::max(-1.0, std::min(1.0, c))) * (180.0 / 3.14159265358979323846);
  const double typed = std::round(angle * 1e4) / 1e4;
  return std::fabs(angle - typed) < 2e-5 ? typed : angle;
}

}  // namespace

int SliceList::write_at(const std::string& file_name, int line_end_cr, const Param_cl& P) {
  // Everything the file holds is checked before it is made: the cell, and an element for every
  // species (the file names them by symbol and the reader looks each up).
  const mat3D cell = periodic_cell(box);
  const double* r[3] = {cell.m[0], cell.m[1], cell.m[2]};
  double across[3][3];
  cross3(r[1], r[2], across[0]);
  cross3(r[2], r[0], across[1]);
  cross3(r[0], r[1], across[2]);
  const double volume = dot3(r[0], across[0]);
  if (!(std::fabs(volume) > 0) || !std::isfinite(volume)) {
    std::printf("cannot write %s: the supercell has no cell\n", file_name.c_str());
    return -1;
  }
  // The lines: every atom and every other species of a shared site, at the site, with its occupancy.
  struct at_line {
    int z;
    const atom_* site;
    const atom_* species;
  };
  std::vector<at_line> lines;
  std::vector<int> kinds;
  for (const atom_& at : atoms)
    for (int k = -1; k < at.n_alternatives(); ++k) {
      const atom_& species = k < 0 ? at : at.alternatives[k];
      const int z = z_from_symbol(species.symbol);
      if (z <= 0) {
        std::printf("cannot write %s: the symbol \"%s\" names no element\n", file_name.c_str(), species.symbol);
        return -1;
      }
      if (std::find(kinds.begin(), kinds.end(), z) == kinds.end()) kinds.push_back(z);
      lines.push_back({z, &at, &species});
    }
  // Fractional coordinates from the box's lower corner: position - lim = sum of f_i times cell row
  // i. The file's cell repeats from 0 to 1, so every site must lie in [0, 1) as written: one on an
  // upper face (a box fitted to the atoms' extremes) would fall onto the site of the lower face.
  std::vector<std::array<double, 3>> fractions(atoms.size());
  int outside = 0, first_outside = -1;
  for (size_t n = 0; n < atoms.size(); ++n) {
    const double pos[3] = {atoms[n].x - box.lim[0], atoms[n].y - box.lim[1], atoms[n].z - box.lim[2]};
    bool in = true;
    for (int i = 0; i < 3; ++i) {
      double v = dot3(pos, across[i]) / volume;
      if (v < 0 && v > -5e-7) v = 0;
      in = in && v >= 0 && v < 1 - 5e-7;
      fractions[n][i] = v;
    }
    if (!in && outside++ == 0) first_outside = static_cast<int>(n);
  }
  if (outside > 0) {
    const atom_& at = atoms[static_cast<size_t>(first_outside)];
    std::printf("cannot write %s: %d atoms (the first %s at %f %f %f) lie on or beyond the upper faces of the box, "
                "where the file's cell repeats the sites of the lower faces; enlarge the box: nothing was written\n",
                file_name.c_str(), outside, at.symbol, at.x, at.y, at.z);
    return -1;
  }
  file_ptr f(std::fopen(file_name.c_str(), "wb"));
  if (!f) {
    std::printf("cannot write %s\n", file_name.c_str());
    return -1;
  }
  const char* E = line_end_cr ? "\r" : "\n";
  std::FILE* o = f.get();
  std::fprintf(o, "file %s%s", file_name.c_str(), E);
  std::fprintf(o, "1%s", E);
  std::fprintf(o, "%7.6f %7.6f %7.6f %7.6f %7.6f %7.6f%s", std::sqrt(dot3(r[0], r[0])), std::sqrt(dot3(r[1], r[1])),
               std::sqrt(dot3(r[2], r[2])), angle_between(r[1], r[2]), angle_between(r[0], r[2]),
               angle_between(r[0], r[1]), E);
  std::fprintf(o, "1.97%s", E);
  std::fprintf(o, "0 0 1%s", E);
  std::fprintf(o, "1 1%s", E);
  std::fprintf(o, "%d %d%s", static_cast<int>(lines.size()), static_cast<int>(kinds.size()), E);
  for (size_t k = 0; k < kinds.size(); ++k) {
    char symbol[3];
    symbol_from_z(kinds[k], symbol);
    for (const at_line& l : lines) {
      if (l.z != kinds[k]) continue;
      const std::array<double, 3>& fr = fractions[static_cast<size_t>(l.site - atoms.data())];
      std::fprintf(o, "%d %s ", static_cast<int>(k) + 1, symbol);
      for (int i = 0; i < 3; ++i) std::fprintf(o, "%7.6f ", fr[i]);
      // The column after the position is the B factor (A^2) of this atom, 8 pi^2 u^2 of its own
      // Debye-Waller displacement u, with every digit so that the reader gets u back.
      std::fprintf(o, "%s %s %s", value_text(b_factor_of(l.species->dw)).c_str(),
                   value_text(l.species->occupancy).c_str(), E);
    }
  }
  write_at_microscope(o, P, E);
  set_name(file_name);
  const bool ok = std::ferror(o) == 0;
  return std::fclose(f.release()) == 0 && ok ? 0 : -1;
}

// ---- ".vf0" / ".vff" ----

int SliceList::read_vff(const std::string& file_name) {
  if (file_name.empty()) return -1;
  // The two names differ in their last character, in the case the name's extension has.
  const bool upper = file_name.size() >= 2 && std::isupper(static_cast<unsigned char>(file_name[file_name.size() - 2]));
  std::string types = file_name, positions = file_name;
  types.back() = '0';
  positions.back() = upper ? 'F' : 'f';
  std::vector<std::string> position_lines, type_lines;
  const bool have_positions = read_text_lines(positions, position_lines);
  if (!have_positions || !read_text_lines(types, type_lines)) {
    std::printf("cannot open %s\n", (!have_positions ? positions : types).c_str());
    return -1;
  }
  // Blank lines after the last position hold no atom and need no type.
  while (!position_lines.empty() && line_tokens(position_lines.back()).empty()) position_lines.pop_back();
  const int capacity = static_cast<int>(position_lines.size()) + (position_lines.size() > 1 ? 1 : 0);
  std::printf(" memory for %d atoms\n", capacity);
  std::vector<atom_> read;
  bool short_types = false;
  int line = 0;
  std::string bad;
  for (const std::string& lp : position_lines) {
    if (static_cast<size_t>(line) >= type_lines.size()) {
      short_types = true;
      break;
    }
    const std::string& lt = type_lines[static_cast<size_t>(line)];
    ++line;
    const std::vector<std::string> tp = line_tokens(lp);
    if (tp.empty()) continue;  // a line without a position
    double xyz[3] = {0, 0, 0}, u[4] = {0, 0, 0, 0};
    if (token_numbers(tp, 0, xyz, 3, bad) != 3) {
      std::printf("%s: line %d: \"%s\" is no position\n", positions.c_str(), line, bad.empty() ? lp.c_str() : bad.c_str());
      return -1;
    }
    const double x = xyz[0], y = xyz[1], z = xyz[2];
    if (!(std::fabs(x) <= max_position && std::fabs(y) <= max_position && std::fabs(z) <= max_position)) {
      // Slicing a box that large would never end.
      std::printf("%s: position %g %g %g out of range\n", positions.c_str(), x, y, z);
      return -1;
    }
    // The type is the fourth field of the type line; one that is no whole number refuses the pair.
    if (token_numbers(line_tokens(lt), 0, u, 4, bad) != 4 || !whole(u[3])) {
      std::printf("%s: line %d: no type (\"%s\")\n", types.c_str(), line, bad.empty() ? lt.c_str() : bad.c_str());
      return -1;
    }
    const long t = static_cast<long>(u[3]);
    atom_ at;
    symbol_from_z(t >= 0 && t < 1000 ? static_cast<int>(t) + 1 : 0, at.symbol);
    at.x = x;
    at.y = y;
    at.z = z;
    read.push_back(at);
  }
  // A type file shorter than the positions, or a pair without one atom, leaves the supercell as
  // it was.
  if (short_types) {
    std::printf("nread=%d \n", static_cast<int>(read.size()));
    std::printf("%s: line %d: no type for the position of that line\n", types.c_str(), line + 1);
    return -1;
  }
  if (read.empty()) {
    std::printf("%s: no atoms\n", positions.c_str());
    return -1;
  }
  atoms = std::move(read);
  set_name(file_name);
  box_from_atoms();
  return 0;
}

// ---- "|" cell text ----

void doyle_turner_row(const char* symbol, char* text) {
  static const struct {
    const char* symbol;
    const char* row;
  } rows[] = {
      {"Si", "2.129,57.775,2.533,16.476,0.835,2.88,0.322,0.386|Doyle"},
      {"C", "0.731,36.995,1.195,11.297,0.456,2.814,0.125,0.346|Doyle"},
      {"Cr", "2.307,78.405,2.334,15.785,1.823,3.157,0.49,0.364|Doyle"},
      {"O", "0.0455,23.78,0.917,7.622,0.472,2.144,0.138,0.296|Doyle"},
      {"Zn", "1.942,54.162,1.95,12.518,1.619,2.416,0.543,0.33|Doyle"},
      {"Se", "2.298,38.83,2.854,11.536,1.456,2.146,0.59,0.316|Doyle"},
      {"Cd", "2.574,55.675,3.259,11.838,2.547,2.784,0.838,0.322|Doyle"},
      {"Ga", "2.321,65.602,2.486,15.458,1.688,2.581,0.599,0.351|Doyle"},
      {"As", "2.399,45.718,2.79,12.817,1.529,2.28,0.594,0.328|Doyle"},
      {"In", "3.153,66.649,3.557,14.449,2.818,2.976,0.884,0.335|Doyle"},
      {"N", "0.572,28.847,1.043,9.054,0.465,2.421,0.131,0.317|Doyle"},
      {"Fe", "2.544,64.424,2.343,14.88,1.759,2.854,0.506,0.35|Doyle"},
  };
  for (const auto& r : rows)
    if (std::strcmp(symbol, r.symbol) == 0) {
      std::strcpy(text, r.row);
      return;
    }
  std::strcpy(text, "1.579,62.94,1.82,12.453,1.658,2.504,0.532,0.333|Doyle");
}

int unitcell_cl::write_txt(const std::string& path) {
  file_ptr f(std::fopen(path.c_str(), "w"));
  if (!f) {
    std::printf("cannot write %s\n", path.c_str());
    return -1;
  }
  std::FILE* o = f.get();
  std::fprintf(o, "file|%s\n", path.c_str());
  std::fprintf(o, "system|triclinic\n");
  // The file lists the whole cell with the identity: its group field says P1, and the cell's own
  // group follows the symbol, where the reader takes it back.
  std::fprintf(o, "HMSymbol|1|1|0|0 P  %d\n", space_group);
  std::fprintf(o, "rps|0|  x   ,  y   ,  z   \n");
  // Enough digits that the cell reads back as it is (a = 5.4307 A is 0.54307 nm).
  std::fprintf(o, "lattice|0|%.7lf\n", a / 10.0);
  std::fprintf(o, "lattice|1|%.7lf\n", b / 10.0);
  std::fprintf(o, "lattice|2|%.7lf\n", c / 10.0);
  std::fprintf(o, "lattice|3|%.6lf\n", static_cast<double>(alpha));
  std::fprintf(o, "lattice|4|%.6lf\n", static_cast<double>(beta));
  std::fprintf(o, "lattice|5|%.6lf\n", static_cast<double>(gamma));
  // The file holds the identity operator only, so it lists every atom of the whole cell in
  // fractional coordinates (with the other species of a shared site at the same place); a cell
  // known only by its asymmetric unit is written as that unit.
  std::vector<atom_> listed;
  const mat3D m = fractional_to_cartesian(a, b, c, alpha, beta, gamma);
  const double det = m.det();
  if (!atoms.empty() && std::fabs(det) > 1e-12) {
    mat3D cof;
    cof.cofactor_matrix(m);
    for (const atom_& at : atoms) {
      atom_ fr = at;
      fr.alternatives.clear();
      const vect3D r = at.get_pos();
      // The inverse is the cofactor matrix transposed over the determinant.
      fr.x = (cof.m[0][0] * r.x + cof.m[1][0] * r.y + cof.m[2][0] * r.z) / det;
      fr.y = (cof.m[0][1] * r.x + cof.m[1][1] * r.y + cof.m[2][1] * r.z) / det;
      fr.z = (cof.m[0][2] * r.x + cof.m[1][2] * r.y + cof.m[2][2] * r.z) / det;
      listed.push_back(fr);
      for (const atom_& alt : at.alternatives) {
        atom_ other = fr;
        other.set_symbol(alt.symbol);
        other.occupancy = alt.occupancy;
        other.dw = alt.dw;
        listed.push_back(other);
      }
    }
  } else {
    const int n = std::min<int>(n_asym, static_cast<int>(asym_atoms.size()));
    for (int i = 0; i < n; ++i) {
      atom_ fr = asym_atoms[i];
      fr.alternatives.clear();
      listed.push_back(fr);
      for (const atom_& alt : asym_atoms[i].alternatives) {
        atom_ other = fr;
        other.set_symbol(alt.symbol);
        other.occupancy = alt.occupancy;
        other.dw = alt.dw;
        listed.push_back(other);
      }
    }
  }
  const int n = static_cast<int>(listed.size());
  // Symbols are written and looked up without blanks: "O " is oxygen, not an unknown symbol.
  std::vector<std::string> symbols;
  for (int i = 0; i < n; ++i) symbols.push_back(trimmed(listed[i].symbol));
  for (int i = 0; i < n; ++i) {
    const atom_& at = listed[i];
    std::fprintf(o, "atom|%d|%s,a,", i, symbols[i].c_str());
    std::fprintf(o, "%.6lf,", at.x);
    std::fprintf(o, "%.6lf,", at.y);
    std::fprintf(o, "%.6lf,", at.z);
    std::fprintf(o, "%f,%.4f,%f\n", at.dw, at.occupancy, 0.05);
  }
  for (int i = 0; i < n; ++i) {
    char row[128];
    doyle_turner_row(symbols[i].c_str(), row);
    std::fprintf(o, "aff|%d|%s|%s\n", i, symbols[i].c_str(), row);
  }
  const bool ok = std::ferror(o) == 0;
  const int closed = std::fclose(f.release());
  return ok ? closed : -1;
}

int SliceList::read_txt_cell(const std::string& file_name, unitcell_cl& cell) {
  std::vector<std::string> lines;
  if (!read_text_lines(file_name, lines)) {
    std::printf("cannot open %s\n", file_name.c_str());
    return -1;
  }
  auto begins = [](const std::string& s, const char* key) { return s.rfind(key, 0) == 0; };
  size_t hm = 0;
  while (hm < lines.size() && !begins(lines[hm], "HMSymbol")) ++hm;
  if (hm == lines.size()) {
    std::printf("%s: no HMSymbol line\n", file_name.c_str());
    return -1;
  }
  const std::string& hml = lines[hm];
  std::printf("\n%d\n", static_cast<int>(hml.size()));
  double group_v = 0;
  if (!file_number(bar_field(hml, 1), group_v) || !whole(group_v)) {
    std::printf("%s: line %d: the group \"%s\" is no number\n", file_name.c_str(), static_cast<int>(hm) + 1,
                bar_field(hml, 1).c_str());
    return -1;
  }
  int group = static_cast<int>(group_v);
  // A whole cell written here as P1 names its own group after the symbol ("0 P  194").
  if (group == 1) {
    const size_t last = hml.find_last_of(" \t");
    int own = 0;
    if (last != std::string::npos && last > 7 && read_number_token(hml.substr(last + 1), own) && own >= 1 &&
        own <= 230)
      group = own;
  }
  const bool inversion = bar_field(hml, 3).rfind("1", 0) == 0;
  std::string centring = "P";
  for (size_t i = 7; i < hml.size(); ++i)
    if (hml[i] >= 'A' && hml[i] <= 'Z') {
      centring = hml.substr(i);
      break;
    }

  int count = 0;
  for (const std::string& l : lines) count += begins(l, "atom") ? 1 : 0;
  std::printf("\n%i atom(s) have been found.", count);
  std::vector<atom_> list(static_cast<size_t>(count));
  std::vector<bool> filled(static_cast<size_t>(count), false);
  for (size_t li = 0; li < lines.size(); ++li) {
    const std::string& l = lines[li];
    if (!begins(l, "atom")) continue;
    const int line_number = static_cast<int>(li) + 1;
    double index_v = -1;
    if (!file_number(bar_field(l, 1), index_v) || !whole(index_v)) {
      std::printf("%s: line %d: the atom index \"%s\" is no number\n", file_name.c_str(), line_number,
                  bar_field(l, 1).c_str());
      return -1;
    }
    const int index = static_cast<int>(index_v);
    if (index < 0 || index >= count) {
      std::printf("atom index %d outside 0..%d: line ignored\n", index, count - 1);
      continue;
    }
    const std::string body = bar_field(l, 2);
    atom_ at;
    const std::string symbol = body.substr(0, std::min(body.find(','), static_cast<size_t>(2)));
    at.set_symbol(symbol.c_str());
    std::vector<double> v;
    size_t p = body.find(',');
    if (p != std::string::npos) p = body.find(',', p + 1);  // the label
    while (p != std::string::npos && v.size() < 5) {
      const size_t q = body.find(',', p + 1);
      const std::string field = body.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
      double x = 0;
      if (!file_number(field, x)) {
        std::printf("%s: line %d: \"%s\" is no number\n", file_name.c_str(), line_number, field.c_str());
        return -1;
      }
      v.push_back(x);
      p = q;
    }
    v.resize(5, 0.0);
    if (!(std::fabs(v[0]) <= max_position && std::fabs(v[1]) <= max_position && std::fabs(v[2]) <= max_position)) {
      std::printf("%s: atom %d has no usable position\n", file_name.c_str(), index);
      return -1;
    }
    at.x = v[0];
    at.y = v[1];
    at.z = v[2];
    at.dw = v[3];
    at.occupancy = v[4];
    list[static_cast<size_t>(index)] = at;
    filled[static_cast<size_t>(index)] = true;
  }
  std::vector<atom_> asym;
  for (size_t i = 0; i < list.size(); ++i)
    if (filled[i]) asym.push_back(list[i]);
  if (asym.empty()) {
    std::printf("%s: no atom lines\n", file_name.c_str());
    return -1;
  }
  collapse_shared_sites(asym);

  std::vector<atom_> work = asym;
  int n = static_cast<int>(work.size());
  if (!add_centr(centring.c_str(), &work, n)) {
    std::printf("unknown centring %s\n", centring.c_str());
    return -1;
  }
  if (inversion) {
    const size_t m = work.size();
    for (size_t i = 0; i < m; ++i) {
      atom_ inv = work[i];
      inv.x = 1 - inv.x;
      inv.y = 1 - inv.y;
      inv.z = 1 - inv.z;
      work.push_back(inv);
    }
  }

  size_t r = 0;
  while (r < lines.size() && !begins(lines[r], "rps")) ++r;
  std::vector<std::string> ops;
  for (; r < lines.size() && begins(lines[r], "rps"); ++r) ops.push_back(bar_field(lines[r], 2));
  if (ops.empty()) {
    std::printf("%s: no operator lines\n", file_name.c_str());
    return -1;
  }
  // The lattice lines follow the operators; a lattice that is not a cell (a text such as "nan",
  // a zero or straight angle) is refused before anything is changed.
  std::vector<double> lattice;
  for (size_t q = r; q < lines.size() && lattice.size() < 6; ++q)
    if (begins(lines[q], "lattice")) {
      double x = 0;
      if (!file_number(bar_field(lines[q], 2), x)) {
        std::printf("%s: line %d: the lattice \"%s\" is no number\n", file_name.c_str(), static_cast<int>(q) + 1,
                    bar_field(lines[q], 2).c_str());
        return -1;
      }
      lattice.push_back(x);
    }
  lattice.resize(6, 0.0);
  if (r < lines.size() &&
      !is_real_cell(lattice[0] * 10, lattice[1] * 10, lattice[2] * 10, lattice[3], lattice[4], lattice[5])) {
    std::printf("%s: the lattice %g %g %g nm, %g %g %g degrees is not a cell\n", file_name.c_str(), lattice[0],
                lattice[1], lattice[2], lattice[3], lattice[4], lattice[5]);
    return -1;
  }

  // Without its lattice lines the fractional positions have no lengths: nothing is taken.
  if (r == lines.size()) {
    std::printf("%s: the file ends before its lattice lines\n", file_name.c_str());
    return -1;
  }
  cell.space_group = group;
  cell.n_asym = static_cast<int>(asym.size());
  cell.asym_atoms = asym;
  atoms.clear();
  expand_with_operators(work, ops);
  set_name(file_name);

  cell.a = static_cast<float>(lattice[0] * 10);
  cell.b = static_cast<float>(lattice[1] * 10);
  cell.c = static_cast<float>(lattice[2] * 10);
  cell.alpha = static_cast<float>(lattice[3]);
  cell.beta = static_cast<float>(lattice[4]);
  cell.gamma = static_cast<float>(lattice[5]);
  finish_cell(cell);
  return 0;
}
