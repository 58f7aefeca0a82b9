// SPDX-License-Identifier: GPL-3.0-or-later
// Column-to-atom conversion: strain from the materials, crystal-data files (read back by the
// potential builder), one-cell and column supercells, the ".at" crystal file, the position grid
// and the Debye-Waller list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "foundation/scattering.h"
#include "sample/element_table.h"
#include "sample/fs_conversion.h"
#include "sample/matprop.h"
#include "sample/sample_cl1.h"
#include "sample/slicelist.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "tests/sample/test_helpers.h"

namespace {

constexpr double a0 = 5.6533;

struct quiet {
  quiet() { testing::internal::CaptureStdout(); }
  ~quiet() { testing::internal::GetCapturedStdout(); }
};

// Zincblende [110], "Ga As Ga As" twice, In 0.2 on sites 0 and 2 of layer 1, every ezz to be computed.
void reference_recipe(Sample_cl1& s) {
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As Ga As ", 0);
  s.set_cell_text("Ga As Ga As ", 1);
  s.lattice.reset_layers(2);
  for (int l = 0; l < 2; ++l)
    for (int j = 0; j < 4; ++j) s.lattice.set_ezz(-1, l, j);
  s.set_n_substitutions(2);
  s.set_substitution_text("1,0,In,0.8,0.2", 0);
  s.set_substitution_text("1,2,In,0.8,0.2", 1);
}

Param_cl reference_params(float thickness = 100) {
  Param_cl p;
  p.set(7, static_cast<float>(a0));
  p.set(2, thickness);
  return p;
}

std::vector<std::string> lines_of(const std::string& text, char end = '\n') {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string l; std::getline(in, l, end);) out.push_back(l);
  return out;
}

}  // namespace

TEST(Materials, StrainedFactorsOfTheShippedDatabase) {
  matproplist m;
  quiet q;
  ASSERT_EQ(m.read_file("materiali_ext.txt"), 0);  // from the DOZERU folder
  // 1 + (1 + 2 C12 / C11) (a - a0) / a0, with the constants of the file.
  const double inas = 1 + (1 + 2 * 45.26 / 83.29) * (6.0583 - a0) / a0;
  EXPECT_NEAR(m.get_pair("In", "As", 0).strained_factor(a0), inas, 1e-12);
  EXPECT_NEAR(m.get_pair("In", "As", 0).strained_factor(a0), 1.149498, 1e-6);
  const float conc[4] = {0.2f, 0.8f, 1.0f, 0.0f};
  EXPECT_NEAR(m.mix("In", "Ga", "As", "xx", conc, 0).strained_factor(a0), 1.027692, 1e-6);
  // A compound the file lacks strains nothing (its lattice constant 0 gave 1 + 3 (0 - a0) / a0 = -2).
  EXPECT_DOUBLE_EQ(m.get_pair("Xe", "As", 0).strained_factor(a0), 1.0);
}

TEST(ColumnConversion, LoadStrainAndStackHeight) {
  Sample_cl1 s;
  reference_recipe(s);
  waller_cl w;
  testing::internal::CaptureStdout();
  reticolo& lat = fs_prepare_materials(s, reference_params(), w);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(fs_state.ex, 3.997487, 1e-5);
  EXPECT_NEAR(fs_state.ey, 5.6533, 1e-5);
  EXPECT_NEAR(fs_state.ez, 1.998743, 1e-5);
  EXPECT_EQ(fs_state.ntot, 25);
  // Layer 0: GaAs on GaAs except its last plane, whose next site is the mixed site 0 of layer 1.
  EXPECT_NEAR(lat.ezz_at(0, 0), 1.0, 1e-6);  // a0 is held in single precision
  EXPECT_NEAR(lat.ezz_at(0, 3), 1.027692, 1e-6);
  EXPECT_NEAR(lat.ezz_at(1, 1), 1.027692, 1e-6);
  EXPECT_NEAR(lat.ezz_at(1, 3), 1.0, 1e-6);  // wraps to site 0 of layer 0
  EXPECT_NEAR(lat.stack_height, 2.027692, 1e-5);
  EXPECT_NEAR(fs_lattice_yscale(), 2.027692, 1e-5);
  EXPECT_EQ(fs_state.kinds, (std::vector<int>{31, 33, 49}));
  EXPECT_FLOAT_EQ(fs_state.occ[1][0], 0.8f);

  int nl = 0, ns = 0;
  fs_next_site(1, 3, nl, ns);
  EXPECT_EQ(nl, 0);
  EXPECT_EQ(ns, 0);
  EXPECT_EQ(fs_find_rule(1, 2), 1);
  EXPECT_EQ(fs_find_rule(0, 2), -1);
}

TEST(ColumnConversion, ParameterSlotCodesOfRules) {
  struct row {
    const char* rule;
    float slot23, occ, sub;
  } rows[] = {{"0,1,In,-1,0", 0.3f, 0.3f, 0.7f}, {"0,1,In,-1,0", 1.7f, 1.0f, 0.0f}, {"0,1,In,0.25,0.6", 0.3f, 0.25f, 0.6f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.rule);
    Sample_cl1 s;
    s.lattice.copy_from(builtin_lattice(0));
    s.set_cell_text("Ga As Ga As ", 0);
    s.set_n_substitutions(1);
    s.set_substitution_text(r.rule, 0);
    Param_cl p = reference_params();
    p.set(23, r.slot23);
    waller_cl w;
    quiet q;
    fs_load_sample(s, p, w);
    EXPECT_FLOAT_EQ(fs_state.occ[0][1], r.occ);
    ASSERT_EQ(fs_state.rules.size(), 1u);
    EXPECT_FLOAT_EQ(fs_state.rules[0].occ, r.sub);
  }
}

TEST(ColumnConversion, CellFilesSplitTheHalvesAndFeedThePotentialBuilder) {
  Sample_cl1 s;
  reference_recipe(s);
  waller_cl w;
  {
    quiet q;
    ASSERT_EQ(fs_load_and_dump(s, reference_params(), w), 0);
  }
  const std::vector<std::string> c1 = lines_of(file_text("cella1.dat")), c2 = lines_of(file_text("cella2.dat"));
  // Both files carry every kind; sites with z < 0.5 (0 and 1) go to the first file.
  for (const auto* c : {&c1, &c2}) {
    ASSERT_GE(c->size(), 5u);
    EXPECT_EQ((*c)[1], " 0");
    EXPECT_EQ((*c)[2], "31");
  }
  double ex, eyh, ez;
  ASSERT_EQ(std::sscanf(c1[0].c_str(), "%lf %lf %lf", &ex, &eyh, &ez), 3);
  EXPECT_NEAR(eyh, a0 * 2.027692, 1e-3);
  // First file: Ga 1 and 0.8 (x 0.5), As twice, In 0.2; the second the same at x 0.
  const std::string ga1 = c1[3], ga2 = c2[3];
  EXPECT_EQ(ga1.substr(0, 18), "  1.0000  0.5000  ");
  EXPECT_EQ(ga2.substr(0, 18), "  1.0000  0.0000  ");

  // The in-process builder integrates each atom to 47.878 f(0) V A^2.
  const double sum_f0 = 1.0 * fe_of_q2(31, 0) + 0.8 * fe_of_q2(31, 0) + 2 * fe_of_q2(33, 0) + 0.2 * fe_of_q2(49, 0);
  Param_cl p;
  p.set(56, 256);  // fine enough for the cell's 0.016 x 0.045 A pixels
  p.set(132, 0);
  p.set(0, 300);
  potenziale v(p);
  {
    quiet q;
    ASSERT_EQ(v.build_real("cella1.dat", 2), 0);
  }
  double total = 0;
  for (int i = 0; i < v.nx; ++i)
    for (int j = 0; j < v.ny; ++j) total += v.re[i][j];
  const double area = (ex / v.nx) * (eyh / v.ny);
  EXPECT_NEAR(total * area / (47.878 * sum_f0), 1.0, 0.01);
}

TEST(ColumnConversion, UncreatableCellFileStopsTheCaller) {
  Sample_cl1 s;
  reference_recipe(s);
  waller_cl w;
  std::filesystem::create_directory("cella1.dat");  // a folder where the file should go
  quiet q;
  EXPECT_EQ(fs_load_and_dump(s, reference_params(), w), -1);
}

TEST(ColumnConversion, OneCellSupercellHoldsOnlyTheAtomsWritten) {
  Sample_cl1 s;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As xx Qq ", 0);  // an empty site and an unknown symbol
  s.set_cell_text("Ga As Ga As ", 1);
  s.lattice.extend_layers(2);
  waller_cl w;
  SliceList cell;
  quiet q;
  fs_load_sample(s, reference_params(), w);
  EXPECT_EQ(fs_build_atoms_cell(s, cell), 6);
  ASSERT_EQ(cell.n_atoms(), 6);
  // Grouped by kind: three Ga, then three As.
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(cell.atom(i).symbol, i < 3 ? "Ga" : "As");
  EXPECT_NEAR(cell.box.size[2], 2 * 1.998743, 1e-5);
  EXPECT_DOUBLE_EQ(cell.box.lim[2], -0.0001);
  EXPECT_NEAR(cell.atom(0).x, 0.5 * 3.997487, 1e-5);
  EXPECT_EQ(cell.n_slices(), 2);
}

TEST(ColumnConversion, ColumnsRealiseOccupanciesAndLimitTheirLength) {
  Sample_cl1 s;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As Ga As ", 0);
  s.set_n_substitutions(1);
  s.set_substitution_text("0,0,In,0.27,0.73", 0);
  waller_cl w;
  SliceList col;
  quiet q;
  random_seed(7);
  // 10 cells: 10 x 0.27 = 2.7, the nearest whole count 3 Ga and 7 In in the column of site 0.
  fs_load_sample(s, reference_params(10 * 2 * 1.998743f + 0.01f), w);
  ASSERT_EQ(fs_state.ntot, 10);
  EXPECT_EQ(fs_build_atoms_columns(s, col, 0), 40);
  std::map<std::string, int> count;
  for (const atom_& a : col.atoms)
    if (std::fabs(a.x - 0.5 * fs_state.ex) < 1e-6 && a.y == 0) count[a.symbol]++;
  EXPECT_EQ(count["Ga"], 3);
  EXPECT_EQ(count["In"], 7);
  EXPECT_FLOAT_EQ(fs_state.occ[0][0], 0.3f);
  EXPECT_FLOAT_EQ(fs_state.rules[0].occ, 0.7f);
  EXPECT_NEAR(col.box.size[2], 10 * 2 * 1.998743, 1e-4);
  EXPECT_DOUBLE_EQ(col.box.cell.m[2][2], col.box.size[2]);

  fs_load_sample(s, reference_params(40 * 2 * 1.998743f + 0.01f), w);
  ASSERT_EQ(fs_state.ntot, 40);
  fs_build_atoms_columns(s, col, 1);
  EXPECT_EQ(fs_state.ntot, 26);
  fs_load_sample(s, reference_params(40 * 2 * 1.998743f + 0.01f), w);
  fs_build_atoms_columns(s, col, 0);
  EXPECT_EQ(fs_state.ntot, 40);
  EXPECT_EQ(col.n_atoms(), 160);
}

TEST(ColumnConversion, SubstitutedCellsAreListedOnTheConsole) {
  Sample_cl1 s;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As Ga As ", 0);
  s.set_n_substitutions(1);
  s.set_substitution_text("0,0,In,0.27,0.73", 0);
  waller_cl w;
  SliceList col;
  {
    quiet q;
    fs_load_sample(s, reference_params(10 * 2 * 1.998743f + 0.01f), w);
  }
  random_seed(11);
  testing::internal::CaptureStdout();
  fs_build_atoms_columns(s, col, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // Layer 0, site 0 keeps 3 of its 10 cells; the line lists the 7 cells given to In.
  const std::string head = "n1=3 ,ntot=10  pos 0 0 sub->.";
  const size_t at = out.find(head);
  ASSERT_NE(at, std::string::npos) << out;
  std::istringstream listed(out.substr(at + head.size(), out.find('\n', at) - at - head.size()));
  std::vector<int> cells;
  for (int c; listed >> c;) cells.push_back(c);
  // The In atoms of that column, by cell: z = (c + site z) x 2 ez.
  std::vector<int> in_cells;
  const double dz = 2 * fs_state.ez;
  for (const atom_& a : col.atoms)
    if (std::string(a.symbol) == "In") in_cells.push_back(static_cast<int>(std::floor(a.z / dz + 1e-6)));
  std::sort(in_cells.begin(), in_cells.end());
  EXPECT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells, in_cells);
}

TEST(ColumnConversion, MacTempasFileLinesAndLineEnds) {
  Sample_cl1 s;
  reference_recipe(s);
  waller_cl w;
  Param_cl p = reference_params();
  p.set(18, 200);
  p.set(22, 10);
  quiet q;
  fs_load_sample(s, p, w);
  ASSERT_EQ(write_mactempas_at("lf.at", p, 0), 0);
  ASSERT_EQ(write_mactempas_at("cr.at", p, 1), 0);
  const std::string lf = file_text("lf.at"), cr = file_text("cr.at");
  EXPECT_EQ(lf.find('\r'), std::string::npos);
  EXPECT_EQ(cr.find('\n'), std::string::npos);
  const std::vector<std::string> l = lines_of(lf), c = lines_of(cr, '\r');
  ASSERT_EQ(l.size(), c.size());
  ASSERT_EQ(l.size(), 7u + 10u + 11u);  // 8 sites and 2 rules: 10 atom lines
  EXPECT_EQ(l[0], "file lf.at");
  EXPECT_EQ(l[6], "10 3");
  EXPECT_EQ(l[7].substr(0, 5), "1 Ga ");
  EXPECT_EQ(l[16].substr(0, 5), "3 In ");
  EXPECT_EQ(l[17].substr(0, 9), "JEM2010F ");
  EXPECT_EQ(l.back(), "0.00");
  for (size_t i = 1; i < l.size(); ++i) EXPECT_EQ(l[i], c[i]) << i;
}

TEST(ColumnConversion, PositionGridAndWallerList) {
  Sample_cl1 s;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As Ga As ", 0);
  waller_cl w;
  Param_cl p;
  quiet q;
  fs_load_sample(s, p, w);
  fs_state.ex = 4;
  fs_state.ey = 5;
  fs_state.ez = 1.5f;  // cell edges 4, 5, 3
  const float lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
  const int axes[3] = {0, 1, 2};
  // floor(10 / 4) x floor(10 / 5) x floor(10 / 3) whole cells of 4 sites: the two cells of 5 A end
  // on the corner and count.
  EXPECT_EQ(write_position_grid("grid.txt", lo, hi, axes), 2 * 2 * 3 * 4);
  const std::vector<std::string> g = lines_of(file_text("grid.txt"));
  ASSERT_EQ(g.size(), 48u);
  double x, y, z;
  ASSERT_EQ(std::sscanf(g[0].c_str(), "%lf %lf %lf", &x, &y, &z), 3);
  EXPECT_NEAR(x, 0.5 * 4e-10, 1e-16);  // site 0 of the first cell, in metres
  // Corners that hold no whole cell (reversed, or one cell too narrow) write nothing.
  std::filesystem::remove("grid.txt");
  const float reversed[3] = {-10, 0, 0}, narrow[3] = {3, 10, 10};
  EXPECT_EQ(write_position_grid("grid.txt", lo, reversed, axes), -1);
  EXPECT_EQ(write_position_grid("grid.txt", lo, narrow, axes), -1);
  EXPECT_FALSE(std::filesystem::exists("grid.txt"));
  fs_state.ez = 0;
  EXPECT_EQ(write_position_grid("grid.txt", lo, hi, axes), -1);  // no endless walk

  EXPECT_EQ(fs_read_waller_list(), 6);
  EXPECT_EQ(fs_state.waller_list[0], (std::pair<int, float>{14, 0.076f}));
  write_text("waller.dat", "31 0.07\n33 0.06\n");
  EXPECT_EQ(fs_read_waller_list(), 2);
  EXPECT_FLOAT_EQ(fs_state.waller_list[1].second, 0.06f);
}

TEST(ColumnConversion, MoreThanNineKindsAllReachTheFiles) {
  Sample_cl1 s;  // zincblende [100]: eight sites per cell type
  s.set_cell_text("Ga As Al P In Sb Si Ge ", 0);
  s.set_cell_text("Zn Se Cd Te Ga As Ga As ", 1);
  s.lattice.extend_layers(2);
  waller_cl w;
  {
    quiet q;
    ASSERT_EQ(fs_load_and_dump(s, reference_params(), w), 0);
  }
  ASSERT_EQ(fs_state.kinds.size(), 12u);
  // Each file holds a header line per kind, the last one Te (52).
  const std::string c1 = file_text("cella1.dat");
  EXPECT_NE(c1.find("\n52\n"), std::string::npos);
  SliceList cell;
  quiet q;
  EXPECT_EQ(fs_build_atoms_cell(s, cell), 16);
}

// Zincblende [100] (eight sites, planes k and k + 4 shared) with GaAs, InAs, GaAs layers on the
// GaAs constant: the spacing from a layer's last plane goes to the next layer's first plane, so the
// interface GaAs -> InAs (As of layer 0 to In of layer 1) takes InAs's strain and InAs -> GaAs
// (As of layer 1 to Ga of layer 2) GaAs's. The first In plane then lies 3 GaAs spacings plus one
// InAs spacing up, and the stack holds 4 InAs and 8 GaAs spacings of a / 4.
TEST(ColumnConversion, EightSiteInterfaceTakesTheStrainOfTheBondAcrossIt) {
  Sample_cl1 s;
  s.lattice.copy_from(builtin_lattice(1));
  s.set_cell_text("Ga As Ga As Ga As Ga As ", 0);
  s.set_cell_text("In As In As In As In As ", 1);
  s.set_cell_text("Ga As Ga As Ga As Ga As ", 2);
  s.lattice.reset_layers(3);
  for (int l = 0; l < 3; ++l)
    for (int j = 0; j < 8; ++j) s.lattice.set_ezz(-1, l, j);
  waller_cl w;
  quiet q;
  reticolo& lat = fs_prepare_materials(s, reference_params(), w);
  const double gaas = lat.ezz_at(0, 0), inas = lat.ezz_at(1, 0);
  EXPECT_NEAR(gaas, 1.0, 1e-6);
  EXPECT_GT(inas, 1.05);  // InAs (a = 6.0583 A) strained onto GaAs (5.6533 A) grows along y
  EXPECT_NEAR(lat.ezz_at(0, 3), inas, 1e-9);
  EXPECT_NEAR(lat.ezz_at(1, 3), gaas, 1e-9);
  EXPECT_NEAR(lat.uz[1][0], 0.25 * (3 * gaas + inas), 1e-9);
  EXPECT_NEAR(lat.uz[1][4], lat.uz[1][0], 1e-12);
  EXPECT_NEAR(lat.uz[2][0], 0.25 * (3 * gaas + inas) + 0.25 * 4 * inas - 0.25 * (inas - gaas), 1e-9);
  EXPECT_NEAR(lat.stack_height, 0.25 * (4 * inas + 8 * gaas), 1e-9);
}
