// SPDX-License-Identifier: GPL-3.0-or-later
// File menu engine of OpenSample, SaveSample and Save Cells for the supercell kinds.
#include "sample/sample_file_commands.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "foundation/file_patterns.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "platform/ui/application.h"

namespace {

bool ends_in_at(const std::string& name) { return ends_with_nocase(name, ".at"); }

// A token read whole as one finite decimal number ("nan", "inf", "0x10", "5abc" are none).
bool whole_number(const std::string& t, double& v) { return read_number_token(t, v); }

// Numbers of a line, or an empty list when some token is not a number.
std::vector<double> numbers_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> out;
  std::string t;
  while (in >> t) {
    double v;
    if (!whole_number(t, v)) return {};
    out.push_back(v);
  }
  return out;
}

}  // namespace

sample_file_kind open_sample_kind(const std::string& name) {
  const std::string e = file_ending(name);
  if (ending_is(e, ".ste") || ending_is(e, ".sa1")) return sample_file_kind::recipe;
  if (ending_is(e, ".krk")) return sample_file_kind::krk;
  if (ending_is(e, ".txt")) return sample_file_kind::txt_cell;
  if (ends_in_at(name)) return sample_file_kind::mactempas_at;
  if (ending_is(e, ".vf0") || ending_is(e, ".vff")) return sample_file_kind::vff;
  return sample_file_kind::coordinates;
}

sample_file_kind save_sample_kind(const std::string& name) {
  const std::string e = file_ending(name);
  if (ending_is(e, ".ste") || ending_is(e, ".sa1")) return sample_file_kind::recipe;
  if (ends_in_at(name)) return sample_file_kind::mactempas_at;
  if (e.size() == 4 && ending_is(e.substr(0, 3), ".xy")) return sample_file_kind::xyz;
  return sample_file_kind::krk;
}

bool is_numbered_layout(const std::string& path) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines) || lines.size() < 3) return false;
  // The title and the sizes stand on lines 1 and 2; the first atom is the first line after them
  // that is neither blank nor a comment, as the reader passes those over.
  size_t k = 2;
  while (k < lines.size() && blank_or_comment(lines[k])) ++k;
  if (k == lines.size()) return false;
  const std::vector<double> sizes = numbers_of(lines[1]);
  const std::vector<double> atom = numbers_of(lines[k]);
  return sizes.size() == 3 && atom.size() >= 4 && atom[0] >= 1 && atom[0] == static_cast<int>(atom[0]);
}

int open_sample_file(SliceList& supercell, const std::string& path, const sample_open_options& options) {
  return read_sample(supercell, path, open_sample_kind(path), options);
}

int read_sample(SliceList& supercell, const std::string& path, sample_file_kind kind,
                const sample_open_options& options) {
  if (kind == sample_file_kind::krk || (kind == sample_file_kind::coordinates && is_numbered_layout(path))) {
    if (supercell.read_krk(path) != 0) return -1;
    if (options.limit_box) options.limit_box(supercell);
    if (supercell.group_partial_sites() == -2) {
      Application.message_box(path + ": the species of one site add up to more than a whole atom (the console names "
                                     "it); the sample was not changed",
                              "guarda", ui::mbOk);
      return -1;
    }
    return 0;
  }
  if (kind == sample_file_kind::coordinates)
    return supercell.read_coords(path, options.xyzunits, options.skip_xyz, options.skipname);
  return sample_kind_not_handled;
}

int save_sample_file(SliceList& supercell, const std::string& path) {
  return write_sample(supercell, path, save_sample_kind(path));
}

int write_sample(SliceList& supercell, const std::string& path, sample_file_kind kind) {
  switch (kind) {
    case sample_file_kind::xyz: return supercell.write_xyz(path);
    case sample_file_kind::krk: return supercell.write_krk(path, 0);
    default: return sample_kind_not_handled;
  }
}

int save_cel_files(SliceList& supercell, std::string& name) {
  const int r = supercell.write_cel_files(name);
  if (r == -10) Application.message_box("wrong cell orientation for EMS", "guarda", ui::mbOk);
  return r;
}
