// SPDX-License-Identifier: GPL-3.0-or-later
// Sample files: the supercell's own ".krk" format and plain coordinate files (".xyz" and others).
// Readers fill a new atom list and replace the supercell only when the file was read to its end.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "foundation/value_text.h"
#include "platform/ui/application.h"
#include "sample/element_table.h"
#include "sample/slicelist.h"

namespace {

// What read_count_header gives for a header that announces 0 atoms (a file without atoms).
constexpr int count_of_no_atoms = -2;

// The largest coordinate of a coordinate file, in A (10 micrometres, as the crystal readers take).
constexpr double max_coordinate = 1e5;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Splits a line into blank- or tab-separated tokens.
class tokens {
 public:
  explicit tokens(std::string_view line) : rest_(line) {}
  bool next(std::string_view& t) {
    size_t i = 0;
    while (i < rest_.size() && is_white(rest_[i])) i++;
    if (i == rest_.size()) return false;
    size_t j = i;
    while (j < rest_.size() && !is_white(rest_[j])) j++;
    t = rest_.substr(i, j - i);
    rest_ = rest_.substr(j);
    return true;
  }
  bool skip(int n) {
    std::string_view t;
    for (int i = 0; i < n; i++)
      if (!next(t)) return false;
    return true;
  }

 private:
  std::string_view rest_;
};

// A whole token as a number (a leading '+' allowed); false for anything else.
bool to_number(std::string_view t, double& v) { return read_number_token(std::string(t), v); }

bool next_number(tokens& tk, double& v) {
  std::string_view t;
  return tk.next(t) && to_number(t, v);
}

// The lines of the file, or false with a message when it cannot be read.
bool lines_for_reading(const std::string& file_name, std::vector<std::string>& lines) {
  if (read_text_lines(file_name, lines)) return true;
  std::printf("cannot open %s\n", file_name.c_str());
  Application.message_box("cannot open " + file_name, "guarda", ui::mbOk);
  return false;
}

// The room a file of these lines takes: its line ends, plus one past a single line.
int capacity_of(const std::vector<std::string>& lines) {
  const int n = static_cast<int>(lines.size());
  return n > 1 ? n + 1 : n;
}

// The count header of lines (a count line, then a title line): the count, 0 when the first line
// is no count, -1 when the lines end first, count_of_no_atoms for a count of 0.
int count_header_of(const std::vector<std::string>& lines, std::string* title) {
  if (lines.empty()) return -1;
  tokens tk(lines[0]);
  std::string_view first, second;
  if (!tk.next(first)) return 0;
  const bool one_token = !tk.next(second);
  const std::string count(first);
  if (!one_token && !is_number(count.c_str())) return 0;
  // The count must read whole as a whole number; anything else is no count header.
  int n = 0;
  if (!read_number_token(count, n)) return 0;
  if (n < 0) return 0;
  if (lines.size() < 2) return -1;
  if (title != nullptr) *title = lines[1];
  // A count of 0 announces a file without atoms: its title line is no atom.
  return n == 0 ? count_of_no_atoms : n;
}

std::FILE* open_for_writing(const std::string& file_name) {
  std::FILE* f = std::fopen(file_name.c_str(), "w");
  if (f == nullptr) {
    std::printf("cannot write %s\n", file_name.c_str());
    Application.message_box("cannot write " + file_name, "guarda", ui::mbOk);
  }
  return f;
}

int close_written(std::FILE* f, const std::string& file_name) {
  const bool ok = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !ok) {
    std::printf("cannot write %s\n", file_name.c_str());
    Application.message_box("cannot write " + file_name, "guarda", ui::mbOk);
    return -1;
  }
  return 0;
}

// The file ended on line `last_line` (0: it holds none) with n_read atoms of the `promised` (0: no
// count) read.
void report_short_file(const std::string& file_name, int n_read, size_t last_line, int promised = 0) {
  std::printf("nread=%d \n", n_read);
  std::string where = last_line == 0 ? " (it holds no line)"
                                     : " (it ends on line " + std::to_string(last_line) + " after " + std::to_string(n_read) +
                                           (promised > 0 ? " of " + std::to_string(promised) : std::string()) + " atoms)";
  Application.message_box("file " + file_name + " ends early: the sample was not changed" + where, "guarda", ui::mbOk);
}

// Room to reserve for a count taken from a file: never more than its lines could hold.
size_t bounded_reserve(long count, const std::vector<std::string>& lines) {
  const long most = static_cast<long>(lines.size()) + 16;
  return static_cast<size_t>(count < most ? (count > 0 ? count : 0) : most);
}

// Atomic numbers of the symbols, looked up once per distinct symbol.
class z_cache {
 public:
  int operator()(const char* symbol) {
    auto it = known_.find(symbol);
    if (it == known_.end()) it = known_.emplace(symbol, z_from_symbol(symbol)).first;
    return it->second;
  }

 private:
  std::unordered_map<std::string, int> known_;
};

// The symbol without blanks ("O " gives "O").
std::string trimmed_symbol(const char* symbol) {
  std::string s;
  for (const char* c = symbol; *c != '\0'; c++)
    if (!is_white(*c)) s.push_back(*c);
  return s;
}

// True when every atom and alternative has an atomic number; otherwise says which atom has none
// and gives false.
bool all_atoms_have_elements(const std::vector<atom_>& atoms, z_cache& z_of, const std::string& file_name) {
  for (size_t i = 0; i < atoms.size(); i++) {
    const atom_& a = atoms[i];
    const atom_* bad = z_of(a.symbol) == 0 ? &a : nullptr;
    for (const atom_& alt : a.alternatives)
      if (bad == nullptr && z_of(alt.symbol) == 0) bad = &alt;
    if (bad != nullptr) {
      Application.message_box("cannot write " + file_name + ": atom " + std::to_string(i + 1) + " has the symbol \"" +
                                  trimmed_symbol(bad->symbol) + "\", which names no element; nothing was written",
                              "guarda", ui::mbOk);
      return false;
    }
  }
  return true;
}

}  // namespace

// A .krk, cella or .cel file holds a rectangular box, which its reader takes as the periodic cell.
// True (with a message) when the supercell comes from a cell whose angles are not all right angles
// and the box is no repeat of its crystal: an edge of the box is not a translation of it (a
// hexagonal cell's own box, or 2 x 2 of it, whose x edge is 2.5 a). Written as a box, the file would
// reopen with other neighbours across the faces. A rectangular box cut from the lattice (a by
// a sqrt 3 of a hexagonal cell) repeats and is written.
bool oblique_cell_refused(const std::vector<atom_>& atoms, const geom_& box, const std::string& file_name,
                          const char* holder) {
  const mat3D& m = box.cell;
  const double det = m.det();
  if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
  const auto angle = [&m](int a, int b) {
    double d = 0, na = 0, nb = 0;
    for (int k = 0; k < 3; k++) d += m.m[a][k] * m.m[b][k], na += m.m[a][k] * m.m[a][k], nb += m.m[b][k] * m.m[b][k];
    return std::acos(std::clamp(d / std::sqrt(na * nb), -1.0, 1.0)) * (180.0 / 3.14159265358979323846);
  };
  bool oblique = false;
  for (const auto& [a, b] : {std::pair{1, 2}, std::pair{0, 2}, std::pair{0, 1}})
    oblique = oblique || std::fabs(angle(a, b) - 90) > 1e-4;
  if (!oblique || box_edges_repeat_crystal(atoms, box)) return false;
  char angles[96];
  std::snprintf(angles, sizeof angles, "%g %g %g", angle(1, 2), angle(0, 2), angle(0, 1));
  const std::string text = "cannot write " + file_name +
                           ": " + holder +
                           " holds a rectangular box, and this supercell repeats along a cell with the angles " +
                           angles + "; save it as .at, or cut a rectangular supercell first: nothing was written";
  std::printf("%s\n", text.c_str());
  Application.message_box(text, "guarda", ui::mbOk);
  return true;
}

int leading_space_len(const char* text) {
  int n = 0;
  while (text[n] != '\0' && is_white(text[n])) n++;
  return n;
}

int leading_token_len(const char* text) {
  int n = 0;
  while (text[n] != '\0' && !is_white(text[n])) n++;
  return n;
}

namespace {

// The box line of a .xyz file written here: "lim= x y z -- sx sy sz", six finite numbers with sizes
// above 0.
bool xyz_box_line(const std::string& line, double lim[3], double size[3]) {
  std::istringstream in(line);
  std::string t[8], extra;
  for (std::string& w : t)
    if (!(in >> w)) return false;
  if (in >> extra || t[0] != "lim=" || t[4] != "--") return false;
  for (int k = 0; k < 3; k++)
    if (!read_number_token(t[1 + k], lim[k]) || !read_number_token(t[5 + k], size[k]) || !(size[k] > 0) ||
        !(std::fabs(lim[k]) <= 1e7 && size[k] <= 1e7))
      return false;
  return true;
}

}  // namespace

int SliceList::read_count_header(std::FILE* file, std::string* title) {
  // The rest of the file from where it stands, through the one line reader.
  std::string text;
  char chunk[1 << 12];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  return count_header_of(split_lines(text), title);
}

int SliceList::read_krk(const std::string& file_name) {
  std::vector<std::string> text_lines;
  if (!lines_for_reading(file_name, text_lines)) return -1;
  int capacity = capacity_of(text_lines);
  if (capacity <= 0) {
    std::printf(" count failure error !!!!");
    capacity = 50000;
  }
  std::printf(" memory for %d atoms\n", capacity);

  size_t next_line = 0;
  const auto next = [&](std::string_view& line) {
    if (next_line >= text_lines.size()) return false;
    line = text_lines[next_line++];
    return true;
  };
  std::string_view line;
  geom_ g = box;
  bool box_line = false;
  // Line 1: "sl_th= th  lim= x y z", or a title (a line beginning with n, or one whose fields are
  // not numbers): thickness 1.41, lower limits 0, no slicing.
  if (!next(line)) {
    report_short_file(file_name, 0, 0);
    return -1;
  }
  {
    tokens tk(line);
    std::string_view label;
    double th = 0, lim[3] = {0, 0, 0};
    box_line = !line.empty() && line[0] != 'n' && tk.next(label) && next_number(tk, th) && tk.next(label) &&
               next_number(tk, lim[0]) && next_number(tk, lim[1]) && next_number(tk, lim[2]);
    if (box_line) {
      g.th = th == 0 ? 1.0 : th;
      for (int i = 0; i < 3; i++) g.lim[i] = lim[i];
    } else {
      g.th = 1.41;
      for (int i = 0; i < 3; i++) g.lim[i] = 0;
    }
  }
  // Line 2: the sizes.
  {
    bool ok = next(line);
    tokens tk(line);
    ok = ok && next_number(tk, g.size[0]) && next_number(tk, g.size[1]) && next_number(tk, g.size[2]);
    if (!ok) {
      std::printf("no box sizes in %s\n", file_name.c_str());
      Application.message_box("no box sizes in " + file_name + ": the sample was not changed", "guarda", ui::mbOk);
      return -1;
    }
    g.perm[0] = 0;
    g.perm[1] = 1;
    g.perm[2] = 2;
    // The box is the file's periodic cell (the simulations repeat it across the beam); automatic
    // slicing takes its depth along the beam from it. A cell of an earlier sample does not apply.
    g.cell = mat3D();
    for (int i = 0; i < 3; i++) g.cell.m[i][i] = std::isfinite(g.size[i]) && g.size[i] > 0 ? g.size[i] : 0;
  }

  std::vector<atom_> read;
  read.reserve(bounded_reserve(capacity, text_lines));
  bool partial_read = false;
  bool ended = false;
  // An atom line that cannot be read whole refuses the file, naming the line: dropping it would
  // give a sample with fewer atoms than the file holds.
  int line_number = 2;
  const auto refuse_line = [&](const char* why) {
    const std::string text = file_name + ": line " + std::to_string(line_number) + " " + why;
    std::printf("%s\n", text.c_str());
    Application.message_box(text + "; the sample was not changed", "guarda", ui::mbOk);
    return -1;
  };
  std::vector<int> skipped_lines;  // text lines without an atomic number, named on the console
  while (static_cast<int>(read.size()) < capacity) {
    if (!next(line)) break;
    line_number++;
    tokens tk(line);
    double number;
    if (!next_number(tk, number)) {
      // A line without an atomic number is skipped (a comment, a blank line); one whose other
      // tokens hold a position is an atom line that lost its number ("Si 1 1 1", "14abc 1 1 1"):
      // dropping it would lose an atom, so it refuses the file.
      tokens rest(line);
      std::string_view first;
      double v;
      int numbers = 0;
      if (rest.next(first))
        while (numbers < 3 && next_number(rest, v)) numbers++;
      if (numbers == 3) return refuse_line("holds a position but no atomic number");
      if (!first.empty()) skipped_lines.push_back(line_number);
      continue;
    }
    if (number != std::floor(number)) return refuse_line("holds an atomic number that is not a whole number");
    const int z = number < -1e6 ? -1 : number > 1e6 ? 1000000 : static_cast<int>(number);
    if (z < 0) {
      ended = true;
      break;
    }
    if (z == 0) continue;
    if (z > element_table_last_z) return refuse_line("holds an atomic number of no element");
    atom_ a;
    if (!next_number(tk, a.x) || !next_number(tk, a.y) || !next_number(tk, a.z))
      return refuse_line("holds no position x y z");
    // Files of other programs may stop after the position: full occupancy, no Debye-Waller value;
    // a value that is there must be a number.
    std::string_view t;
    a.occupancy = 1.0;
    a.dw = 0;
    if (tk.next(t) && !to_number(t, a.occupancy)) return refuse_line("holds an occupancy that is no number");
    if (tk.next(t) && !to_number(t, a.dw)) return refuse_line("holds a Debye-Waller value that is no number");
    if (!(a.occupancy >= 0 && a.occupancy <= 1))
      return refuse_line(("holds the occupancy " + value_text(a.occupancy) + ", outside 0 to 1").c_str());
    symbol_from_z(z, a.symbol);
    if (a.occupancy < 1 && !partial_read) {
      partial_read = true;
      std::printf("partial\n\n");
    }
    read.push_back(std::move(a));
  }
  if (!skipped_lines.empty()) {
    std::string list;
    for (const int n : skipped_lines) list += (list.empty() ? "" : ", ") + std::to_string(n);
    std::printf("%s: line%s %s hold%s no atomic number and %s skipped\n", file_name.c_str(),
                skipped_lines.size() > 1 ? "s" : "", list.c_str(), skipped_lines.size() > 1 ? "" : "s",
                skipped_lines.size() > 1 ? "were" : "was");
  }

  if (!ended && static_cast<int>(read.size()) < capacity) {
    report_short_file(file_name, static_cast<int>(read.size()), text_lines.size());
    return -1;
  }
  // The slices the box line asks for: a thickness that is tiny against the depth (or a depth
  // that is not a number) would ask for more slices than can be made.
  const double slice_count = g.size[2] * 1.00001 / g.th;
  if (box_line && !(std::fabs(slice_count) <= 100000)) {
    std::printf("%s asks for %g slices\n", file_name.c_str(), slice_count);
    Application.message_box(file_name + ": its slice thickness and depth give more than 100000 slices; the sample was "
                            "not changed",
                            "guarda", ui::mbOk);
    return -1;
  }
  atoms.swap(read);
  box = g;
  partial = partial_read ? 1 : 0;
  selection.clear();
  if (ended) {
    set_name(file_name_part(file_name));
    for (int i = 0; i < n_atoms(); i++) std::printf("%d=%s\n", i, atoms[i].symbol);
  } else {
    set_name(file_name);
  }
  if (box_line) {
    // Whole slices over the whole depth: a depth that is not a whole number of the file's
    // thickness is cut into the next whole count of equal slices, so no atom lies past the last.
    const double whole = std::floor(slice_count);
    const int n = static_cast<int>(std::max(1.0, slice_count - whole < 1e-4 ? whole : whole + 1));
    if (n > 1 && std::fabs(n * box.th - box.size[2]) > 1e-4 * box.th) {
      box.th = box.size[2] / n;
      std::printf("slice thickness %f for %d slices\n", box.th, n);
    }
    reslice(n);
  } else {
    // Not sliced: the slice generator slices it automatically.
    slices.clear();
    box.nslices = 0;
  }
  std::printf(ended ? "nread=%d point 3\n" : "nread=%d point 2\n", n_atoms());
  return 0;
}

int SliceList::write_krk(const std::string& file_name, int /*flag*/) {
  const int written = write_krk_file(file_name);
  if (written == 0) set_name(file_name);
  return written;
}

int SliceList::write_krk_file(const std::string& file_name) const {
  // Every atom and every alternative species of a shared site needs an atomic number: the file
  // holds no symbols, so an atom without one is refused before anything is written.
  z_cache z_of;
  if (!all_atoms_have_elements(atoms, z_of, file_name)) return -1;
  if (oblique_cell_refused(atoms, box, file_name, "a .krk file")) return -1;
  std::FILE* f = open_for_writing(file_name);
  if (f == nullptr) return -1;
  std::fprintf(f, "sl_th= %f  ", box.th);
  // Limits and sizes follow the axis permutation like the coordinates, so the file's box holds its atoms.
  std::fprintf(f, "lim= %f %f %f\n", box.lim[box.perm[0]], box.lim[box.perm[1]], box.lim[box.perm[2]]);
  std::fprintf(f, "    %f %f %f\n", box.size[box.perm[0]], box.size[box.perm[1]], box.size[box.perm[2]]);
  // A shared site is one line per species at the same position, each with its own occupancy; the
  // reader groups them again. A full site keeps the customary "1.0".
  const auto write_line = [&](const atom_& a, const atom_& site) {
    std::fprintf(f, "  %d  ", z_of(a.symbol));
    for (int k = 0; k < 3; k++) std::fprintf(f, "%10.8f  ", site.coord(box.perm[k]));
    const std::string occupancy = a.occupancy == 1.0 ? std::string("1.0") : value_text(a.occupancy);
    std::fprintf(f, "%s  %5.4f\n", occupancy.c_str(), a.dw);
  };
  for (const atom_& a : atoms) {
    write_line(a, a);
    for (const atom_& alt : a.alternatives) write_line(alt, a);
  }
  std::fprintf(f, "  -1\n");
  return close_written(f, file_name);
}

int SliceList::read_coords(const std::string& file_name, int units, int skip_xyz, int skipname) {
  std::vector<std::string> text_lines;
  if (!lines_for_reading(file_name, text_lines)) return -1;
  std::string title;
  int n = count_header_of(text_lines, &title);
  if (n == count_of_no_atoms) {
    // The file holds no atom: the supercell is emptied and the caller says so.
    atoms.clear();
    partial = 0;
    selection.clear();
    return 0;
  }
  const bool header = n > 0;
  if (!header) {
    n = capacity_of(text_lines);
    if (n <= 0) n = 50000;
  }
  std::printf(" memory for %d atoms\n", n);
  const double factor = units == 1 ? 10.0 : units == 2 ? 10000.0 : 1.0;

  std::vector<atom_> read;
  read.reserve(bounded_reserve(n, text_lines));
  int line_number = header ? 2 : 0;
  while (static_cast<int>(read.size()) < n && line_number < static_cast<int>(text_lines.size())) {
    const std::string_view line = text_lines[static_cast<size_t>(line_number)];
    line_number++;
    tokens tk(line);
    std::string_view symbol, first;
    atom_ a;
    // Blank lines and comment lines are passed over, and so are titles (lines whose field after the
    // symbol is no number). A line whose position starts as a number but does not read as three
    // finite numbers refuses the file: dropping it would lose an atom.
    if (!tk.skip(skipname) || !tk.next(symbol) || symbol[0] == '#' || !tk.skip(skip_xyz)) continue;
    tokens position = tk;
    if (!position.next(first)) continue;
    if (!next_number(tk, a.x) || !next_number(tk, a.y) || !next_number(tk, a.z)) {
      if (!starts_with_number(std::string(first).c_str()) && !header) continue;
      const std::string text = file_name + ": line " + std::to_string(line_number) + " holds no position x y z";
      std::printf("%s\n", text.c_str());
      Application.message_box(text + "; the sample was not changed", "guarda", ui::mbOk);
      return -1;
    }
    // Files that name the species by atomic number ("14") get its symbol.
    int z = 0;
    if (read_number_token(std::string(symbol), z) && z >= 1 && z <= element_table_last_z) {
      symbol_from_z(z, a.symbol);
    } else {
      const size_t len = symbol.size() < 7 ? symbol.size() : 7;
      std::memcpy(a.symbol, symbol.data(), len);
      a.symbol[len] = '\0';
      // A symbol that names no element ("si" for Si) would become an atom of Z 0, which no
      // potential or slice file can take; "xx" marks an atom to be removed and is kept.
      if (z_from_symbol(a.symbol) <= 0 && std::string_view(a.symbol) != "xx") {
        const std::string text = file_name + ": line " + std::to_string(line_number) + ": \"" + a.symbol +
                                 "\" names no element (symbols are written as Si, Au, O)";
        std::printf("%s\n", text.c_str());
        Application.message_box(text + "; the sample was not changed", "guarda", ui::mbOk);
        return -1;
      }
    }
    a.x *= factor;
    a.y *= factor;
    a.z *= factor;
    // A box fitted to a position that far away would be cut into more slices than can be made.
    if (!(std::fabs(a.x) <= max_coordinate && std::fabs(a.y) <= max_coordinate && std::fabs(a.z) <= max_coordinate)) {
      const std::string text = file_name + ": line " + std::to_string(line_number) + " holds a position beyond " +
                               value_text(max_coordinate) + " A";
      std::printf("%s\n", text.c_str());
      Application.message_box(text + "; the sample was not changed", "guarda", ui::mbOk);
      return -1;
    }
    read.push_back(std::move(a));
  }
  // A count header promises the atoms; without one the file simply ends after the last atom.
  if (static_cast<int>(read.size()) < n && (header || read.empty())) {
    report_short_file(file_name, static_cast<int>(read.size()), text_lines.size(), header ? n : 0);
    return -1;
  }
  atoms.swap(read);
  partial = 0;
  selection.clear();
  set_name(file_name);
  // The box this system writes on the title line ("lim= x y z -- sx sy sz") is the sample's box
  // when it holds every atom; otherwise the box is fitted to the atoms.
  double lim[3], size[3];
  if (header && xyz_box_line(title, lim, size)) {
    bool holds = true;
    for (const atom_& a : atoms)
      for (int k = 0; k < 3; k++) {
        const double c = a.coord(k), lo = lim[k] * factor, hi = (lim[k] + size[k]) * factor;
        holds = holds && c >= lo && (k == 2 ? c < hi : c <= hi);
      }
    if (holds) {
      box.cell = mat3D();
      for (int k = 0; k < 3; k++) {
        box.perm[k] = k;
        box.lim[k] = lim[k] * factor;
        box.size[k] = size[k] * factor;
      }
      int slices = static_cast<int>(box.size[2] / default_slice_thickness);
      if (slices <= 0) slices = 1;
      box.th = box.size[2] / slices;
      reslice(slices);
      return 0;
    }
  }
  box_from_atoms();
  return 0;
}

int SliceList::write_xyz(const std::string& file_name) {
  // The file holds one species per position and no occupancy: a sample that needs more is refused
  // before anything is written, as is one without atoms (its count line would read as no count).
  if (atoms.empty()) {
    Application.message_box("cannot write " + file_name + ": the sample holds no atom", "guarda", ui::mbOk);
    return -1;
  }
  z_cache z_of;
  if (!all_atoms_have_elements(atoms, z_of, file_name)) return -1;
  for (size_t i = 0; i < atoms.size(); i++) {
    if (atoms[i].occupancy != 1.0 || !atoms[i].alternatives.empty()) {
      Application.message_box("cannot write " + file_name + ": atom " + std::to_string(i + 1) + " (" +
                                  trimmed_symbol(atoms[i].symbol) +
                                  ") is a partly occupied or shared site, which a .xyz file cannot hold; save it as "
                                  ".krk",
                              "guarda", ui::mbOk);
      return -1;
    }
  }
  std::FILE* f = open_for_writing(file_name);
  if (f == nullptr) return -1;
  set_name(file_name);
  std::fprintf(f, "%d\n", n_atoms());
  // The box follows the axis permutation like the coordinates.
  std::fprintf(f, "lim= %f %f %f --", box.lim[box.perm[0]], box.lim[box.perm[1]], box.lim[box.perm[2]]);
  std::fprintf(f, "    %f %f %f\n", box.size[box.perm[0]], box.size[box.perm[1]], box.size[box.perm[2]]);
  for (const atom_& a : atoms) {
    std::fprintf(f, "%s ", a.symbol);
    for (int k = 0; k < 3; k++) std::fprintf(f, "%10.8f ", a.coord(box.perm[k]));
    std::fprintf(f, "\n");
  }
  return close_written(f, file_name);
}
