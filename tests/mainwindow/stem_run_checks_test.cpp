// SPDX-License-Identifier: GPL-3.0-or-later
// What the STEM runs tell and refuse before they run: a detector ring past the band limit of the
// wave's grid (autostem, single_stem_run and the configurations run name its effective outer angle
// and run), a scan window without width or height (autostem refuses, naming Parameters >
// scanning), and a thickness a hair short of whole periods in the configurations run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/headless/answers.h"
#include "sample/reticolo.h"
#include "tem_commands_fixture.h"

namespace mt = marvitel::testing;
using tem_testing::TemCommands;

namespace {

// Relativistic wavelength in angstrom from h, m, e and c.
double electron_wavelength(double kev) {
  const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
  const double V = kev * 1e3;
  return h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
}

// The band limit in mrad of a grid of pixels of px angstrom: lambda times two thirds of the
// Nyquist frequency 1 / (2 px), printed as the run prints it.
std::string limit_text(double kev, double px) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 1000 * electron_wavelength(kev) * (2.0 / 3.0) / (2 * px));
  return text;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

}  // namespace

TEST_F(TemCommands, AutostemNamesTheEffectiveOuterAngleOfARingPastTheBandLimit) {
  // 64 samples over the 5.43 A supercell at 200 kV: the band limit is about 98.5 mrad.
  const std::string limit = limit_text(200, 5.43 / 64);
  ASSERT_EQ(limit, "98.5");
  form->edit_options().n_version = 2;
  Param_cl& P = form->param_table;
  P.set(4, 70);
  P.set(5, 200);
  int before = images();
  std::string out = run({"Sim_driver", "STEM", "autostem"});
  EXPECT_EQ(images(), before + 1);  // the run goes on
  EXPECT_EQ(occurrences(out, "band limit"), 1u) << out;
  EXPECT_NE(out.find("detector ring 70-200 mrad reaches past the band limit: its effective outer angle is " +
                     limit + " mrad"),
            std::string::npos)
      << out;

  // A ring inside the band limit runs without a word.
  P.set(4, 40);
  P.set(5, 90);
  before = images();
  out = run({"Sim_driver", "STEM", "autostem"});
  EXPECT_EQ(images(), before + 1);
  EXPECT_EQ(out.find("band limit"), std::string::npos) << out;
}

TEST_F(TemCommands, SingleStemRunNamesTheEffectiveOuterAngleOfARingPastTheBandLimit) {
  // The slice potentials take 64 samples over the 5.43 A cell of "cella1.dat".
  const std::string limit = limit_text(200, 5.43 / 64);
  Param_cl& P = form->param_table;
  P.set(4, 70);
  P.set(5, 200);
  mt::respond_message(ui::mrOk, "STEM completed");
  form->await->SetCaption("stopped at 40 %");  // an earlier run's progress
  std::string out = run({"Sim_driver", "STEM", "single_stem_run"});
  EXPECT_EQ(mt::unused_answers(), "");
  // The progress bar shows the run done, as a loop's end does.
  EXPECT_EQ(form->await->Caption(), "completed 100 %");
  EXPECT_EQ(form->attesa1->Position(), 100);
  EXPECT_EQ(occurrences(out, "band limit"), 1u) << out;
  EXPECT_NE(out.find("detector ring 70-200 mrad reaches past the band limit: its effective outer angle is " +
                     limit + " mrad"),
            std::string::npos)
      << out;
  // A ring that starts past the limit would detect nothing: the run is refused before it starts.
  P.set(4, 120);
  std::filesystem::remove("detected.tif");
  const int before = images();
  mt::respond_message(ui::mrOk, "it detects nothing");
  out = run({"Sim_driver", "STEM", "single_stem_run"});
  EXPECT_EQ(mt::unused_answers(), "");
  EXPECT_NE(out.find("detector ring 120-200 mrad lies past the band limit of " + limit +
                     " mrad: it detects nothing"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("STEM completed"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists("detected.tif"));
  EXPECT_EQ(images(), before);
  // The refused run completed nothing: the bar says it stopped, not the earlier run's completion.
  EXPECT_EQ(form->await->Caption(), "stopped at 0 %");
}

TEST_F(TemCommands, AutostemRefusesARingTheGridCannotDetect) {
  // 16 samples over the 5.43 A cell at 200 kV: the band limit is lambda * (2/3) / (2 * 5.43 / 16),
  // about 24.6 mrad, and a 50-150 mrad ring lies wholly past it.
  Param_cl& P = form->param_table;
  P.set(56, 16);
  P.set(4, 50);
  P.set(5, 150);
  const std::string limit = limit_text(200, 5.43 / 16);
  std::filesystem::remove("detected.tif");
  const int before = images();
  mt::respond_message(ui::mrOk, "it detects nothing");
  const std::string out = run({"Sim_driver", "STEM", "autostem"});
  EXPECT_EQ(mt::unused_answers(), "");
  EXPECT_NE(out.find("detector ring 50-150 mrad lies past the band limit of " + limit + " mrad"), std::string::npos)
      << out;
  EXPECT_EQ(images(), before);
  EXPECT_FALSE(std::filesystem::exists("detected.tif"));
}

TEST_F(TemCommands, AutostemRefusesAScanWindowWithoutWidthOrHeight) {
  struct window {
    const char* what;
    float x0, xf, y0, yf;
  };
  // The start-up window has x from 0 to 0.
  const window cases[] = {{"no width", 0, 0, 0, 5.43f}, {"no height", 1, 4, 2, 2}};
  Param_cl& P = form->param_table;
  for (const window& w : cases) {
    SCOPED_TRACE(w.what);
    P.set(125, w.x0);
    P.set(126, w.xf);
    P.set(127, w.y0);
    P.set(128, w.yf);
    std::filesystem::remove("stem_th2");
    const int before = images();
    mt::respond_message(ui::mrOk, "Set it in Parameters > scanning");
    const std::string out = run({"Sim_driver", "STEM", "autostem"});
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(images(), before);
    EXPECT_FALSE(std::filesystem::exists("stem_th2"));
    EXPECT_EQ(out.find("band limit"), std::string::npos) << out;
  }
}

namespace {

// GaAs column sample scanned 2 x 2 over 2 x 2 A with a 64-sample probe over the potential's extent,
// 2 x 2 cells of 3.9975 x 11.3066 A (pixels of 0.1249 x 0.3533 A), so that it is sampled on its grid.
class ConfigurationsRun : public TemCommands {
 protected:
  void SetUp() override {
    TemCommands::SetUp();
    Sample_cl1& s = form->sample_recipe;
    s.lattice.copy_from(builtin_lattice(0));
    s.set_cell_text("Ga As Ga As ", 0);
    s.set_cell_text("Ga As Ga As ", 1);
    Param_cl& P = form->param_table;
    const std::pair<int, float> slots[] = {
        {7, 5.6533f}, {56, 64}, {54, 64}, {55, 64}, {52, 7.995f}, {53, 22.6132f}, {50, 2}, {51, 2}, {18, 200},
        {8, 0},       {1, 0},   {11, 0},  {6, 20},  {4, 10},  {5, 30}, {3, 1},   {41, 2}, {132, 0},
        {125, 0},     {126, 2}, {127, 0}, {128, 2}, {129, 2}, {130, 2}, {131, 0}, {60, 0}};
    for (auto [slot, v] : slots) P.set(slot, v);
    form->loops[3].set(0, 1, 1, 1);
  }
  // Simulate > old > singleSTEM; the console.
  std::string run_configurations() {
    ui::MenuItem* m = form->MainMenu1->find_item("singleSTEM1");
    EXPECT_NE(m, nullptr);
    ::testing::internal::CaptureStdout();
    if (m != nullptr) m->Click();
    return ::testing::internal::GetCapturedStdout();
  }
};

}  // namespace

TEST_F(ConfigurationsRun, ThicknessAHairShortOfWholePeriodsCountsThemAndTheRingIsNamed) {
  // Slices of dz = a / (2 sqrt 2); a period is two slices. A thickness typed within a thousandth
  // of a period short of 4 periods runs 4 (8 slices), as the TEM runs count repeats; one short by
  // a hundredth of a period runs 3.
  const double period = 2 * 5.6533 / (2 * std::sqrt(2.0));
  struct thickness {
    double periods;
    float slices;
  };
  const thickness cases[] = {{4 - 4e-4, 8.f}, {4 - 1e-2, 6.f}, {4.0, 8.f}};
  const std::string limit = limit_text(200, 22.6132 / 64);
  for (const thickness& t : cases) {
    SCOPED_TRACE(t.periods);
    form->param_table.set(2, static_cast<float>(t.periods * period));
    const int before = images();
    const std::string out = run_configurations();
    ASSERT_EQ(images(), before + 1) << out;
    EXPECT_FLOAT_EQ(form->archive.get_arg(1).params[29], t.slices);
    // The 10-30 mrad ring against the band limit of the coarser 0.3533 A pixels (about 23.7 mrad).
    EXPECT_EQ(occurrences(out, "band limit"), 1u) << out;
    EXPECT_NE(
        out.find("detector ring 10-30 mrad reaches past the band limit: its effective outer angle is " +
                 limit + " mrad"),
        std::string::npos)
        << out;
  }
}
