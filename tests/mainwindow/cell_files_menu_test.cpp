// SPDX-License-Identifier: GPL-3.0-or-later
// Crystal cells read through the File menu: CIF files that give their group by number and symbol
// only, and MacTempas ".at" cells opened as samples.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/uc_gen.h"
#include "../support/paths.h"

namespace mt = marvitel::testing;

namespace {

struct site {
  const char* symbol;
  double x, y, z;
};

struct setting_case {
  const char* symbol;
  int group, setting;
  double a, b, c, beta;
  std::vector<site> asymmetric;
  std::vector<site> cell;  // the whole cell, fractional
};

// The whole cells were expanded with spglib's operators of the setting (Hall numbers 82 and 294)
// and the duplicates of the special positions removed.
const std::vector<setting_case> cases = {
    {"P 1 21/n 1", 14, 2, 5.1, 6.2, 7.3, 101.5,
     {{"Fe", 0.1, 0.2, 0.3}, {"O", 0, 0, 0}, {"S", 0.5, 0, 0.5}},
     {{"Fe", 0.1, 0.2, 0.3}, {"Fe", 0.9, 0.8, 0.7}, {"Fe", 0.4, 0.7, 0.2}, {"Fe", 0.6, 0.3, 0.8},
      {"O", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}, {"S", 0.5, 0, 0.5}, {"S", 0, 0.5, 0}}},
    {"P b n m", 62, 3, 4.75, 10.2, 5.98, 90,
     {{"Mg", 0.1, 0.2, 0.3}, {"Si", 0.4, 0.1, 0.25}},
     {{"Mg", 0.1, 0.2, 0.3}, {"Mg", 0.9, 0.8, 0.7}, {"Mg", 0.9, 0.8, 0.8}, {"Mg", 0.1, 0.2, 0.2},
      {"Mg", 0.6, 0.3, 0.7}, {"Mg", 0.4, 0.7, 0.3}, {"Mg", 0.4, 0.7, 0.2}, {"Mg", 0.6, 0.3, 0.8},
      {"Si", 0.4, 0.1, 0.25}, {"Si", 0.6, 0.9, 0.75}, {"Si", 0.9, 0.4, 0.75}, {"Si", 0.1, 0.6, 0.25}}},
};

double periodic_gap(double u, double v) {
  const double d = u - v;
  return std::fabs(d - std::round(d));
}

}  // namespace

TEST(CifSetting, SymbolOfAnotherSettingExpandsWithItsOperators) {
  for (const setting_case& k : cases) {
    SCOPED_TRACE(k.symbol);
    {
      std::ofstream f("cell.cif");
      f << "data_x\n_cell_length_a " << k.a << "\n_cell_length_b " << k.b << "\n_cell_length_c " << k.c
        << "\n_cell_angle_alpha 90\n_cell_angle_beta " << k.beta << "\n_cell_angle_gamma 90\n"
        << "_symmetry_space_group_name_H-M '" << k.symbol << "'\n_space_group_IT_number " << k.group
        << "\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
      int n = 1;
      for (const site& s : k.asymmetric) f << s.symbol << n++ << " " << s.x << " " << s.y << " " << s.z << "\n";
    }
    cmdline_image().argc = 1;
    testing::internal::CaptureStdout();
    TForm1* form = new TForm1(&::Application);
    Form1 = form;
    mt::respond_open_file("cell.cif");
    mt::respond_modal("UC_GEN", [](ui::Form&) {}, ui::mrCancel);
    form->OpenCells1Click(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(form->crystal_cell.space_group, k.group);
    EXPECT_EQ(form->crystal_cell.setting, k.setting);

    // Cartesian back to fractional: a along x, b along y, c in the xz plane at beta from a.
    const double beta = k.beta * 3.141592653589793 / 180;
    const SliceList& s = form->supercell();
    ASSERT_EQ(s.n_atoms(), static_cast<int>(k.cell.size()));
    std::vector<bool> found(k.cell.size(), false);
    for (int i = 0; i < s.n_atoms(); ++i) {
      const atom_& at = s.atom(i);
      const double fz = at.z / (k.c * std::sin(beta));
      const double fx = (at.x - fz * k.c * std::cos(beta)) / k.a, fy = at.y / k.b;
      bool hit = false;
      for (size_t j = 0; j < k.cell.size() && !hit; ++j) {
        const site& e = k.cell[j];
        if (found[j] || (std::string(at.symbol) + "  ").substr(0, 2) != (std::string(e.symbol) + "  ").substr(0, 2)) continue;
        if (periodic_gap(fx, e.x) < 1e-4 && periodic_gap(fy, e.y) < 1e-4 && periodic_gap(fz, e.z) < 1e-4)
          hit = found[j] = true;
      }
      EXPECT_TRUE(hit) << at.symbol << " at fractional " << fx << " " << fy << " " << fz;
    }
    mt::clear_answers();
    form->Free();
    Form1 = nullptr;
  }
}

// The eight atoms of silicon's cubic cell as a ".at" file (identity operator): OpenSample cuts the
// cell into one slice from 0 to a, and every atom must lie in it. Kept at fractional 1, the atoms
// at 0 sat on the upper faces (two of them on the one along the beam) and were in no slice.
TEST(MacTempasCell, OpenSampleKeepsEveryAtomOfTheCellInItsSlice) {
  const double a = 5.4307;
  const double sites[8][3] = {{0, 0, 0},          {0, 0.5, 0.5},       {0.5, 0, 0.5},       {0.5, 0.5, 0},
                              {0.25, 0.25, 0.25}, {0.25, 0.75, 0.75}, {0.75, 0.25, 0.75}, {0.75, 0.75, 0.25}};
  {
    std::ofstream f("si.at");
    f << "file si.at\n1\n" << a << " " << a << " " << a << " 90 90 90\n1.97\n0 0 1\n1 1\n8 1\n";
    for (const auto& p : sites) f << "1 Si " << p[0] << " " << p[1] << " " << p[2] << " 0.5 1\n";
    f << "JEM2010F 1 1 1\n200\n0 0\n10\nNO\n400\n0.4\n0.0000 0.0000 0.0000 0.0000\nx,y,z\n1\n0.00\n";
  }
  cmdline_image().argc = 1;
  testing::internal::CaptureStdout();
  TForm1* form = new TForm1(&::Application);
  Form1 = form;
  mt::respond_open_file("si.at");
  form->Open1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mt::unused_answers(), "");
  SliceList& s = form->edit_supercell();
  ASSERT_EQ(s.n_atoms(), 8);
  ASSERT_EQ(s.n_slices(), 1);
  EXPECT_EQ(s.slice(0).n_atoms(), 8);
  for (int i = 0; i < s.n_atoms(); ++i) {
    const atom_& at = s.atom(i);
    EXPECT_GE(at.z, 0);
    EXPECT_LT(at.z, a);
    bool site = false;
    for (const auto& p : sites)
      site = site || (std::fabs(at.x - p[0] * a) < 1e-4 && std::fabs(at.y - p[1] * a) < 1e-4 &&
                      std::fabs(at.z - p[2] * a) < 1e-4);
    EXPECT_TRUE(site) << at.x << " " << at.y << " " << at.z;
  }
  mt::clear_answers();
  form->Free();
  Form1 = nullptr;
}

// A sample whose box starts below the origin (File > OpenSample of a ".krk" with lower limits -3,
// -3, -2.5), then a zinc cell through File > OpenCells, kept as read or made again by the
// generator's "create": the cell's box starts at the origin, and both atoms (at z = c/4 and 3c/4)
// lie in its slice. The sample's limits kept with the cell put the atom at 3c/4 beyond the box.
TEST(CellBox, OpenCellsAfterASampleStartsTheBoxAtTheOrigin) {
  const std::string cif = testpaths::shared("realdata/cif/pt_Zn.cif");
  if (!std::filesystem::exists(cif)) GTEST_SKIP() << "shared CIF absent";
  {
    std::ofstream f("below.krk");
    f << "sl_th= 5.0  lim= -3.0 -3.0 -2.5\n    6.0 6.0 5.0\n  14  0.0  0.0  0.0  1.0  0.5\n  -1\n";
  }
  for (bool create : {false, true}) {
    SCOPED_TRACE(create ? "create" : "as read");
    cmdline_image().argc = 1;
    testing::internal::CaptureStdout();
    TForm1* form = new TForm1(&::Application);
    Form1 = form;
    mt::respond_open_file("below.krk");
    form->Open1Click(nullptr);
    ASSERT_DOUBLE_EQ(form->supercell().box.lim[2], -2.5);
    mt::respond_open_file(cif);
    mt::respond_modal<TUC_GEN>("UC_GEN", [create](TUC_GEN& g) {
      if (create) g.Button1->Click();
    }, create ? ui::mrOk : ui::mrCancel);
    form->OpenCells1Click(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mt::unused_answers(), "");
    SliceList& s = form->edit_supercell();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(s.box.lim[k], 0) << k;
      EXPECT_EQ(s.box.perm[k], k);
    }
    ASSERT_EQ(s.n_atoms(), 2);
    s.reslice(1);
    EXPECT_EQ(s.slice(0).n_atoms(), 2);
    mt::clear_answers();
    form->Free();
    Form1 = nullptr;
  }
}

// Operators written with decimals ("-x+0.5", "z+0.3333"): the images are the fractions they name.
// Read as digits only, "0.5" gave 5 and the images lay cells away (x = 15.6 A, z = 294.8 A in a
// 4 A cell).
TEST(CifSetting, DecimalOperatorsGiveTheirFractions) {
  {
    std::ofstream f("dec.cif");
    f << "data_dec\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
         "_cell_angle_beta 90\n_cell_angle_gamma 90\n_space_group_IT_number 13\nloop_\n"
         "_space_group_symop_operation_xyz\n'x,y,z'\n'-x+0.5,-y+0.5,z'\n'x+0.25,y,-z+0.75'\n"
         "'x+0.6667,y+0.3333,z'\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\nFe1 0.1 0.2 0.3\n";
  }
  cmdline_image().argc = 1;
  testing::internal::CaptureStdout();
  TForm1* form = new TForm1(&::Application);
  Form1 = form;
  mt::respond_open_file("dec.cif");
  mt::respond_modal("UC_GEN", [](ui::Form&) {}, ui::mrCancel);
  form->OpenCells1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mt::unused_answers(), "");
  const double expected[4][3] = {{0.1, 0.2, 0.3}, {0.4, 0.3, 0.3}, {0.35, 0.2, 0.45}, {0.1 + 2.0 / 3, 0.2 + 1.0 / 3, 0.3}};
  SliceList& s = form->edit_supercell();
  ASSERT_EQ(s.n_atoms(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(s.atom(i).x, 4 * expected[i][0], 1e-5) << i;
    EXPECT_NEAR(s.atom(i).y, 4 * expected[i][1], 1e-5) << i;
    EXPECT_NEAR(s.atom(i).z, 4 * expected[i][2], 1e-5) << i;
  }
  mt::clear_answers();
  form->Free();
  Form1 = nullptr;
}

// An operator of two formulas ("-x,-y") names no z: the file is refused as not supported and the
// supercell stays (the image took a z left from elsewhere).
TEST(CifSetting, OperatorWithoutThreeCoordinatesIsRefused) {
  {
    std::ofstream f("two.cif");
    f << "data_two\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
         "_cell_angle_beta 90\n_cell_angle_gamma 90\n_space_group_IT_number 3\nloop_\n"
         "_space_group_symop_operation_xyz\n'x,y,z'\n'-x,-y'\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
         "_atom_site_fract_y\n_atom_site_fract_z\nFe1 0.1 0.2 0.3\n";
  }
  cmdline_image().argc = 1;
  testing::internal::CaptureStdout();
  TForm1* form = new TForm1(&::Application);
  Form1 = form;
  form->edit_supercell().atoms.resize(1);  // the sample before
  mt::respond_open_file("two.cif");
  mt::respond_message(ui::mrOk, "This kind of cif file is not supported");
  mt::respond_modal("UC_GEN", [](ui::Form&) {}, ui::mrCancel);
  form->OpenCells1Click(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mt::unused_answers(), "");
  EXPECT_EQ(form->supercell().n_atoms(), 1);
  mt::clear_answers();
  form->Free();
  Form1 = nullptr;
}
