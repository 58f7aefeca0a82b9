// SPDX-License-Identifier: GPL-3.0-or-later
// The answer files of the autostem and TEM runs against hand-written copies: "stem_th2" by
// generation, detector set, detector and thickness series; both forms of "tem_ms" for multislice
// and autoslic; both layouts of "probe.ans"; the three modes of "ima.ans"; and the refusals.
#include <cmath>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "../support/file_text.h"
#include "../support/form_fixture.h"
#include "tem_commands_fixture.h"

namespace mt = marvitel::testing;

namespace {

using testfiles::slurp;

class TemAnswers : public testforms::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    tem_testing::silicon_two_slices(*form);
    // The optics of the answers below.
    Param_cl& P = form->param_table;
    const std::pair<int, float> slots[] = {
        {135, 1}, {56, 64}, {50, 1},  {51, 1},  {132, 0}, {2, 11},   {54, 64},   {18, 200},  {8, 1.2f},
        {1, -50}, {11, 0},  {6, 20},  {4, 60},  {5, 150},  {125, 0}, {126, 5.43f}, {127, 0}, {128, 5.43f},
        {129, 2}, {130, 2}, {131, 0}, {12, 1},  {13, 2},   {20, 30}, {22, 15},   {7, 5.43f}, {30, 0.5f},
        {31, 0},  {32, 0.25f}, {33, 0}, {52, 12.8f}, {53, 12.8f}, {150, 1}};
    for (auto [slot, v] : slots) P.set(slot, v);
  }
};

const char* kOptics = "sample2.krk\n1 1 2\n200.0 1.2 0.0 -50.0 0.0 20.0\n";
const char* kScan = "0.0 5.43 0.0 5.43 2 2\n2.715\n";

}  // namespace

TEST_F(TemAnswers, AutostemGenerationThreeListsTheSetAberrationsByName) {
  form->edit_options().n_version = 3;
  form->param_table.set(14, 1.5f);  // two-fold astigmatism: magnitude and angle
  form->param_table.set(15, 30);
  ASSERT_EQ(form->write_stem_th2(4), 0);
  EXPECT_EQ(slurp("stem_th2"), std::string(kOptics) +
                                   "C12a 1.5\nC12b 30.0\nC30 1.2\nEND\n64 64\n64 64\n1.0 2.0\n"
                                   "n\n2\n5.43 detected\n1\n60.0 150.0 m\n" +
                                   kScan + "n\n");
}

TEST_F(TemAnswers, AutostemGenerationFourWithADetectorSetAndThermalRuns) {
  form->edit_options().n_version = 4;
  form->param_table.set(14, 1.5f);  // not written at this generation
  Param_cl& P = form->param_table;
  P.set(150, 3);
  for (int k = 0; k < 4; k++) P.set(151 + k, 10.f * (k + 1));
  P.set(132, 1);
  P.set(0, 300);
  P.set(3, 5);
  P.set(68, 0.5f);
  ASSERT_EQ(form->write_stem_th2(4), 0);
  EXPECT_EQ(slurp("stem_th2"), std::string(kOptics) +
                                   "64 64\n64 64\n1.0 2.0\nn\n2\n5.43 detected\n3\n60.0 150.0 m\n"
                                   "10.0 20.0 m\n30.0 40.0 m\n" +
                                   kScan + "y\n300.0\n5\n0.5\n");
}

TEST_F(TemAnswers, AutostemThicknessAndDetectorSeriesAtGenerationTwo) {
  form->edit_options().n_version = 2;
  form->param_table.set(14, 1.5f);
  form->param_table.set(15, 30);
  // From 1 A every 5 A within the 10.86 A of two supercells: 1 A holds none, 6 A one (5.43 A), and
  // the end: two records.
  form->loops[3].set(1, 1, 1, 5);
  form->loops[2].set(1, 40, 100, 20);   // a series of three rings
  ASSERT_EQ(form->write_stem_th2(4), 0);
  EXPECT_EQ(slurp("stem_th2"), std::string(kOptics) +
                                   "1.5 30.0\n0.0 0.0\n64 64\n64 64\n1.0 2.0\nn\n2\n"
                                   "5.43 detected\n-3\n40.0 100.0\n" +
                                   kScan + "n\n");
}

TEST_F(TemAnswers, AutostemLineScanListsTheDetectorTable) {
  form->edit_options().n_version = 4;
  form->param_table.set(131, 1);
  ASSERT_EQ(form->write_stem_th2(4), 0);
  EXPECT_EQ(slurp("stem_th2"), std::string(kOptics) +
                                   "64 64\n64 64\n1.0 2.0\ny\n1\ndetected\n60.0 150.0\n"
                                   "0.0 5.43 0.0 5.43 2\n\n\n");
}

TEST_F(TemAnswers, AutostemRefusals) {
  // Eleven detectors reach slot 170, the last one the table holds; twelve would read past it.
  form->edit_options().n_version = 4;
  form->param_table.set(150, 11);
  ASSERT_EQ(form->write_stem_th2(4), 0);
  EXPECT_NE(slurp("stem_th2").find("\n11\n"), std::string::npos);
  std::filesystem::remove("stem_th2");
  form->param_table.set(150, 12);
  mt::respond_message(ui::mrOk, "at most 11 detectors");
  EXPECT_EQ(form->write_stem_th2(4), -3);
  EXPECT_FALSE(std::filesystem::exists("stem_th2"));
  // No detector (0 or below) is refused (once the count and detector #1 were written all the same).
  for (float n : {0.f, -2.f}) {
    form->param_table.set(150, n);
    mt::respond_message(ui::mrOk, "give at least 1 detector");
    EXPECT_EQ(form->write_stem_th2(4), -3) << n;
    EXPECT_FALSE(std::filesystem::exists("stem_th2")) << n;
  }

  form->param_table.set(150, 1);
  EXPECT_EQ(form->write_stem_th2(0), -1);
  SliceList empty;
  form->edit_supercell() = empty;
  EXPECT_EQ(form->write_stem_th2(4), -1);
  EXPECT_FALSE(std::filesystem::exists("stem_th2"));
}

TEST_F(TemAnswers, MultisliceLensForm) {
  form->param_table.set(21, 0);
  // The lens takes the table's beam energy, not a fixed 200 kV.
  form->param_table.set(18, 300);
  ASSERT_EQ(form->write_tem_ms_multislice(), 0);
  // 11 A over half cells of 2.715 A: four slices.
  EXPECT_EQ(slurp("tem_ms"),
            "4(ab)\npot1t.tif\npot2t.tif\nTEM1.tif\ny\n0.0 20.0\n1.2\n-50.0 30.0 6.0\n"
            "15.0\n0 0\n0 0\n300.0\n1.0 2.0\n");
  EXPECT_FALSE(std::filesystem::exists("ima.ans"));
}

TEST_F(TemAnswers, MultisliceExitWaveFormWithProbeAndImageAnswers) {
  form->edit_options().n_version = 2;
  form->param_table.set(21, -2);
  form->param_table.set(29, 0);
  ASSERT_EQ(form->write_tem_ms_multislice(), 0);
  EXPECT_EQ(slurp("tem_ms"),
            "4(ab)\npot1t.tif\npot2t.tif\nwav1.tif\nn\ny\nprobe1.tif\n1.0 2.0\n0.5 0.0\nn\n");
  EXPECT_EQ(slurp("ima.ans"), "wav1.tif\n2\nTEM1.tif\ny\ny\n15.0\n0.25 0.0\n0\n");
  EXPECT_EQ(slurp("probe.ans"),
            "probe1.tif\n64 64\n12.8 12.8\n200.0\n1.2\n-50.0\n20.0\n1\n"
            "6.4 6.4\n");
  // A plane wave names the voltage instead of a probe file.
  form->param_table.set(29, 1);
  ASSERT_EQ(form->write_tem_ms_multislice(), 0);
  EXPECT_EQ(slurp("tem_ms"),
            "4(ab)\npot1t.tif\npot2t.tif\nwav1.tif\nn\nn\n200.0\n1.0 2.0\n0.5 0.0\nn\n");
}

TEST_F(TemAnswers, AutoslicLensFormListsCartesianCoefficients) {
  form->edit_options().n_version = 3;
  Param_cl& P = form->param_table;
  P.set(21, 1);
  P.set(39, 0.5f);
  P.set(14, 1);  // 1 A along x: 1e-7 mm, kept to its digits
  ASSERT_EQ(form->write_tem_ms_autoslic(), 0);
  EXPECT_EQ(slurp("tem_ms"),
            "sample2.krk\n1 1 2\nTEM1.tif\ny\n0.0 20.0\n1.2 0.5\n-50.0 30.0 6.0\n"
            "15.0\nC12a 1.0e-07\nC30 1.2\nC50 0.5\nEND\n200.0\n64 64\n1.0 2.0\n2.715\nn\n");
  // Generation 2: the two astigmatism pairs as zeros; above 3 one configuration line follows.
  form->edit_options().n_version = 2;
  ASSERT_EQ(form->write_tem_ms_autoslic(), 0);
  EXPECT_EQ(slurp("tem_ms"),
            "sample2.krk\n1 1 2\nTEM1.tif\ny\n0.0 20.0\n1.2\n-50.0 30.0 6.0\n"
            "15.0\n0 0\n0 0\n200.0\n64 64\n1.0 2.0\n2.715\nn\n");
  form->edit_options().n_version = 4;
  P.set(132, 1);
  ASSERT_EQ(form->write_tem_ms_autoslic(), 0);
  const std::string text = slurp("tem_ms");
  EXPECT_EQ(text.substr(text.size() - 9), "\ny\n300\n1\n");
}

TEST_F(TemAnswers, AutoslicExitWaveFormEndsWithoutLineFeed) {
  form->edit_options().n_version = 3;
  Param_cl& P = form->param_table;
  P.set(21, -1);
  P.set(29, 1);
  P.set(39, 0.5f);
  P.set(132, 1);
  ASSERT_EQ(form->write_tem_ms_autoslic(), 0);
  EXPECT_EQ(slurp("tem_ms"), "sample2.krk\n1 1 2\nwav1.tif\nn\nn\n200.0\n64 64\n1.0 2.0\n2.715\nn\ny\n300");
  EXPECT_EQ(slurp("ima.ans"), "wav1.tif\n1\nTEM1.tif\n1.2\n0.5\n-50.0\n15.0\n20.0\n30.0\n");
  EXPECT_FALSE(std::filesystem::exists("probe.ans"));
  // A probe file: its name, and "probe.ans" for slot 29 = 0.
  P.set(29, 0);
  P.set(132, 0);
  ASSERT_EQ(form->write_tem_ms_autoslic(), 0);
  EXPECT_EQ(slurp("tem_ms"), "sample2.krk\n1 1 2\nwav1.tif\nn\ny\nprobe1.tif\n1.0 2.0\n2.715\nn\nn\n");
  EXPECT_TRUE(std::filesystem::exists("probe.ans"));
}

// A thickness of 0, a negative one or no number has no cells: refused (one cell was simulated).
TEST_F(TemAnswers, AutoslicRefusesAThicknessThatIsNoPositiveLength) {
  for (float t : {0.0f, -5.0f, std::nanf("")}) {
    form->param_table.set(2, t);
    mt::respond_message(ui::mrOk, "it must be a positive length: no run");
    EXPECT_EQ(form->write_tem_ms_autoslic(), -2) << t;
    EXPECT_FALSE(std::filesystem::exists("tem_ms")) << t;
  }
}

TEST_F(TemAnswers, AutoslicRefusesAnUnslicedSupercell) {
  SliceList empty;
  form->edit_supercell() = empty;
  mt::respond_message(ui::mrOk, "sample has not been sliced");
  EXPECT_EQ(form->write_tem_ms_autoslic(), -2);
  EXPECT_FALSE(std::filesystem::exists("tem_ms"));
}

TEST_F(TemAnswers, ProbeAnswerOneLineLayoutWithTheNamedList) {
  form->edit_options().n_version = 3;
  form->param_table.set(39, 0.5f);
  ASSERT_EQ(form->write_probe_ans(), 0);
  // Cs (C30) is on the optics line and left out of the list; C5 is listed with its sign inverted.
  EXPECT_EQ(slurp("probe.ans"),
            "probe1.tif\n64 64\n12.8 12.8\n200.0 1.2 0.5 -50.0 20.0\n1\n"
            "6.4 6.4\nC50 -0.5\nEND\n");
}

TEST_F(TemAnswers, ImageAnswerModes) {
  Param_cl& P = form->param_table;
  P.set(39, 0.5f);
  struct Case {
    float method;
    int generation;
    const char* expected;
  } cases[] = {
      {1, 2, "wav1.tif\n1\nTEM1.tif\n1.2\n-50.0\n15.0\n20.0\n30.0\n"},
      {-1, 0, "wav1.tif\n1\nTEM1.tif\n15.0\n20.0\n30.0\n"},
      {-2, 3, "wav1.tif\n2\nTEM1.tif\ny\ny\n15.0\n0.25 0.0\n0\n"},
      {0, 3, "wav1.tif\n0\nTEM1.tif\n1.2\n-50.0\n15.0\n0 0\n0 0\n0.25 0.0\n"},
      {-3, 3, "wav1.tif\n0\nTEM1.tif\n1.2\n-50.0\n15.0\n0 0\n0 0\n0.25 0.0\n"},
  };
  for (const Case& c : cases) {
    P.set(21, c.method);
    form->edit_options().n_version = c.generation;
    ASSERT_EQ(form->write_ima_ans(), 0);
    EXPECT_EQ(slurp("ima.ans"), c.expected) << c.method << " " << c.generation;
  }
  // Mode 2 without an objective aperture skips the aperture answers.
  P.set(21, 2);
  P.set(22, 0);
  ASSERT_EQ(form->write_ima_ans(), 0);
  EXPECT_EQ(slurp("ima.ans"), "wav1.tif\n2\nTEM1.tif\ny\n0\n");
}
