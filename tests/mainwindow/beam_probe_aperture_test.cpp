// SPDX-License-Identifier: GPL-3.0-or-later
// The probe and aberration-phase commands of Simulate > Beam, Chi-> and chi-chiQ, and
// Sim_driver > debug > probe, refuse a condenser aperture (slot 6) of 0 or below: the probe of a
// plane wave is flat and its phase lies on the zero frequency alone. The message names the slot and
// nothing is appended; the outside probe program is not started for a grid it cannot transform.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class BeamProbeAperture : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    Param_cl& P = form->param_table;
    P.set(18, 200);
    P.set(1, 100);
    P.set(8, 1.2f);
    P.set(11, 0);
    P.set(22, 20);
    P.set(52, 16);
    P.set(53, 16);
    P.set(54, 32);
    P.set(55, 32);
  }
};

TEST_F(BeamProbeAperture, ProbeAndPhaseImagesRefuseAnApertureOfZeroOrBelow) {
  const std::vector<std::vector<std::string>> commands = {
      {"Simulate", "Beam", "beam_probe1"}, {"Simulate", "Beam", "beam_probe2(dump)"},
      {"Simulate", "Beam", "beam_probe_try"}, {"Simulate", "Beam", "beam+ vortex"},
      {"Simulate", "chi-chiQ"},            {"Simulate", "Chi->", "chi"},
      {"Simulate", "Chi->", "chi try"},    {"Simulate", "Chi->", "chi unwrap"}};
  for (float aperture : {0.0f, -5.0f}) {
    form->param_table.set(6, aperture);
    for (const auto& path : commands) {
      SCOPED_TRACE(path.back() + " at " + std::to_string(aperture));
      const int before = form->archive.count();
      if (path.back() == "beam+ vortex") answer({"1"});
      mt::respond_message(ui::mrOk, "condenser aperture (slot");  // "(slot 6)" or "(slots 11, 6)"
      run(path);
      EXPECT_EQ(form->archive.count(), before);
    }
  }
  // A convergent probe is made.
  form->param_table.set(6, 20);
  const int before = form->archive.count();
  run({"Simulate", "Beam", "beam_probe1"});
  EXPECT_EQ(form->archive.count(), before + 1);
}

// chi unwrap2 shows the phase within the objective aperture (slot 22).
TEST_F(BeamProbeAperture, PhaseWithinTheObjectiveApertureRefusesNone) {
  form->param_table.set(6, 20);
  form->param_table.set(22, 0);
  const int before = form->archive.count();
  mt::respond_message(ui::mrOk, "objective aperture (slot 22)");
  run({"Simulate", "Chi->", "chi unwrap2"});
  EXPECT_EQ(form->archive.count(), before);
}

// The probe program takes a power-of-two grid and a probe aperture above 0: both are refused
// naming the slot before the program is asked (no answer file is written).
TEST_F(BeamProbeAperture, DebugProbeRefusesBeforeTheProgramRuns) {
  struct Case {
    float grid, aperture;
    const char* slot;
  } cases[] = {{200, 20, "(slot 54)"}, {48, 20, "(slot 54)"}, {32, 0, "(slot 6)"}, {32, -5, "(slot 6)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    form->param_table.set(54, c.grid);
    form->param_table.set(55, c.grid);
    form->param_table.set(6, c.aperture);
    const int before = form->archive.count();
    mt::respond_message(ui::mrOk, c.slot);
    run({"Sim_driver", "debug", "probe"});
    EXPECT_EQ(form->archive.count(), before);
    EXPECT_FALSE(std::filesystem::exists("probe.ans"));
  }
}

}  // namespace
