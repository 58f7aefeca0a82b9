// SPDX-License-Identifier: GPL-3.0-or-later
// The spacing window after a cell file whose generator was cancelled, its ring curves and its
// extinction column, and the tilt dialog's conversions with the axes as typed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../support/form_fixture.h"
#include "../support/paths.h"
#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/spacing_man.h"
#include "sample/windows/tiltform.h"
#include "sample/windows/uc_gen.h"

namespace mt = marvitel::testing;

namespace {

class CellWindows : public testforms::FormTest {
 protected:
  CellWindows() { check_answers = true; }
  // File > OpenCells of a shared file; the generator that opens creates the cell (or is cancelled).
  void open_cell(const std::string& path, bool create = true) {
    mt::respond_open_file(path);
    mt::respond_modal<TUC_GEN>(
        "UC_GEN", [create](TUC_GEN& g) { if (create) g.Button1->Click(); }, create ? ui::mrOk : ui::mrCancel);
    form->OpenCells1Click(nullptr);
  }
  Tspacing_man& spacing() {
    form->S2Click(nullptr);
    return *spacing_man;
  }
};

}  // namespace

// Gold, then a triclinic ".uce" whose generator is cancelled: the file's lattice stays but gold's
// atoms are not taken for its atoms, so Spacing says the cell has none instead of listing the
// triclinic spacings with gold's structure factors.
TEST_F(CellWindows, SpacingAfterACancelledGeneratorListsNothingOfAnotherCell) {
  open_cell(testpaths::shared("realdata/cif/pt_Au.cif"));
  std::ofstream("tri.uce") << "NATOM   1\nCELL   5 6 7 80 85 95\nGa   31   0.1 0.2 0.3 1 0.05 0\nRGNR   1\nSTN   1\n";
  open_cell("tri.uce", false);
  EXPECT_EQ(form->crystal_cell.a, 5);
  EXPECT_EQ(form->crystal_cell.n_atoms, 0);
  Tspacing_man& w = spacing();
  mt::respond_message(ui::mrOk, "The cell holds no atoms");
  w.BitBtn1->Click();
  EXPECT_EQ(w.Refl_list->Cells(3, 1), "");
}

// Zinc (hcp): 0 0 1 is kinematically forbidden (F = f (1 + exp(i pi l)) = 0 for odd l). Shown with
// the extinction lengths, its length is infinite, not the inverse of F's rounding.
TEST_F(CellWindows, ForbiddenReflectionsHaveNoFiniteExtinctionLength) {
  open_cell(testpaths::shared("realdata/cif/pt_Zn.cif"));
  Tspacing_man& w = spacing();
  w.forbidden->SetChecked(true);
  w.ext_len->SetChecked(true);
  w.BitBtn1->Click();
  bool found = false;
  for (int r = 1; r < w.Refl_list->RowCount(); ++r) {
    const int h = std::atoi(w.Refl_list->Cells(0, r).c_str()), k = std::atoi(w.Refl_list->Cells(1, r).c_str());
    const int l = std::atoi(w.Refl_list->Cells(2, r).c_str());
    if (h == 0 && k == 0 && std::abs(l) == 1) {
      found = true;
      EXPECT_NE(w.Refl_list->Cells(4, r).find("inf"), std::string::npos) << w.Refl_list->Cells(4, r);
    }
  }
  EXPECT_TRUE(found);
}

// The ring curves add every reflection whose 1/d falls in a bin's window (s, s + 0.01): on zinc,
// with reflections close together, each bin holds the sum of their F^2.
TEST_F(CellWindows, DiffractionRingsAddTheReflectionsOfABin) {
  open_cell(testpaths::shared("realdata/cif/pt_Zn.cif"));
  Tspacing_man& w = spacing();
  const int before = form->profiles.get_count();
  w.Button2->Click();
  const profili& plain = form->profiles.get_item(before);
  const auto& refls = form->crystal_cell.refls;
  int shared_bins = 0;
  for (int i = 0; i < plain.get_len(); ++i) {
    const double s = plain.get_x(i) - 0.005;  // each window is plotted at its centre
    double sum = 0;
    int in = 0;
    for (const auto& r : refls) {
      const double q = 1.0 / r.d_spacing;
      if (q > s && q < s + 0.01) {
        sum += r.f_sq;
        ++in;
      }
    }
    shared_bins += in > 1;
    EXPECT_NEAR(plain.get_y(i), sum, 1e-9 * (1 + sum)) << s;
  }
  EXPECT_GT(shared_bins, 0);  // the case where a later reflection used to replace the earlier
}

// Zone 001, X 100, Y 010 typed after the dialog read its default axes (zone 110): a tilt of 10
// mrad along x at 200 kV and a = 5.653 A is the Laue centre sin(0.01) a / lambda = 2.254 0 0
// (lambda 0.0250793 A); an X along the zone is refused and the axes stay.
TEST_F(CellWindows, TiltDialogConvertsWithTheAxesAsTyped) {
  auto* t = new Ttiltform(&::Application);
  form->param_table.set(7, 5.653f);
  t->read_axes(200);
  const char* axes[9] = {"0", "0", "1", "1", "0", "0", "0", "1", "0"};
  ui::MaskEdit* boxes[9] = {t->zax1, t->zax2, t->zax3, t->xax1, t->xax2, t->xax3, t->yax1, t->yax2, t->yax3};
  for (int i = 0; i < 9; i++) boxes[i]->SetText(axes[i]);
  t->tiltx->SetText("10");
  t->tilty->SetText("0");
  t->Button4->Click();
  EXPECT_NEAR(std::stod(t->clc_i->Text()), 2.254, 5e-04);
  EXPECT_NEAR(std::stod(t->clc_j->Text()), 0.000, 5e-04);
  EXPECT_NEAR(std::stod(t->clc_k->Text()), 0.000, 5e-04);

  t->xax1->SetText("0");
  t->xax3->SetText("2");
  mt::respond_message(ui::mrOk, "X is parallel to the zone axis");
  t->ok->Click();
  EXPECT_EQ(t->yax1->Text() + t->yax2->Text() + t->yax3->Text(), "010");
  mt::respond_message(ui::mrOk, "X is parallel to the zone axis");
  t->Button4->Click();
  EXPECT_NEAR(std::stod(t->clc_i->Text()), 2.254, 5e-04);
  t->Free();
}

// Opening the one-atom gold CIF and creating its cell (192 operators, applied twice) traces a few
// images of each expansion, not hundreds of console lines.
TEST_F(CellWindows, OpeningAOneAtomCifTracesAFewSymmetryImages) {
  console();
  open_cell(testpaths::shared("realdata/cif/pt_Au.cif"));
  const std::string out = console();
  int lines = 0, images = 0;
  for (char c : out) lines += c == '\n';
  for (size_t at = out.find("simmetria "); at != std::string::npos; at = out.find("simmetria ", at + 1)) ++images;
  EXPECT_EQ(form->crystal_cell.n_atoms, 4);
  EXPECT_LE(images, 16);
  EXPECT_LT(lines, 200) << out.substr(0, 2000);
}
