// SPDX-License-Identifier: GPL-3.0-or-later
// Space-group expansion: the asymmetric unit of a cell through the template operators and the
// lattice centring into the whole cell, in fractional and then cartesian coordinates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/data_files.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "sample/site_grid.h"
#include "sample/spacegroup.h"
#include "sample/unitcell_cl.h"

namespace {
// Field i of a "|"-separated template line (a run of "|" is one separator) up to the line end,
// or, with to_end, from field i to the end of the line.
std::string template_field(const std::string& line, int i, bool to_end) {
  size_t p = 0;
  for (int f = 0; f < i; ++f) {
    p = line.find('|', p);
    if (p == std::string::npos) return "";
    while (p < line.size() && line[p] == '|') ++p;
  }
  if (to_end) return line.substr(p);
  const size_t e = line.find('|', p);
  return line.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// Brings a fractional coordinate into [0, 1) by one step each way.
double wrap_once(double v) {
  if (v < 0) v += 1;
  if (v >= 1) v -= 1;
  return v;
}

}  // namespace

void SliceList::add_operator_images(const std::vector<atom_>& work, const std::string& op, const char* shown) {
  periodic_site_grid kept(atoms);
  expansion_trace trace;
  add_operator_images(work, op, shown, kept, trace);
  trace.finish();
}

// Same site in fractional coordinates counts 0 and 1 as the same plane: a rounding error of an
// operator must not leave a copy at 0.9999999 beside one at 0. kept indexes the atoms so far.
void SliceList::add_operator_images(const std::vector<atom_>& work, const std::string& op, const char* shown,
                                    periodic_site_grid& kept, expansion_trace& trace) {
  for (const atom_& at : work) {
    const bool traced = trace.next();
    const auto r = apply_operator(op.c_str(), static_cast<float>(at.x), static_cast<float>(at.y),
                                  static_cast<float>(at.z), traced);
    if (traced) std::printf("simmetria %s \n", shown);
    // The position alone is looked up; the atom (with its alternatives) is copied only when kept.
    atom_ image;
    image.x = wrap_once(r[0]);
    image.y = wrap_once(r[1]);
    image.z = wrap_once(r[2]);
    if (kept.has_site(atoms, image)) continue;
    atom_ copy = at;
    copy.x = image.x;
    copy.y = image.y;
    copy.z = image.z;
    kept.add(copy, n_atoms());
    atoms.push_back(std::move(copy));
  }
}

bool SliceList::has_site_before(const atom_& a, int n) const {
  n = std::min(n, n_atoms());
  for (int i = 0; i < n; ++i)
    if (atoms[i].same_site(a)) return true;
  return false;
}

int SliceList::expand_space_group(unitcell_cl& cell) {
  std::vector<std::string> lines;
  if (!read_text_lines(dozeru_path("templato.txt"), lines)) {
    std::printf("file not found...\n");
    return -1;
  }
  std::vector<atom_> work(cell.asym_atoms.begin(),
                          cell.asym_atoms.begin() + std::min<int>(std::max(cell.n_asym, 0), cell.asym_atoms.size()));

  // The first line from `from` on that begins with key (or, with block_end, with '#'); its index,
  // or lines.size() when none does.
  const auto find = [&lines](size_t from, const std::string& key, bool block_end = false) {
    for (size_t k = from; k < lines.size(); ++k)
      if (lines[k].compare(0, key.size(), key) == 0 || (block_end && !lines[k].empty() && lines[k][0] == '#')) {
        return k;
      }
    return lines.size();
  };
  size_t at = find(0, "HMSymbol|" + std::to_string(cell.space_group));
  for (int s = 1; at < lines.size() && s < cell.setting; ++s) {
    at = find(at + 1, "HMSymbol|");
    if (at < lines.size()) std::printf("check aux=%s \n", lines[at].c_str());
  }
  // The group number of the settings' line, read whole: a field that is no number is no match.
  int group = 0;
  const std::string key = at < lines.size() ? lines[at] : std::string();
  const std::string group_text = at < lines.size() ? template_field(key, 1, false) : std::string();
  const bool group_read = read_number_token(group_text, group);
  if (at == lines.size() || !group_read || group != cell.space_group) {
    std::printf("space group %d setting %d not in templato.txt\n", cell.space_group, cell.setting);
    return -3;
  }
  const std::string hm = template_field(key, 6, true);

  for (const atom_& at : work) std::printf("\n %s %f %f %f", at.symbol, at.x, at.y, at.z);
  int count = static_cast<int>(work.size());
  if (!add_centr(hm.c_str(), &work, count)) {
    std::printf("unknown centring %s\n", hm.c_str());
    return -4;
  }
  std::snprintf(cell.hm_symbol, sizeof cell.hm_symbol, "%s", hm.c_str());
  std::printf("\n Dopo add_centr ");
  for (const atom_& at : work) std::printf("\n %s %f %f %f", at.symbol, at.x, at.y, at.z);

  // The operator lines follow the settings' line, up to a line that is no operator.
  size_t op_line = find(at + 1, "rps", true);
  if (op_line < lines.size()) std::printf("check aux=%s \n", lines[op_line].c_str());
  // The supercell is rebuilt in place; a template that ends early gives the atoms back.
  std::vector<atom_> previous = std::move(atoms);
  atoms.clear();
  // One operator gives each distinct work site at most once; the list grows past that as the other
  // operators add images (reserving for every operator of every row would ask for far more than a
  // cell of many repeated rows ends with).
  atoms.reserve(distinct_sites(work));
  periodic_site_grid kept(atoms);
  expansion_trace trace;
  int result = op_line < lines.size() ? 0 : -2;  // the file ended before an operator or a closing line
  while (op_line < lines.size() && lines[op_line].compare(0, 3, "rps") == 0) {
    const std::string& current = lines[op_line];
    size_t bar = current.find('|');
    if (bar != std::string::npos) bar = current.find('|', bar + 1);
    const std::string op = bar == std::string::npos ? std::string() : current.substr(bar + 1);
    add_operator_images(work, op, op.c_str(), kept, trace);
    if (++op_line == lines.size()) result = -2;
  }
  trace.finish();
  if (atoms.empty()) result = -2;  // a block without operators
  if (result == -2) {
    atoms = std::move(previous);
    return -2;
  }

  const mat3D m = fractional_to_cartesian(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);
  for (atom_& at : atoms) at.set_pos(m * at.get_pos());
  cell.atoms = atoms;
  cell.n_atoms = n_atoms();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) box.cell.m[i][j] = m.m[j][i];
  for (int i = 0; i < 3; ++i) box.size[i] = m.m[i][i];
  reset_cell_box_origin();
  return 0;
}
