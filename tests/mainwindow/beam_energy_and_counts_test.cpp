// SPDX-License-Identifier: GPL-3.0-or-later
// One beam energy: every propagation and wavelength takes the table's energy (slot 18) through
// beam_wavelength, which refuses one that makes no wavelength. Whole cells: a thickness becomes a
// count of cells, and a fraction of atoms a count, with the same slack. Values that survive Ok:
// a dialog opened and closed with Ok and no edit leaves what it shows as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/beam_energy.h"
#include "foundation/value_text.h"
#include "foundation/whole_count.h"
#include "mainwindow/loopcntr.h"
#include "processing/windows/bip_form.h"
#include "simulation/windows/cond_form.h"
#include "tests/mainwindow/menu_fixture.h"
#include "tests/mainwindow/tem_commands_fixture.h"

namespace mt = marvitel::testing;

namespace {

using path = std::vector<std::string>;

class BeamEnergy : public menu_testing::MenuFixture {
 protected:
  // A weak phase bump exp(i exp(-r^2 / 18)) about (32, 32) on 64 x 64 pixels of 1 A.
  int bump() {
    return put("bump", 64, 64,
               [](int i, int j) { return std::cos(std::exp(-((i - 32.0) * (i - 32.0) + (j - 32.0) * (j - 32.0)) / 18.0)); },
               [](int i, int j) { return std::sin(std::exp(-((i - 32.0) * (i - 32.0) + (j - 32.0) * (j - 32.0)) / 18.0)); },
               64.0);
  }
  static float intensity(const immagini& a, int i, int j) {
    const float im = a.type == 2 && a.im ? a.im[i][j] : 0.0f;
    return a.re[i][j] * a.re[i][j] + im * im;
  }
};

// scipy.constants: lambda = h / sqrt(2 m0 e V (1 + e V / (2 m0 c^2))).
TEST_F(BeamEnergy, WavelengthMatchesScipyAndEnergiesWithoutOneAreRefused) {
  struct Case {
    double kev, lambda;
  };
  for (const Case c : {Case{200, 0.025079340450548007}, Case{300, 0.019687489006848795},
                       Case{1, 0.38764034152582316}, Case{1000, 0.008719186929043306}}) {
    double lambda = 0;
    ASSERT_TRUE(beam_wavelength(c.kev, "check", lambda)) << c.kev;
    EXPECT_NEAR(lambda, c.lambda, 1e-6 * c.lambda) << c.kev;
  }
  for (double kev : {0.0, -200.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
    double lambda = 7;
    mt::respond_message(ui::mrOk, "check: the beam energy (parameter 18)");
    EXPECT_FALSE(beam_wavelength(kev, "check", lambda)) << kev;
    EXPECT_EQ(lambda, 7) << kev;
  }
}

// numpy: fft2 of the bump times exp(-i pi lambda z k^2), cleared beyond 0.7 of the Nyquist
// frequency, ifft2; at 300 kV the centre intensity is 2.275058760843269 at z = 3000 A and
// 0.28524963356086064 at z = -3000 A (200 kV would give 2.1677 and 0.28500).
TEST_F(BeamEnergy, TestAndTheBiprismPropagateAtTheTableEnergy) {
  form->param_table.set(18, 300);
  const int wave = bump();
  answer({"3000", "0"});
  run({"Special", "Propaga", "Test"});
  const int n = form->archive.count();
  // Appended: def0, def0 + delta, def0 - delta.
  EXPECT_NEAR(form->archive.get_image(n - 3).re[32][32], 1.0, 2e-4);
  EXPECT_NEAR(form->archive.get_image(n - 2).re[32][32], 2.275058760843269, 2e-4);
  EXPECT_NEAR(form->archive.get_image(n - 1).re[32][32], 0.28524963356086064, 2e-4);

  // The biprism at 0 volt is the same free-space step.
  set_arg(1, wave);
  run({"Special", "Propaga", "Prop_drive"});
  ASSERT_NE(bip, nullptr);
  bip->b1->SetText("0");
  bip->b2->SetText("3000");
  bip->prop1->Click();
  ASSERT_EQ(form->archive.count(), n + 1);
  EXPECT_NEAR(intensity(arg1(), 32, 32), 2.275058760843269, 2e-4);
}

// A table energy of 0, -200 or NaN: each command says so, naming itself, and appends nothing
// (mu calc used to print "exctintion in 0.000000 A" and -nan).
TEST_F(BeamEnergy, CommandsRefuseATableEnergyThatMakesNoWavelength) {
  struct Case {
    path menu;
    std::vector<std::string> answers;  // the question dialog before the check, if any
    const char* named;
  };
  const Case cases[] = {
      {{"Special", "Propaga", "Test"}, {"3000", "0"}, "Special > Propaga > Test"},
      {{"Special", "Propaga", "proagate2"}, {"100", "0", "0"}, "Special > Propaga > proagate2"},
      {{"Special", "Propaga", "Serie"}, {"0", "100", "0"}, "Special > Propaga > Serie"},
      {{"Special", "Propaga", "Serie at center"}, {"50", "100", "0", "0"}, "Special > Propaga > Serie at center"},
      {{"Special", "Propaga", "propaga_sum"}, {"100", "0"}, "Special > Propaga > propaga_sum"},
      {{"Special", "Propaga", "propagate"}, {}, "Special > Propaga > propagate"},
      {{"Special", "Propaga", "propaga3"}, {"100", "5"}, "Special > Propaga > propaga3"},
      {{"Simulate", "mu model", "mu calc"}, {}, "Simulate > mu model > mu calc"},
      {{"Simulate", "mu model", "Calc teta"}, {}, "Simulate > mu model > Calc teta"},
  };
  bump();
  for (float kev : {0.0f, -200.0f, std::numeric_limits<float>::quiet_NaN()}) {
    form->param_table.set(18, kev);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.named + std::string(" at ") + std::to_string(kev));
      const int images = form->archive.count(), profiles = form->profiles.get_count();
      if (!c.answers.empty()) answer(c.answers);
      mt::respond_message(ui::mrOk, std::string(c.named) + ": the beam energy (parameter 18)");
      const std::string out = run(c.menu);
      EXPECT_EQ(form->archive.count(), images);
      EXPECT_EQ(form->profiles.get_count(), profiles);
      EXPECT_EQ(out.find("exctintion"), std::string::npos) << out;
      EXPECT_EQ(out.find("[s="), std::string::npos) << out;
    }
    // The biprism window too.
    run({"Special", "Propaga", "Prop_drive"});
    ASSERT_NE(bip, nullptr);
    bip->b1->SetText("0");
    bip->b2->SetText("3000");
    const int images = form->archive.count();
    mt::respond_message(ui::mrOk, "biprism: propagate: the beam energy (parameter 18)");
    bip->prop1->Click();
    EXPECT_EQ(form->archive.count(), images);
  }
}

// ---------------------------------------------------------------- whole cells

// Exact counts: k cells of 5.43 A in k * 5.43 A held in single precision (10.86f / 5.43 is
// 1.99999994), 22 atoms in 0.3333333 of 66, 1 cell of 21.7248 A in a typed 21.72.
TEST(WholeCount, CountsTheCellsAThicknessHolds) {
  for (int k = 1; k <= 10; k++) {
    const float thickness = static_cast<float>(k * 5.43);
    EXPECT_EQ(whole_count(thickness, 5.43), k) << thickness;
    EXPECT_EQ(whole_count(thickness + 1.0, 5.43), k) << thickness;
  }
  EXPECT_EQ(whole_count(0.3333333 * 66), 22);
  EXPECT_EQ(whole_count(21.72, 21.7248), 1);
  EXPECT_EQ(whole_count(21.70, 21.7248), 0);
  EXPECT_EQ(whole_count(-10.86f, 5.43), -2);
  EXPECT_EQ(whole_count(1e12 - 1, 1.0), 2147483647);
  EXPECT_EQ(whole_count(std::nan("")), 0);
  EXPECT_EQ(whole_count(5.0, 0.0), 0);
  // Beyond a thousand steps the slack is relative (1e-6): 123456.7 stays 123456.
  EXPECT_EQ(whole_count(123456.7), 123456);
  EXPECT_EQ(whole_count(123456.99), 123457);
}

class WholeCells : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    tem_testing::silicon_two_slices(*form);
    form->param_table.set(50, 1);
    form->param_table.set(51, 1);
  }
};

// TEM > autoslice takes k cells of the 5.43 A supercell for a thickness of k * 5.43 A (7 of 10
// used to run one cell short), so a thickness loop gives as many different runs as values.
TEST_F(WholeCells, AutosliceRunsEveryCellOfAnExactMultiple) {
  form->param_table.set(21, 0);
  for (int k = 1; k <= 10; k++) {
    form->param_table.set(2, static_cast<float>(k * 5.43));
    ASSERT_EQ(form->write_tem_ms_autoslic(), 0);
    std::FILE* f = std::fopen("tem_ms", "r");
    ASSERT_NE(f, nullptr);
    char line[200] = {0}, counts[200] = {0};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    ASSERT_NE(std::fgets(counts, sizeof counts, f), nullptr);
    std::fclose(f);
    EXPECT_EQ(std::string(counts), "1 1 " + std::to_string(k) + "\n") << k;
  }
}

// ---------------------------------------------------------------- values that survive Ok

class SurviveOk : public menu_testing::MenuFixture {};

// Parameters > beam/det opened and closed with Ok: every slot bit for bit as it was, among them a
// C5 of 2.25 mm (shown as "  2.2" and stored as 2.2), a coma of 1234.5 (stored as 1230) and
// astigmatisms of many digits.
TEST_F(SurviveOk, ConditionsWindowOkWithoutAnEditKeepsEverySlot) {
  Param_cl& P = form->param_table;
  const std::pair<int, float> slots[] = {
      {18, 300.25f},   {8, 1.23456789f}, {1, -123.456f},  {11, 0.5f},     {6, 21.123f},     {4, 60.0625f},
      {5, 150.3f},     {14, 12.345678f}, {15, 33.3333f},  {16, 0.1234567f}, {17, 171.717f},  {27, 1234.5f},
      {28, 45.678f},   {39, 2.25f},      {20, 30.55f},    {68, 0.456f},    {12, 1.2345f},    {13, -2.5432f},
      {30, 0.03125f},  {31, 7.77777f},   {22, 15.5555f},  {32, 0.2468f},   {33, -0.1357f},   {52, 19.98765f},
      {53, 21.0001f},  {54, 256},        {55, 128},       {56, 512},       {21, -2},         {29, 1},
      {19, -123.456f}};  // the window shows slot 1 as obj_def and stores it in slot 19
  for (auto [slot, v] : slots) P.set(slot, v);
  std::vector<float> before;
  for (int s = 0; s < 400; s++) before.push_back(P.get(s));
  mt::respond_modal<Tcond>("cond", [](Tcond&) {}, ui::mrOk);
  run({"Parameters", "beam/det"});
  for (int s = 0; s < 400; s++) {
    const float now = P.get(s);
    EXPECT_EQ(std::memcmp(&now, &before[static_cast<size_t>(s)], sizeof now), 0)
        << "slot " << s << ": " << before[static_cast<size_t>(s)] << " became " << now;
  }
}

// The manual display window offers the window with its digits: 999.128 .. 1001.14 stays 2.01
// wide (it became 999.1 .. 1001), 1000.1 .. 1000.3 is accepted as it was (offered as 1000 .. 1000
// and refused).
TEST_F(SurviveOk, DisplayWindowOkWithoutAnEditKeepsTheWindow) {
  put("flat", 8, 8, [](int i, int j) { return 1000.0 + 0.01 * (i + j); });
  for (auto [low, high] : {std::pair<float, float>{999.128f, 1001.14f}, {1000.1f, 1000.3f}}) {
    immagini& image = arg1();
    image.set_contrast_window(low, high);
    mt::respond_modal<Tquest_form>("", [](Tquest_form&) {}, ui::mrOk);
    ::testing::internal::CaptureStdout();
    form->tool_buttons[6]->user_mouse_down(ui::mbRight, {}, 3, 3);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(arg1().window_low, low);
    EXPECT_EQ(arg1().window_high, high);
  }
}

// The loop dialog opened and closed with Ok keeps a detector step of 5.82 (the count of steps it
// shows rewrote it as 5.96429) and every other range.
TEST_F(SurviveOk, LoopDialogOkWithoutAnEditKeepsTheDetectorStep) {
  loop_cl* loops = form->loops;
  loops[0].set(1, 10.1f, 99.7f, 3.3f);
  loops[1].set(0, 1, 1000, 200);
  loops[2].set(1, 0.0f, 83.5f, 5.82f);
  loops[3].set(1, 10.86f, 54.3f, 5.43f);
  float before[4][3];
  int kinds[4];
  for (int k = 0; k < 4; k++) {
    loops[k].get_range(before[k][0], before[k][1], before[k][2]);
    kinds[k] = loops[k].get_kind();
  }
  mt::respond_modal<Tloopcntr>("loopcntr", [](Tloopcntr& l) { EXPECT_EQ(l.ndetset2->Text(), "14"); }, ui::mrOk);
  run({"Parameters", "loop"});
  for (int k = 0; k < 4; k++) {
    float now[3];
    loops[k].get_range(now[0], now[1], now[2]);
    for (int c = 0; c < 3; c++) EXPECT_EQ(now[c], before[k][c]) << k << " " << c;
    EXPECT_EQ(loops[k].get_kind(), kinds[k]) << k;
  }
  // A typed count still sets the step: 83.5 / 10.
  mt::respond_modal<Tloopcntr>("loopcntr", [](Tloopcntr& l) { l.ndetset2->user_set_text("10"); }, ui::mrOk);
  run({"Parameters", "loop"});
  float from, to, step;
  loops[2].get_range(from, to, step);
  EXPECT_FLOAT_EQ(step, 8.35f);
}

// The shortest text reads back to the very value: floats and doubles.
TEST(ValueText, ReadsBackToTheSameValue) {
  for (float v : {2.25f, 1234.5f, 0.1f, 999.128f, 1001.14f, 1000.1f, 5.82f, 1e-7f, 3.4e38f, -0.0f, 16777217.0f})
    EXPECT_EQ(std::strtof(value_text(v).c_str(), nullptr), v) << value_text(v);
  for (double v : {0.1, 1.0 / 3.0, 5.43 * 7, 1e300, 2.2250738585072014e-308})
    EXPECT_EQ(std::strtod(value_text(v).c_str(), nullptr), v) << value_text(v);
  EXPECT_EQ(value_text(2.25f), "2.25");
  EXPECT_EQ(value_text(1234.5f), "1234.5");
}

}  // namespace
