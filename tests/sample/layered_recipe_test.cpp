// SPDX-License-Identifier: GPL-3.0-or-later
// Lattice types and the layered sample recipe: built-in sites, plane heights, layer tables, cell
// types, substitution rules, the recipe file and the effective atomic number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "sample/reticolo.h"
#include "sample/sample_cl1.h"
#include "tests/sample/test_helpers.h"

namespace {

std::string cell_string(Sample_cl1& s, int i) {
  char text[64];
  s.cell_text(text, i);
  return text;
}

std::string rule_string(const Sample_cl1& s, int i) {
  char text[128] = {};
  s.substitution_text(text, i);
  return text;
}

}  // namespace

TEST(Reticolo, BuiltinTypesAndPlaneHeights) {
  for (int t : {5, 7, -1}) EXPECT_EQ(builtin_lattice(t).lattice_type, 0) << t;
  reticolo r0 = builtin_lattice(0);
  EXPECT_EQ(r0.n_sites(), 4);
  EXPECT_DOUBLE_EQ(r0.a_x, 0.7071067623730956);
  EXPECT_LT(r0.a_x, 1 / std::sqrt(2.0));
  r0.accumulate_z();
  EXPECT_DOUBLE_EQ(r0.stack_height, 1.0);
  for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(r0.uz[0][j], 0.25 * j);

  reticolo r2 = builtin_lattice(2);
  EXPECT_EQ(r2.hexagonal_flag, 1);
  EXPECT_EQ(r2.n_sites(), 8);
  r2.accumulate_z();
  EXPECT_NEAR(r2.stack_height, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(r2.uz[0][5], r2.uz[0][1]);  // sites k and k + 4 share a plane

  reticolo strained = builtin_lattice(0);
  for (int j = 0; j < 4; ++j) strained.set_ezz(1.02, 0, j);
  strained.accumulate_z();
  EXPECT_NEAR(strained.stack_height, 1.02, 1e-12);
  // -1 and below count as unstrained.
  strained.set_ezz(-1, 0, 0);
  strained.set_ezz(-3, 0, 1);
  strained.accumulate_z();
  EXPECT_NEAR(strained.stack_height, 0.5 + 0.5 * 1.02, 1e-12);

  // Eight sites: 1.5 on sites 4 and 5 strains planes 0 and 1, shared with sites 0 and 1 (unstrained),
  // by the mean 1.25: H = 0.25 (1.25 + 1.25 + 1 + 1) = 1.125.
  reticolo eight = builtin_lattice(1);
  eight.extend_layers(1);
  for (int j = 0; j < 8; ++j) eight.set_ezz(j == 4 || j == 5 ? 1.5 : 1.0, 0, j);
  eight.accumulate_z();
  EXPECT_NEAR(eight.stack_height, 1.125, 1e-12);
  EXPECT_NEAR(eight.uz[0][2], 0.625, 1e-12);
}

TEST(Reticolo, LayerTablesGrowAndKeepTheirRows) {
  reticolo r = builtin_lattice(0);
  r.extend_layers(2);
  r.accumulate_z();
  EXPECT_DOUBLE_EQ(r.stack_height, 2.0);
  for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(r.uz[1][j], 1.0 + 0.25 * j);
  EXPECT_DOUBLE_EQ(r.layer_fraction(1, 2), 0.75);
  EXPECT_DOUBLE_EQ(r.ezz_at(9, 0), 1.0);

  reticolo one = builtin_lattice(0);
  one.set_ezz(1.5, 3, 1);
  ASSERT_EQ(one.n_layers(), 4);
  EXPECT_DOUBLE_EQ(one.ezz_at(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(one.ezz_at(2, 3), 1.0);
  EXPECT_DOUBLE_EQ(one.ezz_at(3, 1), 1.5);
  one.reset_layers(10);
  one.copy_from(builtin_lattice(0));
  EXPECT_EQ(one.n_layers(), 1);

  char text[256];
  r.set_ezz(1.25, 0, 2);
  r.ezz_row_text(text, 0);
  EXPECT_STREQ(text, "1,1,1.25,1");
}

TEST(SampleRecipe, NewRecipeAndCellTypes) {
  Sample_cl1 s;
  EXPECT_EQ(s.n_cell_types(), 1);
  EXPECT_EQ(s.n_substitutions(), 0);
  EXPECT_EQ(s.lattice.lattice_type, 1);
  EXPECT_EQ(s.lattice.n_layers(), 1);
  EXPECT_EQ(cell_string(s, 0), "xx xx xx xx xx xx xx xx ");

  s.set_cell_text("Ga As Ga As Ga As Ga As ", 0);
  s.set_cell_text("In P ", 5);
  EXPECT_EQ(s.n_cell_types(), 6);
  EXPECT_EQ(cell_string(s, 0), "Ga As Ga As Ga As Ga As ");
  s.truncate_cell_types(3);
  EXPECT_EQ(s.n_cell_types(), 3);
  s.truncate_cell_types(4);
  EXPECT_EQ(s.n_cell_types(), 3);
  s.truncate_cell_types(0);
  EXPECT_EQ(s.n_cell_types(), 0);

  // More symbols than a cell holds are dropped, not written past the sites.
  cella c;
  EXPECT_EQ(c.parse("Ga As Ga As Ga As Ga As In In In"), 8);
  // A leading blank counts one more step and repeats the first symbol.
  EXPECT_EQ(c.parse(" Ga As"), 3);
  char sym[3];
  c.site_symbol(sym, 1);
  EXPECT_STREQ(sym, "Ga");
}

TEST(SampleRecipe, RulesAndEffectiveZ) {
  Sample_cl1 s;
  s.set_cell_text("Ga As Ga As ", 0);
  const double bare = (std::pow(31, 1.3) + std::pow(33, 1.3)) / (std::pow(31, 0.3) + std::pow(33, 0.3));
  EXPECT_NEAR(s.effective_z(0, 0), bare, 1e-9);
  EXPECT_NEAR(s.effective_z(0, 0), 32.009378, 1e-6);

  s.set_n_substitutions(2);
  s.set_substitution_text("0,0,In,0.8,0.2", 0);
  s.set_substitution_text("0,2,N,0.5,0.5", 1);
  s.set_substitution_text("0,0,Al,0.1,0.9", 5);  // beyond the rule count: ignored
  EXPECT_EQ(rule_string(s, 0), "0 0 In 0.8000 0.2000");
  EXPECT_EQ(rule_string(s, 1), "0 2  N 0.5000 0.5000");
  char text[8];
  EXPECT_FLOAT_EQ(s.find_substitution(0, 1, text), 0.0f);
  EXPECT_STREQ(text, "xx");
  EXPECT_EQ(s.check_substitutions(), 0);
  // With a rule on site 0: 0.8 Ga, 0.2 In, and As.
  const double w[4] = {0.8, 1, 0.2, 0}, Z[4] = {31, 33, 49, 0};
  double s13 = 0, s03 = 0;
  for (int k = 0; k < 4; ++k) s13 += w[k] * std::pow(Z[k], 1.3), s03 += w[k] * std::pow(Z[k], 0.3);
  testing::internal::CaptureStdout();
  EXPECT_NEAR(s.effective_z(0, 0), s13 / s03, 1e-5);
  testing::internal::GetCapturedStdout();
  s.set_substitution_text("0,1,In,-1,0", 1);
  EXPECT_EQ(s.check_substitutions(), 1);

  // Each species weighs by its own share, codes resolved as the conversion resolves them (a kept
  // share of -1 is slot 23, the substitute the rest): the code -2 weighed as a share of -2 gave
  // 8.232; a site of Ga 0.5 with In 0.3 (0.2 vacant) weighed Ga by 1 - 0.3.
  auto z_eff = [](double ga, double in) {
    const double w3[3] = {ga, 1, in}, Z3[3] = {31, 33, 49};
    double a = 0, b = 0;
    for (int k = 0; k < 3; ++k) a += w3[k] * std::pow(Z3[k], 1.3), b += w3[k] * std::pow(Z3[k], 0.3);
    return a / b;
  };
  Sample_cl1 coded;
  coded.set_cell_text("Ga As Ga As ", 0);
  coded.set_n_substitutions(1);
  coded.set_substitution_text("0,0,In,-1,-2", 0);
  EXPECT_NEAR(coded.effective_z(0.7f, 0.1f), z_eff(0.7, 0.3), 1e-5);
  EXPECT_NEAR(coded.effective_z(0.7f, 0.1f), 34.990547, 1e-5);
  coded.set_substitution_text("0,0,In,0.5,0.3", 0);
  EXPECT_NEAR(coded.effective_z(0, 0), z_eff(0.5, 0.3), 1e-5);
}

TEST(SampleRecipe, FileRoundTripWithAndWithoutRules) {
  Sample_cl1 s;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As Ga As ", 0);
  s.set_cell_text("Ga As Ga As ", 1);
  s.lattice.extend_layers(2);
  s.lattice.set_ezz(-1, 1, 0);
  s.lattice.set_ezz(1.0277, 1, 2);
  s.set_n_substitutions(2);
  s.set_substitution_text("1,0,In,0.8,0.2", 0);
  s.set_substitution_text("1,2,N,0.7,0.3", 1);
  ASSERT_EQ(s.write_file("r.ste"), 0);
  const std::string text = file_text("r.ste");
  EXPECT_EQ(text.substr(0, text.find('\n')), "type 1 cells 2 subsituite 2 0");
  EXPECT_NE(text.find("1 2  N 0.7000 0.3000\n"), std::string::npos);

  Sample_cl1 back;
  testing::internal::CaptureStdout();
  ASSERT_EQ(back.read_file("r.ste"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(back.n_cell_types(), 2);
  EXPECT_EQ(cell_string(back, 1), "Ga As Ga As ");
  EXPECT_EQ(back.lattice.lattice_type, 0);
  ASSERT_EQ(back.n_substitutions(), 2);
  EXPECT_EQ(rule_string(back, 0), "1 0 In 0.8000 0.2000");
  EXPECT_EQ(rule_string(back, 1), "1 2  N 0.7000 0.3000");
  EXPECT_DOUBLE_EQ(back.lattice.ezz_at(1, 0), -1);
  EXPECT_NEAR(back.lattice.ezz_at(1, 2), 1.0277, 1e-6);

  // Without rules the layer lines follow the cell lines.
  s.set_n_substitutions(0);
  ASSERT_EQ(s.write_file("n.sa1"), 0);
  Sample_cl1 plain;
  testing::internal::CaptureStdout();
  ASSERT_EQ(plain.read_file("n.sa1"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(plain.n_substitutions(), 0);
  EXPECT_NEAR(plain.lattice.ezz_at(1, 2), 1.0277, 1e-6);
}

TEST(SampleRecipe, SixItemHeaderAndShortFiles) {
  write_text("six.ste", "type 1 cells 3 subsituite 0\nGa As Ga As Al As Al As\nGa As Ga As\n");
  Sample_cl1 s;
  ASSERT_EQ(s.read_file("six.ste"), 0);
  EXPECT_EQ(s.lattice.lattice_type, 0);
  EXPECT_EQ(s.n_cell_types(), 3);
  EXPECT_EQ(s.lattice.n_layers(), 3);
  EXPECT_DOUBLE_EQ(s.lattice.ezz_at(2, 3), 1.0);
  EXPECT_EQ(cell_string(s, 1), "Al As Al As ");

  // Files shorter than their header announces leave the recipe as it was.
  const char* shorts[] = {
      "type 1 cells 3 subsituite 0 0\nGa As Ga As\n",                                    // cells missing
      "type 1 cells 1 subsituite 2 0\nGa As Ga As\n0 0 In 0.5 0.5\n",                    // a rule missing
      "type 1 cells 2 subsituite 0 0\nGa As Ga As\nGa As Ga As\n1.0 1.0 1.0 1.0\n",      // a layer missing
      "type 1 cells",                                                                    // header cut
      "type 1 cells -4 subsituite 0 0\n",                                                // negative count
  };
  for (const char* body : shorts) {
    SCOPED_TRACE(body);
    write_text("short.ste", body);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.read_file("short.ste"), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.n_cell_types(), 3);
    EXPECT_EQ(cell_string(s, 1), "Al As Al As ");
  }
  // A count, index or fraction that is not one number ("2.5" cells, "5abc" as a layer, "0x1" as a
  // site, "nan" as a fraction) refuses the file naming the line; the recipe stays.
  const std::pair<const char*, const char*> tokens[] = {
      {"type 1 cells 2.5 subsituite 0 0\nGa As Ga As\n", "line 1: not a sample recipe header"},
      {"type 1 cells 1 subsituite 1 0\nGa As Ga As\n5abc 0 In 0.5 0.5\n", "line 3: substitution 0"},
      {"type 1 cells 1 subsituite 1 0\nGa As Ga As\n0 0x1 In 0.5 0.5\n", "line 3: substitution 0"},
      {"type 1 cells 1 subsituite 1 0\nGa As Ga As\n0 0 In nan 0.5\n", "line 3: substitution 0"}};
  for (const auto& [body, said] : tokens) {
    SCOPED_TRACE(body);
    write_text("bad.ste", body);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.read_file("bad.ste"), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("bad.ste: ") + said), std::string::npos) << out;
    EXPECT_EQ(s.n_cell_types(), 3);
  }
  // A blank line before the layer lines is no layer: the ezz of 1.02 is read. A layer line with
  // fewer values than sites is refused, naming the line.
  write_text("blank.ste", "type 1 cells 1 subsituite 1 0\nGa As Ga As\n0 0 In 0.5 0.5\n\n1.02 1.0 1.0 1.0\n");
  Sample_cl1 blank;
  testing::internal::CaptureStdout();
  EXPECT_EQ(blank.read_file("blank.ste"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(blank.lattice.ezz_at(0, 0), 1.02);
  write_text("few.ste", "type 1 cells 2 subsituite 0 0\nGa As Ga As\nGa As Ga As\n1 1 1 1\n1.02 1.01\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.read_file("few.ste"), -1);
  const std::string few = testing::internal::GetCapturedStdout();
  EXPECT_NE(few.find("layer line 2 holds 2 of 4 values"), std::string::npos) << few;
  EXPECT_EQ(s.n_cell_types(), 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.read_file("missing.ste"), -1);
  EXPECT_EQ(s.write_file("no/such/folder/x.ste"), -1);
  testing::internal::GetCapturedStdout();
}
