// SPDX-License-Identifier: GPL-3.0-or-later
// Model curves of the workbench's Simulation menu through their menu items: the four TDS sweeps
// (with their refused steps and a missing scattering table), the contrast calibration line, the
// saturation curve and the strain calibration curve of the layered sample.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/scattering.h"
#include "profiletools/tds.h"
#include "sample/fs_conversion.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

class ModelCurves : public Workbench {
 protected:
  void SetUp() override {
    Workbench::SetUp();
    w = open();
  }
  std::string click(const char* item) {
    ui::MenuItem* m = w->MainMenu1->find_item(item);
    EXPECT_NE(m, nullptr) << item;
    if (!m) return "";
    ::testing::internal::CaptureStdout();
    m->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  // The annulus cross section the sweeps must show, straight from the routine.
  static double annulus(int zz, double a, double b) {
    const double det[3] = {0.0, a, b};
    double sa = 0, st = 0;
    ::testing::internal::CaptureStdout();
    tds_cross_section(zz, sa, st, det);
    ::testing::internal::GetCapturedStdout();
    return sa;
  }
  Tprofchooser* w = nullptr;
};

}  // namespace

TEST_F(ModelCurves, EntriesFollowTheProbeEntriesInTheirOrder) {
  ui::MenuItem* sim = w->MainMenu1->find_item("Simulation1");
  ASSERT_NE(sim, nullptr);
  std::vector<std::string> captions;
  for (int i = 0; i < sim->Count(); ++i) captions.push_back(sim->Items(i)->Caption());
  const std::vector<std::string> tail = {"C2 vs tilt", "TDS cross sect.", "segrega",      "SD_calib",
                                         "saturation", "diffuse",         "P.O. estimate", "strain serie"};
  ASSERT_GE(captions.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(captions.end() - static_cast<long>(tail.size()), captions.end()), tail);
  const std::vector<std::pair<const char*, const char*>> sweeps = {
      {"vsangle1", "vs angle"}, {"tdsnormalize1", "tds normalize"}, {"tsnorm21", "ts norm2"}, {"TDSnormr1", "TDS norm * r"}};
  for (const auto& [name, caption] : sweeps) {
    ui::MenuItem* m = w->MainMenu1->find_item(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->Caption(), caption);
  }
}

TEST_F(ModelCurves, TdsNormalizeWithItsDefaultsGivesTheShiftedCrossSections) {
  answer({});  // the defaults: zz 31, step 2.5, teta0 11.9, tetaf 300
  click("tdsnormalize1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  EXPECT_STREQ(p.name_text(), "sig vs teta");
  ASSERT_EQ(p.get_len(), 120);
  EXPECT_NEAR(p.get_x(0), 0.0119, 1e-9);
  EXPECT_NEAR(p.get_x(119), 0.3094, 1e-9);
  for (int i = 1; i < 120; ++i) EXPECT_NEAR(p.get_x(i) - p.get_x(i - 1), 0.0025, 1e-9);
  // Point i holds the annulus [2.5 i, 2.5 i + 2.5] mrad, shifted by teta0 only in x.
  for (int i : {0, 7, 119}) EXPECT_NEAR(p.get_y(i), annulus(31, 2.5 * i, 2.5 * i + 2.5), 1e-6 * p.get_y(i)) << i;
  EXPECT_GT(p.get_y(7), 0.0);
}

TEST_F(ModelCurves, VsAngleSweepsFromTeta0AndIsEmptyWhenItCannotStart) {
  answer({"79", "50", "50", "200"});
  click("vsangle1");
  ASSERT_EQ(count(), 1);
  ASSERT_EQ(last().get_len(), 3);
  EXPECT_DOUBLE_EQ(last().get_x(0), 50.0);
  EXPECT_DOUBLE_EQ(last().get_x(2), 150.0);
  EXPECT_NEAR(last().get_y(1), annulus(79, 100, 150), 1e-9);
  // A sweep that cannot start makes a curve of no point, which the list refuses.
  answer({"79", "5", "200", "200"});
  mt::respond_message(ui::mrOk, "vs angle: the profile has no point");
  click("vsangle1");
  EXPECT_EQ(count(), 1);
}

TEST_F(ModelCurves, TsNorm2IsTheInverseAngleFlatBelowZero) {
  answer({});
  click("tsnorm21");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  // theta = -11.9, -9.4, ... while below 300: 125 points; x = (theta + 11.9) / 1000.
  ASSERT_EQ(p.get_len(), 125);
  EXPECT_NEAR(p.get_x(0), 0.0, 1e-6);
  for (int i = 0; i < 125; ++i) {
    const double theta = p.get_x(i) * 1000 - 11.9;
    const double expected = theta > 0 ? 1.0 / (theta + 11.9) : 1.0 / 11.9;
    EXPECT_NEAR(p.get_y(i), expected, 1e-5) << i;
  }
  EXPECT_NEAR(p.get_y(4), 1.0 / 11.9, 1e-6);  // theta -1.9
}

TEST_F(ModelCurves, TdsNormTimesRAddsAnInverseAngleTailAndSortsByAngle) {
  answer({"31", "10", "11.9", "300"});
  click("TDSnormr1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  // 30 computed points, then the tail below t0 = 0.0119 in steps of 0.01: x = 0 and 0.01.
  ASSERT_EQ(p.get_len(), 32);
  for (int i = 1; i < p.get_len(); ++i) EXPECT_LE(p.get_x(i - 1), p.get_x(i));
  double ymax = 0;
  for (int i = 0; i < 30; ++i) ymax = std::max(ymax, 10.0 * i * annulus(31, 10.0 * i, 10.0 * i + 10));
  EXPECT_NEAR(p.get_x(0), 0.0, 1e-9);
  EXPECT_NEAR(p.get_y(0), 2.5 * ymax, 1e-6 * ymax);  // 11.9 ymax / 0.0119 x 0.0025
  EXPECT_NEAR(p.get_y(1), 11.9 * ymax / (0.0119 + 0.01) * 0.0025, 1e-6 * ymax);
  // From t0 up to 2.7 t0 each point carries the tail at its own angle (0.0119, 0.0219, 0.0319).
  int on_tail = 0;
  for (int i = 0; i < p.get_len(); ++i)
    if (p.get_x(i) >= 0.0119 - 1e-9 && p.get_x(i) < 2.7 * 0.0119) {
      EXPECT_NEAR(p.get_y(i), 11.9 * ymax / (0.0119 + p.get_x(i)) * 0.0025, 1e-6 * ymax) << p.get_x(i);
      on_tail++;
    }
  EXPECT_EQ(on_tail, 3);
  // The largest computed point lies beyond 2.7 t0 and keeps theta times its cross section.
  double top = 0;
  for (int i = 0; i < p.get_len(); ++i)
    if (p.get_x(i) > 2.7 * 0.0119) top = std::max(top, p.get_y(i));
  EXPECT_NEAR(top, ymax, 1e-6 * ymax);
}

TEST_F(ModelCurves, StepsOfZeroOrOfTheWrongSignAreRefusedAndCancelDoesNothing) {
  for (const char* item : {"vsangle1", "tdsnormalize1", "tsnorm21", "TDSnormr1", "SDcalib1", "saturation1"}) {
    cancel();
    click(item);
    EXPECT_EQ(count(), 0) << item;
  }
  for (const char* item : {"vsangle1", "tdsnormalize1", "tsnorm21", "TDSnormr1"})
    for (const char* step : {"0", "-2.5"}) {
      answer({"31", step, "11.9", "300"});
      mt::respond_message(ui::mrOk, "would not end");
      click(item);
      EXPECT_EQ(count(), 0) << item << " step " << step;
    }
}

TEST_F(ModelCurves, MissingScatteringTableIsReportedNotShownAsACurve) {
  const char* dozeru = std::getenv("DOZERU");
  const std::string saved = dozeru ? dozeru : "";
  unsetenv("DOZERU");
  unload_fe_table();
  answer({"79", "50", "50", "200"});
  mt::respond_message(ui::mrOk, "no scattering factors for Z=79");
  click("vsangle1");
  if (!saved.empty()) setenv("DOZERU", saved.c_str(), 1);
  unload_fe_table();
  EXPECT_EQ(count(), 0);
}

TEST_F(ModelCurves, SdCalibWithItsDefaults) {
  answer({});
  click("SDcalib1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  EXPECT_STREQ(p.name_text(), "profile_0");
  ASSERT_EQ(p.get_len(), 11);
  EXPECT_EQ(p.get_x(0), 0.0);
  EXPECT_EQ(p.get_y(0), 0.0);
  EXPECT_DOUBLE_EQ(p.get_x(1), 1.0);
  EXPECT_DOUBLE_EQ(p.get_y(1), 1.0);
  // g = 1.02: h = 0.02 / 1.2, y = 1.2 h + 1 - 0.2 h (1 - h).
  const double h = 0.02 / 1.2;
  EXPECT_NEAR(p.get_x(2), 1.02, 1e-12);
  EXPECT_NEAR(p.get_y(2), 1.2 * h + 1 - 0.2 * h * (1 - h), 1e-12);
  EXPECT_NEAR(p.get_x(10), 1.18, 1e-12);
  answer({"-0.2", "0"});
  mt::respond_message(ui::mrOk, "contrast");
  click("SDcalib1");
  EXPECT_EQ(count(), 1);
}

TEST_F(ModelCurves, SaturationWithItsDefaultsRisesOnTheDiagonalAndSaturates) {
  answer({});
  click("saturation1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  EXPECT_STREQ(p.name_text(), "satur b=0.000000 g=1.000000 [ 255]  ");
  ASSERT_GT(p.get_len(), 50);
  // Output over saturation against dose over saturation: 1:1 well below 255 electrons, 1 far above.
  for (int i = 0; i < p.get_len(); ++i)
    if (p.get_x(i) > 0.05 && p.get_x(i) < 0.8) {
      EXPECT_NEAR(p.get_y(i), p.get_x(i), 0.01) << i;
    }
  EXPECT_NEAR(p.get_y(p.get_len() - 1), 1.0, 0.01);
  answer({"0", "0", "255", "0.8"});
  mt::respond_message(ui::mrOk, "gain must be");
  click("saturation1");
  EXPECT_EQ(count(), 1);
}

TEST_F(ModelCurves, SaturationIsTheMeanOfClippedPoissonCountsAndNeedsARange) {
  // Bit range 10 counts, gain 1: means 0.33 k; y = E[min(N, 10)] / 10 for N Poisson of mean m
  // (numpy sum of scipy.stats.poisson.pmf(n, m) * min(n, 10) / 10).
  answer({"0", "1", "10", "0.8"});
  click("saturation1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  const struct {
    int i;
    double x, y;
  } cases[] = {{9, 0.33, 0.32991364527334455}, {29, 0.99, 0.8702479078156535}, {59, 1.98, 0.9990731624444467}};
  for (const auto& c : cases) {
    EXPECT_NEAR(p.get_x(c.i), c.x, 1e-6);
    EXPECT_NEAR(p.get_y(c.i), c.y, 1e-6) << c.i;
  }
  // A bit range that is not above the background leaves nothing to count.
  for (const char* range : {"0", "-3"}) {
    answer({"0", "1", range, "0.8"});
    mt::respond_message(ui::mrOk, "bit range above the background");
    click("saturation1");
    EXPECT_EQ(count(), 1) << range;
  }
}

TEST_F(ModelCurves, StrainSerieFollowsTheCompositionSlot) {
  // Two zincblende [110] layers; sites 0 and 2 of layer 1 take In with the fraction of slot 23.
  Sample_cl1& s = main->sample_recipe;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As Ga As ", 0);
  s.set_cell_text("Ga As Ga As ", 1);
  s.lattice.reset_layers(2);
  for (int l = 0; l < 2; ++l)
    for (int j = 0; j < 4; ++j) s.lattice.set_ezz(-1, l, j);
  s.set_n_substitutions(2);
  s.set_substitution_text("1,0,In,-1,0", 0);
  s.set_substitution_text("1,2,In,-1,0", 1);
  main->param_table.set(7, 5.6533f);
  click("strainserie1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  EXPECT_STREQ(p.name_text(), "strain calib.");
  ASSERT_EQ(p.get_len(), 50);
  for (int i = 0; i < 50; ++i) EXPECT_NEAR(p.get_x(i), i / 50.0, 1e-12);
  EXPECT_NEAR(p.get_y(0), 2.149498, 1e-5);   // all In on the two sites
  EXPECT_NEAR(p.get_y(40), 2.027692, 1e-5);  // Ga 0.8, In 0.2
  EXPECT_LT(p.get_y(49), p.get_y(40));
}
