// SPDX-License-Identifier: GPL-3.0-or-later
// Every text format of the sample readers against the ways a file can be written without changing
// what it says (byte-order mark, line ends, blank and comment lines, tabs, the last line's end, an
// upper-case name): each reads exactly as the plain file. One malformed line among good ones is
// refused with a message naming its line, and the store the reader fills stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "sample/fs_conversion.h"
#include "sample/matprop.h"
#include "sample/sample_cl1.h"
#include "sample/sample_file_commands.h"
#include "sample/slicelist.h"
#include "sample/unitcell_cl.h"
#include "tests/support/text_variants.h"
#include "test_helpers.h"

namespace {

// What one reading left: whether it was taken, the store before and after, and what was said.
struct outcome {
  bool ok = false;
  std::string before, after, said;
};

struct row {
  const char* format;
  std::string plain;
  std::string file;
  textvariants::options options;
  std::function<outcome(const std::string& path)> read;
  // Where the malformed line goes when it differs from where blank lines may stand (a fixed block
  // of lines that takes no blank line but can hold a wrong one).
  std::size_t malformed_from = static_cast<std::size_t>(-1);
  bool upper_case = true;  // false for a file looked up under a fixed name
  // The malformed line is named and passed over, the other lines taken (the caller says so): it
  // must then read as the plain file, which lacks that line.
  bool passes_over_named_line = false;
  // The store after reading the header alone, where an empty store means something.
  std::optional<std::string> empty = std::nullopt;
};

std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

std::string atoms_text(const SliceList& s) {
  std::string t = "n=" + std::to_string(s.n_atoms()) + "\n";
  for (const atom_& a : s.atoms) {
    t += std::string(a.symbol) + fmt(" %.6f", a.x) + fmt(" %.6f", a.y) + fmt(" %.6f", a.z) + fmt(" o%.4f", a.occupancy) +
         fmt(" dw%.5f", a.dw) + " alt" + std::to_string(a.n_alternatives()) + "\n";
    for (const atom_& alt : a.alternatives) t += std::string(" ") + alt.symbol + fmt(" o%.4f", alt.occupancy) + "\n";
  }
  return t;
}

std::string box_text(const SliceList& s) {
  std::string t;
  for (int k = 0; k < 3; ++k) t += fmt(" lim%.6f", s.box.lim[k]) + fmt(" size%.6f", s.box.size[k]);
  return t + fmt(" th%.6f", s.box.th) + " slices" + std::to_string(s.box.nslices) + "\n";
}

std::string sample_text(const SliceList& s) { return atoms_text(s) + box_text(s); }

std::string cell_text(const unitcell_cl& c) {
  std::string t = fmt("%.5f", c.a) + fmt(" %.5f", c.b) + fmt(" %.5f", c.c) + fmt(" %.4f", c.alpha) +
                  fmt(" %.4f", c.beta) + fmt(" %.4f", c.gamma) + " g" + std::to_string(c.space_group) + " s" +
                  std::to_string(c.setting) + " asym" + std::to_string(c.asym_atoms.size()) + "\n";
  for (const atom_& a : c.asym_atoms)
    t += std::string(a.symbol) + fmt(" %.6f", a.x) + fmt(" %.6f", a.y) + fmt(" %.6f", a.z) +
         fmt(" o%.4f", a.occupancy) + fmt(" dw%.5f", a.dw) + " alt" + std::to_string(a.n_alternatives()) + "\n";
  return t;
}

// A supercell that is not what any file of the table holds: a refused file must leave it so.
SliceList held_sample() {
  SliceList s;
  s.atoms.push_back(make_atom("Au", 1, 2, 3));
  s.box = make_box(7, 8, 9, 3);
  return s;
}

template <class Fn>
std::string console_of(Fn fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

outcome read_sample_file(const std::string& path) {
  SliceList s = held_sample();
  outcome o;
  o.before = sample_text(s);
  o.said = console_of([&] { o.ok = open_sample_file(s, path, {}) == 0; });
  o.after = sample_text(s);
  return o;
}

outcome read_at_file(const std::string& path) {
  SliceList s = held_sample();
  outcome o;
  o.before = sample_text(s);
  o.said = console_of([&] { o.ok = open_sample_kind(path) == sample_file_kind::mactempas_at && s.read_at(path) == 0; });
  o.after = sample_text(s);
  return o;
}

const char* vff_positions = "1.5 2.5 3.5\n4.25 5.25 6.25\n0.5 0.75 1.0\n";
const char* vff_types = "0 0 0 13\n0 0 0 7\n0 0 0 5\n";

outcome read_vff_pair(const std::string& path, const char* other_text, char other_end) {
  std::string other = path;
  other.back() = other_end;
  write_text(other, other_text);
  SliceList s = held_sample();
  outcome o;
  o.before = sample_text(s);
  o.said = console_of([&] { o.ok = open_sample_kind(path) == sample_file_kind::vff && s.read_vff(path) == 0; });
  o.after = sample_text(s);
  return o;
}

outcome read_txt_cell_file(const std::string& path) {
  SliceList s = held_sample();
  unitcell_cl cell;
  outcome o;
  o.before = sample_text(s) + cell_text(cell);
  o.said = console_of([&] { o.ok = open_sample_kind(path) == sample_file_kind::txt_cell && s.read_txt_cell(path, cell) == 0; });
  o.after = sample_text(s) + cell_text(cell);
  return o;
}

outcome read_uce_file(const std::string& path) {
  unitcell_cl cell;
  cell.a = 3;
  outcome o;
  o.before = cell_text(cell);
  o.said = console_of([&] { o.ok = cell.read_cell_file(path) == 0; });
  o.after = cell_text(cell);
  return o;
}

outcome read_cif_file(const std::string& path) {
  SliceList s = held_sample();
  unitcell_cl cell;
  outcome o;
  o.before = sample_text(s) + cell_text(cell);
  o.said = console_of([&] { o.ok = s.read_cif(path, cell) >= 0; });
  o.after = sample_text(s) + cell_text(cell);
  return o;
}

std::string recipe_text(Sample_cl1& r) {
  std::string t = "cells" + std::to_string(r.n_cell_types()) + " rules" + std::to_string(r.n_substitutions()) +
                  " type" + std::to_string(r.lattice.lattice_type) + "\n";
  char text[256];
  for (int i = 0; i < r.n_cell_types(); ++i) {
    r.cell_text(text, i);
    t += std::string(text) + "\n";
  }
  for (int i = 0; i < r.n_substitutions(); ++i) {
    text[0] = '\0';
    r.substitution_text(text, i);
    t += std::string(text) + "\n";
  }
  for (int i = 0; i < r.lattice.n_layers(); ++i) {
    for (int j = 0; j < r.lattice.n_sites(); ++j) t += fmt(" %.5f", r.lattice.ezz_at(i, j));
    t += "\n";
  }
  return t;
}

outcome read_recipe_file(const std::string& path) {
  Sample_cl1 r;
  r.lattice.copy_from(builtin_lattice(0));
  r.set_cell_text("Zn Se Zn Se ", 0);
  r.lattice.extend_layers(1);
  outcome o;
  o.before = recipe_text(r);
  o.said = console_of([&] { o.ok = open_sample_kind(path) == sample_file_kind::recipe && r.read_file(path.c_str()) == 0; });
  o.after = recipe_text(r);
  return o;
}

std::string materials_text(const matproplist& m) {
  std::string t = "total" + std::to_string(m.total()) + " cubic" + std::to_string(m.cubic()) + " hex" +
                  std::to_string(m.hexagonal()) + "\n";
  for (int i = 0; i < m.total(); ++i) {
    const matprop p = m.get(i);
    t += fmt("%.5f", p.lattice_a()) + fmt(" %.5f", p.lattice_c());
    for (int k = 0; k < 6; ++k) t += fmt(" %.4f", p.elastic_constant(k));
    t += "\n";
  }
  for (const char* pair : {"Ga As", "In As", "Ga N"})
    t += std::string(pair) + " at " + std::to_string(m.find_pair(std::string(pair).substr(0, 2).c_str(), pair + 3, pair[3] == 'N')) + "\n";
  return t;
}

outcome read_materials_file(const std::string& path) {
  write_text("held_materials.txt", "Zn Se 5.6676 85.9 50.6 40.6\n");
  matproplist m;
  outcome o;
  console_of([&] { m.read_file("held_materials.txt"); });
  o.before = materials_text(m);
  o.said = console_of([&] { o.ok = m.read_file(path.c_str()) == 0; });
  if (!o.ok) o.said += m.problems();
  o.after = materials_text(m);
  return o;
}

std::string waller_text() {
  std::string t;
  for (const auto& [z, v] : fs_state.waller_list) t += std::to_string(z) + fmt(" %.5f\n", v);
  return t;
}

outcome read_waller_file(const std::string&) {
  fs_state.waller_list = {{79, 0.0123f}};
  outcome o;
  o.before = waller_text();
  o.said = console_of([&] { o.ok = fs_read_waller_list() >= 0; });
  o.after = waller_text();
  return o;
}

std::string recipe_plain() {
  Sample_cl1 s;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As Ga As ", 0);
  s.set_cell_text("Al As Al As ", 1);
  s.lattice.extend_layers(2);
  s.lattice.set_ezz(1.0277, 1, 2);
  s.set_n_substitutions(1);
  s.set_substitution_text("1,0,In,0.8,0.2", 0);
  console_of([&] { s.write_file("plain_recipe.ste"); });
  return file_text("plain_recipe.ste");
}

textvariants::options opts(std::size_t free_from, const char* comment, const char* malformed, bool tabs = true) {
  textvariants::options o;
  o.free_from = free_from;
  o.comment = comment;
  o.malformed = malformed;
  o.tabs = tabs;
  return o;
}

// Seven header lines, the last the atom count; the atoms; the operators.
textvariants::options at_options() {
  textvariants::options o = opts(17, "", "3 Si 0.1 abc 0.3 0.5 1");
  o.header_lines = 7;
  o.count_line = 6;
  o.last_record = 8;
  return o;
}

std::vector<row> table() {
  return {
      // The box line and the sizes line stand first; atom lines, blank lines and lines without an
      // atomic number (comments) follow, up to the end mark -1.
      {"krk sample", "sl_th= 2.000000  lim= 0.000000 0.000000 0.000000\n    4.000000 4.000000 4.000000\n"
                     "  14  0.10000000  0.20000000  0.30000000  1.0  0.0050\n"
                     "  8  1.50000000  2.50000000  3.50000000  0.5  0.0100\n  -1\n",
       "s.krk", textvariants::with_last_record(opts(2, "#", "  14  1.0  abc  2.0  1.0  0.0"), 3), read_sample_file},
      // A coordinate file in the numbered layout under another name is read as one.
      {"numbered layout", "title line\n    4.000000 4.000000 4.000000\n  14  0.10000000  0.20000000  0.30000000  1.0  0.0050\n"
                          "  8  1.50000000  2.50000000  3.50000000  1.0  0.0100\n  -1\n",
       "s.dat", textvariants::with_last_record(opts(2, "#", "  14  1.0  abc  2.0  1.0  0.0"), 3), read_sample_file},
      // The count and the title line are fixed; the title is free text, so tabs do not apply to it
      // (the box on it is read as blank-separated fields all the same).
      {"xyz coordinates", "2\nlim= 0.000000 0.000000 0.000000 --    4.000000 4.000000 4.000000\n"
                          "Si 0.10000000 0.20000000 0.30000000\nO 1.50000000 2.50000000 3.50000000\n",
       "s.xyz", textvariants::with_count(opts(2, "#", "Si 1.0 abc 2.0"), 0), read_sample_file},
      // Every line up to the operators has its place; the format has no comment mark.
      {".at crystal", "a title\nsecond line\n4.0 5.0 6.0 90 90 90\nfourth\nfifth\n2 2\n2\n"
                      "1 Si 0.1 0.2 0.3 0.5 1\n2 O 0.25 0.3 0.35 0.4 1\n"
                      "m1\nm2\nm3\nm4\nm5\nm6\nm7\nm8\nx,y,z\n-x,-y,-z\n",
       "c.at", at_options(), read_at_file, 7},
      // Positions and types pair line by line: no line may be added inside either file.
      {".vff positions", vff_positions, "p.vff", textvariants::with_header(opts(3, "", "1.0 abc 3.0"), 0),
       [](const std::string& p) { return read_vff_pair(p, vff_types, '0'); }, 0},
      {".vf0 types", vff_types, "p.vf0", textvariants::with_header(opts(3, "", "0 0 0 x"), 0),
       [](const std::string& p) { return read_vff_pair(p, vff_positions, 'f'); }, 0},
      // Lines are found by their keys; the group symbol is free text after the last bar.
      {"| cell text", "HMSymbol|221|1|0|0| P m -3 m\n"
                      "atom|0|Si,a,0.000000,0.000000,0.000000,0.005000,1.0000,0.050000\n"
                      "atom|1|O,a,0.500000,0.500000,0.500000,0.004000,1.0000,0.050000\n"
                      "rps|0|x,y,z\nrps|1|-x,-y,-z\n"
                      "lattice|0|0.4\nlattice|1|0.5\nlattice|2|0.6\nlattice|3|90\nlattice|4|90\nlattice|5|90\n",
       "c.txt", opts(0, "#", "atom|x|O,a,0.5,0.5,0.5,0.004,1.0,0.05"), read_txt_cell_file},
      // The atom lines follow the CELL line without a gap; the format has no comment mark.
      {".uce cell", "NATOM   2\nCELL   4.000000   5.000000   6.000000   90.000000   90.000000   90.000000\n"
                    "Si   14   0.100000   0.200000   0.300000   1.000000   0.005000   0\n"
                    "O   8   0.250000   0.300000   0.350000   1.000000   0.004000   0\nRGNR   1\nSTN   1\n",
       "c.uce",
       textvariants::with_last_record(
           textvariants::with_count(textvariants::with_header(opts(4, "", "Si   14   0.1   abc   0.3   1.0   0.005   0"), 2), 0), 3),
       read_uce_file, 2},
      {"CIF", "data_test\n_cell_length_a 4.0\n_cell_length_b 5.0\n_cell_length_c 6.0\n_cell_angle_alpha 90\n"
              "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n"
              "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
              "Si1 0.1 0.2 0.3\nO1 0.25 0.3 0.35\n",
       "c.cif", textvariants::with_header(opts(0, "#", "Si2 0.1 abc 0.3"), 13), read_cif_file, 13},
      // The header line is fixed; the format has no comment mark.
      {".ste recipe", recipe_plain(), "r.ste", opts(1, "", "Qq Ga As Ga"), read_recipe_file},
      // A line that is no entry is named and passed over: the builders take the other materials.
      // A cut line is such a line (the malformed variant shows it).
      {"materials file", "CUBIC\nGa As 5.6533 118.8 53.8 59.4\nIn As 6.0583 83.29 45.26 39.59\n#HEXAGONAL\n"
                         "Ga N 3.189 5.185 390.0 145.0 398.0 106.0 105.0\n",
       "materials.txt", textvariants::uncut(textvariants::with_header(opts(0, "#", "Al As 5.6611 abc 57.0 58.9"), 1)), read_materials_file, static_cast<std::size_t>(-1),
       true, true},
      // Looked up under its fixed name: an upper-case name does not apply. No comment mark.
      {"Debye-Waller list", "14 0.076\n31 0.05\n33 0.06\n", "waller.dat", opts(0, "", "30 abc"), read_waller_file,
       static_cast<std::size_t>(-1), false},
  };
}

}  // namespace

TEST(SampleReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  for (const row& r : table()) {
    SCOPED_TRACE(r.format);
    write_text(r.file, r.plain);
    const outcome plain = r.read(r.file);
    ASSERT_TRUE(plain.ok) << r.format << " plain file refused:\n" << plain.said;
    ASSERT_NE(plain.after, plain.before) << r.format << ": the plain file changed nothing";
    std::vector<textvariants::variant> variants = textvariants::variants_of(r.plain, r.options);
    if (r.malformed_from != static_cast<std::size_t>(-1)) {
      textvariants::options m = r.options;
      m.free_from = r.malformed_from;
      // Within a fixed block no blank or comment line may stand before the malformed line.
      m.gaps_before_malformed = r.malformed_from >= r.options.free_from;
      std::erase_if(variants, [](const textvariants::variant& v) { return v.must_refuse; });
      for (const textvariants::variant& v : textvariants::variants_of(r.plain, m))
        if (v.must_refuse) variants.push_back(v);
    }
    for (const textvariants::variant& v : variants) {
      write_text(r.file, v.text);
      if (v.must_refuse || v.may_be_empty) marvitel::testing::respond_message(ui::mrOk);
      const outcome got = r.read(r.file);
      marvitel::testing::clear_answers();
      if (v.may_be_empty && !got.ok) {
        EXPECT_EQ(got.after, got.before) << r.format << " / " << v.name << ": the store changed";
        EXPECT_FALSE(got.said.empty()) << r.format << " / " << v.name << ": refused without a word";
      } else if (v.may_be_empty) {
        EXPECT_TRUE(r.empty && got.after == *r.empty) << r.format << " / " << v.name << ": reads as\n" << got.after;
      } else if (v.must_refuse) {
        EXPECT_FALSE(got.ok) << r.format << " / " << v.name << ": accepted";
        EXPECT_EQ(got.after, r.passes_over_named_line ? plain.after : got.before)
            << r.format << " / " << v.name << (r.passes_over_named_line ? ": the other lines read otherwise" : ": the store changed");
        EXPECT_TRUE(textvariants::names_place(got.said, v))
            << r.format << " / " << v.name << ": the refusal does not name line " << v.bad_line << ":\n" << got.said;
      } else {
        EXPECT_TRUE(got.ok) << r.format << " / " << v.name << ": refused\n" << got.said;
        EXPECT_EQ(got.after, plain.after) << r.format << " / " << v.name << ": reads otherwise";
      }
    }
    if (r.upper_case) {
      const std::string upper = textvariants::upper_extension(r.file);
      write_text(upper, r.plain);
      // A pair of files: the other one under an upper-case name too.
      const outcome got = r.read(upper);
      EXPECT_TRUE(got.ok) << r.format << " / upper-case name " << upper << ": refused\n" << got.said;
      EXPECT_EQ(got.after, plain.after) << r.format << " / upper-case name " << upper;
    }
  }
}

// A coordinate far beyond any sample would be sliced into more slices than can be made: the line
// is named and the supercell kept.
TEST(SampleReaderTable, CoordinateFileWithAPositionBeyondTenMicrometresIsRefusedNamingTheLine) {
  write_text("far.xyz", "Si 0.1 0.2 0.3\nO 0.1 0 11111111111\n");
  marvitel::testing::respond_message(ui::mrOk, "far.xyz: line 2 holds a position beyond");
  const outcome got = read_sample_file("far.xyz");
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.after, got.before);
}
