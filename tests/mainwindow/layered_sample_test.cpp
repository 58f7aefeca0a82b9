// SPDX-License-Identifier: GPL-3.0-or-later
// Layered sample recipes into supercells: substitutions kept, unknown symbols refused with their
// reason, whole counts of cells and atoms taken to the nearest, and the sample editor's commands
// that prepare those counts (real occupation, inserted layers, match, the picture).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "../support/form_fixture.h"
#include "mainwindow/form1.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "platform/headless/answers.h"
#include "sample/reticolo.h"
#include "sample/windows/sampleedit.h"
#include "tests/mainwindow/sample_editor_steps.h"

namespace mt = marvitel::testing;

namespace {

class LayeredSample : public testforms::FormTest {
 protected:
  LayeredSample() { check_answers = true; }
  // One GaAs layer (zinc blende [110], a = 5.6533 A: a cell a / sqrt 2 = 3.99749 A deep) with
  // these substitution rules ("layer,site,symbol,old,new").
  void gaas(std::initializer_list<const char*> rules, float thickness = 40) {
    Sample_cl1& r = form->sample_recipe;
    r.lattice.copy_from(builtin_lattice(0));
    r.set_cell_text("Ga As Ga As", 0);
    r.lattice.extend_layers(1);
    r.set_n_substitutions(static_cast<int>(rules.size()));
    int k = 0;
    for (const char* rule : rules) r.set_substitution_text(rule, k++);
    form->param_table.set(7, 5.6533f);
    form->param_table.set(2, thickness);
  }
  int count_of(const char* symbol) {
    int n = 0;
    for (const atom_& a : form->supercell().atoms) n += std::string(a.symbol).substr(0, 2) == symbol;
    return n;
  }
  void click(const char* item) { ASSERT_TRUE(form->MainMenu1->find_item(item)->user_click()); }
  void run_editor(const std::function<void(Tsampleedit1&)>& act, int result = ui::mrCancel) {
    mt::respond_modal<Tsampleedit1>("sampleedit1", [act](Tsampleedit1& e) { act(e); }, result);
    click("simplegen1");
  }
};

}  // namespace

// FS->MS builds one cell: In replaces 0.2 of the Ga at site 0 and N 0.1 of the As at site 1; both
// stay in the cell as the sites' alternatives with those occupancies.
TEST_F(LayeredSample, OneCellKeepsTheSubstitutionsAsAlternatives) {
  gaas({"0,0,In,0.8,0.2", "0,1,N,0.9,0.1"});
  click("FSMS1");
  ASSERT_EQ(form->supercell().n_atoms(), 4);
  int alternatives = 0;
  for (const atom_& a : form->supercell().atoms)
    for (const atom_& b : a.alternatives) {
      ++alternatives;
      const std::string host(a.symbol), sub(b.symbol);
      if (sub.substr(0, 2) == "In") {
        EXPECT_EQ(host.substr(0, 2), "Ga");
        EXPECT_NEAR(a.occupancy, 0.8, 1e-6);
        EXPECT_NEAR(b.occupancy, 0.2, 1e-6);
      } else {
        EXPECT_EQ(sub.find('N'), 0u) << sub;
        EXPECT_EQ(host.substr(0, 2), "As");
        EXPECT_NEAR(b.occupancy, 0.1, 1e-6);
      }
    }
  EXPECT_EQ(alternatives, 2);
}

// Columns take the nearest whole counts: 19.9874 A is 5 cells of 3.99749 A (4 when truncated);
// 0.8 of 17 cells is 13.6, so 14 Ga and 3 In at site 0; a thickness below half a cell builds
// nothing and says so.
TEST_F(LayeredSample, ColumnsTakeTheNearestWholeCounts) {
  gaas({}, 19.9874f);
  click("FSMS21");
  EXPECT_EQ(form->supercell().n_atoms(), 4 * 5);
  gaas({"0,0,In,0.8,0.2"}, 17 * 3.99749f);
  click("FSMS21");
  EXPECT_EQ(count_of("In"), 3);
  EXPECT_EQ(count_of("Ga"), 17 + 14);
  const int atoms = form->supercell().n_atoms();
  gaas({}, 0.001f);
  mt::respond_message(ui::mrOk, "less than half a cell");
  click("FSMS21");
  EXPECT_EQ(form->supercell().n_atoms(), atoms);
}

// "Qq" names no element: the recipe file is refused with that reason, and a recipe holding it
// converts to nothing (it would have become an empty site).
TEST_F(LayeredSample, AnUnknownSymbolIsRefusedWithItsReason) {
  gaas({});
  std::ofstream("qq.ste") << "type 1 cells 1 subsituite 0\nGa Qq Ga As \n";
  mt::respond_open_file("qq.ste");
  mt::respond_message(ui::mrOk, "cannot read qq.ste: line 2: cell type 0, site 1: \"Qq\" is not an element symbol");
  form->Open1Click(nullptr);
  char cell[64];
  form->sample_recipe.cell_text(cell, 0);
  EXPECT_STREQ(cell, "Ga As Ga As ");

  click("FSMS1");
  const int atoms = form->supercell().n_atoms();
  form->sample_recipe.set_cell_text("Ga Qq Ga As", 0);
  for (const char* item : {"FSMS1", "FSMS21"}) {
    mt::respond_message(ui::mrOk, "\"Qq\" is not an element symbol");
    click(item);
    EXPECT_EQ(form->supercell().n_atoms(), atoms) << item;
  }
}

// Thickness 12 A is 12 / 3.99749 = 3.0 cells: "real occ." turns 0.66 into 2 of 3 atoms, written
// exactly, which Ok accepts and the columns build as 2 Ga and 1 In at site 0.
TEST_F(LayeredSample, RealOccupationGivesWhatTheBuildMakes) {
  gaas({});
  run_editor(
      [](Tsampleedit1& e) {
        sample_editor_steps::gaas_row_with_rules(e, "12", "5.6533");
        e.substi1->SetCells(2, 1, "In");
        e.substi1->SetCells(3, 1, "0.66");
        e.substi1->SetRow(1);
        e.realocc1Click(nullptr);
        EXPECT_EQ(e.substi1->Cells(3, 1), "0.6666666666666666");
        EXPECT_EQ(e.substi1->Cells(4, 1), "0.3333333333333333");
      },
      ui::mrOk);
  ASSERT_EQ(form->sample_recipe.n_substitutions(), 1);
  click("FSMS21");
  EXPECT_EQ(count_of("In"), 1);
  EXPECT_EQ(count_of("Ga"), 3 + 2);
}

// Inserting a layer moves the strain rows below it down with the cell rows; the new layer is
// unstrained.
TEST_F(LayeredSample, InsertLineMovesTheStrainRows) {
  run_editor([](Tsampleedit1& e) {
    e.cristaltype->SetItemIndex(0);
    e.sameditor->SetRowCount(6);
    e.strainedit->SetRowCount(6);
    const char* cells[] = {"Ga As Ga As", "In As In As", "Al As Al As"};
    const char* strains[] = {"1.1 1.1 1.1 1.1", "1.2 1.2 1.2 1.2", "1.3 1.3 1.3 1.3"};
    for (int r = 0; r < 3; ++r) {
      e.sameditor->SetRowDelimited(r + 1, cells[r]);
      e.strainedit->SetRowDelimited(r + 1, strains[r]);
    }
    e.count_cell_rows();
    e.sameditor->SetRow(1);
    e.insertline1Click(nullptr);
    EXPECT_EQ(e.sameditor->RowDelimited(3), "In As In As");
    EXPECT_EQ(e.strainedit->RowDelimited(1), "1.1 1.1 1.1 1.1");
    EXPECT_EQ(e.strainedit->RowDelimited(2), "1.0000 1.0000 1.0000 1.0000");
    EXPECT_EQ(e.strainedit->RowDelimited(3), "1.2 1.2 1.2 1.2");
    EXPECT_EQ(e.strainedit->RowDelimited(4), "1.3 1.3 1.3 1.3");
  });
}

// Ga 0.95 + Mn 0.05 on As: MnAs is not in the materials file, so "match" says so and keeps the
// lattice constant (it set it from GaAs alone, or 0).
TEST_F(LayeredSample, MatchRefusesACompoundMissingFromTheMaterials) {
  run_editor([](Tsampleedit1& e) {
    sample_editor_steps::gaas_row_with_rules(e, "10", "1");
    e.substi1->SetCells(2, 1, "Mn");
    e.substi1->SetCells(3, 1, "0.95");
    e.substi1->SetCells(4, 1, "0.05");
    mt::respond_message(ui::mrOk, "the compound MnAs is not in the materials file");
    e.Button2->Click();
    EXPECT_EQ(e.para_a->Text(), "1");
  });
}

// A site shared half and half (old 0.5 + new 0.5 = 1) is filled all over, host and substitute,
// as a site without a rule (its two discs of 10 pixels hold about 52 fill pixels each; the pie's
// radii are drawn in the pen's black, up to 10 pixels a disc). Old 0.5 with new 0 leaves half of
// each disc empty: about 26 fill pixels fewer a disc.
TEST_F(LayeredSample, PictureOfAFullySharedSiteHasNoEmptyShare) {
  auto filled = [](Tsampleedit1& e) {
    gfx::Bitmap& b = *e.Imagine1->Picture();
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const int c = b.Pixels(x, y);
        n += c != clWhite && c != clBlack;
      }
    return n;
  };
  run_editor([&](Tsampleedit1& e) {
    sample_editor_steps::gaas_row_with_rules(e, "10", "5.6533");
    e.substi1->SetCells(2, 1, "In");
    e.substi1->SetCells(3, 1, "1");
    e.substi1->SetCells(4, 1, "0");
    e.draw_sample(1);
    const int plain = filled(e);
    e.substi1->SetCells(3, 1, "0.5");
    e.substi1->SetCells(4, 1, "0.5");
    e.draw_sample(1);
    EXPECT_GT(filled(e), plain - 25);
    e.substi1->SetCells(4, 1, "0");
    e.draw_sample(1);
    EXPECT_LT(filled(e), plain - 50);
  });
}

// A materials file with one line that does not read: the line is named in a message, the others
// are read, and an InAs layer on GaAs (a 5.6533) is built strained. Closed form: e_xx =
// (5.6533 - 6.0583) / 6.0583, e_zz = -2 C12 / C11 e_xx with C11 83.29, C12 45.26, so the In-As
// plane spacing is 6.0583 (1 + e_zz) / 4 = 1.624614 A, where the unstrained build gave 1.41332.
TEST_F(LayeredSample, MaterialsFileWithABadLineStillStrainsTheLayers) {
  std::ofstream("materiali_ext.txt") << "#CUBIC\nGa As 5.6533 118.8 53.8 59.4\nAl As 5.65x33 120.2 57.0 58.9\n"
                                        "In As 6.0583 83.29 45.26 39.59\n";
  Sample_cl1& r = form->sample_recipe;
  r.lattice.copy_from(builtin_lattice(0));
  r.set_cell_text("In As In As", 0);
  r.lattice.extend_layers(1);
  for (int site = 0; site < 4; site++) r.lattice.set_ezz(-1, 0, site);
  r.set_n_substitutions(0);
  form->param_table.set(7, 5.6533f);
  form->param_table.set(2, 10.0f);
  mt::respond_message(ui::mrOk, "materials file materiali_ext.txt: line 3: \"5.65x33\" is no number");
  click("FSMS1");
  ASSERT_EQ(form->supercell().n_atoms(), 4);
  double gap = 1e9;
  for (const atom_& a : form->supercell().atoms)
    for (const atom_& b : form->supercell().atoms)
      if (std::string(a.symbol).substr(0, 2) == "In" && std::string(b.symbol).substr(0, 2) == "As")
        gap = std::min(gap, std::fabs(a.y - b.y));  // the layers grow along y
  EXPECT_NEAR(gap, 1.624614, 1e-4);
}

// FS->MS 2 on 10 cells: each share in whole cells of its own, the rest of the column vacant. Ga 0.5
// with In 0.0 is 5 Ga and 5 empty cells at site 0; with In 0.3 it is 5 Ga, 3 In and 2 empty.
TEST_F(LayeredSample, ColumnsLeaveTheVacantShareEmpty) {
  struct shares {
    const char* rule;
    int ga, in;
  };
  for (const shares& c : {shares{"0,0,In,0.5,0.0", 5 + 10, 0}, shares{"0,0,In,0.5,0.3", 5 + 10, 3},
                          shares{"0,0,In,0.5,0.5", 5 + 10, 5}}) {
    SCOPED_TRACE(c.rule);
    gaas({c.rule}, 10 * 3.99749f);
    click("FSMS21");
    EXPECT_EQ(count_of("As"), 20);
    EXPECT_EQ(count_of("Ga"), c.ga);
    EXPECT_EQ(count_of("In"), c.in);
  }
}

// An InAs layer whose strain is to be found on GaAs: with the materials file lacking InAs, or with
// no materials file at all, FS->MS and FS->MS 2 say so and leave the supercell as it was (the
// unstrained build gave a box 11.3066 A high where the strained one is 12.1518 A).
TEST_F(LayeredSample, AStrainedLayerWithoutItsMaterialIsRefused) {
  Sample_cl1& r = form->sample_recipe;
  r.lattice.copy_from(builtin_lattice(0));
  r.set_cell_text("Ga As Ga As", 0);
  r.set_cell_text("In As In As", 1);
  r.lattice.extend_layers(2);
  for (int layer = 0; layer < 2; layer++)
    for (int site = 0; site < 4; site++) r.lattice.set_ezz(-1, layer, site);
  r.set_n_substitutions(0);
  form->param_table.set(7, 5.6533f);
  form->param_table.set(2, 10.0f);
  const int before = form->supercell().n_atoms();
  std::ofstream("materiali_ext.txt") << "#CUBIC\nGa As 5.6533 118.8 53.8 59.4\n";
  for (const char* item : {"FSMS1", "FSMS21"}) {
    mt::respond_message(ui::mrOk, "has no cubic entry for As In, which");
    click(item);
    EXPECT_EQ(form->supercell().n_atoms(), before) << item;
  }
  // No file here or in DOZERU.
  std::remove("materiali_ext.txt");
  const char* dozeru = std::getenv("DOZERU");
  const std::string kept = dozeru ? dozeru : "";
  setenv("DOZERU", ".", 1);
  mt::respond_message(ui::mrOk, "materiali_ext.txt opens neither in the current folder nor in DOZERU");
  click("FSMS1");
  if (dozeru) setenv("DOZERU", kept.c_str(), 1); else unsetenv("DOZERU");
  EXPECT_EQ(form->supercell().n_atoms(), before);
}

// The column limit of the options builds 26 cells where the thickness asks for 40 (4 x 26 atoms of
// GaAs): said with the counts.
TEST_F(LayeredSample, TheColumnLimitIsSaid) {
  gaas({}, 40 * 3.99749f);
  form->edit_options().column_cap = 1;
  mt::respond_message(ui::mrOk, "The column limit of the options built 26 cells, not the 40");
  click("FSMS21");
  form->edit_options().column_cap = 0;
  EXPECT_EQ(form->supercell().n_atoms(), 4 * 26);
}
