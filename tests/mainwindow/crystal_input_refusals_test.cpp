// SPDX-License-Identifier: GPL-3.0-or-later
// What the crystal windows and the sample files refuse, through the menus by caption: substitution
// rules that name no element, put more than one atom on a site or address no site (editor Ok and
// File > OpenSample), space groups outside 1 to 230 (File > OpenCells), generator rows without a
// position or element, and the diffraction window reading its camera length, thickness and tilt as
// they stand on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/mainwindow/sample_editor_steps.h"
#include "mainwindow/form1.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "sample/windows/diff.h"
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
  // Clicks the menu item reached by its captions ("Sample", "simple_gen").
  void click(const std::vector<std::string>& path) {
    ui::MenuItem* m = testforms::menu_item_at(form->MainMenu1->Items(), path);
    ASSERT_NE(m, nullptr) << path.back();
    ASSERT_TRUE(m->user_click()) << path.back();
  }
  // Sample > simple_gen with thickness 100 A, a = 5.6533 A (25 cells of zinc blende [110] per
  // column: 0.8 and 0.2 are whole atoms), one GaAs row and one rule row (mat, old, new).
  void edit_rule(const std::function<void(Tsampleedit1&)>& more, int result = ui::mrCancel) {
    mt::respond_modal<Tsampleedit1>("sampleedit1", [more](Tsampleedit1& e) {
      sample_editor_steps::gaas_row_with_rules(e, "100", "5.6533");
      more(e);
    }, result);
    click({"Sample", "simple_gen"});
  }
  void open_gold() {
    mt::respond_open_file(testpaths::shared("realdata/cif/pt_Au.cif"));
    mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) { g.Button1->Click(); });
    click({"File", "OpenCells"});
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

  // "calc" and "create atomic grid" build their recipes from the same rows: an unknown element is
  // named there too, the strain row stays and no grid is written.
  edit_rule([](Tsampleedit1& e) {
    e.substi1->SetCells(2, 1, "Xq");
    e.substi1->SetCells(3, 1, "0.8");
    e.substi1->SetCells(4, 1, "0.2");
    e.strainedit->SetRow(1);
    e.resetto12Click(nullptr);
    mt::respond_message(ui::mrOk, "substitution row 1: mat \"Xq\" is no element");
    e.calc1Click(nullptr);
    EXPECT_EQ(e.strainedit->RowDelimited(1), "-1 -1 -1 -1");
    mt::respond_message(ui::mrOk, "substitution row 1: mat \"Xq\" is no element");
    e.Button5->Click();
    EXPECT_FALSE(std::ifstream("grid.txt").good());
  });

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
    EXPECT_EQ(form->supercell().n_atoms(), 0);
  }
  mt::respond_modal<TUC_GEN>("UC_GEN", [&](TUC_GEN& g) {
    fill(g, {{"Si", "0.5", "0.5", "0.5", "1", "0.1"}, {"O", "0.25", "0.25", "0.25", "1", "0"}});
    g.Button1->Click();
  });
  click({"Sample", "Unit_cell_gen"});
  EXPECT_EQ(form->crystal_cell.n_asym, 2);
  EXPECT_EQ(form->crystal_cell.n_atoms, 2);
}

// The thickness and camera length on screen are the ones drawn, with or without "Show": gold [110]
// at 200 kV, "Show" at 100 A, then 333 A typed and the bar moved to CL 300. Every spot's grey is
// 255 (1 - I/Imax) of the two-beam intensity (pi t/xi)^2 sin^2(pi t s_eff)/(pi t s_eff)^2, with s the
// Ewald sphere's distance 1/lambda - sqrt(1/lambda^2 - 1/d^2) and lambda relativistic.
TEST_F(CrystalRefusals, DiffractionDrawsTheThicknessAndCameraLengthOnScreen) {
  open_gold();
  click({"Windows", "Diffraction"});
  ASSERT_NE(Diff, nullptr);
  TDiff& w = *Diff;
  w.ZAH->SetText("1");
  w.ZAK->SetText("1");
  w.ZAL->SetText("0");
  w.show1->Click();
  w.SaTh->SetText("333");
  w.CBar->SetPosition(15);
  ASSERT_EQ(w.CLEN->Text(), "300");

  const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0, V = 200e3;
  const double lambda = h / std::sqrt(2 * m0 * e * V * (1 + e * V / (2 * m0 * c * c))) * 1e10;
  const double d_lim = lambda * (300 - 40) / 10, t = 333;
  const auto& refls = form->crystal_cell.refls;
  std::vector<double> intensity;
  double i_max = 0;
  for (const refl& r : refls) {
    if (!(r.d_spacing > d_lim)) break;
    const double s = 1 / lambda - std::sqrt(1 / (lambda * lambda) - 1 / (double(r.d_spacing) * r.d_spacing));
    const double s_eff = std::sqrt(s * s + 1 / (r.ext_len * r.ext_len));
    const double x = M_PI * t * s_eff;
    intensity.push_back(std::pow(M_PI * t / r.ext_len, 2) * std::pow(std::sin(x) / x, 2));
    i_max = std::max(i_max, intensity.back());
  }
  ASSERT_EQ(w.n_spots, static_cast<int>(intensity.size()));
  ASSERT_GT(w.n_spots, 8);
  for (int p = 0; p < w.n_spots; ++p) {
    const int grey = 255 - static_cast<int>(intensity[static_cast<size_t>(p)] / i_max * 255 + 0.5);
    // Left of the centre: the pie's radius runs from the centre to the right.
    const int pixel = w.diff_im->Picture()->GetPixel(static_cast<int>(w.spot_x[p]) - 2, static_cast<int>(w.spot_y[p]));
    EXPECT_NEAR(pixel & 255, grey, 1) << refls[static_cast<size_t>(p)].h << refls[static_cast<size_t>(p)].k
                                      << refls[static_cast<size_t>(p)].l;
  }

  // A Shift-click 60 pixels right reads the tilt at the camera length typed, with or without
  // "Show": 60 pixels are 60 / (200 (CL - 40) / 10) lambda radians, 3.9474 mrad at 800 mm.
  w.CLEN->SetText("250");
  w.show1->Click();
  w.CLEN->SetText("800");
  w.diff_im->user_mouse_down(ui::mbLeft, ui::ssShift, 260, 200);
  EXPECT_NEAR(std::stod(w.ttx->Text()), 60.0 * 1000 * 10 / (200.0 * (800 - 40)), 1e-9);
  EXPECT_NEAR(std::stod(w.tty->Text()), 0.0, 1e-12);
}

// "to param" reads both tilts as numbers of mrad (no tilt is beyond pi radians) before storing
// either: text, "nan", 1e40, an empty field or trailing text stored 0, NaN, infinity or 5.
TEST_F(CrystalRefusals, DiffractionToParamStoresOnlyTiltsThatAreNumbers) {
  open_gold();
  click({"Windows", "Diffraction"});
  TDiff& w = *Diff;
  form->param_table.set(12, 7.0f);
  form->param_table.set(13, 8.0f);
  for (const char* text : {"abc", "nan", "1e40", "", "5abc", "4000"}) {
    SCOPED_TRACE(text);
    for (ui::Edit* edit : {w.ttx, w.tty}) {
      w.ttx->SetText("1.5");
      w.tty->SetText("-2");
      edit->SetText(text);
      mt::respond_message(ui::mrOk, edit == w.ttx ? "tilt x (mrad)" : "tilt y (mrad)");
      w.Button3->Click();
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_EQ(form->param_table.get(12), 7.0f);
      EXPECT_EQ(form->param_table.get(13), 8.0f);
    }
  }
  w.ttx->SetText("1.5");
  w.tty->SetText("-2");
  w.Button3->Click();
  EXPECT_EQ(form->param_table.get(12), 1.5f);
  EXPECT_EQ(form->param_table.get(13), -2.0f);
}

}  // namespace
