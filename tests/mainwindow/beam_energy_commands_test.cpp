// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that take the beam energy of the table (slot 18) through beam_wavelength: an energy of
// 0, -200 or NaN is refused naming the command and nothing is appended; the extinction lengths of
// the Spacing window follow the table's energy (they were fixed at 200 kV).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/diff.h"
#include "sample/windows/spacing_man.h"
#include "sample/windows/uc_gen.h"
#include "tests/mainwindow/menu_fixture.h"
#include "../support/form_fixture.h"
#include "../support/paths.h"

namespace mt = marvitel::testing;

namespace {

class BeamEnergyCommands : public menu_testing::MenuFixture {};

TEST_F(BeamEnergyCommands, RefuseATableEnergyThatMakesNoWavelength) {
  struct Case {
    std::vector<std::string> menu;
    const char* named;
  };
  const Case cases[] = {
      {{"Tools", "Spec_curves", "morva2", "Det funct"}, "Tools > Spec_curves > morva2 > Det funct"},
      {{"Operations", "Fourier", "Freq. filter (on image)", "detector filter"},
       "Operations > Fourier > Freq. filter (on image) > detector filter"},
      {{"Operations", "Fourier", "Freq. filter (on image)", "probe filter"},
       "Operations > Fourier > Freq. filter (on image) > probe filter"},
      {{"Simulate", "potential2"}, "Simulate > potential2"},
      {{"Simulate", "linear_stem", "linear (detector aware)"}, "Simulate > linear_stem > linear (detector aware)"},
      // Commands that build the table's probe: refused before any dialog or probe.
      {{"Simulate", "Beam", "beam_probe1"}, "beam_probe1"},
      {{"Simulate", "Beam", "beam+ vortex"}, "beam+ vortex"},
      {{"Simulate", "chi-chiQ"}, "chi-chiQ"},
      {{"Simulate", "Chi->", "chi"}, "chi"},
      {{"Simulate", "Chi->", "chi unwrap2"}, "chi unwrap2"},
      {{"Simulate", "CTF", "HRTEM ctf"}, "HRTEM ctf"},
      {{"Simulate", "stem at"}, "stem at"},
      {{"Special", "MEM", "ME search focus"}, "ME search focus"},
  };
  put("flat", 16, 16, [](int i, int j) { return 1.0 + 0.01 * (i + j); }, nullptr, 16.0);
  for (float kev : {0.0f, -200.0f, std::numeric_limits<float>::quiet_NaN()}) {
    form->param_table.set(18, kev);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.named + std::string(" at ") + std::to_string(kev));
      const int images = form->archive.count(), profiles = form->profiles.get_count();
      mt::respond_message(ui::mrOk, std::string(c.named) + ": the beam energy (parameter 18)");
      run(c.menu);
      EXPECT_EQ(form->archive.count(), images);
      EXPECT_EQ(form->profiles.get_count(), profiles);
    }
  }
}

class BeamEnergyWindows : public testforms::FormTest {
 protected:
  BeamEnergyWindows() { failures_in_console = check_answers = true; }
  void open_gold() {
    mt::respond_open_file(testpaths::shared("realdata/cif/pt_Au.cif"));
    mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) { g.Button1->Click(); });
    form->OpenCells1Click(nullptr);
  }
  double ext_len_200(double kev) {
    form->param_table.set(18, static_cast<float>(kev));
    spacing_man->BitBtn1->Click();
    const Tspacing_man& w = *spacing_man;
    for (int r = 1; r < w.Refl_list->RowCount(); ++r)
      if (std::abs(std::stoi(w.Refl_list->Cells(0, r))) == 2 && w.Refl_list->Cells(1, r) == "0" &&
          w.Refl_list->Cells(2, r) == "0")
        return std::stod(w.Refl_list->Cells(4, r));
    ADD_FAILURE() << "no 200 row";
    return 0;
  }
};

// Gold (200), d = 2.0392 A: xi = pi V cos(theta) / (lambda gamma |F|), and lambda gamma is
// proportional to the interaction constant, so xi(300 kV) / xi(200 kV) = sigma(200) / sigma(300)
// times the ratio of cos(theta). scipy.constants: sigma(200 kV) = 0.0007288401040958597,
// sigma(300 kV) = 0.0006526161421721631 rad/(V A); lambda 0.025079340450548007 and
// 0.019687489006848795 A. A fixed 200 kV gave the ratio 1.
TEST_F(BeamEnergyWindows, SpacingExtinctionLengthsFollowTheTableEnergy) {
  open_gold();
  ASSERT_TRUE(form->MainMenu1->find_item("S2")->user_click());
  ASSERT_NE(spacing_man, nullptr);
  spacing_man->ext_len->SetChecked(true);
  const double at200 = ext_len_200(200), at300 = ext_len_200(300);
  ASSERT_GT(at200, 0);
  const double d = 4.0784 / 2;
  const double expected = 0.0007288401040958597 / 0.0006526161421721631 *
                          std::cos(0.5 * 0.019687489006848795 / d) / std::cos(0.5 * 0.025079340450548007 / d);
  // The cells hold four significant digits.
  EXPECT_NEAR(at300 / at200, expected, 2e-3);
  EXPECT_GT(at300 / at200, 1.1);

  // A table energy that makes no wavelength: refused, the list as it was.
  const std::string first = spacing_man->Refl_list->Cells(4, 1);
  for (float kev : {0.0f, -200.0f, std::numeric_limits<float>::quiet_NaN()}) {
    form->param_table.set(18, kev);
    mt::respond_message(ui::mrOk, "Windows > Spacing: the beam energy (parameter 18)");
    spacing_man->BitBtn1->Click();
    EXPECT_EQ(spacing_man->Refl_list->Cells(4, 1), first);
  }
}

// The Diffraction window took 1 kV for an energy of 0: now it is refused and no pattern is drawn.
TEST_F(BeamEnergyWindows, DiffractionRefusesATableEnergyThatMakesNoWavelength) {
  open_gold();
  for (float kev : {0.0f, -200.0f, std::numeric_limits<float>::quiet_NaN()}) {
    form->param_table.set(18, kev);
    mt::respond_message(ui::mrOk, "Windows > Diffraction: the beam energy (parameter 18)");
    ASSERT_TRUE(form->MainMenu1->find_item("Diffraction")->user_click());
    ASSERT_NE(Diff, nullptr);
    EXPECT_EQ(Diff->lambda(), 0);
    EXPECT_EQ(Diff->n_spots, 0);
    Diff->Close();
  }
  // At 300 kV the pattern takes the wavelength of scipy.constants.
  form->param_table.set(18, 300);
  ASSERT_TRUE(form->MainMenu1->find_item("Diffraction")->user_click());
  EXPECT_NEAR(Diff->lambda(), 0.019687489006848795, 1e-8);
  EXPECT_GT(Diff->n_spots, 0);
}

}  // namespace
