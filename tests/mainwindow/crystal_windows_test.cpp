// SPDX-License-Identifier: GPL-3.0-or-later
// The crystal windows and the Sample menu through their menu handlers: the unit-cell generator
// (templates, atom grid, create, volume), the spacing and diffraction windows on a gold cell, the
// simple sample editor, and the Sample menu's conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/mainwindow/sample_editor_steps.h"
#include "foundation/scattering.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "platform/ui/clipboard.h"
#include "sample/windows/diff.h"
#include "sample/windows/sampleedit.h"
#include "sample/windows/spacing_man.h"
#include "sample/windows/uc_gen.h"
#include "../support/paths.h"
#include "../support/form_fixture.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

class CrystalWindows : public testforms::FormTest {
 protected:
  CrystalWindows() { failures_in_console = check_answers = true; }
  // OpenCells of the gold cell; the generator that opens builds it and closes with OK.
  void open_gold() { open_cif("realdata/cif/pt_Au.cif"); }
  void open_cif(const char* file) {
    mt::respond_open_file(testpaths::shared(file));
    mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) {
      EXPECT_FALSE(g.Button2->Enabled());
      g.Button1->Click();
      EXPECT_TRUE(g.Button2->Enabled());
    });
    form->OpenCells1Click(nullptr);
  }
  // Sample > Unit_cell_gen with `act` run on the dialog, then `result` pressed.
  void run_generator(const std::function<void(TUC_GEN&)>& act, int result = ui::mrCancel) {
    mt::respond_modal<TUC_GEN>("UC_GEN", [act](TUC_GEN& g) { act(g); }, result);
    ASSERT_TRUE(form->MainMenu1->find_item("Unitcellgen1")->user_click());
  }
  int find_refl(int h, int k, int l) const {
    const auto& r = form->crystal_cell.refls;
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i].h == h && r[i].k == k && r[i].l == l) return static_cast<int>(i);
    return -1;
  }
};

// ---- unit-cell generator ----

// "volume" is a b c sqrt(1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos gamma):
// 1000 for a 10 A cube, 30.421 for zinc (the CIF's _cell_volume); angles that close no cell are
// refused with a message.
TEST_F(CrystalWindows, GeneratorVolumeIsTheCellVolume) {
  run_generator([](TUC_GEN& g) {
    g.Button4->Click();  // the empty cell shows 0 volume
    for (ui::MaskEdit* e : {g.lat_a, g.lat_b, g.lat_c}) e->SetText("10");
    for (ui::MaskEdit* e : {g.ang_a, g.ang_b, g.ang_c}) e->SetText("90");
    g.Button4->Click();
    EXPECT_EQ(g.volume->Text(), "1000");
    g.lat_a->SetText("3.974");
    g.lat_b->SetText("3.974");
    g.lat_c->SetText("5.021");
    g.Button4->Click();
    EXPECT_NEAR(std::stod(g.volume->Text()), 3.974 * 3.974 * 5.021, 1e-4);
    g.lat_a->SetText("2.6648");
    g.lat_b->SetText("2.6648");
    g.lat_c->SetText("4.9467");
    g.ang_c->SetText("120");
    g.Button4->Click();
    // a^2 c sin(120 deg) = 30.4211371.
    EXPECT_NEAR(std::stod(g.volume->Text()), 2.6648 * 2.6648 * 4.9467 * std::sqrt(3.0) / 2, 1e-4);
    const std::string zinc = g.volume->Text();
    g.ang_a->SetText("10");
    g.ang_b->SetText("10");
    g.ang_c->SetText("170");
    mt::respond_message(ui::mrOk, "give no cell");
    g.Button4->Click();
    EXPECT_EQ(g.volume->Text(), zinc);
  });
}

TEST_F(CrystalWindows, GeneratorTemplatesTieTheLatticeAndCountSettings) {
  run_generator([](TUC_GEN& g) {
    g.lat_a->SetText("3.2");
    g.sg_index2->SetValue(194);
    EXPECT_EQ(g.Simbolo->Text(), "P 6_3/m 2/m 2/c");
    EXPECT_TRUE(g.lat_a->Enabled());
    EXPECT_FALSE(g.lat_b->Enabled());
    EXPECT_TRUE(g.lat_c->Enabled());
    EXPECT_EQ(g.lat_b->Text(), "3.2");
    EXPECT_EQ(g.ang_a->Text(), "90");
    EXPECT_EQ(g.ang_b->Text(), "90");
    EXPECT_EQ(g.ang_c->Text(), "120");
    EXPECT_FALSE(g.ang_a->Enabled() || g.ang_b->Enabled() || g.ang_c->Enabled());
    EXPECT_FALSE(g.setting_index->Enabled());
    g.lat_a->SetText("3.3");  // b follows a
    EXPECT_EQ(g.lat_b->Text(), "3.3");
    g.sg_index2->SetValue(227);
    EXPECT_TRUE(g.setting_index->Enabled());
    EXPECT_EQ(g.setting_index->MaxValue(), 2);
    EXPECT_EQ(g.Simbolo->Text(), "F 4_1/d -3 2/m :1");
    g.setting_index->SetValue(2);
    EXPECT_EQ(g.Simbolo->Text(), "F 4_1/d -3 2/m :2");
    EXPECT_EQ(g.lat_c->Text(), "3.3");
    // The tree picks groups by their leaves only.
    g.Tree1->user_select(g.Tree1->FindNode("Pmmm"));
    g.Tree1->user_dbl_click();
    EXPECT_EQ(g.sg_index2->Value(), 47);
    g.Tree1->user_select(g.Tree1->FindNode("Orthorombic"));
    g.Tree1->user_dbl_click();
    g.Tree1->user_select(g.Tree1->FindNode("P"));
    g.Tree1->user_dbl_click();
    EXPECT_EQ(g.sg_index2->Value(), 47);
  });
  EXPECT_NE(console().find("seelected is Pmmm"), std::string::npos);
}

TEST_F(CrystalWindows, GeneratorTreeHoldsEveryGroupOnceUnderItsLattice) {
  run_generator([](TUC_GEN& g) {
    int leaves = 0;
    for (ui::TreeNode* n : g.Tree1->AllNodes()) leaves += n->Count() == 0 && n->Level() > 0;
    EXPECT_EQ(leaves, 230);
    EXPECT_EQ(g.Tree1->TopCount(), 7);
    EXPECT_EQ(g.Tree1->TopItem(1)->Text(), "Hex");
    EXPECT_EQ(g.Tree1->TopItem(1)->Count(), 27);
    ui::TreeNode* ortho_f = g.Tree1->TopItem(4)->Item(3);
    ASSERT_EQ(ortho_f->Text(), "F");
    EXPECT_EQ(ortho_f->Item(ortho_f->Count() - 1)->Text(), "F222");
    EXPECT_EQ(g.Tree1->FindNode("*Fd-3m")->Parent()->Text(), "F");
  });
}

TEST_F(CrystalWindows, GeneratorNormalisesSymbolsAndWrapsNegativeCoordinates) {
  run_generator([](TUC_GEN& g) {
    ui::StringGrid& grid = *g.atomlist;
    EXPECT_EQ(grid.RowDelimited(0), "atom x y z occ DW[A]");
    const char* typed[] = {"zn", "NA", "3x", "3"};
    const char* shown[] = {"Zn", "Na", "Ax", "A "};
    grid.SetRowCount(6);
    for (int r = 0; r < 4; ++r) grid.SetCells(0, r + 1, typed[r]);
    grid.SetCells(1, 1, "-0.25");
    grid.SetCells(2, 1, "-1.25");
    grid.SetCells(3, 1, "0.5");
    grid.user_select_cell(2, 2);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(grid.Cells(0, r + 1), shown[r]);
    EXPECT_EQ(grid.Cells(1, 1), "0.75");
    EXPECT_EQ(grid.Cells(2, 1), "-0.25");
    EXPECT_EQ(grid.Cells(3, 1), "0.5");
    // Editing a full grid adds an empty row at its end.
    grid.SetRowCount(5);
    grid.user_begin_edit();
    EXPECT_EQ(grid.RowCount(), 6);
    grid.user_begin_edit();
    EXPECT_EQ(grid.RowCount(), 6);
    // Insert and Delete through the popup.
    grid.SetRow(2);
    g.Popcorn1->find_item("Delete1")->Click();
    EXPECT_EQ(grid.RowCount(), 7);
    EXPECT_EQ(grid.Cells(0, 2), "");
    EXPECT_EQ(grid.Cells(0, 3), "Na");
    g.Popcorn1->find_item("Delete2")->Click();
    EXPECT_EQ(grid.Cells(0, 2), "Na");
    EXPECT_EQ(grid.RowCount(), 6);
  });
}

TEST_F(CrystalWindows, GeneratorCreatesDiamondSiliconAndCancelGivesBackTheCell) {
  run_generator([](TUC_GEN& g) {
    g.sg_index2->SetValue(227);
    g.lat_a->SetText("5.431");
    g.atomlist->SetRowDelimited(1, "Si 0 0 0 1 0.08");
    g.Button1->Click();
    EXPECT_EQ(Form1->crystal_cell.n_atoms, 8);
    EXPECT_EQ(Form1->supercell().n_atoms(), 8);
  });
  // Cancel gave back the empty cell and supercell and left the sample type alone.
  EXPECT_EQ(form->crystal_cell.n_asym, 0);
  EXPECT_EQ(form->supercell().n_atoms(), 0);
  EXPECT_FLOAT_EQ(form->param_table.get(135), 0.0f);
  EXPECT_FALSE(form->MainMenu1->find_item("S2")->Enabled());
  // Created again and closed with OK: diamond silicon (8 atoms, gemmi's count for Fd-3m with Si at
  // 8a), the sample type marked, the cell windows open and the slices hold the new atoms.
  run_generator(
      [](TUC_GEN& g) {
        g.sg_index2->SetValue(227);
        g.lat_a->SetText("5.431");
        g.atomlist->SetRowDelimited(1, "Si 0 0 0 1 0.08");
        g.Button1->Click();
      },
      ui::mrOk);
  EXPECT_EQ(form->crystal_cell.n_asym, 1);
  EXPECT_EQ(form->crystal_cell.n_atoms, 8);
  EXPECT_EQ(form->supercell().n_atoms(), 8);
  EXPECT_NEAR(form->crystal_cell.volume, 5.431 * 5.431 * 5.431, 0.01);
  EXPECT_FLOAT_EQ(form->crystal_cell.b, 5.431f);
  int sliced = 0;
  for (const Slice& sl : form->supercell().slices) sliced += sl.n_atoms();
  EXPECT_EQ(sliced, 8);
  EXPECT_FLOAT_EQ(form->param_table.get(135), 1.0f);
  EXPECT_TRUE(form->MainMenu1->find_item("S2")->Enabled());
  EXPECT_TRUE(form->MainMenu1->find_item("Diffraction")->Enabled());
  // Reopened, the generator shows the cell.
  run_generator([](TUC_GEN& g) {
    EXPECT_EQ(g.sg_index2->Value(), 227);
    EXPECT_EQ(g.lat_a->Text(), "5.431");
    EXPECT_EQ(g.atomlist->Cells(0, 1), "Si");
    EXPECT_EQ(g.atomlist->Cells(5, 1), "0.08");  // every digit of the stored value
  });
}

// A monoclinic cell with the unique axis c (setting "A 1 1 2 :c1", gamma free) and a cell on
// rhombohedral axes: every spacing Windows > Spacing lists is 1 / sqrt(h G* h), G* the inverse of
// the metric tensor computed here (the formulas for the unique axis b and for hexagonal axes gave
// other values).
TEST_F(CrystalWindows, SpacingsOfMonoclinicAndRhombohedralCellsFollowTheMetric) {
  struct cell_case {
    int group, setting;
    const char* lengths[3];
    const char* angles[3];
  };
  const cell_case cases[] = {{5, 4, {"5.1", "6.2", "7.3"}, {"90", "90", "103"}},
                             {166, 1, {"5.4", "5.4", "5.4"}, {"56", "56", "56"}}};
  for (const cell_case& c : cases) {
    SCOPED_TRACE(c.group);
    run_generator(
        [&](TUC_GEN& g) {
          g.sg_index2->SetValue(c.group);
          g.setting_index->SetValue(c.setting);
          ui::MaskEdit* edits[6] = {g.lat_a, g.lat_b, g.lat_c, g.ang_a, g.ang_b, g.ang_c};
          for (int i = 0; i < 3; i++) edits[i]->SetText(c.lengths[i]);
          // The rhombohedral angles go past the template's 90 and 120 (as a CIF on R axes sets them).
          for (int i = 0; i < 3; i++) edits[3 + i]->SetText(c.angles[i]);
          g.atomlist->SetRowDelimited(1, "Si 0.1 0.2 0.3 1 0.08");
          g.Button1->Click();
        },
        ui::mrOk);
    const unitcell_cl& u = form->crystal_cell;
    ASSERT_NEAR(u.gamma, std::atof(c.angles[2]), 1e-4);
    ASSERT_TRUE(form->MainMenu1->find_item("S2")->user_click());
    Tspacing_man& w = *spacing_man;
    w.BitBtn1->Click();
    const double L[3] = {std::atof(c.lengths[0]), std::atof(c.lengths[1]), std::atof(c.lengths[2])};
    double cs[3];
    for (int i = 0; i < 3; i++) cs[i] = std::cos(std::atof(c.angles[i]) * M_PI / 180);
    // G[i][j] = L_i L_j cos(angle between axes i and j); alpha is between b and c.
    const double G[3][3] = {{L[0] * L[0], L[0] * L[1] * cs[2], L[0] * L[2] * cs[1]},
                            {L[0] * L[1] * cs[2], L[1] * L[1], L[1] * L[2] * cs[0]},
                            {L[0] * L[2] * cs[1], L[1] * L[2] * cs[0], L[2] * L[2]}};
    double inv[3][3];
    const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                       G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                       G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        inv[i][j] = (G[(j + 1) % 3][(i + 1) % 3] * G[(j + 2) % 3][(i + 2) % 3] -
                     G[(j + 1) % 3][(i + 2) % 3] * G[(j + 2) % 3][(i + 1) % 3]) / det;
    const int rows = w.Refl_list->RowCount();
    ASSERT_GT(rows, 10);
    for (int r = 1; r < rows; r++) {
      const int h[3] = {std::atoi(w.Refl_list->Cells(0, r).c_str()), std::atoi(w.Refl_list->Cells(1, r).c_str()),
                        std::atoi(w.Refl_list->Cells(2, r).c_str())};
      double q = 0;
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) q += h[i] * inv[i][j] * h[j];
      EXPECT_NEAR(std::atof(w.Refl_list->Cells(3, r).c_str()), 1 / std::sqrt(q), 1e-4)
          << h[0] << " " << h[1] << " " << h[2];
    }
    spacing_man->Close();
  }
}

// "create" with a lattice length that is not a positive number (a cell of volume 0 put all four
// gold atoms on one point; -3 gave a volume of -27 and a list of reflections) or with angles that
// close no cell is refused: the cell and the supercell stay, and OK stays disabled.
TEST_F(CrystalWindows, GeneratorRefusesALatticeThatIsNoCell) {
  open_gold();
  const int atoms = form->supercell().n_atoms();
  const float volume = form->crystal_cell.volume;
  const char* lattices[][4] = {{"0", "90", "90", "lengths"}, {"-3", "90", "90", "lengths"},
                               {"abc", "90", "90", "lengths"}, {"4", "10", "170", "angles"}, {"4", "0", "90", "angles"}};
  for (const auto& l : lattices) {
    SCOPED_TRACE(std::string(l[0]) + " " + l[1] + " " + l[2]);
    run_generator([&](TUC_GEN& g) {
      g.lat_a->SetText(l[0]);
      g.ang_a->SetText(l[1]);
      g.ang_b->SetText(l[1]);
      g.ang_c->SetText(l[2]);
      mt::respond_message(ui::mrOk, std::string(l[3]) == "lengths" ? "a: \"" + std::string(l[0]) + "\" is" : "give no cell");
      g.Button1->Click();
      EXPECT_FALSE(g.Button2->Enabled());
    });
    EXPECT_EQ(form->supercell().n_atoms(), atoms);
    EXPECT_FLOAT_EQ(form->crystal_cell.volume, volume);
    EXPECT_FLOAT_EQ(form->crystal_cell.a, 4.07825f);
  }
}

TEST_F(CrystalWindows, GeneratorGridRowsWithoutPositionAreAlternativesOfTheAtomAbove) {
  run_generator([](TUC_GEN& g) {
    g.sg_index2->SetValue(1);
    for (ui::MaskEdit* e : {g.lat_a, g.lat_b, g.lat_c}) e->SetText("4");
    for (ui::MaskEdit* e : {g.ang_a, g.ang_b, g.ang_c}) e->SetText("90");
    g.atomlist->SetRowCount(5);
    g.atomlist->SetRowDelimited(1, "Si 0 0 0 0.5 0.1");
    g.atomlist->SetCells(0, 2, "Ge");
    g.atomlist->SetCells(4, 2, "0.5");
    g.atomlist->SetRowDelimited(3, "O 0.25 0.25 0.25 1 0");
    g.Button1->Click();
  }, ui::mrOk);
  const unitcell_cl& c = form->crystal_cell;
  ASSERT_EQ(c.n_asym, 2);
  EXPECT_STREQ(c.asym_atoms[0].symbol, "Si");
  ASSERT_EQ(c.asym_atoms[0].n_alternatives(), 1);
  EXPECT_STREQ(c.asym_atoms[0].alternatives[0].symbol, "Ge");
  EXPECT_DOUBLE_EQ(c.asym_atoms[0].alternatives[0].occupancy, 0.5);
  EXPECT_STREQ(c.asym_atoms[1].symbol, "O");
  // Reopened, the alternative stands on its own row under its atom.
  run_generator([](TUC_GEN& g) {
    EXPECT_EQ(g.atomlist->RowCount(), 4);
    EXPECT_EQ(g.atomlist->Cells(0, 2), "Ge");
    EXPECT_EQ(g.atomlist->Cells(1, 2), "");
    EXPECT_EQ(g.atomlist->Cells(0, 3), "O ");
  });
  // Cu 0.9 with Au 0.8 on its site fills it 1.7 times: refused, naming the rows, the cell kept.
  run_generator([](TUC_GEN& g) {
    g.atomlist->SetRowCount(3);
    g.atomlist->SetRowDelimited(1, "Cu 0 0 0 0.9 0");
    g.atomlist->SetRowDelimited(2, "");
    g.atomlist->SetCells(0, 2, "Au");
    g.atomlist->SetCells(4, 2, "0.8");
    mt::respond_message(ui::mrOk, "Rows 1 to 2 occ: the occupancies of one site add up to 1.7, above 1");
    g.Button1->Click();
    EXPECT_FALSE(g.Button2->Enabled());
  });
  EXPECT_EQ(form->crystal_cell.n_asym, 2);
  EXPECT_STREQ(form->crystal_cell.asym_atoms[0].symbol, "Si");
}

TEST_F(CrystalWindows, GeneratorWithoutTemplatesLeavesItsControls) {
  const std::string suite = std::getenv("DOZERU");
  fs::create_directory("empty");
  setenv("DOZERU", (fs::current_path() / "empty").c_str(), 1);
  run_generator([](TUC_GEN& g) {
    EXPECT_EQ(g.Simbolo->Text(), "");
    g.Simbolo->SetText("kept");
    g.sg_index2->SetValue(194);
    EXPECT_EQ(g.Simbolo->Text(), "kept");
    EXPECT_TRUE(g.lat_b->Enabled());
    EXPECT_FALSE(g.setting_index->Enabled() && g.setting_index->MaxValue() > 1);
  });
  setenv("DOZERU", suite.c_str(), 1);
  EXPECT_NE(console().find("file not found..."), std::string::npos);
}

// ---- spacing and diffraction windows on gold ----

TEST_F(CrystalWindows, OpenCellsOfGoldThenSpacingListsItsReflections) {
  open_gold();
  EXPECT_EQ(form->crystal_cell.space_group, 225);
  EXPECT_EQ(form->crystal_cell.n_atoms, 4);
  ASSERT_TRUE(form->MainMenu1->find_item("S2")->user_click());
  ASSERT_NE(spacing_man, nullptr);
  Tspacing_man& w = *spacing_man;
  EXPECT_EQ(w.Caption(), "pt_Au.cif");
  w.BitBtn1->Click();
  const char* expected[][6] = {{"1", "1", "1", "2.3546", "", "8"},  {"2", "0", "0", "2.0391", "", "6"},
                               {"2", "2", "0", "1.4419", "", "12"}, {"3", "1", "1", "1.2296", "", "24"},
                               {"2", "2", "2", "1.1773", "", "8"}};
  for (int r = 0; r < 5; ++r) {
    std::vector<std::string> idx = {w.Refl_list->Cells(0, r + 1), w.Refl_list->Cells(1, r + 1), w.Refl_list->Cells(2, r + 1)};
    for (std::string& s : idx) s = std::to_string(std::abs(std::atoi(s.c_str())));
    std::sort(idx.begin(), idx.end(), std::greater<>());
    EXPECT_EQ(idx[0] + idx[1] + idx[2], std::string(expected[r][0]) + expected[r][1] + expected[r][2]) << r;
    // d = a / sqrt(h^2 + k^2 + l^2), shown with every digit: compared to the 4 decimals above.
    EXPECT_NEAR(std::stod(w.Refl_list->Cells(3, r + 1)), std::stod(expected[r][3]), 5e-5) << r;
    EXPECT_EQ(w.Refl_list->Cells(5, r + 1), expected[r][5]) << r;
  }
  EXPECT_EQ(w.Refl_list->RowCount(), static_cast<int>(form->crystal_cell.refls.size()) + 1);
  EXPECT_EQ(w.Refl_list->RowDelimited(0), "h k l d_spacing F MU");
  // The extinction-length column changes only with the next Show.
  const std::string f_sq = w.Refl_list->Cells(4, 1);
  w.ext_len->SetChecked(true);
  EXPECT_EQ(w.Refl_list->Cells(4, 1), f_sq);
  w.BitBtn1->Click();
  EXPECT_EQ(w.Refl_list->RowDelimited(0), "h k l d_spacing ext_len MU");
  EXPECT_NE(w.Refl_list->Cells(4, 1), f_sq);

  // Copy: "," "," tab tab after the four cells, rows joined by " \n", no final line end.
  w.Button1->Click();
  const std::string text = ui::clipboard().AsText();
  ASSERT_EQ(text.rfind("h,k,l\td_spacing\t \n", 0), 0u) << text.substr(0, 40);
  const std::string row1 = w.Refl_list->Cells(0, 1) + "," + w.Refl_list->Cells(1, 1) + "," + w.Refl_list->Cells(2, 1) +
                           "\t" + w.Refl_list->Cells(3, 1) + "\t \n";
  EXPECT_EQ(text.substr(18, row1.size()), row1);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.substr(text.size() - 1), "\t");

  // Ring curves: 401 points each, every window of 0.01 1/A plotted at its centre; 111 (1/d =
  // sqrt(3)/4.0782 = 0.42471) fills the windows centred at 0.42 and 0.425 only, either side of it
  // (plotted at their left edges they read d = 2.39 A for 2.3546). The table shows the list the
  // curves are made of, forbidden reflections included when asked (it kept the earlier rows).
  const int before = form->profiles.get_count();
  w.forbidden->SetChecked(true);
  w.Button2->Click();
  w.forbidden->SetChecked(false);
  EXPECT_EQ(w.Refl_list->RowCount(), static_cast<int>(form->crystal_cell.refls.size()) + 1);
  for (int r = 1; r < w.Refl_list->RowCount(); ++r) ASSERT_NE(w.Refl_list->Cells(3, r), "") << r;
  form->profiles.remove(before);
  form->profiles.remove(before);
  w.Button2->Click();
  ASSERT_EQ(form->profiles.get_count(), before + 2);
  const profili& plain = form->profiles.get_item(before);
  const profili& mu = form->profiles.get_item(before + 1);
  EXPECT_STREQ(plain.name_text(), "Diffracion");
  EXPECT_STREQ(mu.name_text(), "Diffracion (mu)");
  EXPECT_STREQ(plain.get_x_label(), " spacing (A^-1)");
  ASSERT_EQ(plain.get_len(), 401);
  ASSERT_EQ(mu.get_len(), 401);
  const double f111 = form->crystal_cell.refls[0].f_sq;
  for (int i = 80; i <= 86; ++i) {
    const double s = plain.get_x(i);
    const bool in = std::fabs(s - 0.42) < 1e-9 || std::fabs(s - 0.425) < 1e-9;
    EXPECT_DOUBLE_EQ(plain.get_y(i), in ? f111 : 0.0) << s;
    EXPECT_DOUBLE_EQ(mu.get_y(i), in ? 8 * f111 : 0.0) << s;
  }
  // A second request only brings the open window to the front; after closing it a new one is built.
  Tspacing_man* first = spacing_man;
  form->S2Click(nullptr);
  EXPECT_EQ(spacing_man, first);
  first->Close();
  EXPECT_EQ(form->closed_spacing, 1);
  form->S2Click(nullptr);
  EXPECT_NE(spacing_man, first);
}

// Zinc (hcp, atoms at 0.33333 0.66667 0.25 as the file gives them): F = f (1 + exp(2 pi i ((h + 2k) / 3 +
// l / 2))) vanishes when h + 2k is a multiple of 3 and l is odd. With forbidden reflections hidden the
// list holds none of those, and its multiplicities add up to the number of the others with d above
// 0.5 A, from 1/d^2 = 4 (h^2 + hk + k^2) / (3 a^2) + l^2 / c^2: 872, 5 -3 0 (d 0.53 A) among them.
TEST_F(CrystalWindows, SpacingOfZincHidesTheExtinctHcpReflections) {
  open_cif("realdata/cif/pt_Zn.cif");
  ASSERT_TRUE(form->MainMenu1->find_item("S2")->user_click());
  Tspacing_man& w = *spacing_man;
  ASSERT_FALSE(w.forbidden->Checked());
  w.BitBtn1->Click();
  const double a = 2.6648, c = 4.9467;
  auto extinct = [](int h, int k, int l) { return ((h + 2 * k) % 3 + 3) % 3 == 0 && l % 2 != 0; };
  int expected = 0;
  for (int h = -12; h <= 12; h++)
    for (int k = -12; k <= 12; k++)
      for (int l = -12; l <= 12; l++) {
        const double inv_d2 = 4 * (h * h + h * k + k * k) / (3 * a * a) + l * l / (c * c);
        if ((h || k || l) && 1 / std::sqrt(inv_d2) > 0.5 && !extinct(h, k, l)) expected++;
      }
  int total = 0;
  for (int r = 1; r < w.Refl_list->RowCount(); r++) {
    const int h = std::atoi(w.Refl_list->Cells(0, r).c_str()), k = std::atoi(w.Refl_list->Cells(1, r).c_str()),
              l = std::atoi(w.Refl_list->Cells(2, r).c_str());
    EXPECT_FALSE(extinct(h, k, l)) << h << " " << k << " " << l << " F " << w.Refl_list->Cells(4, r);
    total += std::atoi(w.Refl_list->Cells(5, r).c_str());
  }
  EXPECT_EQ(total, expected);
  // Shown, the extinct ones come back: 0001 among them, with a structure factor near 0.
  w.forbidden->SetChecked(true);
  w.BitBtn1->Click();
  const int i001 = std::max(find_refl(0, 0, 1), find_refl(0, 0, -1));
  ASSERT_GE(i001, 0);
  EXPECT_LT(form->crystal_cell.refls[static_cast<size_t>(i001)].f_sq, 1e-5);
}

TEST_F(CrystalWindows, DiffractionOfGoldAlongTheCubeAxis) {
  open_gold();
  ASSERT_TRUE(form->MainMenu1->find_item("Diffraction")->user_click());
  ASSERT_NE(Diff, nullptr);
  TDiff& w = *Diff;
  EXPECT_EQ(w.Caption(), "pt_Au.cif");
  const double lambda = w.lambda();
  EXPECT_NEAR(lambda * (400 - 40) / 10, 0.90286, 1e-5);
  ASSERT_EQ(w.n_spots, 20);
  struct family {
    int h, k;
    double px;
  };
  for (const family& f : {family{2, 0, 88.55}, {2, 2, 125.23}, {4, 0, 177.11}, {4, 2, 198.01}}) {
    int seen = 0;
    for (int p = 0; p < w.n_spots; ++p) {
      const refl& r = form->crystal_cell.refls[static_cast<size_t>(p)];
      int a = std::abs(r.h), b = std::abs(r.k);
      if (a < b) std::swap(a, b);
      if (a != f.h || b != f.k || r.l != 0) continue;
      ++seen;
      EXPECT_NEAR(std::hypot(w.spot_x[p] - 200, w.spot_y[p] - 200), f.px, 1.0) << r.h << r.k << r.l;
    }
    EXPECT_EQ(seen, f.h == f.k || f.k == 0 ? 4 : 8) << f.h << f.k;
  }
  // Picks: the {200} spot on the +x axis (the reference), a {200} spot on the y axis (90 degrees),
  // and the {220} spot between them (45 degrees from the first pick).
  auto family_spot = [&](int h, int k, auto where) {
    for (int p = 0; p < w.n_spots; ++p) {
      const refl& r = form->crystal_cell.refls[static_cast<size_t>(p)];
      int a = std::abs(r.h), b = std::abs(r.k);
      if (a < b) std::swap(a, b);
      if (a == h && b == k && where(w.spot_x[p] - 200, w.spot_y[p] - 200)) return p;
    }
    return -1;
  };
  const int on_x = family_spot(2, 0, [](double x, double y) { return x > 80 && std::fabs(y) < 1; });
  const int on_y = family_spot(2, 0, [](double x, double y) { return std::fabs(x) < 1 && y > 80; });
  const int diagonal = family_spot(2, 2, [](double x, double y) { return x > 80 && y > 80; });
  ASSERT_GE(on_x, 0);
  ASSERT_GE(on_y, 0);
  ASSERT_GE(diagonal, 0);
  auto click = [&w](int p, unsigned shift = 0) {
    const int x = static_cast<int>(w.spot_x[p]), y = static_cast<int>(w.spot_y[p]);
    w.diff_im->user_mouse_down(ui::mbLeft, shift, x, y);
    w.diff_im->user_mouse_up(ui::mbLeft, shift, x, y);
  };
  auto indices = [&](int p) {
    const refl& r = form->crystal_cell.refls[static_cast<size_t>(p)];
    return std::to_string(r.h) + std::to_string(r.k) + std::to_string(r.l);
  };
  console();
  click(on_x);
  click(on_y);
  click(diagonal);
  const std::string picks = console();
  EXPECT_NE(picks.find("Spot#\tIndex\td-spacing (A)\tDegree to Spot1\tDegree to x axis\t  F  \n1\t" + indices(on_x) +
                       "\t2.039"),
            std::string::npos)
      << picks;
  auto angle_to_first = [&picks](const std::string& head) {
    const size_t at = picks.find(head);
    if (at == std::string::npos) return -1.0;
    const size_t tab = picks.find('\t', at + head.size());
    return std::atof(picks.c_str() + tab + 1);
  };
  EXPECT_NEAR(angle_to_first("\n2\t" + indices(on_y) + "\t"), 90.0, 1.0) << picks;
  EXPECT_NEAR(angle_to_first("\n3\t" + indices(diagonal) + "\t"), 45.0, 1.0) << picks;
  // A click on no spot picks nothing.
  w.diff_im->user_mouse_down(ui::mbLeft, {}, 5, 5);
  w.diff_im->user_mouse_up(ui::mbLeft, {}, 5, 5);
  EXPECT_EQ(console(), "");

  // Shift-click on the 200 spot: the tilt of 0.139 mrad per pixel, and "to param" stores it.
  const int sx = static_cast<int>(w.spot_x[on_x]), sy = static_cast<int>(w.spot_y[on_x]);
  click(on_x, ui::ssShift);
  EXPECT_NEAR(std::atof(w.ttx->Text().c_str()), 12.30, 0.14);
  EXPECT_NEAR(std::atof(w.ttx->Text().c_str()), (sx - 200) * 0.138889, 1e-3);
  EXPECT_NEAR(std::atof(w.tty->Text().c_str()), (sy - 200) * 0.138889, 1e-3);
  // The Laue circle's red centre is drawn at the click.
  EXPECT_EQ(w.diff_im->Picture()->GetPixel(sx, sy), clRed);
  w.Button3->Click();
  EXPECT_NEAR(form->param_table.get(12), std::atof(w.ttx->Text().c_str()), 1e-4);
  // A drag ending on the pattern writes the drop pixel; a click does not.
  w.diff_im->user_mouse_down(ui::mbLeft, {}, 300, 300);
  w.diff_im->user_mouse_up(ui::mbLeft, {}, 320, 310);
  EXPECT_EQ(w.ttx->Text(), "320");
  EXPECT_EQ(w.tty->Text(), "310");
  // Reset CLC brings the tilt back to 0.
  w.pop1->find_item("ResetCL1")->Click();
  EXPECT_EQ(w.ttx->Text(), "0");
  EXPECT_EQ(w.tilt_x, 0.0);
  // The camera-length bar.
  w.CBar->SetPosition(50);
  EXPECT_EQ(w.CLEN->Text(), "1000");
  w.Thi_CBar->SetPosition(25);
  EXPECT_EQ(w.SaTh->Text(), "500");
  EXPECT_EQ(w.n_spots, 0);  // at CL 1000 the drawing limit, 2.41 A, lies beyond every spacing of gold
}

TEST_F(CrystalWindows, DiffractionReferenceBeyondAShorterZoneListFallsBackToTheFirst) {
  open_gold();
  form->DiffractionClick(nullptr);
  TDiff& w = *Diff;
  w.CBar->SetPosition(5);  // CL 100: every listed spot is drawn
  const int last = w.n_spots - 1;
  w.diff_im->user_mouse_down(ui::mbLeft, {}, static_cast<int>(w.spot_x[last]), static_cast<int>(w.spot_y[last]));
  w.pop1->find_item("SetasY1")->Click();
  EXPECT_EQ(w.ref_index, last);
  // Zone [1 1 1] lists fewer reflections than the reference index.
  w.ZAL->SetText("1");
  w.ZAH->SetText("1");
  w.ZAK->SetText("1");
  w.show1->Click();
  ASSERT_LT(static_cast<int>(form->crystal_cell.refls.size()), last + 1);
  EXPECT_EQ(w.ref_index, 0);
  ASSERT_GT(w.n_spots, 0);
  EXPECT_NEAR(w.spot_y[0], 200, 1e-6);  // the reference lies on the x axis
  EXPECT_GT(w.spot_x[0], 200);
  // A thickness of 0 takes the two-beam intensity's limit: every spot is drawn, the strongest black.
  w.SaTh->SetText("0");
  w.show1->Click();
  int black = 0;
  for (int p = 0; p < w.n_spots; ++p)
    black += w.diff_im->Picture()->GetPixel(static_cast<int>(w.spot_x[p]), static_cast<int>(w.spot_y[p])) == clBlack;
  EXPECT_GT(black, 0);
  // A camera length of 40 mm (every spot on the centre) is refused by "Show" and by a Shift-click,
  // which then reads no tilt; with 400 mm typed back, a Shift-click 50 pixels right reads the tilt
  // at it, 50 / (200 lambda (400 - 40) / 10) per A.
  w.CLEN->SetText("40");
  mt::respond_message(ui::mrOk, "Camera Length: \"40\" is out of range");
  w.show1->Click();
  mt::respond_message(ui::mrOk, "Camera Length: \"40\" is out of range");
  w.diff_im->user_mouse_down(ui::mbLeft, ui::ssShift, 250, 230);
  EXPECT_EQ(w.tilt_x, 0.0);
  w.CLEN->SetText("400");
  w.diff_im->user_mouse_down(ui::mbLeft, ui::ssShift, 250, 230);
  EXPECT_NEAR(w.tilt_x, 50 / (200 * 0.0250794766 * 36.0), 1e-5);
}

// The spacing window rebuilds the cell's reflection list (the full list, sorted by d): a pattern on
// screen keeps its own zone list, so picks after it name the spot drawn (a pick indexed the new
// list: 1 2 2 for 0 0 2, and a pick beyond its end crashed) and a redraw keeps the zone.
TEST_F(CrystalWindows, DiffractionKeepsItsZoneWhenSpacingRebuildsTheList) {
  open_gold();
  ASSERT_TRUE(form->MainMenu1->find_item("Diffraction")->user_click());
  TDiff& w = *Diff;
  w.ZAH->SetText("1");
  w.ZAK->SetText("1");
  w.ZAL->SetText("0");
  w.CLEN->SetText("100");
  w.show1->Click();
  ASSERT_GT(w.n_spots, 30);
  const std::vector<double> x0 = w.spot_x, y0 = w.spot_y;
  std::vector<std::string> names;
  for (int p = 0; p < w.n_spots; ++p) {
    const refl& r = w.zone_list[static_cast<size_t>(p)];
    EXPECT_EQ(r.h + r.k, 0) << p;  // the zone law h u + k v + l w = 0 for [1 1 0]
    names.push_back(std::to_string(r.h) + std::to_string(r.k) + std::to_string(r.l));
  }
  ASSERT_TRUE(form->MainMenu1->find_item("S2")->user_click());
  spacing_man->BitBtn1->Click();
  ASSERT_LT(form->crystal_cell.refls.size(), static_cast<size_t>(w.n_spots));
  // Every drawn spot, the ones beyond the spacing list's end included, picks itself.
  for (int p = 0; p < w.n_spots; ++p) {
    const int px = static_cast<int>(w.spot_x[static_cast<size_t>(p)]), py = static_cast<int>(w.spot_y[static_cast<size_t>(p)]);
    w.draw_pattern(true);  // back to the first pick
    console();
    w.diff_im->user_mouse_down(ui::mbLeft, {}, px, py);
    w.diff_im->user_mouse_up(ui::mbLeft, {}, px, py);
    const std::string pick = console();
    // the first spot within 10 pixels is named: this one, or an earlier spot drawn on top of it
    EXPECT_NE(pick.find("\n1\t"), std::string::npos) << p;
  }
  // 0 0 2 (d = a/2 = 2.0391 for gold) is named with its own indices and spacing.
  int p002 = -1;
  for (int p = 0; p < w.n_spots; ++p)
    if (names[static_cast<size_t>(p)] == "002") p002 = p;
  ASSERT_GE(p002, 0);
  w.draw_pattern(true);
  console();
  w.diff_im->user_mouse_down(ui::mbLeft, {}, static_cast<int>(w.spot_x[static_cast<size_t>(p002)]),
                             static_cast<int>(w.spot_y[static_cast<size_t>(p002)]));
  EXPECT_NE(console().find("\n1\t002\t2.039"), std::string::npos);
  // Moving the camera-length bar redraws the same [1 1 0] pattern.
  w.CBar->SetPosition(5);
  ASSERT_EQ(w.spot_x.size(), x0.size());
  for (size_t p = 0; p < x0.size(); ++p) {
    EXPECT_DOUBLE_EQ(w.spot_x[p], x0[p]) << p;
    EXPECT_DOUBLE_EQ(w.spot_y[p], y0[p]) << p;
  }
}

// The zone search stops at index 400: a cell 2000 A long along c at 200 kV (d down to 10 lambda =
// 0.25 A would need l up to 7970) is said to miss reflections along [1 0 0], where l runs, and not
// along [0 0 1], where the zone law keeps l at 0.
TEST_F(CrystalWindows, DiffractionSaysWhenTheZoneNeedsIndicesBeyondItsSearch) {
  open_gold();
  form->DiffractionClick(nullptr);
  TDiff& w = *Diff;
  form->crystal_cell.c = 2000;
  w.CLEN->SetText("1000");
  for (const char* zone : {"001", "100"}) {
    SCOPED_TRACE(zone);
    w.ZAH->SetText(std::string(1, zone[0]));
    w.ZAK->SetText(std::string(1, zone[1]));
    w.ZAL->SetText(std::string(1, zone[2]));
    if (zone[0] == '1') mt::respond_message(ui::mrOk, "The zone lists indices up to 400: with a cell edge of 2000 A");
    w.show1->Click();
    EXPECT_EQ(mt::unused_answers(), "");
  }
}

// A zone axis of zeros drew all 8000 reflections of gold, and camera lengths up to 40 mm drew the
// pattern turned inside out (0 mm) or not at all, with a tilt of no number (nan mm) that "to param"
// stored: each is said, and the pattern and the tilt stay.
TEST_F(CrystalWindows, DiffractionRefusesAZeroZoneAndCameraLengthsUpTo40) {
  open_gold();
  form->DiffractionClick(nullptr);
  TDiff& w = *Diff;
  const int spots = w.n_spots;
  ASSERT_EQ(spots, 20);
  const std::vector<double> xs = w.spot_x;
  w.ZAL->SetText("0");
  mt::respond_message(ui::mrOk, "Zone Axis: 0 0 0 has no direction");
  w.show1->Click();
  w.ZAL->SetText("1");
  for (const char* length : {"0", "-400", "40", "nan", "abc"}) {
    SCOPED_TRACE(length);
    w.CLEN->SetText(length);
    mt::respond_message(ui::mrOk, std::string("Camera Length: \"") + length + "\"");
    w.show1->Click();
    EXPECT_EQ(w.n_spots, spots);
    EXPECT_EQ(w.spot_x, xs);
  }
  // The refused length reads no tilt either: a Shift-click says so and the tilt stays 0.
  w.CLEN->SetText("nan");
  mt::respond_message(ui::mrOk, "Camera Length: \"nan\"");
  w.diff_im->user_mouse_down(ui::mbLeft, ui::ssShift, 250, 230);
  EXPECT_EQ(w.tilt_x, 0.0);
  EXPECT_EQ(w.ttx->Text(), "0");
}

TEST_F(CrystalWindows, WithoutScatteringTableTheReflectionWindowsSaySo) {
  open_gold();
  const std::string suite = std::getenv("DOZERU");
  fs::create_directory("empty");
  setenv("DOZERU", (fs::current_path() / "empty").c_str(), 1);
  unload_fe_table();
  form->S2Click(nullptr);
  mt::respond_message(ui::mrOk, "fparams.dat not found");
  spacing_man->BitBtn1->Click();
  EXPECT_EQ(spacing_man->Refl_list->Cells(3, 1), "");
  mt::respond_message(ui::mrOk, "fparams.dat not found");
  form->DiffractionClick(nullptr);
  EXPECT_EQ(Diff->n_spots, 0);
  setenv("DOZERU", suite.c_str(), 1);
  unload_fe_table();
}

// ---- simple sample editor ----

class SampleEditor : public CrystalWindows {
 protected:
  // Sample > simple_gen on the current recipe; `act` works on the editor, then `result` is pressed.
  // A message expected while the editor runs is queued after it.
  void run_editor(const std::function<void(Tsampleedit1&)>& act, int result = ui::mrCancel,
                  const char* message = nullptr, int answer = ui::mrOk) {
    mt::respond_modal<Tsampleedit1>("sampleedit1", [act](Tsampleedit1& e) { act(e); }, result);
    if (message) mt::respond_message(answer, message);
    ASSERT_TRUE(form->MainMenu1->find_item("simplegen1")->user_click());
  }
  // Thickness 10, a 5.653, zinc blende [110], one GaAs row and one rule with host occupancy old.
  static void one_rule(Tsampleedit1& e, const char* old) {
    sample_editor_steps::gaas_row_with_rules(e, "10", "5.653");
    e.substi1->SetCells(2, 1, "In");
    e.substi1->SetCells(3, 1, old);
  }
};

// A thickness or grid corners far beyond a sample reached the allocator or the file unbounded: a
// metre of GaAs is 2.5e9 cells of 4 sites (about 1e10 atoms), a grid to 1e9 A about 1e25 positions.
// Both are refused before anything is made, and what was there stays.
TEST_F(SampleEditor, ColumnsAndGridsBeyondAnyMemoryAreRefused) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga As", 0);
  form->param_table.set(7, 5.653f);
  form->param_table.set(2, 40.0f);
  ASSERT_TRUE(form->MainMenu1->find_item("FSMS21")->user_click());
  const int atoms = form->supercell().n_atoms();
  EXPECT_EQ(atoms, 4 * 10);  // 40 A / (2 x 5.653 / (2 sqrt 2)) = 10 cells of 4 sites
  for (float thickness : {1e9f, 1e10f, 1e30f}) {
    form->param_table.set(2, thickness);
    mt::respond_message(ui::mrOk, "more than 20 million atoms");
    ASSERT_TRUE(form->MainMenu1->find_item("FSMS21")->user_click());
    EXPECT_EQ(form->supercell().n_atoms(), atoms);
  }

  run_editor([](Tsampleedit1& e) {
    e.gridxf->SetText("1e9");
    mt::respond_message(ui::mrOk, "grid x to: \"1e9\" is out of range");
    e.Button5->Click();
    EXPECT_FALSE(fs::exists("grid.txt"));
    e.gridxf->SetText("20");  // 20 x 1 x 1 A: 4 cells along x of 5.653 A, one site set each
    e.gridyf->SetText("7");
    e.gridzf->SetText("5");
    e.Button5->Click();
    EXPECT_TRUE(fs::exists("grid.txt"));
  });
}

// The strain grid shows each ezz with every digit it holds, so the editor stores it back unchanged
// (shown "%5.4f", 1.01234567 was stored back as 1.0123).
TEST_F(SampleEditor, StrainGridShowsEveryDigitOfEzz) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga As", 0);
  form->sample_recipe.lattice.set_ezz(1.01234567, 0, 0);
  run_editor([](Tsampleedit1& e) { EXPECT_EQ(e.strainedit->Cells(0, 1), "1.01234567"); });
}

TEST_F(SampleEditor, OneCellRecipeGivesGridsOfThreeThreeAndTwoRows) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga As", 0);
  run_editor([](Tsampleedit1& e) {
    EXPECT_EQ(e.sameditor->RowCount(), 3);
    EXPECT_EQ(e.strainedit->RowCount(), 3);
    EXPECT_EQ(e.substi1->RowCount(), 2);
    EXPECT_EQ(e.sameditor->RowDelimited(1), "Ga As Ga As");
    EXPECT_EQ(e.strainedit->Cells(0, 1), "1");
    EXPECT_EQ(e.ncelshow->Text(), "1");
    EXPECT_EQ(e.n_cell_rows, 1);
    EXPECT_EQ(e.Caption(), "simple sample editor");
    EXPECT_EQ(e.substi1->RowDelimited(0), "nr nc mat old new");
  });
}

TEST_F(SampleEditor, PartialOccupationNeedsWholeAtomsPerColumn) {
  // 0.33 of three atoms is no whole number: Ok asks, and Cancel of the question stores nothing and
  // keeps the window open with its edits.
  run_editor(
      [this](Tsampleedit1& e) {
        one_rule(e, "0.33");
        mt::respond_message(ui::mrCancel, "not allowed partial occupation. Continue anyway?");
        e.BitBtn1->Click();
        EXPECT_EQ(e.ModalResult(), ui::mrNone);
        EXPECT_EQ(e.substi1->Cells(3, 1), "0.33");
        EXPECT_EQ(e.substi1->Cells(2, 1), "In");
        EXPECT_EQ(form->sample_recipe.n_substitutions(), 0);
        e.Close();
      },
      ui::mrNone);
  EXPECT_EQ(form->sample_recipe.n_substitutions(), 0);
  EXPECT_FLOAT_EQ(form->param_table.get(7), Param_cl().get(7));
  const std::string asked = console();
  EXPECT_NE(asked.find("n of atoms per column 3\n"), std::string::npos);
  EXPECT_NE(asked.find("n of atoms old per column 1\n"), std::string::npos);
  // 0.3333 passes without a question and Ok stores the recipe and the three parameters.
  run_editor([](Tsampleedit1& e) { one_rule(e, "0.3333"); }, ui::mrOk);
  EXPECT_EQ(form->sample_recipe.n_substitutions(), 1);
  EXPECT_EQ(form->sample_recipe.n_cell_types(), 1);
  char text[64];
  form->sample_recipe.substitution_text(text, 0);
  EXPECT_STREQ(text, "0 0 In 0.3333 0.0000");
  EXPECT_FLOAT_EQ(form->param_table.get(7), 5.653f);
  EXPECT_FLOAT_EQ(form->param_table.get(2), 10.0f);
}

TEST_F(SampleEditor, RealOccupationRoundsToWholeAtomsAndRefusesAnEmptyColumn) {
  run_editor([](Tsampleedit1& e) {
    one_rule(e, "0.5");
    e.substi1->SetRow(1);
    e.substi1->SetCol(3);
    // m = the nearest whole count of 10 / 3.9972 = 2.5 cells, 3 (as the build takes it); 0.5 of 3
    // atoms rounds to 2, 0.7 of 3 (2.1) to 2: 2/3 and 1/3 written exactly.
    e.realocc1Click(nullptr);
    EXPECT_EQ(e.substi1->Cells(3, 1), "0.6666666666666666");
    e.substi1->SetCells(3, 1, "0.7");
    e.realocc1Click(nullptr);
    EXPECT_EQ(e.substi1->Cells(3, 1), "0.6666666666666666");
    EXPECT_EQ(e.substi1->Cells(4, 1), "0.3333333333333333");
    e.samp_th->SetText("1");
    mt::respond_message(ui::mrOk, "too thin");
    e.realocc1Click(nullptr);
    EXPECT_EQ(e.substi1->Cells(3, 1), "0.6666666666666666");
  });
}

TEST_F(SampleEditor, MatchGivesTheGaAsLatticeConstant) {
  run_editor([](Tsampleedit1& e) {
    e.cristaltype->SetItemIndex(0);
    e.sameditor->SetRowDelimited(1, "Ga As Ga As");
    e.para_a->SetText("1");
    e.Button2->Click();
    EXPECT_EQ(e.para_a->Text(), "5.6533");
  });
}

TEST_F(SampleEditor, InsertFillAndTypingMoveThroughTheRows) {
  run_editor([](Tsampleedit1& e) {
    e.cristaltype->SetItemIndex(0);
    e.sameditor->SetRowCount(6);
    const char* rows[] = {"Ga As Ga As", "In As In As", "Al As Al As", "Ga P Ga P"};
    for (int r = 0; r < 4; ++r) e.sameditor->SetRowDelimited(r + 1, rows[r]);
    e.count_cell_rows();
    ASSERT_EQ(e.n_cell_rows, 4);
    e.sameditor->SetRow(3);  // a rule on layer 2 (row 3)
    e.sameditor->SetCol(1);
    e.partialoccupation1Click(nullptr);
    EXPECT_EQ(e.substi1->Cells(0, 1), "2");
    e.sameditor->SetRow(2);
    e.insertline1Click(nullptr);
    EXPECT_EQ(e.sameditor->RowDelimited(1), "Ga As Ga As");
    EXPECT_EQ(e.sameditor->RowDelimited(2), "In As In As");
    EXPECT_EQ(e.sameditor->RowDelimited(3), "   ");
    EXPECT_EQ(e.sameditor->RowDelimited(4), "Al As Al As");
    EXPECT_EQ(e.sameditor->RowDelimited(5), "Ga P Ga P");
    EXPECT_EQ(e.substi1->Cells(0, 1), "3");
    EXPECT_EQ(e.n_cell_rows, 2);
    // Fill line repeats the first two sites.
    e.sameditor->SetRowDelimited(3, "Zn Se");
    e.sameditor->SetRow(3);
    e.Fillline1Click(nullptr);
    EXPECT_EQ(e.sameditor->RowDelimited(3), "Zn Se Zn Se");
    // Delete line removes the row and the rows below move up (emptying it in place ended the
    // recipe at row 1 and lost the three layers below); the rule on Al As follows its layer.
    e.sameditor->SetRow(2);
    e.Deletesub(nullptr);
    EXPECT_EQ(e.n_cell_rows, 4);
    EXPECT_EQ(e.ncelshow->Text(), "4");
    EXPECT_EQ(e.sameditor->RowDelimited(2), "Zn Se Zn Se");
    EXPECT_EQ(e.sameditor->RowDelimited(3), "Al As Al As");
    EXPECT_EQ(e.sameditor->RowDelimited(4), "Ga P Ga P");
    EXPECT_EQ(e.substi1->Cells(0, 1), "2");
    // Removing the rule's own layer removes the rule.
    e.sameditor->SetRow(3);
    e.Deletesub(nullptr);
    EXPECT_EQ(e.n_cell_rows, 3);
    EXPECT_EQ(e.n_rule_rows, 0);
    EXPECT_EQ(e.sameditor->RowDelimited(3), "Ga P Ga P");
    // A two-letter symbol typed in the last site column moves on to the next row, one row more.
    e.sameditor->SetRow(2);
    e.sameditor->SetCol(3);
    const int rows_before = e.sameditor->RowCount(), strain_before = e.strainedit->RowCount();
    e.sameditor->user_edit_cell(3, 2, "Ga");
    unsigned short key = 'A';
    e.sameditor->user_key_up(key, {});
    EXPECT_EQ(e.sameditor->Row(), 3);
    EXPECT_EQ(e.sameditor->Col(), 0);
    EXPECT_EQ(e.sameditor->RowCount(), rows_before + 1);
    EXPECT_EQ(e.strainedit->RowCount(), strain_before + 1);
    // A symbol in a middle column moves one column on.
    e.sameditor->SetCol(1);
    e.sameditor->user_edit_cell(1, 3, "As");
    e.sameditor->user_key_up(key, {});
    EXPECT_EQ(e.sameditor->Col(), 2);
    ASSERT_NE(e.Imagine1->Picture(), nullptr);
    EXPECT_EQ(e.Imagine1->Picture()->Width(), 100);
  });
}

TEST_F(SampleEditor, ResetToMinusOneThenCalcFillsStrainsFromTheMaterials) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("In As In As", 0);
  run_editor([](Tsampleedit1& e) {
    e.cristaltype->SetItemIndex(0);
    e.para_a->SetText("5.6533");
    e.strainedit->SetRow(1);
    e.resetto12Click(nullptr);
    EXPECT_EQ(e.strainedit->RowDelimited(1), "-1 -1 -1 -1");
    e.calc1Click(nullptr);
    // InAs (a 6.0583) strained onto a GaAs lattice grows along the growth axis: factors above 1.
    for (int c = 0; c < 4; ++c) EXPECT_GT(std::atof(e.strainedit->Cells(c, 1).c_str()), 1.0) << c;
  });
}

// ---- Sample menu ----

TEST_F(CrystalWindows, IcosahedronWithItsDefaultsBuildsFifteenShells) {
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), "n shells");
    EXPECT_EQ(q.answer1->Text(), "15");
    EXPECT_EQ(q.question2->Caption(), "planes distance (A)");
    EXPECT_EQ(q.answer2->Text(), "3.68");
  });
  ASSERT_TRUE(form->MainMenu1->find_item("icosaedron1")->user_click());
  const SliceList& s = form->supercell();
  ASSERT_EQ(s.n_atoms(), 12431);
  EXPECT_GT(s.n_slices(), 1);
  // Edge of the first shell (atoms 1 to 12 around the centre): the neighbour distance d.
  double nearest = 1e9;
  for (int i = 1; i <= 12; ++i)
    for (int j = i + 1; j <= 12; ++j) {
      const atom_& a = s.atoms[static_cast<size_t>(i)];
      const atom_& c = s.atoms[static_cast<size_t>(j)];
      nearest = std::min(nearest, std::sqrt((a.x - c.x) * (a.x - c.x) + (a.y - c.y) * (a.y - c.y) + (a.z - c.z) * (a.z - c.z)));
    }
  EXPECT_NEAR(nearest, 3.68 * 2 / 3 * 1.12, 1e-5);
  EXPECT_NEAR(nearest, 2.747733, 1e-5);
  // Cancel leaves the supercell.
  mt::respond_modal("", [](ui::Form&) {}, ui::mrCancel);
  form->icosaedron1Click(nullptr);
  EXPECT_EQ(form->supercell().n_atoms(), 12431);
  // A count that is not a whole number from 0 to 100 (read as 1 or as a billion shells before) or
  // a distance that is not a positive length is refused, and the supercell stays.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"1e9", "3.68"}, {"-2", "3.68"}, {"2.5", "3.68"}, {"abc", "3.68"}, {"", "3.68"}, {"2", "0"}, {"2", "-1"}, {"2", "nan"}};
  for (const auto& [shells, distance] : refused) {
    SCOPED_TRACE(shells + " " + distance);
    mt::respond_modal<Tquest_form>("", [shells = shells, distance = distance](Tquest_form& q) {
      q.answer1->SetText(shells);
      q.answer2->SetText(distance);
    });
    mt::respond_message(ui::mrOk, shells == "2" ? "planes distance" : "n shells");
    form->icosaedron1Click(nullptr);
    EXPECT_EQ(form->supercell().n_atoms(), 12431);
  }
  // Two shells: 1 + 12 + 42 atoms, the Mackay count (10 n^3 + 15 n^2 + 11 n + 3) / 3.
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) { q.answer1->SetText("2"); });
  form->icosaedron1Click(nullptr);
  EXPECT_EQ(form->supercell().n_atoms(), (10 * 8 + 15 * 4 + 11 * 2 + 3) / 3);
  // The box holds the cluster (it was 1 x 1 A across the beam): MS create sam writes every atom
  // with reduced coordinates inside [0, 1], none on a face.
  form->MSdirect2Click(nullptr);
  int written = 0;
  for (int i = 1; i <= form->supercell().n_slices(); ++i) {
    std::ifstream in("cella" + std::to_string(i) + ".dat");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) {
      double occ, u, v, dw;
      if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &occ, &u, &v, &dw) != 4) continue;
      ++written;
      EXPECT_GT(u, 0);
      EXPECT_LT(u, 1);
      EXPECT_GT(v, 0);
      EXPECT_LT(v, 1);
    }
  }
  EXPECT_EQ(written, form->supercell().n_atoms());
}

TEST_F(CrystalWindows, MsCreateSamNeedsASlicedSupercell) {
  mt::respond_message(ui::mrOk, "Supercell should be sliced first");
  ASSERT_TRUE(form->MainMenu1->find_item("MSdirect2")->user_click());
  EXPECT_FALSE(fs::exists("cella1.dat"));
  // A sliced cell writes one file per slice.
  run_generator([](TUC_GEN& g) {
    g.sg_index2->SetValue(225);
    g.lat_a->SetText("4.078");
    g.atomlist->SetRowDelimited(1, "Au 0 0 0 1 0.08");
    g.Button1->Click();
  });
  form->edit_supercell().reslice(2);
  form->MSdirect2Click(nullptr);
  EXPECT_TRUE(fs::exists("cella1.dat"));
  EXPECT_TRUE(fs::exists("cella2.dat"));
  EXPECT_FALSE(fs::exists("cella3.dat"));
}

TEST_F(CrystalWindows, RecipeConversionsBuildColumnsAndSayWhenTooThin) {
  Sample_cl1& r = form->sample_recipe;
  r.set_cell_text("Ga As Ga As", 0);
  r.lattice.copy_from(builtin_lattice(0));
  r.lattice.extend_layers(1);
  form->param_table.set(7, 5.653f);
  form->param_table.set(2, 40.0f);
  ASSERT_TRUE(form->MainMenu1->find_item("FSMS1")->user_click());
  const int one_cell = form->supercell().n_atoms();
  EXPECT_GT(one_cell, 0);
  ASSERT_TRUE(form->MainMenu1->find_item("FSMS21")->user_click());
  EXPECT_GT(form->supercell().n_atoms(), one_cell);
  EXPECT_GT(form->supercell().n_slices(), 1);
  EXPECT_FLOAT_EQ(form->param_table.get(135), 1.0f);
  // Without a lattice constant the column has no size: said, and the supercell stays.
  const int columns = form->supercell().n_atoms();
  form->param_table.set(7, 0.0f);
  form->param_table.set(135, 0.0f);
  mt::respond_message(ui::mrOk, "lattice constant (parameter 7)");
  form->FSMS21Click(nullptr);
  EXPECT_FLOAT_EQ(form->param_table.get(135), 0.0f);
  EXPECT_EQ(form->supercell().n_atoms(), columns);
  // FE->MS has no command.
  EXPECT_FALSE(form->MainMenu1->find_item("FEMS1")->OnClick);
}

}  // namespace

// A lattice constant, thickness or strain factor that is no usable number is refused at Ok with a
// message: the recipe and the parameters stay, and FS->MS afterwards still builds the GaAs cell of
// 4 atoms in a box of a / sqrt 2 = 3.9975 A (zinc blende [110], a = 5.6533 A).
TEST_F(SampleEditor, OkRefusesUnusableNumbers) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga As", 0);
  form->param_table.set(7, 5.6533f);
  form->param_table.set(2, 40.0f);
  struct bad_case {
    const char* field;
    const char* text;
    const char* message;
  };
  const bad_case cases[] = {{"a", "abc", "Lattice const (A): \"abc\" is not a number"},
                            {"a", "", "Lattice const (A): the field is empty"},
                            {"a", "0", "Lattice const (A): \"0\" is out of range"},
                            {"a", "-5", "Lattice const (A): \"-5\" is out of range"},
                            {"a", "nan", "Lattice const (A): \"nan\" is not a finite number"},
                            {"t", "0", "Thickness (A): \"0\" is out of range"},
                            {"t", "abc", "Thickness (A): \"abc\" is not a number"},
                            {"e", "abc", "cell distortion row 1 column 0: \"abc\" is not a number"},
                            {"e", "0", "cell distortion row 1 column 0: 0 is no strain factor"},
                            {"e", "nan", "cell distortion row 1 column 0: \"nan\" is not a finite number"},
                            {"e", "1e9", "cell distortion row 1 column 0: \"1e9\" is out of range"}};
  for (const bad_case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    // Ok refused keeps the editor open; it is then left with Cancel.
    run_editor([c](Tsampleedit1& e) {
      if (c.field[0] == 'a') e.para_a->SetText(c.text);
      if (c.field[0] == 't') e.samp_th->SetText(c.text);
      if (c.field[0] == 'e') e.strainedit->SetCells(0, 1, c.text);
      mt::respond_message(ui::mrOk, c.message);
      e.BitBtn1->Click();
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_EQ(e.ModalResult(), ui::mrNone);
    });
    EXPECT_FLOAT_EQ(form->param_table.get(7), 5.6533f);
    EXPECT_FLOAT_EQ(form->param_table.get(2), 40.0f);
    EXPECT_EQ(form->sample_recipe.n_cell_types(), 1);
  }
  ASSERT_TRUE(form->MainMenu1->find_item("FSMS1")->user_click());
  EXPECT_EQ(form->supercell().n_atoms(), 4);
  EXPECT_NEAR(form->supercell().box.size[0], 5.6533 / std::sqrt(2.0), 1e-4);
}

// "create" in the unit-cell generator on gold: coordinates that are no number, an empty list, a
// missing or truncated template file are each said and the 4 gold atoms stay (they were emptied,
// set at NaN, or replaced by 96 atoms in fractional coordinates). A finite coordinate is taken
// modulo 1, as gemmi reduces it: Cu at 1000000000.5 0.5 0 in Fm-3m is the gold sites shifted,
// 4 atoms at the face centres' pattern.
TEST_F(CrystalWindows, GeneratorCreateRefusesWhatItCannotBuildAndKeepsTheSupercell) {
  open_gold();
  ASSERT_EQ(form->supercell().n_atoms(), 4);
  auto gold_kept = [&] {
    EXPECT_EQ(form->supercell().n_atoms(), 4);
    for (const atom_& at : form->supercell().atoms) EXPECT_STREQ(at.symbol, "Au");
  };
  struct refused {
    const char* row;
    const char* message;
  };
  for (const refused& r : {refused{"Cu nan 0 0 1 0", "Row 1 x: \"nan\" is not a finite number"},
                           refused{"Cu abc 0 0 1 0", "Row 1 x: \"abc\" is not a number"},
                           refused{"Cu 0 0 0 0 0", "Row 1 occ: an occupancy of 0 holds no atom"},
                           refused{"Cu 0 0 0 1 nan", "Row 1 DW[A]: \"nan\" is not a finite number"}}) {
    SCOPED_TRACE(r.row);
    run_generator([&](TUC_GEN& g) {
      g.atomlist->SetRowDelimited(1, r.row);
      mt::respond_message(ui::mrOk, r.message);
      g.Button1->Click();
      EXPECT_FALSE(g.Button2->Enabled());
    });
    gold_kept();
  }
  run_generator([&](TUC_GEN& g) {
    g.atomlist->SetRowCount(2);
    for (int c = 0; c < g.atomlist->ColCount(); ++c) g.atomlist->SetCells(c, 1, "");
    mt::respond_message(ui::mrOk, "The atom list is empty");
    g.Button1->Click();
    EXPECT_FALSE(g.Button2->Enabled());
  });
  gold_kept();

  const std::string suite = std::getenv("DOZERU");
  fs::create_directory("empty");
  fs::create_directory("short");
  {
    // The templates up to the operators of group 225, cut after its first operator line.
    std::ifstream in(suite + "/templato.txt");
    std::ofstream out("short/templato.txt");
    std::string line;
    bool in_block = false;
    int operators = 0;
    while (std::getline(in, line)) {
      out << line << "\n";
      if (line.rfind("HMSymbol|225|", 0) == 0) in_block = true;
      if (in_block && line.rfind("rps", 0) == 0 && ++operators == 2) break;
    }
  }
  for (const char* folder : {"empty", "short"}) {
    SCOPED_TRACE(folder);
    setenv("DOZERU", (fs::current_path() / folder).c_str(), 1);
    run_generator([&](TUC_GEN& g) {
      g.sg_index2->SetValue(225);
      g.atomlist->SetRowDelimited(1, "Al 0 0 0 1 0");
      mt::respond_message(ui::mrOk, std::string(folder) == "empty" ? "were not found" : "ends before");
      g.Button1->Click();
      EXPECT_FALSE(g.Button2->Enabled());
    }, ui::mrOk);
    gold_kept();
  }
  setenv("DOZERU", suite.c_str(), 1);
  run_generator([&](TUC_GEN& g) {
    g.sg_index2->SetValue(225);
    g.atomlist->SetRowDelimited(1, "Cu 1000000000.5 0.5 0 1 0");
    g.Button1->Click();
    EXPECT_TRUE(g.Button2->Enabled());
  }, ui::mrOk);
  ASSERT_EQ(form->supercell().n_atoms(), 4);
  const double a = form->crystal_cell.a;
  for (const atom_& at : form->supercell().atoms) {
    EXPECT_STREQ(at.symbol, "Cu");
    // Face-centred positions shifted by (1/2, 1/2, 0): two coordinates on a half, one whole, or all whole.
    int halves = 0;
    for (double v : {at.x, at.y, at.z}) {
      const double f = v / a - std::floor(v / a + 1e-9);
      EXPECT_TRUE(std::fabs(f) < 1e-6 || std::fabs(f - 0.5) < 1e-6 || std::fabs(f - 1) < 1e-6) << f;
      halves += std::fabs(f - 0.5) < 1e-6;
    }
    EXPECT_TRUE(halves == 0 || halves == 2) << at.x << " " << at.y << " " << at.z;
  }
}

// FS->MS and FS->MS 2 with a lattice constant or thickness that is no positive number (set in the
// parameter table): said, and the 12 atoms of the supercell stay (they were replaced by 12 atoms in
// a box of 0, negative or NaN size).
TEST_F(SampleEditor, ColumnConversionsRefuseALatticeOfNoSize) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga As", 0);
  form->param_table.set(2, 40.0f);
  for (int i = 0; i < 12; ++i) form->edit_supercell().atoms.push_back(make_atom("Si", i, 0, 0));
  for (float a : {0.0f, -5.0f, std::nanf("")}) {
    SCOPED_TRACE(a);
    form->param_table.set(7, a);
    for (const char* item : {"FSMS1", "FSMS21"}) {
      mt::respond_message(ui::mrOk, "lattice constant (parameter 7)");
      ASSERT_TRUE(form->MainMenu1->find_item(item)->user_click());
      EXPECT_EQ(form->supercell().n_atoms(), 12);
    }
  }
  form->param_table.set(7, 5.6533f);
  form->param_table.set(2, 0.0f);
  mt::respond_message(ui::mrOk, "thickness (parameter 2)");
  ASSERT_TRUE(form->MainMenu1->find_item("FSMS21")->user_click());
  EXPECT_EQ(form->supercell().n_atoms(), 12);
}
