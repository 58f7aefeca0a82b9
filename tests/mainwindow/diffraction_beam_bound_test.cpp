// SPDX-License-Identifier: GPL-3.0-or-later
// Windows > Diffraction draws patterns for beam energies up to 5000 keV: above that a message names
// the beam energy and the pattern, the reflection list and the parameter table stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/form_fixture.h"
#include "../support/paths.h"
#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/diff.h"
#include "sample/windows/uc_gen.h"

namespace mt = marvitel::testing;

namespace {

class DiffractionBeam : public testforms::FormTest {
 protected:
  DiffractionBeam() { failures_in_console = check_answers = true; }
  void open_gold() {
    mt::respond_open_file(testpaths::shared("realdata/cif/pt_Au.cif"));
    mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) { g.Button1->Click(); });
    form->OpenCells1Click(nullptr);
  }
};

TEST_F(DiffractionBeam, EnergyAboveTheBoundIsRefusedAndChangesNothing) {
  open_gold();
  form->param_table.set(18, 200);
  form->DiffractionClick(nullptr);
  ASSERT_NE(Diff, nullptr);
  TDiff& w = *Diff;
  ASSERT_EQ(w.n_spots, 20);
  const std::vector<double> xs = w.spot_x, ys = w.spot_y;
  const double lambda = w.lambda(), cell_lambda = form->crystal_cell.beam_lambda;
  const size_t reflections = form->crystal_cell.refls.size();
  for (float kev : {5000.5f, 1e6f}) {
    SCOPED_TRACE(kev);
    form->param_table.set(18, kev);
    mt::respond_message(ui::mrOk, "beam energy (parameter 18)");
    w.show1->Click();
    EXPECT_EQ(w.n_spots, 20);
    EXPECT_EQ(w.spot_x, xs);
    EXPECT_EQ(w.spot_y, ys);
    EXPECT_EQ(w.lambda(), lambda);
    EXPECT_EQ(form->crystal_cell.beam_lambda, cell_lambda);
    EXPECT_EQ(form->crystal_cell.refls.size(), reflections);
    EXPECT_EQ(form->param_table.get(18), kev);
  }
  // At the bound the pattern is drawn with the wavelength of 5000 keV: 0.00225949 A (relativistic,
  // CODATA constants, computed in python).
  form->param_table.set(18, 5000);
  w.show1->Click();
  EXPECT_NEAR(w.lambda(), 0.0022594932, 1e-8);
}

}  // namespace
