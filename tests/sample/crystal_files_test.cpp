// SPDX-License-Identifier: GPL-3.0-or-later
// Crystal files of other programs: ".at" round trips, the "|" cell text, ".vf0"/".vff" pairs and
// CIF cells (own fixtures and the shared real files, expanded to their known atom counts).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sample/slicelist.h"
#include "sample/space_group_symbols.h"
#include "sample/spacegroup.h"
#include "sample/unitcell_cl.h"
#include "simulation/param_cl.h"
#include "tests/sample/test_helpers.h"
#include "../support/paths.h"

namespace fs = std::filesystem;

namespace {

struct quiet {
  quiet() { testing::internal::CaptureStdout(); }
  ~quiet() { testing::internal::GetCapturedStdout(); }
};

std::map<std::string, int> species(const SliceList& s) {
  std::map<std::string, int> out;
  for (const atom_& a : s.atoms) {
    std::string t(a.symbol);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    out[t]++;
  }
  return out;
}

// No two atoms of the cell at one site, 0 and 1 counting as one plane (fractional coordinates
// recovered through the inverse cell matrix).
bool every_site_once(const unitcell_cl& cell) {
  const mat3D m = fractional_to_cartesian(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);
  mat3D cof, inv;
  cof.cofactor_matrix(m);
  inv.transpose_from(cof);
  const double det = m.det();
  std::vector<vect3D> f;
  for (const atom_& a : cell.atoms) {
    vect3D v = inv * a.get_pos();
    v *= 1 / det;
    f.push_back(v);
  }
  for (size_t i = 0; i < f.size(); ++i)
    for (size_t j = i + 1; j < f.size(); ++j) {
      double d[3] = {f[i].x - f[j].x, f[i].y - f[j].y, f[i].z - f[j].z};
      bool same = true;
      for (double& c : d) {
        c -= std::floor(c + 0.5);
        same = same && std::fabs(c) < 0.002;
      }
      if (same) return false;
    }
  return true;
}

std::string realdata_cif(const std::string& name) {
  const std::string p = testpaths::shared("realdata/cif/" + name);
  if (fs::exists(p)) return p;
  const char* env = std::getenv("MARVITEL_SHARED_DIR");
  return env ? std::string(env) + "/realdata/cif/" + name : p;
}

}  // namespace

TEST(AtFile, WriteReadRoundTripWithBothLineEnds) {
  SliceList s;
  s.atoms = {make_atom("Si", 0, 0, 0), make_atom("O", 1.0, 2.0, 1.5), make_atom("Si", 2.0, 1.0, 3.0)};
  s.box = make_box(4, 4, 6, 3);
  Param_cl p;
  for (int cr : {0, 1}) {
    SCOPED_TRACE(cr);
    quiet q;
    ASSERT_EQ(s.write_at("c.at", cr, p), 0);
    const std::string text = file_text("c.at");
    EXPECT_EQ(text.find(cr ? '\n' : '\r'), std::string::npos);
    SliceList back;
    ASSERT_EQ(back.read_at("c.at"), 0);
    EXPECT_EQ(back.n_slices(), 2);
    EXPECT_DOUBLE_EQ(back.box.th, 3.0);
    ASSERT_EQ(back.n_atoms(), 3);
    EXPECT_EQ(species(back), (std::map<std::string, int>{{"O", 1}, {"Si", 2}}));
    // Grouped by element: Si, Si, O. The atom at the origin comes back at the origin.
    EXPECT_DOUBLE_EQ(back.atom(0).x, 0.0);
    EXPECT_DOUBLE_EQ(back.atom(0).z, 0.0);
    EXPECT_NEAR(back.atom(1).x, 2.0, 1e-5);
    EXPECT_NEAR(back.atom(2).y, 2.0, 1e-5);
    EXPECT_EQ(back.name, "c.at");
  }
}

// Header counts and cell lengths are read whole: a token that is no number refuses the file naming
// its line ("4abc" was read as 4, "2.5" operators as 2, "3x" atoms as 3).
TEST(AtFile, HeaderTokensThatAreNoNumbersNameTheirLine) {
  SliceList written;
  written.atoms = {make_atom("Si", 0, 0, 0), make_atom("O", 1.0, 2.0, 1.5)};
  written.box = make_box(4, 4, 6, 3);
  {
    quiet q;
    ASSERT_EQ(written.write_at("good.at", 0, Param_cl()), 0);
  }
  std::vector<std::string> lines;
  {
    std::istringstream in(file_text("good.at"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_GT(lines.size(), 7u);
  // Line 3 holds the cell lengths, line 6 the operator and slice counts, line 7 the atom count.
  struct bad_case {
    size_t line;
    const char* first_token;
    const char* said;
  } cases[] = {{2, "4abc", "line 3: the cell \"4abc\""},
               {5, "2.5", "line 6: the operator and slice counts"},
               {5, "x", "line 6: the operator and slice counts \"x\""},
               {6, "3x", "line 7: the atom count \"3x\""}};
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.first_token);
    std::vector<std::string> changed = lines;
    std::string& l = changed[c.line];
    const size_t b = l.find_first_not_of(' '), e = l.find(' ', b);
    l = l.substr(0, b) + c.first_token + (e == std::string::npos ? "" : l.substr(e));
    std::string text;
    for (const std::string& x : changed) text += x + "\n";
    write_text("bad.at", text);
    SliceList s;
    s.atoms = {make_atom("Si", 1, 1, 1)};
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.read_at("bad.at"), -1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(std::string("bad.at: ") + c.said), std::string::npos) << said;
    EXPECT_EQ(s.n_atoms(), 1);
  }
  SliceList back;
  quiet q;
  EXPECT_EQ(back.read_at("good.at"), 0);
  EXPECT_EQ(back.n_atoms(), 2);
}

// The column after an atom's position is its B factor (A^2): it becomes the atom's Debye-Waller
// displacement u = sqrt(B / (8 pi^2)) (python: math.sqrt(0.5 / (8 * math.pi ** 2)) = 0.0795774715
// for B = 0.5); an atom line without it reads u = 0. A B that is no number, or negative, refuses
// the file naming the line.
TEST(AtFile, AtomBFactorsBecomeTheirDebyeWallerValues) {
  const std::string head = "f\n1\n4 4 4 90 90 90\n1.97\n0 0 1\n1 1\n2 2\n";
  const std::string tail = "\n\n\n\n\n\n\n\nx,y,z\n";
  write_text("b.at", head + "1 Si 0 0 0 0.5 1\n2 O 0.5 0.5 0.5\n" + tail);
  SliceList s;
  {
    quiet q;
    ASSERT_EQ(s.read_at("b.at"), 0);
  }
  ASSERT_EQ(s.n_atoms(), 2);
  EXPECT_NEAR(s.atom(0).dw, 0.0795774715, 1e-10);
  EXPECT_EQ(s.atom(1).dw, 0);
  for (const char* b : {"-0.5", "abc"}) {
    SCOPED_TRACE(b);
    write_text("bad.at", head + "1 Si 0 0 0 " + b + " 1\n2 O 0.5 0.5 0.5\n" + tail);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.read_at("bad.at"), -1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("bad.at: line 8: atom Si has a B factor that is no number of 0 or more"), std::string::npos)
        << said;
    EXPECT_EQ(s.n_atoms(), 2);
  }
}

// The file's fractions start at the box's lower corner: a cluster about the origin (box from -5)
// keeps its Au-Au distance of 2.0 A, where (-1, 0, 0) came back at (9, 0, 0). Atoms on the upper
// faces of a box fitted to their extremes would fall onto the lower faces' sites: refused. A right
// angle of a cell built in single precision is written 90.000000.
TEST(AtFile, WriterTakesTheBoxCornerAndRefusesAtomsOnUpperFaces) {
  SliceList cluster;
  cluster.atoms = {make_atom("Au", -1, 0, 0), make_atom("Au", 1, 0, 0)};
  cluster.box = make_box(10, 10, 10, 5);
  for (int i = 0; i < 3; i++) cluster.box.lim[i] = -5;
  SliceList back;
  {
    quiet q;
    ASSERT_EQ(cluster.write_at("cluster.at", 0, Param_cl()), 0);
    ASSERT_EQ(back.read_at("cluster.at"), 0);
  }
  ASSERT_EQ(back.n_atoms(), 2);
  EXPECT_NEAR(std::fabs(back.atom(1).x - back.atom(0).x), 2.0, 1e-5);
  EXPECT_NEAR(back.atom(0).y, 5.0, 1e-5);

  SliceList grid;  // 3 x 3 x 2 atoms 2 A apart, the box their extremes
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 2; k++) grid.atoms.push_back(make_atom("Si", 2 * i, 2 * j, 2 * k));
  grid.box = make_box(4, 4, 2, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(grid.write_at("grid.at", 0, Param_cl()), -1);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("cannot write grid.at: 14 atoms"), std::string::npos) << said;  // 18 - 2 x 2 x 1
  EXPECT_FALSE(fs::exists("grid.at"));
  grid.box = make_box(6, 6, 4, 2);  // the period of the grid: every atom once
  {
    quiet q;
    ASSERT_EQ(grid.write_at("grid.at", 0, Param_cl()), 0);
    ASSERT_EQ(back.read_at("grid.at"), 0);
  }
  EXPECT_EQ(back.n_atoms(), 18);

  SliceList hex;
  hex.atoms = {make_atom("Zn", 0, 0, 0)};
  const mat3D m = fractional_to_cartesian(3.2496f, 3.2496f, 5.2065f, 90, 90, 120);
  hex.box = make_box(m.m[0][0], m.m[1][1], m.m[2][2], 5.2065 / 2);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) hex.box.cell.m[i][j] = m.m[j][i];
  {
    quiet q;
    ASSERT_EQ(hex.write_at("hex.at", 0, Param_cl()), 0);
  }
  EXPECT_NE(file_text("hex.at").find(" 90.000000 90.000000 120.000000\n"), std::string::npos) << file_text("hex.at");
}

// The operators the count announces must all be there and be operators: blank lines are passed
// over, a missing operator or a line that is none ("junk", which put Cl on top of Na) refuses the
// file naming it.
TEST(AtFile, OperatorLinesAreCountedAndChecked) {
  const std::string head = "f\n1\n4 4 4 90 90 90\n1.97\n0 0 1\n";
  const std::string atoms = "2 2\n1 Na 0 0 0\n2 Cl 0.5 0.5 0.5\n\n\n\n\n\n\n\n\n";
  write_text("ops.at", head + "2 2\n" + atoms + "x,y,z\n\n-x+1/2,-y,z+1/2\n");
  SliceList s;
  {
    quiet q;
    ASSERT_EQ(s.read_at("ops.at"), 0);
  }
  EXPECT_EQ(s.n_atoms(), 4);  // Na and Cl at 0 and (1/2, 0, 1/2) apart
  const std::pair<std::string, const char*> bad[] = {
      {"4 2\n" + atoms + "x,y,z\n-x,-y+1/2,z+1/2\n", "ops.at: 2 of 4 operators"},
      {"3 2\n" + atoms + "x,y,z\n\njunk\n-x,-y,-z\n", "ops.at: line 20: \"junk\" is no symmetry operator"},
      {"2 2\n" + atoms + "x,y,z\nx,y\n", "ops.at: line 19: \"x,y\" is no symmetry operator"}};
  for (const auto& [body, said] : bad) {
    SCOPED_TRACE(said);
    write_text("ops.at", head + body);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.read_at("ops.at"), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(said), std::string::npos) << out;
    EXPECT_EQ(s.n_atoms(), 4);
  }
}

TEST(AtFile, BadFilesChangeNothing) {
  SliceList s;
  s.atoms = {make_atom("Si", 1, 1, 1)};
  const char* bodies[] = {"", "a\nb\nnot a cell\n", "f\n1\n4 4 4 90 90 90\n1.97\n0 0 1\n1 1\n3 1\n1 Si 0 0 0\n"};
  for (const char* b : bodies) {
    write_text("bad.at", b);
    quiet q;
    EXPECT_EQ(s.read_at("bad.at"), -1);
    EXPECT_EQ(s.n_atoms(), 1);
  }
  quiet q;
  EXPECT_EQ(s.read_at("missing.at"), -1);
  EXPECT_EQ(s.write_at("no/such/dir/x.at", 0, Param_cl()), -1);
}

TEST(TxtCell, WriteReadRoundTripAndScatteringRows) {
  char row[128];
  doyle_turner_row("O ", row);
  EXPECT_STREQ(row, "1.579,62.94,1.82,12.453,1.658,2.504,0.532,0.333|Doyle");
  doyle_turner_row("O", row);
  EXPECT_STREQ(row, "0.0455,23.78,0.917,7.622,0.472,2.144,0.138,0.296|Doyle");

  unitcell_cl cell;
  cell.a = 4.5f;
  cell.b = 5.0f;
  cell.c = 6.0f;
  cell.gamma = 120;
  cell.space_group = 194;
  cell.asym_atoms = {make_atom("Zn", 0.3333, 0.6667, 0, 0.0123), make_atom("O ", 0.3333, 0.6667, 0.375, 0.02)};
  cell.n_asym = 2;
  quiet q;
  ASSERT_EQ(cell.write_txt("c.txt"), 0);
  const std::string text = file_text("c.txt");
  EXPECT_NE(text.find("HMSymbol|1|1|0|0 P  194\n"), std::string::npos);
  EXPECT_NE(text.find("lattice|0|0.4500000\n"), std::string::npos);
  // The blank after "O" does not hide its row.
  EXPECT_NE(text.find("aff|1|O|0.0455,23.78"), std::string::npos);

  unitcell_cl back;
  SliceList s;
  ASSERT_EQ(s.read_txt_cell("c.txt", back), 0);
  // The group and each atom's own Debye-Waller value come back (the element table's 0.05 was written).
  EXPECT_EQ(back.space_group, 194);
  EXPECT_NE(text.find("atom|0|Zn,a,0.333300,0.666700,0.000000,0.012300,1.0000,0.050000\n"), std::string::npos) << text;
  EXPECT_NEAR(back.asym_atoms[0].dw, 0.0123, 1e-9);
  EXPECT_NEAR(back.asym_atoms[1].dw, 0.02, 1e-9);
  EXPECT_FLOAT_EQ(back.a, 4.5f);
  EXPECT_FLOAT_EQ(back.gamma, 120.0f);
  ASSERT_EQ(back.n_asym, 2);
  EXPECT_STREQ(back.asym_atoms[1].symbol, "O");
  EXPECT_NEAR(back.asym_atoms[1].z, 0.375, 1e-4);
  EXPECT_EQ(s.n_atoms(), 2);
  EXPECT_EQ(back.n_atoms, 2);
  EXPECT_NEAR(s.atom(1).z, 0.375 * 6, 1e-3);
}

TEST(TxtCell, CentringInversionSharedSitesAndBadIndices) {
  write_text("f.txt",
             "file|f.txt\nHMSymbol|225|1|1|0 F m -3 m\n"
             "atom|0|Si,a,0.0,0.0,0.0,0.05,0.5,0.05\n"
             "atom|1|Ge,b,0.0,0.0,0.0,0.05,0.5,0.05\n"
             "atom|7|Xx,c,0.5,0.5,0.5,0.05,1,0.05\n"  // index beyond the atom lines
             "rps|0|x,y,z\n"
             "lattice|0|0.5\nlattice|1|0.5\nlattice|2|0.5\nlattice|3|90\nlattice|4|90\nlattice|5|90\n");
  unitcell_cl cell;
  SliceList s;
  quiet q;
  ASSERT_EQ(s.read_txt_cell("f.txt", cell), 0);
  ASSERT_EQ(cell.n_asym, 1);
  ASSERT_EQ(cell.asym_atoms[0].n_alternatives(), 1);
  EXPECT_STREQ(cell.asym_atoms[0].alternatives[0].symbol, "Ge");
  EXPECT_EQ(s.n_atoms(), 4);  // the F centring; the inverted copies fall on the same sites
  EXPECT_EQ(cell.space_group, 225);

  // A file ending right after its operators has fractional positions without lengths: refused,
  // the supercell read before is kept.
  write_text("e.txt", "HMSymbol|1|1|0|0 P\natom|0|Cu,a,0.1,0.2,0.3,0.05,1,0.05\nrps|0|x,y,z\nrps|1|-x,-y,-z\n");
  EXPECT_EQ(s.read_txt_cell("e.txt", cell), -1);
  EXPECT_EQ(s.n_atoms(), 4);
  EXPECT_EQ(cell.space_group, 225);
  write_text("n.txt", "nothing here\n");
  EXPECT_EQ(s.read_txt_cell("n.txt", cell), -1);
  EXPECT_EQ(s.n_atoms(), 4);
}

TEST(VffFiles, PairedFilesAndShortTypeFile) {
  write_text("p.vff", "0 0 0\n1.5 0 0\n0 2.5 1\n");
  write_text("p.vf0", "0 0 0 13\n0 0 0 7\n0 0 0 13\n");
  SliceList s;
  quiet q;
  ASSERT_EQ(s.read_vff("p.vf0"), 0);
  ASSERT_EQ(s.n_atoms(), 3);
  EXPECT_STREQ(s.atom(0).symbol, "Si");
  EXPECT_STREQ(s.atom(1).symbol, "O");
  EXPECT_NEAR(s.box.size[0], 1.5, 1e-9);
  // A short type file and an empty pair leave the three atoms.
  write_text("p.vf0", "0 0 0 13\n");
  EXPECT_EQ(s.read_vff("p.vff"), -1);
  EXPECT_EQ(s.n_atoms(), 3);
  write_text("e.vff", "");
  write_text("e.vf0", "");
  EXPECT_EQ(s.read_vff("e.vff"), -1);
  EXPECT_EQ(s.n_atoms(), 3);
  EXPECT_EQ(s.read_vff("none.vff"), -1);
  EXPECT_EQ(s.n_atoms(), 3);
  // A position beyond any sample (or no number) is refused before the box is cut into slices.
  for (const char* far : {"0 0 1e30\n", "0 0 nan\n"}) {
    write_text("f.vff", far);
    write_text("f.vf0", "0 0 0 13\n");
    EXPECT_EQ(s.read_vff("f.vff"), -1);
    EXPECT_EQ(s.n_atoms(), 3);
  }
}

TEST(CifCell, SpaceGroupSymbols) {
  int setting = 0;
  EXPECT_EQ(space_group_from_symbol("'P m -3 m'", setting), 221);
  EXPECT_EQ(space_group_from_symbol("P 63/m m c", setting), 194);
  EXPECT_EQ(space_group_from_symbol("F d -3 m :2", setting), 227);
  EXPECT_EQ(setting, 2);
  EXPECT_EQ(space_group_from_symbol("P 21/c", setting), 14);
  EXPECT_EQ(setting, 1);
  EXPECT_EQ(space_group_from_symbol("P 2_1/c", setting), 14);
  EXPECT_EQ(space_group_from_symbol("Q 9", setting), 0);
  // The characters-in-order rule of the templates: never for a quoted symbol.
  // It is loose, hence last: "P m -3 m" alone would give 200.
  EXPECT_EQ(space_group_by_template_order("P m -3 m"), 200);
  EXPECT_EQ(cif_space_group_of_symbol("P m -3 m", false, setting), 221);
  EXPECT_EQ(cif_space_group_of_symbol("P m -3 m x1", false, setting), 221);
  EXPECT_EQ(cif_space_group_of_symbol("P m -3 m x1", true, setting), 0);
}

TEST(CifCell, OwnFixturesOperatorsAndSymbols) {
  // Diamond-structure silicon by number, one site, the operators of the group from the templates.
  write_text("si.cif",
             "data_si\n_space_group_IT_number 227\n_symmetry_space_group_name_H-M 'F d -3 m :1'\n"
             "_cell_length_a 5.4307(2)\n_cell_length_b 5.4307\n_cell_length_c 5.4307\n"
             "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nSi1 0 0 0\n");
  unitcell_cl cell;
  SliceList s;
  {
    quiet q;
    ASSERT_EQ(s.read_cif("si.cif", cell), 0);
  }
  EXPECT_EQ(s.n_atoms(), 8);
  EXPECT_FLOAT_EQ(cell.a, 5.4307f);
  EXPECT_TRUE(every_site_once(cell));
  // A general position: all 192 images, far more than 24 per atom.
  write_text("gen.cif", file_text("si.cif").replace(file_text("si.cif").find("Si1 0 0 0"), 9, "Si1 0.1031 0.2077 0.3119"));
  {
    quiet q;
    ASSERT_EQ(s.read_cif("gen.cif", cell), 0);
  }
  EXPECT_EQ(s.n_atoms(), 192);
  EXPECT_TRUE(every_site_once(cell));

  // Quoted operators with blanks, behind another tag; a "Zn" label; occupancy found by its tag.
  write_text("zn.cif",
             "data_zn\n_cell_length_a 3\n_cell_length_b 3\n_cell_length_c 3\n_cell_angle_alpha 90\n"
             "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P -1'\n"
             "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n1 'x, y, z'\n2 '-x, -y, -z'\n"
             "loop_\n_atom_site_label\n_atom_site_occupancy\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nZn1 1.0 0.1 0.2 0.3 0.01\n");
  {
    quiet q;
    ASSERT_EQ(s.read_cif("zn.cif", cell), 0);
  }
  EXPECT_EQ(cell.space_group, 2);
  ASSERT_EQ(s.n_atoms(), 2);
  EXPECT_STREQ(s.atom(0).symbol, "Zn");
  EXPECT_DOUBLE_EQ(cell.asym_atoms[0].occupancy, 1.0);
  // The displacement is kept: u = sqrt(U) = 0.1 A, and from B, u = sqrt(B / (8 pi^2)) (python:
  // 0.0795774715 for rutile's Ti B = 0.5, 0.0941573 for O's 0.7).
  EXPECT_NEAR(s.atom(0).dw, 0.1, 1e-12);
  write_text("rutile.cif",
             "data_r\n_cell_length_a 4.594\n_cell_length_b 4.594\n_cell_length_c 2.959\n_cell_angle_alpha 90\n"
             "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,z\n"
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
             "_atom_site_B_iso_or_equiv\nTi1 0 0 0 0.5\nO1 0.3 0.3 0 0.7\n");
  {
    quiet q;
    ASSERT_EQ(s.read_cif("rutile.cif", cell), 1);
  }
  for (const atom_& at : s.atoms) EXPECT_NEAR(at.dw, std::string(at.symbol).rfind("Ti", 0) == 0 ? 0.0795774715 : 0.0941573341, 1e-7);

  // No group anywhere: 1 with the operators applied; no atom sites: -1 and nothing changes.
  write_text("nogroup.cif",
             "data_x\n_cell_length_a 3\n_cell_length_b 3\n_cell_length_c 3\n_cell_angle_alpha 90\n"
             "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n"
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nCu 0.1 0.1 0.1\n");
  write_text("noatoms.cif", "data_x\n_cell_length_a 3\n");
  write_text("controls.cif", "data_x\n_cell_length_a\v3\f\n\v");  // vertical tabs and form feeds are blanks
  quiet q;
  EXPECT_EQ(s.read_cif("nogroup.cif", cell), 1);
  EXPECT_EQ(s.n_atoms(), 2);
  EXPECT_EQ(s.read_cif("noatoms.cif", cell), -1);
  EXPECT_EQ(s.n_atoms(), 2);
  EXPECT_EQ(s.read_cif("controls.cif", cell), -1);
  EXPECT_EQ(s.read_cif("missing.cif", cell), -1);
}

TEST(CifCell, SharedRealFilesExpandToTheirKnownCells) {
  if (!fs::exists(realdata_cif("pt_Au.cif"))) GTEST_SKIP() << "shared real-data folder absent";
  const struct {
    const char* file;
    std::map<std::string, int> atoms;
    int group;
  } cases[] = {
      {"BaTiO3_cubic.cif", {{"Ba", 1}, {"Ti", 1}, {"O", 3}}, 221},
      {"FeAs.cif", {{"Fe", 4}, {"As", 4}}, 62},
      {"Si2Ti.cif", {{"Ti", 4}, {"Si", 8}}, 69},
      {"pt_Au.cif", {{"Au", 4}}, 225},
      {"pt_Cu.cif", {{"Cu", 4}}, 225},
      {"pt_Si.cif", {{"Si", 8}}, 227},
      {"pt_diamond.cif", {{"C", 8}}, 227},
      {"pt_Ti.cif", {{"Ti", 2}}, 194},
      {"pt_Zn.cif", {{"Zn", 2}}, 194},
      {"drprobe_iSTO_001_4x4.cif", {{"Sr", 16}, {"Ti", 16}, {"O", 48}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    unitcell_cl cell;
    SliceList s;
    int r;
    {
      quiet q;
      r = s.read_cif(realdata_cif(c.file), cell);
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(cell.space_group, c.group);
    EXPECT_EQ(species(s), c.atoms);
    EXPECT_EQ(cell.n_atoms, s.n_atoms());
    EXPECT_TRUE(every_site_once(cell));
    for (const atom_& a : cell.asym_atoms) EXPECT_DOUBLE_EQ(a.occupancy, 1.0);
  }
}

namespace {

// A P -1 cell with two operators and one site; the six cell numbers and the group tag replaced.
std::string small_cif(const std::string& cell_numbers, const std::string& group_line, const std::string& site) {
  const char* tags[6] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                         "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  std::string text = "data_x\n" + group_line;
  size_t p = 0;
  for (const char* tag : tags) {
    const size_t e = cell_numbers.find(' ', p);
    text += std::string(tag) + " " + cell_numbers.substr(p, e == std::string::npos ? std::string::npos : e - p) + "\n";
    p = e == std::string::npos ? cell_numbers.size() : e + 1;
  }
  return text + "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n"
                "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n" + site + "\n";
}

}  // namespace

// A group number that is no number of 1 to 230 counts as not given, whatever its text.
// A coordinate or occupancy of an atom-site loop that is not one number ("5abc", "1.5.2") refuses
// the file naming its line; an uncertainty in brackets is read as the number before it.
TEST(CifCell, SiteNumbersAreReadWhole) {
  for (const char* x : {"5abc", "1.5.2", "abc", "0x10"}) {
    SCOPED_TRACE(x);
    write_text("x.cif", small_cif("3 3 3 90 90 90", "", std::string("Cu ") + x + " 0.2 0.3"));
    unitcell_cl cell;
    SliceList s;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.read_cif("x.cif", cell), -1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(std::string("\"") + x + "\" is no number"), std::string::npos) << said;
    EXPECT_NE(said.find("x.cif: line "), std::string::npos) << said;
  }
  write_text("u.cif", small_cif("3 3 3 90 90 90", "", "Cu 0.1(2) 0.2 0.3"));
  unitcell_cl cell;
  SliceList s;
  testing::internal::CaptureStdout();
  EXPECT_GE(s.read_cif("u.cif", cell), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(cell.asym_atoms.empty());
  EXPECT_NEAR(cell.asym_atoms[0].x, 0.1, 1e-6);
}

TEST(CifCell, GroupNumbersOutsideTheTableCountAsNotGiven) {
  // A group field that is no number refuses the file, naming its line.
  for (const char* g : {"nan", "-nan", "inf", "-inf", "5abc"}) {
    SCOPED_TRACE(g);
    write_text("g.cif", small_cif("3 3 3 90 90 90", std::string("_space_group_IT_number ") + g + "\n", "Cu 0.1 0.2 0.3"));
    unitcell_cl cell;
    SliceList s;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.read_cif("g.cif", cell), -1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(std::string("\"") + g + "\" is no number"), std::string::npos) << said;
    EXPECT_NE(said.find(": line "), std::string::npos) << said;
  }
  for (const char* g : {"1e300", "2147483648", "-2147483649", "231", "0", "2.5"}) {
    SCOPED_TRACE(g);
    write_text("g.cif", small_cif("3 3 3 90 90 90", std::string("_space_group_IT_number ") + g + "\n", "Cu 0.1 0.2 0.3"));
    unitcell_cl cell;
    SliceList s;
    quiet q;
    EXPECT_EQ(s.read_cif("g.cif", cell), 1);
    EXPECT_EQ(cell.space_group, 0);
    EXPECT_EQ(s.n_atoms(), 2);
  }
  // The symbol still names the group.
  write_text("g.cif", small_cif("3 3 3 90 90 90", "_space_group_IT_number 231\n_symmetry_space_group_name_H-M 'P -1'\n",
                                "Cu 0.1 0.2 0.3"));
  unitcell_cl cell;
  SliceList s;
  quiet q;
  EXPECT_EQ(s.read_cif("g.cif", cell), 0);
  EXPECT_EQ(cell.space_group, 2);
}

// Numbers that make no cell, or a site without a position, are refused; the cell and the
// supercell read before stay as they were.
TEST(CifCell, CellsThatAreNoCellsAreRefusedAndNothingChanges) {
  unitcell_cl cell;
  SliceList s;
  write_text("good.cif", small_cif("3 4 5 90 90 90", "", "Cu 0.1 0.2 0.3"));
  {
    quiet q;
    ASSERT_EQ(s.read_cif("good.cif", cell), 1);
  }
  const struct {
    const char* cell;
    const char* site;
  } cases[] = {
      {"3 4 5 nan 90 90", "Cu 0.1 0.2 0.3"}, {"3 4 5 0 90 90", "Cu 0.1 0.2 0.3"},
      {"3 4 5 90 360 90", "Cu 0.1 0.2 0.3"}, {"3 4 5 90 90 -90", "Cu 0.1 0.2 0.3"},
      {"3 4 5 90 90 180", "Cu 0.1 0.2 0.3"}, {"1e300 4 5 90 90 90", "Cu 0.1 0.2 0.3"},
      {"3 inf 5 90 90 90", "Cu 0.1 0.2 0.3"}, {"3 4 nan 90 90 90", "Cu 0.1 0.2 0.3"},
      {"3 4 5 60 60 150", "Cu 0.1 0.2 0.3"},  // each angle allowed, but the cell is flat
      {"3 4 5 90 90", "Cu 0.1 0.2 0.3"},      // a missing angle reads as 0
      {"3 4 5 90 90 90", "Cu nan 0.2 0.3"},   {"3 4 5 90 90 90", "Cu 0.1 inf 0.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + " / " + c.site);
    write_text("bad.cif", small_cif(c.cell, "", c.site));
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.read_cif("bad.cif", cell), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("bad.cif: "), std::string::npos) << out;
    EXPECT_FLOAT_EQ(cell.a, 3.0f);
    EXPECT_FLOAT_EQ(cell.gamma, 90.0f);
    ASSERT_EQ(s.n_atoms(), 2);
    EXPECT_NEAR(s.atom(0).x, 0.3, 1e-6);
  }
  // A triclinic cell with a volume is kept: V = abc sqrt(1 - cos^2 a - cos^2 b - cos^2 g + 2 cos a cos b cos g).
  EXPECT_TRUE(is_real_cell(3, 4, 5, 80, 85, 95));
  EXPECT_FALSE(is_real_cell(3, 4, 5, 120, 120, 120));  // the three vectors lie in one plane
}

// The "|" cell text: a lattice of "nan" or a zero angle is refused before the cell or the
// supercell changes.
TEST(TxtCell, LatticeThatIsNoCellIsRefused) {
  const std::string head = "HMSymbol|1|1|0|0 P\natom|0|Cu,a,0.1,0.2,0.3,0.05,1,0.05\nrps|0|x,y,z\n";
  write_text("good.txt", head + "lattice|0|0.3\nlattice|1|0.4\nlattice|2|0.5\nlattice|3|90\nlattice|4|90\nlattice|5|90\n");
  unitcell_cl cell;
  SliceList s;
  quiet q;
  ASSERT_EQ(s.read_txt_cell("good.txt", cell), 0);
  ASSERT_EQ(s.n_atoms(), 1);
  for (const char* lattice : {"lattice|0|nan\nlattice|1|0.4\nlattice|2|0.5\nlattice|3|90\nlattice|4|90\nlattice|5|90\n",
                              "lattice|0|0.3\nlattice|1|0.4\nlattice|2|0.5\nlattice|3|0\nlattice|4|90\nlattice|5|90\n",
                              "lattice|0|0.3\nlattice|1|0.4\nlattice|2|0.5\nlattice|3|90\nlattice|4|nan\nlattice|5|90\n"}) {
    SCOPED_TRACE(lattice);
    write_text("bad.txt", "HMSymbol|2|1|0|0 P\natom|0|Au,a,0.4,0.4,0.4,0.05,1,0.05\nrps|0|x,y,z\n" + std::string(lattice));
    EXPECT_EQ(s.read_txt_cell("bad.txt", cell), -1);
    EXPECT_EQ(cell.space_group, 1);
    EXPECT_FLOAT_EQ(cell.a, 3.0f);
    ASSERT_EQ(s.n_atoms(), 1);
    EXPECT_STREQ(s.atom(0).symbol, "Cu");
  }
  write_text("nanatom.txt", "HMSymbol|2|1|0|0 P\natom|0|Au,a,nan,0.4,0.4,0.05,1,0.05\nrps|0|x,y,z\n"
                            "lattice|0|0.3\nlattice|1|0.4\nlattice|2|0.5\nlattice|3|90\nlattice|4|90\nlattice|5|90\n");
  EXPECT_EQ(s.read_txt_cell("nanatom.txt", cell), -1);
  EXPECT_STREQ(s.atom(0).symbol, "Cu");
}

// The expansion keeps the same atoms in the same order as comparing every image with every atom
// kept: 192 operators (m -3 m with the F centring), general and special sites, and sites a hair
// from the cell faces and from each other, where the tolerance and the wrap decide.
TEST(CifCell, ExpansionKeepsTheAtomsAndOrderOfTheFullComparison) {
  std::vector<std::string> ops;
  const char* axes[6][3] = {{"x", "y", "z"}, {"y", "z", "x"}, {"z", "x", "y"},
                            {"y", "x", "z"}, {"x", "z", "y"}, {"z", "y", "x"}};
  const char* shifts[4][3] = {{"", "", ""}, {"", "+1/2", "+1/2"}, {"+1/2", "", "+1/2"}, {"+1/2", "+1/2", ""}};
  for (const auto& sh : shifts)
    for (const auto& ax : axes)
      for (int signs = 0; signs < 8; ++signs) {
        std::string op;
        for (int c = 0; c < 3; ++c) op += std::string(c ? "," : "") + ((signs >> c) & 1 ? "-" : "") + ax[c] + sh[c];
        ops.push_back(op);
      }
  ASSERT_EQ(ops.size(), 192u);
  std::string sites;
  std::vector<std::array<double, 3>> asym = {{0, 0, 0},           {0.25, 0.25, 0.25}, {0.5, 0, 0},
                                             {0.1, 0.1, 0.1},     {0.9995, 0.0004, 0.5}, {0.0009, 0.0011, 0.3},
                                             {0.0015, 0.0015, 0.7}, {0.9991, 0.9991, 0.9991},
                                             // Pairs within the tolerance across the sides of the search cells (1/125).
                                             {0.0075, 0.2, 0.6},    {0.0084, 0.2, 0.6},    {0.4, 0.9996, 0.12},
                                             {0.4, 0.0005, 0.12},   {0.0159, 0.0241, 0.0319}, {0.0161, 0.0239, 0.0321},
                                             {0.7285, 0.6395, 0.4805}, {0.7275, 0.6405, 0.4795}};
  unsigned seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) % 10000) / 10000.0;
  };
  for (int i = 0; i < 60; ++i) asym.push_back({next(), next(), next()});
  std::string text = "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
                     "_cell_angle_beta 90\n_cell_angle_gamma 90\n_space_group_IT_number 225\nloop_\n_symmetry_equiv_pos_as_xyz\n";
  for (const std::string& op : ops) text += op + "\n";
  text += "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  char row[120];
  for (const auto& a : asym) {
    std::snprintf(row, sizeof row, "Cu %.4f %.4f %.4f\n", a[0], a[1], a[2]);
    text += row;
  }
  write_text("many.cif", text);
  unitcell_cl cell;
  SliceList s;
  {
    quiet q;
    ASSERT_EQ(s.read_cif("many.cif", cell), 0);
  }
  // The full comparison, in fractional coordinates as the reader works.
  quiet q;  // the operator parser prints its steps
  std::vector<std::array<double, 3>> kept;
  auto wrap = [](double v) {
    if (v < 0) v += 1;
    if (v >= 1) v -= 1;
    return v;
  };
  for (const std::string& op : ops)
    for (const auto& a : asym) {
      const auto r = apply_operator(op.c_str(), static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]));
      const std::array<double, 3> c = {wrap(r[0]), wrap(r[1]), wrap(r[2])};
      bool seen = false;
      for (const auto& k : kept) {
        bool same = true;
        for (int i = 0; i < 3; ++i) {
          double d = std::fabs(k[i] - c[i]);
          d -= std::floor(d + 0.5);
          same = same && std::fabs(d) <= same_site_tolerance;
        }
        if (same) seen = true;
      }
      if (!seen) kept.push_back(c);
    }
  ASSERT_EQ(s.n_atoms(), static_cast<int>(kept.size()));
  EXPECT_GT(kept.size(), 60u * 48);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_NEAR(s.atom(static_cast<int>(i)).x, 4 * kept[i][0], 1e-6) << i;
    EXPECT_NEAR(s.atom(static_cast<int>(i)).y, 4 * kept[i][1], 1e-6) << i;
    EXPECT_NEAR(s.atom(static_cast<int>(i)).z, 4 * kept[i][2], 1e-6) << i;
  }
}
