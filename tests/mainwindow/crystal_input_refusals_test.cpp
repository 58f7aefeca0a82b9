// SPDX-License-Identifier: GPL-3.0-or-later
// What the crystal windows and the sample files refuse, through the menus by caption: substitution
// rules that name no element, put more than one atom on a site or address no site (editor Ok and
// File > OpenSample), space groups outside 1 to 230 (File > OpenCells) and generator rows without a
// position or element.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/sampleedit.h"
#include "sample/windows/uc_gen.h"
#include "../support/file_text.h"
#include "../support/form_fixture.h"
#include "../support/paths.h"

namespace mt = marvitel::testing;

namespace {

class CrystalRefusals : public testforms::FormTest {
 protected:
  CrystalRefusals() { failures_in_console = check_answers = true; }
  // Console output since the last call.
  std::string console() {
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return out;
  }
  // Clicks the menu item reached by its captions ("Sample", "simple_gen").
  void click(const std::vector<std::string>& path) {
    ui::MenuItem* m = form->MainMenu1->Items();
    for (const std::string& caption : path) {
      ui::MenuItem* next = nullptr;
      for (int i = 0; m && i < m->Count(); i++)
        if (m->Items(i)->Caption() == caption) next = m->Items(i);
      m = next;
    }
    ASSERT_NE(m, nullptr) << path.back();
    ASSERT_TRUE(m->user_click()) << path.back();
  }
  // Sample > simple_gen with thickness 100 A, a = 5.6533 A (25 cells of zinc blende [110] per
  // column: 0.8 and 0.2 are whole atoms), one GaAs row and one rule row (mat, old, new).
  void edit_rule(const std::function<void(Tsampleedit1&)>& more, int result = ui::mrCancel) {
    mt::respond_modal<Tsampleedit1>("sampleedit1", [more](Tsampleedit1& e) {
      e.samp_th->SetText("100");
      e.para_a->SetText("5.6533");
      e.cristaltype->SetItemIndex(1);
      e.cristaltype->SetItemIndex(0);
      e.sameditor->SetRowDelimited(1, "Ga As Ga As");
      e.count_cell_rows();
      e.sameditor->SetRow(1);
      e.sameditor->SetCol(0);
      e.partialoccupation1Click(nullptr);
      more(e);
    }, result);
    click({"Sample", "simple_gen"});
  }
};

// Each bad rule row is named and Ok keeps the editor open with the recipe as it was: a rule without
// an element was stored with a blank symbol (its saved file could not be read back), one of an
// unknown element took 20 % of the site's atoms away, and old 0.8 + new 0.9 put 1.7 atoms on one
// site. A sound rule is stored, saved and read back; a one-letter element and a site left partly
// empty (0.6 + 0.2) are rules too.
TEST_F(CrystalRefusals, EditorOkRefusesRulesThatAreNoSubstitution) {
  struct bad_rule {
    const char *nr, *nc, *mat, *old_, *new_, *message;
  };
  const bad_rule cases[] = {
      {"0", "0", "", "0.8", "0.2", "substitution row 1: mat is empty"},
      {"0", "0", "Xq", "0.8", "0.2", "substitution row 1: mat \"Xq\" is no element"},
      {"0", "0", "xx", "0.8", "0.2", "substitution row 1: mat \"xx\" is no element"},
      {"0", "0", "In", "0.8", "0.9", "substitution row 1: old 0.8 and new 0.9 give 1.7 atoms on one site"},
      {"1", "0", "In", "0.8", "0.2", "substitution row 1: nr 1 is no layer of the sample (0 to 0)"},
      {"0", "5", "In", "0.8", "0.2", "substitution row 1: nc 5 is no site of the cell (0 to 3)"},
  };
  for (const bad_rule& c : cases) {
    SCOPED_TRACE(std::string(c.mat) + " " + c.nr + " " + c.nc + " " + c.old_ + " " + c.new_);
    edit_rule([&c](Tsampleedit1& e) {
      e.substi1->SetRowDelimited(1, std::string(c.nr) + " " + c.nc + " _ " + c.old_ + " " + c.new_);
      e.substi1->SetCells(2, 1, c.mat);
      mt::respond_message(ui::mrOk, c.message);
      e.BitBtn1->Click();
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_EQ(e.ModalResult(), ui::mrNone);
    });
    EXPECT_EQ(form->sample_recipe.n_substitutions(), 0);
  }

  struct good_rule {
    const char *mat, *old_, *new_, *line;
    float c1, c2;
  };
  for (const good_rule& g : {good_rule{"In", "0.8", "0.2", "0 0 In 0.8000 0.2000", 0.8f, 0.2f},
                             good_rule{"N", "0.2", "0.8", "0 0  N 0.2000 0.8000", 0.2f, 0.8f},
                             good_rule{"Al", "0.6", "0.2", "0 0 Al 0.6000 0.2000", 0.6f, 0.2f}}) {
    SCOPED_TRACE(g.mat);
    form->sample_recipe.set_n_substitutions(0);
    const std::string file = std::string("e_") + g.mat + ".ste";
    edit_rule([&g](Tsampleedit1& e) {
      e.substi1->SetCells(2, 1, g.mat);
      e.substi1->SetCells(3, 1, g.old_);
      e.substi1->SetCells(4, 1, g.new_);
    }, ui::mrOk);
    ASSERT_EQ(form->sample_recipe.n_substitutions(), 1);
    mt::respond_save_file(file);
    click({"File", "SaveSample"});
    EXPECT_NE(testfiles::slurp(file).find(std::string("\n") + g.line + "\n"), std::string::npos)
        << testfiles::slurp(file);
    form->sample_recipe.set_n_substitutions(0);
    mt::respond_open_file(file);
    click({"File", "OpenSample"});
    ASSERT_EQ(form->sample_recipe.n_substitutions(), 1);
    EXPECT_FLOAT_EQ(form->sample_recipe.rule(0).c1, g.c1);
    EXPECT_FLOAT_EQ(form->sample_recipe.rule(0).c2, g.c2);
  }
}

// A recipe file whose rule gives occupancies outside 0 to 1 (7 and -3 made 7 Ga and -3 In atoms
// per site), more than one atom per site, an unknown element or a site outside the stack is not
// read: File > OpenSample says so, the console names the line, and the recipe stays. The codes -1
// and -2 of the kept share (parameter slots 23 and 24) are read.
TEST_F(CrystalRefusals, RecipeFileRefusesRulesThatAreNoSubstitution) {
  auto recipe_file = [](const std::string& rule) {
    std::ofstream("r.ste") << "type 1 cells 1 subsituite 1 0\nGa As Ga As \n"
                           << rule << "\n1.000000 1.000000 1.000000 1.000000 \n";
  };
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Al As Al As", 0);
  const struct {
    const char* rule;
    const char* reason;
  } bad[] = {{"0 0 In 7 -3", "new -3 must lie from 0 to 1"},
             {"0 0 In 7 0", "old 7 must lie from 0 to 1"},
             {"0 0 In 0.8 0.9", "old 0.8 and new 0.9 give 1.7 atoms on one site"},
             {"0 0 Xq 0.8 0.2", "mat \"Xq\" is no element"},
             {"5 0 In 0.8 0.2", "nr 5 is no layer of the sample (0 to 0)"},
             {"0 9 In 0.8 0.2", "nc 9 is no site of the cell (0 to 3)"},
             {"0 0 In -3 0", "old -3 must lie from 0 to 1"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.rule);
    recipe_file(c.rule);
    console();
    mt::respond_open_file("r.ste");
    mt::respond_message(ui::mrOk, "cannot read r.ste");
    click({"File", "OpenSample"});
    const std::string printed = console();
    EXPECT_NE(printed.find("r.ste: line 3: substitution 0: " + std::string(c.reason)), std::string::npos) << printed;
    char cell[64];
    form->sample_recipe.cell_text(cell, 0);
    EXPECT_STREQ(cell, "Al As Al As ");
    EXPECT_EQ(form->sample_recipe.n_substitutions(), 0);
  }
  for (const char* rule : {"0 1 In -1 0.0000", "0 1 In -2 0.5", "0 3 N 0 1"}) {
    SCOPED_TRACE(rule);
    recipe_file(rule);
    mt::respond_open_file("r.ste");
    click({"File", "OpenSample"});
    EXPECT_EQ(form->sample_recipe.n_substitutions(), 1);
  }
}

// A ".uce" space group outside 1 to 230 (999 became 230, Ia-3d, 96 atoms) is not read: File >
// OpenCells says so and the generator is not shown (0, a cell without a group, is read as saved).
// Group 2 (P-1) puts a general position twice.
TEST_F(CrystalRefusals, UceSpaceGroupOutsideTheTablesIsNotRead) {
  for (const char* group : {"999", "231", "-5"}) {
    SCOPED_TRACE(group);
    std::ofstream("x.uce") << "NATOM   1\nCELL   5 5 5 90 90 90\nGa   31   0.1 0.2 0.3 1 0.05 0\nRGNR   " << group
                           << "\nSTN   1\n";
    mt::respond_open_file("x.uce");
    mt::respond_message(ui::mrOk, "cannot read x.uce");
    click({"File", "OpenCells"});
    EXPECT_EQ(form->crystal_cell.n_asym, 0);
    EXPECT_EQ(form->crystal_cell.space_group, 0);
  }
  std::ofstream("x.uce") << "NATOM   1\nCELL   5 5 5 90 90 90\nGa   31   0.1 0.2 0.3 1 0.05 0\nRGNR   2\nSTN   1\n";
  mt::respond_open_file("x.uce");
  mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) {
    EXPECT_EQ(g.sg_index2->Value(), 2);
    g.Button1->Click();
  });
  click({"File", "OpenCells"});
  EXPECT_EQ(form->crystal_cell.space_group, 2);
  EXPECT_EQ(form->crystal_cell.n_atoms, 2);
}

// "create" names a first row without x (it was dropped: one atom of two) and a symbol that is no
// element (a cell of 4 "Xx" atoms with no reflection); nothing is created and OK stays disabled.
// The sound grid gives the two atoms of P1.
TEST_F(CrystalRefusals, GeneratorRefusesRowsWithoutPositionOrElement) {
  struct grid {
    std::vector<std::vector<const char*>> rows;  // atom x y z occ DW
    const char* message;
  };
  const grid bad[] = {
      {{{"Si", "", "0.5", "0.5", "1", "0.1"}, {"O", "0.25", "0.25", "0.25", "1", "0"}}, "Row 1 x: empty"},
      {{{"Xx", "0", "0", "0", "1", "0"}}, "Row 1 atom: \"Xx\" is no element"},
      {{{"A ", "0", "0", "0", "1", "0"}}, "Row 1 atom: \"A \" is no element"},
      {{{"Si", "0", "0", "0", "0.5", "0"}, {"Zz", "", "", "", "0.5", "0"}}, "Row 2 atom: \"Zz\" is no element"},
  };
  auto fill = [](TUC_GEN& g, const std::vector<std::vector<const char*>>& rows) {
    g.sg_index2->SetValue(1);
    for (ui::MaskEdit* e : {g.lat_a, g.lat_b, g.lat_c}) e->SetText("4");
    for (ui::MaskEdit* e : {g.ang_a, g.ang_b, g.ang_c}) e->SetText("90");
    g.atomlist->SetRowCount(static_cast<int>(rows.size()) + 2);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < 6; ++c) g.atomlist->SetCells(static_cast<int>(c), static_cast<int>(r + 1), rows[r][c]);
  };
  for (const grid& b : bad) {
    SCOPED_TRACE(b.message);
    mt::respond_modal<TUC_GEN>("UC_GEN", [&](TUC_GEN& g) {
      fill(g, b.rows);
      mt::respond_message(ui::mrOk, b.message);
      g.Button1->Click();
      EXPECT_FALSE(g.Button2->Enabled());
    }, ui::mrCancel);
    click({"Sample", "Unit_cell_gen"});
    EXPECT_EQ(form->crystal_cell.n_asym, 0);
    EXPECT_EQ(form->supercell.n_atoms(), 0);
  }
  mt::respond_modal<TUC_GEN>("UC_GEN", [&](TUC_GEN& g) {
    fill(g, {{"Si", "0.5", "0.5", "0.5", "1", "0.1"}, {"O", "0.25", "0.25", "0.25", "1", "0"}});
    g.Button1->Click();
  });
  click({"Sample", "Unit_cell_gen"});
  EXPECT_EQ(form->crystal_cell.n_asym, 2);
  EXPECT_EQ(form->crystal_cell.n_atoms, 2);
}

}  // namespace
