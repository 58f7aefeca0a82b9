// SPDX-License-Identifier: GPL-3.0-or-later
// Sim_driver > debug > write_files and tot_potential, Simulate > CTF > Try CTF and
// Simulate > mu model > Calc teta refuse what they cannot use with a message naming the parameter
// slot, and change nothing: no answer file, no image, no curve.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class DebugAndCtfRefusals : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    form->param_table.set(18, 200);
  }
};

TEST_F(DebugAndCtfRefusals, WriteFilesNamesTheThicknessSlot) {
  for (float thickness : {0.0f, -10.0f}) {
    form->param_table.set(2, thickness);
    mt::respond_message(ui::mrOk, "(slot 2)");
    run({"Sim_driver", "debug", "write_files"});
    EXPECT_FALSE(std::filesystem::exists("stem_th")) << thickness;
  }
}

TEST_F(DebugAndCtfRefusals, TotalPotentialNeedsASampleWithAtoms) {
  const int before = form->archive.count();
  form->param_table.set(135, -1);
  mt::respond_message(ui::mrOk, "(slot 135)");
  run({"Sim_driver", "debug", "tot_potential"});
  form->param_table.set(135, 0);  // the new, empty layered sample
  mt::respond_message(ui::mrOk, "none is made yet");
  run({"Sim_driver", "debug", "tot_potential"});
  form->param_table.set(135, 1);  // an empty supercell
  mt::respond_message(ui::mrOk, "holds no atom");
  run({"Sim_driver", "debug", "tot_potential"});
  EXPECT_EQ(form->archive.count(), before);
  EXPECT_FALSE(std::filesystem::exists("pot1t.sc"));
}

TEST_F(DebugAndCtfRefusals, TryCtfNamesTheObjectiveApertureSlot) {
  put("diffractogram", 64, 64, [](int i, int j) { return 1.0 + i + j; });
  const int curves = form->profiles.get_count();
  for (float aperture : {0.0f, -3.0f}) {
    form->param_table.set(22, aperture);
    mt::respond_message(ui::mrOk, "(slot 22)");
    run({"Simulate", "CTF", "Try CTF"});
  }
  EXPECT_EQ(form->profiles.get_count(), curves);
}

// A beam energy (slot 18) of 0 or below gives no wavelength, so no transfer to fit: refused naming
// the slot (a flat curve of fit errors 1, and NaN on the console, before).
TEST_F(DebugAndCtfRefusals, TryCtfNamesTheBeamEnergySlot) {
  form->param_table.set(22, 20);
  put("diffractogram", 64, 64, [](int i, int j) { return 1.0 + i + j; }, nullptr, 0.64);
  const int curves = form->profiles.get_count();
  for (float energy : {0.0f, -200.0f}) {
    form->param_table.set(18, energy);
    mt::respond_message(ui::mrOk, "18");
    const std::string out = run({"Simulate", "CTF", "Try CTF"});
    EXPECT_EQ(out.find("nan"), std::string::npos) << energy;
  }
  EXPECT_EQ(form->profiles.get_count(), curves);
}

// One pixel that is no number enters every trial's fit error (it gave 21 errors of 1): the trial
// is refused, naming the pixel, and adds no curve.
TEST_F(DebugAndCtfRefusals, TryCtfRefusesADiffractogramHoldingANonFinitePixel) {
  form->param_table.set(22, 20);
  for (double bad : {NAN, INFINITY}) {
    put("diffractogram", 64, 64, [bad](int i, int j) { return i == 5 && j == 7 ? bad : 1.0 + i + j; }, nullptr, 0.64);
    const int curves = form->profiles.get_count();
    const float defocus = form->param_table.get(1);
    mt::respond_message(ui::mrOk, "Try CTF: arg1 (diffractogram) holds 1 pixel that is not a finite number (the first "
                                  "at row 5, column 7)");
    run({"Simulate", "CTF", "Try CTF"});
    EXPECT_EQ(form->profiles.get_count(), curves) << bad;
    EXPECT_EQ(form->param_table.get(1), defocus) << bad;
  }
}

// A ring beyond the grid of scattering angles the mean is taken over (5 to 6 rad at 200 kV).
TEST_F(DebugAndCtfRefusals, CalcTetaNamesTheDetectorSlots) {
  form->param_table.set(4, 5000);
  form->param_table.set(5, 6000);
  answer({"14", "", "0.044"});
  mt::respond_message(ui::mrOk, "(slots 4, 5)");
  const std::string out = run({"Simulate", "mu model", "Calc teta"});
  EXPECT_EQ(out.find("teta media det="), std::string::npos) << out;
}

}  // namespace
