// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of the outside suite from the main window: the answer files against hand-written copies,
// the single STEM run through its menu handler with the built atompot and stemslic, its failures
// (no DOZERU, a failing program, stale results), the in-process slice potentials, the loop log
// and the progress display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "platform/os/process.h"
#include "sample/fs_conversion.h"
#include "simulation/suite_run.h"
#include "../support/paths.h"
#include "../support/file_text.h"
#include "../support/form_fixture.h"

namespace mt = marvitel::testing;

namespace {

using testfiles::slurp;

atom_ atom_at(const char* symbol, double x, double y, double z) {
  return make_atom(symbol, x, y, z, 0.05);
}

class SuiteRuns : public testforms::FormTest {
 protected:
  // Optics and scan of the answer-file tests.
  void optics() {
    Param_cl& P = form->param_table;
    const std::pair<int, float> slots[] = {{18, 200}, {8, 1.2f}, {1, -50}, {11, 0}, {6, 20}, {14, 1.5f}, {15, 30},
                                           {16, 0}, {17, 0}, {32, 0.25f}, {33, 0}, {54, 64}, {12, 0}, {13, 0},
                                           {4, 84}, {5, 220}, {125, 0}, {126, 5}, {127, 0}, {128, 5},
                                           {129, 16}, {130, 8}, {131, 0}, {135, 0}, {7, 5.653f}, {2, 100},
                                           {40, 0}, {41, 52}};
    for (auto [s, v] : slots) P.set(s, v);
    form->sample_recipe.lattice.set_constants(1, 1, 1);  // a cubic cell: the depth is slot 7
  }
  // Two slices of Si and O atoms in a 5.43 A box; potentials of 64 x 64 samples.
  void small_supercell() {
    SliceList& s = form->edit_supercell();
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++)
        for (int k = 0; k < 2; k++)
          s.atoms.push_back(atom_at((i + j + k) % 2 ? "O" : "Si", 0.7 + 2.7 * i, 0.7 + 2.7 * j, 0.7 + 2.7 * k));
    for (int k = 0; k < 3; k++) {
      s.box.size[k] = 5.43;
      s.box.lim[k] = 0;
      s.box.cell.m[k][k] = 5.43;
    }
    s.box.th = 2.715;
    EXPECT_GE(s.reslice(2), 0);
    EXPECT_EQ(s.n_slices(), 2);
    Param_cl& P = form->param_table;
    const std::pair<int, float> slots[] = {{135, 1}, {56, 64}, {50, 1}, {51, 1}, {132, 0}, {40, 0}, {41, 52},
                                           {2, 11}, {54, 64}, {18, 200}, {8, 0}, {1, 0}, {11, 0}, {6, 20},
                                           {4, 60}, {5, 150}, {125, 0}, {126, 5.43f}, {127, 0}, {128, 5.43f},
                                           {129, 2}, {130, 2}, {131, 0}};
    for (auto [slot, v] : slots) P.set(slot, v);
    form->edit_options().n_version = 2;
  }
  std::string optics_lines(bool shift) {
    return std::string("200.0 1.2 -50.0 0.0 20.0\n1.5 30.0\n0.0 0.0\n") + (shift ? "0.25 0.0\n" : "") +
           "64 64\n0.0 0.0\n";
  }
};

std::string alternating(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += i % 2 ? "pot2t.tif\n" : "pot1t.tif\n";
  return s;
}

const char* kImageScan = "84.0 220.0\ndetected.tif\n0.0 5.0 0.0 5.0 16 8\n\n\n";

}  // namespace

TEST_F(SuiteRuns, PotentialAnswersCarryTheThermalLine) {
  Param_cl& P = form->param_table;
  P.set(56, 64);
  P.set(50, 2);
  P.set(51, 3);
  P.set(132, 1);
  P.set(0, 300);
  ASSERT_EQ(form->write_pot_answers(2), 0);
  EXPECT_EQ(slurp("pot1t.sc"), "cella1.dat\npot1t.tif\n64 64\n2 3 1\ny\n300.00\n");
  EXPECT_EQ(slurp("pot2t.sc"), "cella2.dat\npot2t.tif\n64 64\n2 3 1\ny\n300.00\n");
  P.set(132, 0);
  ASSERT_EQ(form->write_pot_answers(1), 0);
  EXPECT_EQ(slurp("pot1t.sc"), "cella1.dat\npot1t.tif\n64 64\n2 3 1\nn\n");
}

TEST_F(SuiteRuns, CellBuilderAnswers) {
  Param_cl& P = form->param_table;
  P.set(7, 5.6533f);
  P.set(56, 128);
  P.set(50, 1);
  P.set(51, 1);
  P.set(132, 0);
  Sample_cl1& r = form->sample_recipe;
  r.set_cell_text("Ga As Ga As", 0);
  r.set_cell_text("Al As Al As", 1);
  r.set_n_substitutions(1);
  r.set_substitution_text("1,0,In,0.2,0.1", 0);
  ASSERT_EQ(form->write_cell_answers(), 0);
  char cell0[256], cell1[256], rule[256];
  r.cell_text(cell0, 0);
  r.cell_text(cell1, 1);
  r.substitution_text_by_name(rule, 0);
  EXPECT_EQ(std::string(rule), "In 1 0 0.2000 0.1000");
  EXPECT_EQ(slurp("ans"), std::to_string(r.n_cell_types()) + "\n5.6533\n" + cell0 + "\n" + cell1 + "\n1\n" + rule + "\n");
  EXPECT_EQ(slurp("pot2t.sc"), "cella2.dat\npot2t.tif\n128 128\n1 1 1\nn\n");
}

TEST_F(SuiteRuns, StemAnswerOrderedSequenceOfAColumnSample) {
  optics();
  form->edit_options().n_version = 2;
  // 100 A over 5.653 A: 17 repeats, cut to 16 so that the two halves alternate. Without a suite
  // folder the answer is written and nothing runs.
  const std::string saved = std::getenv("DOZERU");
  unsetenv("DOZERU");
  mt::respond_message(ui::mrOk, "DOZERU is not set");
  EXPECT_EQ(form->run_stem(), -1);
  setenv("DOZERU", saved.c_str(), 1);
  EXPECT_EQ(form->repetitions, 17);
  EXPECT_NEAR(form->cell_depth, 5.653, 1e-5);
  EXPECT_EQ(slurp("stem_th"), "abcdefghijklmnop\n" + alternating(16) + optics_lines(true) + "n\n1\n1\n" + kImageScan);
}

TEST_F(SuiteRuns, StemAnswerGenerationsAndDetectorSeries) {
  optics();
  form->loops[2].set(1, 33, 200, 5.82f);
  form->loops[3].set(1, 1, 20, 10);
  form->edit_options().n_version = 0;  // no aperture shift, the single-ring form whatever the loops say
  ASSERT_EQ(form->write_stem_th(2), 0);
  EXPECT_EQ(slurp("stem_th"), "ab\n" + alternating(2) + optics_lines(false) + "n\n1\n" + kImageScan);
  // The ring and the scan window keep every digit (expected texts: numpy.float32 repr of each value);
  // six fixed decimals would give 84.123457 mrad, four a scan edge of 0.00012345 A as 0.0001.
  form->param_table.set(4, 84.1234567f);
  form->param_table.set(125, 0.00012345f);
  form->param_table.set(128, 5.4307f);
  ASSERT_EQ(form->write_stem_th(2), 0);
  EXPECT_NE(slurp("stem_th").find("\n84.12346 220.0\ndetected.tif\n0.00012345 5.0 0.0 5.4307 16 8\n"),
            std::string::npos)
      << slurp("stem_th");
  form->param_table.set(4, 84);
  form->param_table.set(125, 0);
  form->param_table.set(128, 5);
  form->edit_options().n_version = 4;
  ASSERT_EQ(form->write_stem_th(2), 0);
  EXPECT_EQ(slurp("stem_th"), "ab\n" + alternating(2) + optics_lines(true) +
                                  "n\n10\n-28\n33.0 200.0\ndetected.tif\n0.0 5.0 0.0 5.0 16 8\n\n\n");
  form->edit_options().abctrl = 2;
  form->param_table.set(27, 3);
  form->param_table.set(28, 45);
  form->edit_options().n_version = 2;
  form->loops[2].set(0, 33, 200, 5.82f);
  ASSERT_EQ(form->write_stem_th(2), 0);
  EXPECT_NE(slurp("stem_th").find("0.0 0.0\n3.0 45.0\n0.25 0.0\n64 64\n"), std::string::npos);
  // Coma without an aperture shift (generation 0): a zero shift follows, so the reader, which takes a
  // lone optional pair as the shift, reads the coma as coma. Cs keeps its digits (0.0015 mm, not 0.002).
  form->edit_options().n_version = 0;
  form->param_table.set(8, 0.0015f);
  form->param_table.set(27, 5);
  form->param_table.set(28, 30);
  ASSERT_EQ(form->write_stem_th(2), 0);
  EXPECT_NE(slurp("stem_th").find("200.0 0.0015 -50.0 0.0 20.0\n1.5 30.0\n0.0 0.0\n5.0 30.0\n0.0 0.0\n64 64\n"),
            std::string::npos)
      << slurp("stem_th");
  // An image scan of 16 points from x 0 to 0 scans one position 16 times: no answer is written.
  form->param_table.set(126, 0);
  std::filesystem::remove("stem_th");
  mt::respond_message(ui::mrOk, "the image scan has no extent along x (slots 125, 126 are both 0) over 16 points");
  EXPECT_EQ(form->write_stem_th(2), -3);
  EXPECT_FALSE(std::filesystem::exists("stem_th"));
}

TEST_F(SuiteRuns, StemAnswerRepetitionForms) {
  optics();
  form->edit_options().n_version = 2;
  form->param_table.set(40, 2);
  ASSERT_EQ(form->write_stem_th(2), 0);
  EXPECT_EQ(slurp("stem_th"), "[2]\n" + alternating(2) + optics_lines(true) + "n\n1\n1\n" + kImageScan);
  ASSERT_EQ(form->write_stem_th(8), 0);
  EXPECT_EQ(slurp("stem_th"), "4[2]\n" + alternating(2) + optics_lines(true) + "n\n1\n1\n" + kImageScan);
  // Ordered stacking with more slices than the sequence memory falls back to repetition.
  form->param_table.set(40, 0);
  mt::respond_message(ui::mrOk, "too many slices for this method ... using repetition instead");
  ASSERT_EQ(form->write_stem_th(60), 0);
  EXPECT_EQ(slurp("stem_th"), "30[2]\n" + alternating(2) + optics_lines(true) + "n\n1\n1\n" + kImageScan);
}

TEST_F(SuiteRuns, StemAnswerRandomSequenceAndLineScan) {
  optics();
  form->edit_options().n_version = 2;
  form->param_table.set(40, 1);
  form->param_table.set(41, 6);
  ASSERT_EQ(form->write_stem_th(10), 0);
  const std::string text = slurp("stem_th");
  const std::string sequence = text.substr(0, text.find('\n'));
  ASSERT_EQ(sequence.size(), 10u);
  EXPECT_EQ(sequence.substr(0, 6), "abcdef");
  for (size_t i = 6; i < 10; i++) {
    EXPECT_NE(std::string("abcdef").find(sequence[i]), std::string::npos);
    EXPECT_EQ((sequence[i] - 'a') % 2, static_cast<int>(i % 2)) << "slice type kept at " << i;
  }
  EXPECT_EQ(text.substr(11, 60), alternating(6));

  // Slot 41 = 5 with blocks of 2: the listed slices are the whole blocks "abcd", and the random
  // blocks after them keep pot1 on even and pot2 on odd positions.
  form->param_table.set(41, 5);
  ASSERT_EQ(form->write_stem_th(8), 0);
  const std::string odd = slurp("stem_th");
  const std::string seq5 = odd.substr(0, odd.find('\n'));
  ASSERT_EQ(seq5.size(), 8u);
  EXPECT_EQ(seq5.substr(0, 4), "abcd");
  for (size_t i = 4; i < 8; i++) {
    EXPECT_NE(std::string("abcd").find(seq5[i]), std::string::npos) << seq5;
    EXPECT_EQ((seq5[i] - 'a') % 2, static_cast<int>(i % 2)) << "slice type kept at " << i << " in " << seq5;
  }

  form->param_table.set(40, 0);
  form->param_table.set(131, 1);
  form->param_table.set(130, 12);
  form->loops[2].set(1, 33, 200, 5.82f);
  form->param_table.set(4, 84);
  form->param_table.set(5, 220);
  ASSERT_EQ(form->write_stem_th(2), 0);
  const std::string line = slurp("stem_th");
  EXPECT_EQ(line.substr(0, line.find("y\n")), "ab\n" + alternating(2) + optics_lines(true));
  // Every digit of the ring (33 x 220 / 84 mrad), not six decimals.
  EXPECT_NE(line.find("y\n29\ndetected\n33.0 86.42857142857143\n"), std::string::npos) << line;
  const std::string tail = "\n0.0 5.0 0.0 5.0 12\n\n\n";
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

TEST_F(SuiteRuns, StemAnswerRefusals) {
  optics();
  struct Case {
    float mode, memory;
    int n;
    const char* message;
  } cases[] = {
      {3, 52, 4, "stacking mode (slot 40) must be 0, 1 or 2"},
      {0, 60, 54, "more than 52 slices"},
      {1, 60, 60, "random sequence needs 1 to 52 letters"},
  };
  for (const Case& c : cases) {
    form->param_table.set(40, c.mode);
    form->param_table.set(41, c.memory);
    std::filesystem::remove("stem_th");
    mt::respond_message(ui::mrOk, c.message);
    EXPECT_EQ(form->write_stem_th(c.n), -3) << c.message;
    EXPECT_FALSE(std::filesystem::exists("stem_th")) << c.message;
  }
  form->param_table.set(40, 0);
  form->param_table.set(41, 52);
  EXPECT_EQ(form->write_stem_th(1), -1);  // no whole block of two
}

TEST_F(SuiteRuns, ThinSpecimenSaysThicknessTooLowAndRunsNothing) {
  optics();
  form->param_table.set(2, 3);  // below one cell of 5.653 A
  mt::respond_message(ui::mrOk, "Thickness too low (it must be at least as the SC thickness). ");
  EXPECT_EQ(form->run_stem(), -1);
  EXPECT_EQ(form->repetitions, 0);
  EXPECT_FALSE(std::filesystem::exists("stem_th"));
}

TEST_F(SuiteRuns, SingleStemRunMakesPotentialsAndScans) {
  small_supercell();
  std::ofstream("detected.tif") << "stale";
  mt::respond_message(ui::mrOk, "STEM completed");
  form->stemrun1Click(nullptr);
  EXPECT_EQ(suite_run::last_failure(), "");
  ASSERT_TRUE(std::filesystem::exists("pot1t.tif"));
  ASSERT_TRUE(std::filesystem::exists("pot2t.tif"));
  EXPECT_EQ(form->repetitions, 4);  // 11 A over 2.715 A
  EXPECT_EQ(slurp("stem_th").substr(0, 5), "abcd\n");
  immagini result;
  ASSERT_EQ(result.read_t32("detected.tif"), 0);  // the stale text was replaced by the new image
  EXPECT_EQ(result.nx, 2);
  EXPECT_EQ(result.ny, 2);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      EXPECT_GT(result.re[i][j], 0.f);
      EXPECT_LT(result.re[i][j], 0.5f);
    }
}

// autosize sc on a Si column (one layer, a = 5.43 A), scan end 10 A and probe window 20 A asked:
// floor(1.2 x 10 / a) = 2 cells, 10.86 A, and floor(1.3 x 20 / a) = 4 cells, 21.72 A (closed form).
// The conversion's lattice is loaded first (from an empty one it once stored 0 for both), and the
// same settings give the same windows at every call (they once grew 21.72, 27.15, 32.58 ...).
// A size typed anew is sized anew.
TEST_F(SuiteRuns, AutosizeSizesFromTheSampleAndTheAskedSizesAlone) {
  Param_cl& P = form->param_table;
  fs_load_sample(Sample_cl1{}, P, form->dw_table);  // nothing loaded yet
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.lattice.reset_layers(1);
  form->sample_recipe.set_cell_text("Si Si Si Si ", 0);
  const std::pair<int, float> slots[] = {{7, 5.43f}, {135, 0}, {136, 1}, {128, 10}, {53, 20}};
  for (auto [slot, v] : slots) P.set(slot, v);
  for (int run = 0; run < 6; run++) {
    ASSERT_EQ(form->autosize_scan(), 0);
    EXPECT_NEAR(P.get(128), 10.86, 1e-4) << run;
    EXPECT_NEAR(P.get(53), 21.72, 1e-4) << run;
  }
  P.set(53, 40);  // floor(1.3 x 40 / 5.43) = 9 cells
  ASSERT_EQ(form->autosize_scan(), 0);
  EXPECT_NEAR(P.get(53), 9 * 5.43, 1e-4);
  EXPECT_NEAR(P.get(128), 10.86, 1e-4);
}

TEST_F(SuiteRuns, AutomaticThermalRepetitionRunMakesThePotentialsItReads) {
  // A thermal table with a repeated single block runs the plain program, which reads potentials:
  // the run makes them rather than scanning whatever an earlier run left.
  small_supercell();
  form->param_table.set(132, 1);
  form->param_table.set(0, 300);
  form->param_table.set(40, 2);
  std::ofstream("pot1t.tif") << "stale";
  EXPECT_EQ(form->prepare_and_run_stem(), 0);
  EXPECT_EQ(slurp("stem_th").substr(0, 5), "2[2]\n");
  immagini pot;
  ASSERT_EQ(pot.read_t32("pot1t.tif"), 0);
  EXPECT_EQ(pot.nx, 64);
  EXPECT_TRUE(std::filesystem::exists("detected.tif"));
}

TEST_F(SuiteRuns, FailingProgramIsNamedAndLeavesNoStaleResult) {
  small_supercell();
  form->param_table.set(54, 48);  // a probe window stemslic refuses
  std::ofstream("detected.tif") << "stale";
  mt::respond_message(ui::mrOk, "stemslic ended with exit status 1; detected.tif not written");
  form->stemrun1Click(nullptr);
  EXPECT_FALSE(std::filesystem::exists("detected.tif"));
}

TEST_F(SuiteRuns, NoSuiteFolderRunsNothing) {
  small_supercell();
  const std::string saved = std::getenv("DOZERU");
  unsetenv("DOZERU");
  mt::respond_message(ui::mrOk, "DOZERU is not set");
  form->stemrun1Click(nullptr);
  setenv("DOZERU", saved.c_str(), 1);
  EXPECT_FALSE(std::filesystem::exists("pot1t.tif"));
  EXPECT_FALSE(std::filesystem::exists("detected.tif"));
}

TEST_F(SuiteRuns, InProcessPotentialsEqualAtompot) {
  small_supercell();
  fs_set_waller(form->dw_table);
  ASSERT_GT(form->edit_supercell().write_cella_files(), 0);
  ASSERT_EQ(form->make_slice_potentials(2), 0);
  std::filesystem::rename("pot1t.tif", "inprocess1.tif");
  ASSERT_EQ(form->write_pot_answers(1), 0);
  ASSERT_EQ(os::run_program(testpaths::suite("atompot"), {}, "pot1t.sc"), 0);
  immagini a, b;
  ASSERT_EQ(a.read_t32("inprocess1.tif"), 0);
  ASSERT_EQ(b.read_t32("pot1t.tif"), 0);
  ASSERT_EQ(a.nx, 64);
  ASSERT_EQ(b.nx, 64);
  // Two processes and two ways to the same numbers: equal within single-precision rounding of the
  // largest value (the transforms' rounding may follow the threads and vector code at hand).
  double largest = 0, worst = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      largest = std::max(largest, std::fabs(double(a.re[i][j])));
      worst = std::max(worst, std::fabs(double(a.re[i][j]) - b.re[i][j]));
    }
  EXPECT_GT(largest, 0);
  EXPECT_LT(worst, 1e-5 * largest) << "largest " << largest;
  for (int w : {1, 3}) EXPECT_NEAR(a.get_param(w), b.get_param(w), 1e-5 * largest) << "word " << w;  // extrema
  for (int w : {7, 8, 14, 15}) EXPECT_EQ(a.get_param(w), b.get_param(w)) << "word " << w;

  // A cell file that does not read stops the in-process build without a potential.
  std::ofstream("cella1.dat") << "5.43 5.43\n";
  mt::respond_message(ui::mrOk, "slice potential 1 not made from cella1.dat");
  EXPECT_LT(form->make_slice_potentials(1), 0);
  EXPECT_FALSE(std::filesystem::exists("pot1t.tif"));

  // A potential grid (slot 56) that atompot refuses is refused in process too (0 once gave 2 x 2
  // potentials, 1e9 16384 x 16384): said, no potential written.
  ASSERT_GT(form->edit_supercell().write_cella_files(), 0);
  for (float grid : {0.f, 1.f, 1e9f, 100.7f, 100.f}) {
    form->param_table.set(56, grid);
    mt::respond_message(ui::mrOk, "slice potential 1 not made from cella1.dat (code -6");
    EXPECT_EQ(form->make_slice_potentials(1), -6) << grid;
    EXPECT_FALSE(std::filesystem::exists("pot1t.tif")) << grid;
  }
}

TEST_F(SuiteRuns, LoopLogAndProgressDisplay) {
  form->log_run(1.5, 2);
  form->log_run(3, 4);
  EXPECT_EQ(slurp("diario.txt"), "1.500000 2.000000\n3.000000 4.000000\n");
  form->progress_start();
  EXPECT_EQ(form->await->Caption(), "Completed 0 %");
  EXPECT_EQ(form->attesa1->Position(), 0);
  form->progress_step(5, 9);  // trunc(5 / 10 * 99) + 1
  EXPECT_EQ(form->await->Caption(), "completed 50 %");
  EXPECT_EQ(form->attesa1->Position(), 50);
}

TEST_F(SuiteRuns, VariantsFollowTheProgramGeneration) {
  struct Case {
    const char* family;
    int generation;
    const char* program;
    size_t args;
  } cases[] = {{"atompot", 2, "atompot", 0}, {"atompot", 3, "atompot2", 0}, {"atompot", 0, "atompot3", 0},
               {"autoslic", 4, "autoslic3", 1}, {"image", 1, "image3", 0}, {"autostem", 0, "autostem3", 1}};
  for (const Case& c : cases) {
    const suite_run::command cmd = suite_run::generation_variant(c.family, c.generation, 6);
    EXPECT_EQ(cmd.program, c.program);
    ASSERT_EQ(cmd.args.size(), c.args);
    if (c.args) {
      EXPECT_EQ(cmd.args[0], "6");
    }
  }
}
