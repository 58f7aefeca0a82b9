// SPDX-License-Identifier: GPL-3.0-or-later
// Crystal-data slice files "cella%d.dat" for the potential builders and numbered ".cel" cell files.
// A file that cannot be written is reported at once, so that no run goes on with stale files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "foundation/value_text.h"
#include "platform/ui/application.h"
#include "sample/element_table.h"
#include "sample/slicelist.h"

namespace {

// Symbol without blanks, so that "O", "O " and " O" are one type.
std::string trimmed_symbol(const char* s) {
  std::string t(s);
  const size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

// An occupancy as "0.500" when three decimals hold it, else with every digit it holds.
std::string occupancy_text(double occupancy) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.3f", occupancy);
  double back = 0;
  return read_finite(text, back) && back == occupancy ? std::string(text) : value_text(occupancy);
}

void report_unwritable(const std::string& file_name) {
  std::printf("cannot write %s\n", file_name.c_str());
  Application.message_box("cannot write " + file_name, "guarda", ui::mbOk);
}

// The first sliced atom whose symbol names no element, refused by name before any file is written:
// the potential builders cannot place an atomic number 0. True after the message.
bool has_unknown_element(const std::vector<Slice>& slices) {
  for (size_t i = 0; i < slices.size(); i++)
    for (const atom_& site : slices[i].atoms)
      for (int k = -1; k < site.n_alternatives(); k++) {
        const atom_& a = k < 0 ? site : site.alternatives[k];
        if (z_from_symbol(a.symbol) > 0) continue;
        const std::string name = trimmed_symbol(a.symbol);
        std::printf("unknown element \"%s\" in slice %d\n", name.c_str(), static_cast<int>(i) + 1);
        Application.message_box("unknown element \"" + name + "\" in slice " + std::to_string(i + 1) +
                                    ": no slice file was written",
                                "guarda", ui::mbOk);
        return true;
      }
  return false;
}

}  // namespace

int Slice::collect_types() {
  types.clear();
  const auto add_type = [this](const char* symbol) {
    const std::string s = trimmed_symbol(symbol);
    for (const std::string& t : types)
      if (t == s) return false;
    types.push_back(s);
    return true;
  };
  for (int i = 0; i < n_atoms(); i++)
    if (add_type(atoms[i].symbol)) std::printf("type %d\n", i);
  // The other species of shared sites are types of their own.
  for (int i = 0; i < n_atoms(); i++)
    for (const atom_& alt : atoms[i].alternatives) add_type(alt.symbol);
  return static_cast<int>(types.size());
}

int Slice::write_cella(const std::string& file_name, const geom_& box) {
  collect_types();
  std::FILE* f = std::fopen(file_name.c_str(), "w");
  if (f == nullptr) return -1;
  std::fprintf(f, "  %6.4f  %6.4f  %6.4f\n", box.size_along(0), box.size_along(1), box.th);
  std::fprintf(f, " 0\n");
  for (const std::string& t : types) {
    std::fprintf(f, "%d\n", z_from_symbol(t.c_str()));
    // Each species with its occupancy; the other species of a shared site sit at its position.
    for (const atom_& a : atoms) {
      if (trimmed_symbol(a.symbol) == t) std::fprintf(f, "  %s  %10.8f  %10.8f  %10.8f\n", occupancy_text(a.occupancy).c_str(), a.x, a.y, a.dw);
      for (const atom_& alt : a.alternatives)
        if (trimmed_symbol(alt.symbol) == t)
          std::fprintf(f, "  %s  %10.8f  %10.8f  %10.8f\n", occupancy_text(alt.occupancy).c_str(), a.x, a.y,
                       alt.dw);
    }
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "\n\n");
  const bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok ? 0 : -1;
}

int SliceList::write_cella_files() {
  if (has_unknown_element(slices)) return -2;
  if (!slices.empty() && oblique_cell_refused(atoms, box, "cella1.dat", "a crystal-data slice file")) return -1;
  for (int i = 0; i < static_cast<int>(slices.size()); i++) {
    char file_name[32];
    std::snprintf(file_name, sizeof file_name, "cella%d.dat", i + 1);
    if (slices[i].write_cella(file_name, box) != 0) {
      report_unwritable(file_name);
      return -1;
    }
  }
  return static_cast<int>(slices.size());
}

int Slice::write_cel(const std::string& file_name, const geom_& box) {
  std::FILE* f = std::fopen(file_name.c_str(), "w");
  if (f == nullptr) return -1;
  std::fprintf(f, "; supercell from file %s\n", file_name.c_str());
  std::fprintf(f, "  1  ");
  if (box.size_along(0) < box.size_along(1)) {
    std::fclose(f);
    return -10;
  }
  for (int k = 0; k < 2; k++) std::fprintf(f, "%7.4lf ", box.size_along(k) / 10);
  std::fprintf(f, "%7.4lf ", box.th / 10);
  std::fprintf(f, "90.0000 90.0000 90.0000 \n");
  // Each species with its own occupancy and Debye-Waller factor B = 8 pi^2 u^2 in nm^2 (the atom
  // holds its displacement u in angstrom); the other species of a shared site sit at its position.
  const auto atom_line = [f](const char* symbol, const atom_& at, const atom_& species) {
    constexpr double eight_pi_squared = 8 * 3.14159265358979323846 * 3.14159265358979323846;
    std::fprintf(f, " %s  ", symbol);
    std::fprintf(f, "%7.4f %7.4f %7.4f ", at.x, at.y, at.z);
    std::fprintf(f, " %6.4f  %6.4f  0.0000  0.0000  0.0000\n", species.occupancy,
                 eight_pi_squared * species.dw * species.dw / 100);
  };
  for (int i = 0; i < n_atoms(); i++) {
    const atom_& a = atoms[i];
    if (i % 100 == 0) std::printf("i=%d\n", i);
    atom_line(a.symbol, a, a);
    for (const atom_& alt : a.alternatives) atom_line(alt.symbol, a, alt);
  }
  const bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok ? 0 : -1;
}

int SliceList::write_cel_files(std::string& name) {
  name = file_name_part(name);
  const std::string prefix = name.substr(0, 3);
  if (has_unknown_element(slices)) return -2;
  if (!slices.empty() && oblique_cell_refused(atoms, box, prefix + "001.cel", "a .cel file")) return -1;
  int result = 0;
  for (int i = 0; i < static_cast<int>(slices.size()); i++) {
    const int k = i + 1;
    char file_name[64];
    if (k <= 9)
      std::snprintf(file_name, sizeof file_name, "%s00%d.cel", prefix.c_str(), k);
    else if (k <= 99)
      std::snprintf(file_name, sizeof file_name, "%s0%d.cel", prefix.c_str(), k);
    else
      std::snprintf(file_name, sizeof file_name, "%s%d.cel", prefix.c_str(), k);
    result = slices[i].write_cel(file_name, box);
    if (result == -10) return -10;
    if (result != 0) {
      report_unwritable(file_name);
      return -1;
    }
  }
  return result;
}
