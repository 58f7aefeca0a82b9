// SPDX-License-Identifier: GPL-3.0-or-later
// Operator formulas, template lookup and the expansion of known structures into whole cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../support/paths.h"
#include "sample/spacegroup.h"
#include "sample/unitcell_cl.h"
#include "test_helpers.h"

namespace {

struct site_ {
  const char* symbol;
  double x, y, z;
};

// Expands the sites into cell and supercell; returns the expansion's status.
int expand(unitcell_cl& cell, SliceList& sc, int group, int setting, float a, float b, float c, float al, float be,
           float ga, std::initializer_list<site_> sites) {
  cell.a = a;
  cell.b = b;
  cell.c = c;
  cell.alpha = al;
  cell.beta = be;
  cell.gamma = ga;
  cell.space_group = group;
  cell.setting = setting;
  cell.asym_atoms.clear();
  for (const site_& s : sites) cell.asym_atoms.push_back(make_atom(s.symbol, s.x, s.y, s.z));
  cell.n_asym = static_cast<int>(cell.asym_atoms.size());
  const int r = sc.expand_space_group(cell);
  cell.set_bases();
  return r;
}

int count_of(const SliceList& sc, const char* symbol) {
  int n = 0;
  for (const atom_& a : sc.atoms) n += std::string(a.symbol) == symbol;
  return n;
}

// True when the whole cell holds an atom of that symbol at the fractional position (periodic).
bool has_fractional(const unitcell_cl& cell, const char* symbol, double fx, double fy, double fz) {
  const mat3D m = fractional_to_cartesian(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);
  for (const atom_& at : cell.atoms) {
    if (std::string(at.symbol) != symbol) continue;
    // Back to fractional through the upper-triangular matrix.
    const double z = at.z / m(2, 2);
    const double y = (at.y - m(1, 2) * z) / m(1, 1);
    const double x = (at.x - m(0, 1) * y - m(0, 2) * z) / m(0, 0);
    const double d[3] = {x - fx, y - fy, z - fz};
    bool same = true;
    for (double v : d) same = same && std::fabs(v - std::round(v)) < 2e-3;
    if (same) return true;
  }
  return false;
}

// The setting number of group whose symbol in the templates begins with the given text.
int setting_with_symbol(int group, const std::string& symbol) {
  std::ifstream in(testpaths::suite("templato.txt"));
  std::string line;
  const std::string key = "HMSymbol|" + std::to_string(group) + "|";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const size_t p = line.rfind('|');
    if (line.compare(p + 1, symbol.size(), symbol) == 0) return std::atoi(line.c_str() + key.size());
  }
  return 0;
}

}  // namespace

TEST(OperatorFormula, EvaluatesTemplateFormulas) {
  struct formula_case {
    const char* text;
    float x, y, z, expected;
  } cases[] = {
      {"1/2+x", 0.25f, 0, 0, 0.75f}, {"x+1/2", 0.25f, 0, 0, 0.75f}, {"-x+1/2", 0.25f, 0, 0, 0.25f},
      {"y-x", 0.1f, 0.3f, 0, 0.2f},  {"  x  ", 0.4f, 0, 0, 0.4f},   {"-y+z+3/4", 0, 0.5f, 0.25f, 0.5f},
      {"2*x", 0.3f, 0, 0, 0.6f},     {"-x", 0.3f, 0, 0, -0.3f},
  };
  for (const auto& c : cases) EXPECT_NEAR(eval_formula(c.text, c.x, c.y, c.z), c.expected, 1e-6) << c.text;
}

TEST(OperatorFormula, UnknownCharactersAreSkippedThenGiveUp) {
  EXPECT_NEAR(eval_formula("x?", 0.3f, 0, 0), 0.3f, 1e-6);
  EXPECT_EQ(eval_formula("x????????????????????????", 0.3f, 0, 0), 0.0f);
}

TEST(OperatorFormula, AppliesThreeComponentsAndChecksTheLine) {
  const auto r = apply_operator("-y,x-y,z+1/3\n", 0.1f, 0.3f, 0.5f);
  EXPECT_NEAR(r[0], -0.3f, 1e-6);
  EXPECT_NEAR(r[1], -0.2f, 1e-6);
  EXPECT_NEAR(r[2], 0.5f + 1.0f / 3, 1e-6);
  EXPECT_TRUE(is_operator_line("'-x, y, z'", 20));
  EXPECT_FALSE(is_operator_line("loop_\nx", 20));  // the letter is past the line end
  const auto none = apply_operator_checked("1/2,1/2,0", 0.1f, 0.2f, 0.3f);
  EXPECT_EQ(none[0], 0.0f);
  EXPECT_EQ(none[2], 0.0f);
}

TEST(Templates, CoverEveryGroupInOrder) {
  std::ifstream in(testpaths::suite("templato.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  int last = 0, blocks = 0;
  while (std::getline(in, line)) {
    EXPECT_LE(line.size(), 140u);
    if (line.rfind("HMSymbol|", 0) != 0) continue;
    const int g = std::atoi(line.c_str() + 9);
    EXPECT_GE(g, last);
    last = g;
    ++blocks;
  }
  EXPECT_EQ(last, 230);
  EXPECT_GT(blocks, 230);
}

TEST(Expansion, KnownStructuresGiveTheirCells) {
  unitcell_cl cell;
  SliceList sc;
  ASSERT_EQ(expand(cell, sc, 227, 1, 5.4307f, 5.4307f, 5.4307f, 90, 90, 90, {{"Si", 0, 0, 0}}), 0);
  EXPECT_EQ(cell.n_atoms, 8);
  EXPECT_EQ(sc.n_atoms(), 8);
  EXPECT_TRUE(has_fractional(cell, "Si", 0.25, 0.25, 0.25));
  EXPECT_EQ(cell.hm_symbol[0], 'F');
  EXPECT_NEAR(sc.box.size[0], 5.4307, 1e-5);
  EXPECT_NEAR(sc.box.cell(0, 0), 5.4307, 1e-5);

  ASSERT_EQ(expand(cell, sc, 225, 1, 4.0782f, 4.0782f, 4.0782f, 90, 90, 90, {{"Au", 0, 0, 0}}), 0);
  EXPECT_EQ(cell.n_atoms, 4);
  EXPECT_TRUE(has_fractional(cell, "Au", 0.5, 0, 0.5));

  // Rutile, P4_2/mnm: 2 Ti, 4 O, Ti-O bonds near 1.95 A.
  ASSERT_EQ(expand(cell, sc, 136, 1, 4.5937f, 4.5937f, 2.9587f, 90, 90, 90, {{"Ti", 0, 0, 0}, {"O", 0.3048, 0.3048, 0}}), 0);
  EXPECT_EQ(count_of(sc, "Ti"), 2);
  EXPECT_EQ(count_of(sc, "O"), 4);
  EXPECT_TRUE(has_fractional(cell, "O", 0.8048, 0.1952, 0.5));

  // Anatase, I4_1/amd origin choice 2: 4 Ti, 8 O.
  ASSERT_EQ(expand(cell, sc, 141, 2, 3.7845f, 3.7845f, 9.5143f, 90, 90, 90,
                   {{"Ti", 0, 0.75, 0.125}, {"O", 0, 0.25, 0.0833}}), 0);
  EXPECT_EQ(count_of(sc, "Ti"), 4);
  EXPECT_EQ(count_of(sc, "O"), 8);

  // Wurtzite ZnS, P6_3mc.
  ASSERT_EQ(expand(cell, sc, 186, 1, 3.811f, 3.811f, 6.234f, 90, 90, 120,
                   {{"Zn", 1.0 / 3, 2.0 / 3, 0}, {"S", 1.0 / 3, 2.0 / 3, 0.375}}), 0);
  EXPECT_EQ(count_of(sc, "Zn"), 2);
  EXPECT_EQ(count_of(sc, "S"), 2);
  EXPECT_TRUE(has_fractional(cell, "Zn", 2.0 / 3, 1.0 / 3, 0.5));
  EXPECT_TRUE(has_fractional(cell, "S", 2.0 / 3, 1.0 / 3, 0.875));
}

TEST(Expansion, RhombohedralCentringKeepsOneAtomPerSite) {
  // Corundum, R-3c on hexagonal axes: the rounded centring shifts must not leave near-copies.
  unitcell_cl cell;
  SliceList sc;
  ASSERT_EQ(expand(cell, sc, 167, 1, 4.759f, 4.759f, 12.991f, 90, 90, 120,
                   {{"Al", 0, 0, 0.3522}, {"O", 0.3064, 0, 0.25}}), 0);
  EXPECT_EQ(count_of(sc, "Al"), 12);
  EXPECT_EQ(count_of(sc, "O"), 18);
  EXPECT_EQ(cell.hm_symbol[0], 'R');
}

TEST(Expansion, ImagesAcrossTheCellFaceAreOneSite) {
  // The inversion image of x = 0.0004 is 0.9996 after wrapping: the same site across the face,
  // as the image of x = 0.5004 at 0.4996 is inside the cell.
  unitcell_cl cell;
  SliceList sc;
  ASSERT_EQ(expand(cell, sc, 2, 1, 5, 5, 5, 90, 90, 90, {{"C", 0.0004, 0, 0.5}, {"N", 0.5004, 0.5, 0}}), 0);
  EXPECT_EQ(count_of(sc, "C"), 1);
  EXPECT_EQ(count_of(sc, "N"), 1);
}

TEST(Expansion, CifStructuresGiveTheirCells) {
  unitcell_cl cell;
  SliceList sc;
  // BaTiO3_cubic.cif: Pm-3m, Ba, Ti and O sites.
  ASSERT_EQ(expand(cell, sc, 221, 1, 4.006f, 4.006f, 4.006f, 90, 90, 90,
                   {{"Ba", 0.5, 0.5, 0.5}, {"Ti", 0, 0, 0}, {"O", 0.5, 0, 0}}), 0);
  EXPECT_EQ(count_of(sc, "Ba"), 1);
  EXPECT_EQ(count_of(sc, "O"), 3);
  EXPECT_TRUE(has_fractional(cell, "O", 0, 0, 0.5));
  // pt_Zn.cif: P6_3/mmc with the site at 0.33333, 0.66667: two atoms, no near-copies.
  ASSERT_EQ(expand(cell, sc, 194, 1, 2.6648f, 2.6648f, 4.9467f, 90, 90, 120, {{"Zn", 0.33333, 0.66667, 0.25}}), 0);
  EXPECT_EQ(cell.n_atoms, 2);
  EXPECT_TRUE(has_fractional(cell, "Zn", 2.0 / 3, 1.0 / 3, 0.75));
  // Si2Ti.cif: Fmmm, Ti 4a and Si 8i.
  ASSERT_EQ(expand(cell, sc, 69, 1, 4.428f, 4.779f, 9.078f, 90, 90, 90, {{"Ti", 0, 0, 0}, {"Si", 0, 0, 0.322}}), 0);
  EXPECT_EQ(count_of(sc, "Ti"), 4);
  EXPECT_EQ(count_of(sc, "Si"), 8);
  EXPECT_TRUE(has_fractional(cell, "Si", 0.5, 0, 0.822));
  // FeAs.cif: Pnma in the setting P n a m; 4 Fe and 4 As on mirror planes z = 1/4, 3/4.
  const int pnam = setting_with_symbol(62, "P 2_1/n 2_1/a 2_1/m");
  ASSERT_GT(pnam, 0);
  ASSERT_EQ(expand(cell, sc, 62, pnam, 5.4401f, 6.0259f, 3.3712f, 90, 90, 90,
                   {{"Fe", 0.0033, 0.1993, 0.25}, {"As", 0.1992, 0.5773, 0.25}}), 0);
  EXPECT_EQ(count_of(sc, "Fe"), 4);
  EXPECT_EQ(count_of(sc, "As"), 4);
  EXPECT_TRUE(has_fractional(cell, "Fe", 0.9967, 0.8007, 0.75));
  EXPECT_TRUE(has_fractional(cell, "As", 0.6992, 0.9227, 0.25));
}

TEST(Expansion, GeneralPositionOfCubicGroupHoldsAllImages) {
  unitcell_cl cell;
  SliceList sc;
  // Fm-3m general position 192l: 48 operators times 4 centrings, more than 24 per atom.
  ASSERT_EQ(expand(cell, sc, 225, 1, 4, 4, 4, 90, 90, 90, {{"C", 0.03, 0.11, 0.29}}), 0);
  EXPECT_EQ(cell.n_atoms, 192);
  for (const atom_& a : cell.atoms) ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
}

TEST(Expansion, FailuresLeaveCellAndSupercellUnchanged) {
  unitcell_cl cell;
  SliceList sc;
  sc.atoms.push_back(make_atom("Cu", 1, 2, 3));
  cell.space_group = 1;
  cell.setting = 5;  // group 1 has one setting
  cell.asym_atoms.push_back(make_atom("Si", 0, 0, 0));
  cell.n_asym = 1;
  EXPECT_EQ(sc.expand_space_group(cell), -3);
  EXPECT_EQ(sc.n_atoms(), 1);
  EXPECT_EQ(cell.n_atoms, 0);

  setenv("DOZERU", ".", 1);  // no templates here
  EXPECT_EQ(sc.expand_space_group(cell), -1);
  write_text("templato.txt", "HMSymbol|1|1|0|1|1|Q 1\nlat|q|q|q|q|q|q\nrps|1|x,y,z\n#\n");
  cell.setting = 1;
  EXPECT_EQ(sc.expand_space_group(cell), -4);  // unknown centring letter
  EXPECT_EQ(sc.n_atoms(), 1);

  // A block without operators, or one that ends with the file after its operator: -2, and the
  // supercell keeps its atom.
  for (const char* text : {"HMSymbol|1|1|0|1|1|P 1\n#\n", "HMSymbol|1|1|0|1|1|P 1\nrps|1|x,y,z\nrps|2|-x+1,-y,z\n"}) {
    write_text("templato.txt", text);
    EXPECT_EQ(sc.expand_space_group(cell), -2);
    ASSERT_EQ(sc.n_atoms(), 1);
    EXPECT_STREQ(sc.atoms[0].symbol, "Cu");
    EXPECT_EQ(sc.atoms[0].x, 1);
  }
  setenv("DOZERU", MARVITEL_SUITE_DIR, 1);
}

TEST(Expansion, HasSiteBeforeLooksAtTheFirstAtomsOnly) {
  SliceList sc;
  sc.atoms = {make_atom("Si", 0, 0, 0), make_atom("Si", 1, 1, 1)};
  EXPECT_TRUE(sc.has_site_before(make_atom("O", 1.0005, 1, 1), 2));
  EXPECT_FALSE(sc.has_site_before(make_atom("O", 1, 1, 1), 1));
}

TEST(Expansion, AnataseFirstReflectionsFollowFromTheExpandedCell) {
  unitcell_cl cell;
  SliceList sc;
  ASSERT_EQ(expand(cell, sc, 141, 2, 3.7845f, 3.7845f, 9.5143f, 90, 90, 90,
                   {{"Ti", 0, 0.75, 0.125}, {"O", 0, 0.25, 0.0833}}), 0);
  cell.make_reflections(false);
  // 101, 103, 004, 112, 200: 002 and 110 are forbidden by the glide and the centring.
  struct line_ {
    double d;
    int mu;
  } lines[] = {{3.5165, 8}, {2.4308, 8}, {2.3786, 2}, {2.3323, 8}, {1.8922, 4}};
  ASSERT_GE(cell.refls.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(cell.refls[i].d_spacing, lines[i].d, 1e-4) << i;
    EXPECT_EQ(cell.refls[i].mu, lines[i].mu) << i;
  }
}
