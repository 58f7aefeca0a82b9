// SPDX-License-Identifier: GPL-3.0-or-later
// STEM parameter loops through their menu handlers with the built suite (images, result tables,
// two variables, the STEM_2 run with the driver or the remote script), their start checks and
// the stop at a failed run; the in-process driver: one position against stemslic, a vacuum scan
// against the aperture's share, the configurations run's records and the old-menu commands.
#include <gtest/gtest.h>
#include <chrono>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "platform/os/process.h"
#include "sample/fs_conversion.h"
#include "sample/reticolo.h"
#include "simulation/probe_cl.h"
#include "../support/paths.h"
#include "../support/file_text.h"
#include "../support/form_fixture.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

// |psi|^2 at pixels (i, j) over its mean on the image, against the expected ratios.
struct relative_intensity {
  int i, j;
  double expected;
};
void expect_relative_intensities(const immagini& w, std::initializer_list<relative_intensity> cases) {
  double mean = 0;
  for (int i = 0; i < w.nx; i++)
    for (int j = 0; j < w.ny; j++) mean += w.re[i][j] * w.re[i][j] + w.im[i][j] * w.im[i][j];
  mean /= w.nx * w.ny;
  for (const relative_intensity& c : cases)
    EXPECT_NEAR((w.re[c.i][c.j] * w.re[c.i][c.j] + w.im[c.i][c.j] * w.im[c.i][c.j]) / mean, c.expected, 1e-4)
        << c.i << " " << c.j;
}

using testfiles::slurp;

int lines_of(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

atom_ atom_at(const char* symbol, double x, double y, double z) {
  return make_atom(symbol, x, y, z, 0.05);
}

class StemLoops : public testforms::FormTest {
 protected:
  // Two slices of Si and O atoms in a 5.43 A box; potentials of 64 x 64 samples; a 2 x 2 scan.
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
    Param_cl& P = form->param_table;
    const std::pair<int, float> slots[] = {{135, 1}, {56, 64}, {50, 1}, {51, 1}, {132, 0}, {40, 0}, {41, 52},
                                           {2, 11}, {54, 64}, {55, 64}, {52, 5.43f}, {53, 5.43f}, {18, 200},
                                           {8, 0}, {1, 0}, {11, 0}, {6, 20}, {4, 60}, {5, 150}, {125, 0},
                                           {126, 5.43f}, {127, 0}, {128, 5.43f}, {129, 2}, {130, 2}, {131, 0},
                                           {3, 1}};
    for (auto [slot, v] : slots) P.set(slot, v);
    // The optics the suite's programs do not carry.
    for (int k : {39, 20, 27, 28, 32, 33, 105}) P.set(k, 0);
    for (int k = 70; k <= 85; k++) P.set(k, 0);
    form->edit_options().n_version = 2;
    form->loops[2].set(0, 33, 200, 5.82f);
    form->loops[3].set(0, 1, 1, 1);
  }
  void click(const char* item) {
    ui::MenuItem* m = form->MainMenu1->find_item(item);
    ASSERT_NE(m, nullptr) << item;
    m->Click();
  }
};

}  // namespace

TEST_F(StemLoops, DefocusLoopWritesOneAveragedImagePerValue) {
  small_supercell();
  form->param_table.set(3, 2);
  form->loops[0].set(1, 100, 500, 100);
  mt::respond_message(ui::mrOk, "completed in");
  testing::internal::GetCapturedStdout();  // the fixture's capture, taken over for the loop
  testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  click("loop3");
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string console = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  // The time reported is the loop's wall-clock time (the runs are other programs, so this
  // program's processor time is a small part of it).
  const size_t at = console.find("****->fin time=");
  ASSERT_NE(at, std::string::npos);
  const double reported = std::atof(console.c_str() + at + 15);
  // Processor time would be a small fraction of the wall time; half of it allows for a busy machine.
  EXPECT_GT(reported, 0.5 * wall - 0.01);
  EXPECT_LE(reported, wall + 0.01);
  for (int k = 1; k <= 5; k++) {
    immagini im;
    ASSERT_EQ(im.read_t32(("scanim" + std::to_string(k) + ".tif").c_str()), 0) << k;
    EXPECT_EQ(im.nx, 2);
    EXPECT_FLOAT_EQ(im.params[33], 2.f);
    EXPECT_FLOAT_EQ(im.params[11], 100.f * k);  // the defocus of the value
  }
  EXPECT_FALSE(fs::exists("scanim6.tif"));
  // Two runs per value logged as value and run index; the last progress value is 100.
  const std::string log = slurp("diario.txt");
  EXPECT_EQ(lines_of(log), 10);
  EXPECT_EQ(log.substr(0, 40), "100.000000 0.000000\n100.000000 1.000000\n");
  EXPECT_EQ(form->await->Caption(), "completed 100 %");
  EXPECT_FLOAT_EQ(form->param_table.get(1), 500.f);

  // The mean of two runs of a deterministic program is one run at that value.
  immagini last;
  ASSERT_EQ(last.read_t32("scanim5.tif"), 0);
  ASSERT_EQ(form->prepare_and_run_stem(), 0);
  immagini single;
  ASSERT_EQ(single.read_t32("detected.tif"), 0);
  EXPECT_NEAR(last.re[1][0], single.re[1][0], 1e-6);
}

TEST_F(StemLoops, ResultTablesOfALineScanLoopAndTheTwoVariableImages) {
  small_supercell();
  form->param_table.set(131, 1);
  form->loops[0].set(1, 0, 100, 100);
  mt::respond_message(ui::mrOk, "completed in");
  click("loop3");
  const std::string table = slurp("uscita.dat");
  EXPECT_EQ(table.substr(0, 4), "***\t");
  EXPECT_NE(table.find("v0\tv100\t"), std::string::npos) << table;
  EXPECT_NE(slurp("diario.txt").find("\n\n0.000000 0.000000\n"), std::string::npos);  // slots, then runs

  form->param_table.set(131, 0);
  form->loops[0].set(1, 0, 200, 100);
  form->loops[1].set(12, 0, 1, 1);
  mt::respond_message(ui::mrOk, "completed in");
  click("loop2var1");
  for (int k1 = 1; k1 <= 3; k1++)
    for (int k2 = 1; k2 <= 2; k2++)
      EXPECT_TRUE(fs::exists("scanim" + std::to_string(k1) + "_" + std::to_string(k2) + ".tif")) << k1 << k2;
  EXPECT_FALSE(fs::exists("scanim4_1.tif"));
}

// The two-variable results take, for each thickness of the sweep, the record of that thickness:
// the row of 54.3 A holds what a single run at 54.3 A gives at its exit face (once every row held
// the first record, the 5.43 A value).
TEST_F(StemLoops, TwoVariableResultsTakeTheRecordOfTheAskedThickness) {
  small_supercell();
  form->param_table.set(131, 1);
  form->loops[0].set(1, 0, 100, 100);             // defocus 0 and 100 A
  form->loops[1].set(2, 5.43f, 54.3f, 48.87f);    // thickness 5.43 and 54.3 A
  mt::respond_message(ui::mrOk, "completed in");
  click("loop2var1");
  std::istringstream table(slurp("uscita_2.dat"));
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(table, line);) {
    if (line.rfind("***", 0) == 0) continue;
    std::istringstream cells(line);
    rows.emplace_back();
    for (double v; cells >> v;) rows.back().push_back(v);
  }
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), 3u);
  EXPECT_NEAR(rows[1][0], 54.3, 1e-4);
  for (int k = 0; k < 2; k++) {
    form->param_table.set(1, 100.f * k);
    form->param_table.set(2, 54.3f);
    ASSERT_EQ(form->prepare_and_run_stem(), 0);
    // The single run's last record: its exit face.
    std::istringstream single(slurp("detected"));
    std::string line, last;
    while (std::getline(single, line))
      if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    std::istringstream cells(last);
    double slices = 0, thickness = 0, signal = 0;
    cells >> slices >> thickness >> signal;
    EXPECT_NEAR(thickness, 54.3, 1e-3);
    EXPECT_NEAR(rows[1][1 + k], signal, 1e-6 * std::fabs(signal)) << "defocus " << 100 * k;
  }
}

TEST_F(StemLoops, FailedRunStopsTheLoopNamingValueAndRun) {
  small_supercell();
  form->loops[0].set(1, 100, 300, 100);
  form->param_table.set(54, 48);  // a probe window stemslic refuses
  std::ofstream("detected.tif") << "stale";
  mt::respond_message(ui::mrOk, "stemslic ended with exit status 1");
  // Counted as the console counts: value 100, the first of three, its first and only run.
  mt::respond_message(ui::mrOk, "run 1 of 1 at the value 100 (1 of 3) failed");
  form->await->SetCaption("completed 50 %");  // an earlier loop's progress
  click("loop3");
  EXPECT_FALSE(fs::exists("scanim1.tif"));
  EXPECT_EQ(lines_of(slurp("diario.txt")), 1);
  EXPECT_EQ(form->await->Caption(), "stopped at 0 %");
}

// A loop that stops on a failed run puts the slots it sweeps back: the probe window (slot 54) runs
// 32, 48, 64 and stemslic refuses 48, so the second value fails after the first completed.
TEST_F(StemLoops, StoppedLoopPutsTheLoopedSlotsBack) {
  struct stop_case {
    const char* menu;
    const char* failed;  // the stop's message: value 48, its place among the values
  } cases[] = {
      {"loop3", "run 1 of 1 at the value 48 (2 of 3) failed"},
      {"loop2var1", "run 1 of 1 at the value 48 (2 of 3) failed"},
      {"loop4", "run 1 of 1 at the value 48 (2 of 3) failed"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.menu);
    for (const char* name : {"scanim1.tif", "scanim1_1.tif"}) fs::remove(name);
    small_supercell();
    form->loops[0].set(54, 32, 64, 16);
    form->loops[1].set(12, 3, 3, 1);  // a second variable (of loop 2var) set to a value it does not hold
    float before[Param_cl::n_slots];
    for (int k = 0; k < Param_cl::n_slots; k++) before[k] = form->param_table.get(k);
    mt::respond_message(ui::mrOk, "stemslic ended with exit status 1");
    mt::respond_message(ui::mrOk, c.failed);
    click(c.menu);
    EXPECT_TRUE(fs::exists("scanim1.tif") || fs::exists("scanim1_1.tif"));  // the first value ran
    for (int k = 0; k < Param_cl::n_slots; k++) {
      const float after = form->param_table.get(k);
      EXPECT_EQ(std::memcmp(&after, &before[k], sizeof after), 0) << "slot " << k << ": " << before[k] << " -> " << after;
    }
  }
}

TEST_F(StemLoops, StartChecksNameTheVariableToScan) {
  small_supercell();
  form->dw_table.set(-1, 14);
  form->loops[0].set(1, 100, 100, 100);
  mt::respond_message(ui::mrOk, "You should scan the DW variable");
  click("loop3");
  mt::respond_message(ui::mrOk, "You should scan the DW variable");
  form->await->SetCaption("completed 100 %");  // an earlier loop's end
  click("loop4");
  EXPECT_FALSE(fs::exists("diario.txt"));
  EXPECT_EQ(form->await->Caption(), "stopped at 0 %");  // the refused loop completed nothing
}

TEST_F(StemLoops, Stem2RunsTheDriverOrTheRemoteScriptAndKeepsEachConfiguration) {
  small_supercell();
  form->loops[0].set(1, 0, 50, 50);
  form->param_table.set(132, 1);
  form->param_table.set(0, 300);
  form->param_table.set(3, 2);
  setenv("MARVITEL_SUITE_SEED", "5", 1);
  click("loop4");
  for (int k = 1; k <= 2; k++) {
    immagini kept, mean;
    ASSERT_EQ(kept.read_t32(("conf0_l" + std::to_string(k) + ".tif").c_str()), 0) << k;
    EXPECT_FLOAT_EQ(kept.params[33], 2.f);  // the driver's two thermal runs
    ASSERT_EQ(mean.read_t32(("scanim" + std::to_string(k) + ".tif").c_str()), 0);
    EXPECT_EQ(kept.re[1][1], mean.re[1][1]);  // one configuration per value
  }
  EXPECT_TRUE(fs::exists("config.tif"));
  EXPECT_EQ(form->attesa1->Position(), 100);  // (int)(2 / 2 * 99) + 1

  // The remote script: the same average as one MPI job of two ranks (Open MPI as root in a
  // container needs its consent), read back from "detected.tif".
  fs::remove("config.tif");
  form->edit_options().parallel = 1;
  form->loops[0].set(1, 0, 0, 50);
  setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
  setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
  setenv("MARVITEL_MPI_RANKS", "2", 1);
  click("loop4");
  unsetenv("MARVITEL_MPI_RANKS");
  EXPECT_TRUE(fs::exists("detected.tif"));
  EXPECT_FALSE(fs::exists("config.tif"));
  immagini remote;
  ASSERT_EQ(remote.read_t32("conf0_l1.tif"), 0);
  EXPECT_FLOAT_EQ(remote.params[33], 2.f);
  EXPECT_TRUE(fs::exists("conf0_l1.krk") || !fs::exists("sample.krk"));
  ASSERT_EQ(os::run_program(testpaths::suite("driver"), {"2"}), 0);  // same answers and seed
  immagini local;
  ASSERT_EQ(local.read_t32("config.tif"), 0);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      EXPECT_GT(local.re[i][j], 0.f);
      EXPECT_NEAR(remote.re[i][j], local.re[i][j], 1e-6 * std::fabs(local.re[i][j]) + 1e-9) << i << j;
    }

  // Without thermal runs the STEM_2 run reads what stemslic wrote.
  form->edit_options().parallel = 0;
  form->param_table.set(132, 0);
  std::ofstream("config.tif") << "stale";
  click("loop4");
  immagini plain, detected;
  ASSERT_EQ(plain.read_t32("conf0_l1.tif"), 0);
  ASSERT_EQ(detected.read_t32("detected.tif"), 0);
  EXPECT_EQ(plain.re[0][1], detected.re[0][1]);
  unsetenv("MARVITEL_SUITE_SEED");
}

// A thermal STEM_2 run whose program fails (a remote script ending with status 4, as when a rank
// is killed) stops the loop with the message naming the value and the run; no average is written.
TEST_F(StemLoops, Stem2FailedRunNamesTheValueAndTheRun) {
  small_supercell();
  form->loops[0].set(1, 0, 50, 50);
  form->param_table.set(132, 1);
  form->param_table.set(3, 2);
  {
    std::ofstream script("failing_script");
    script << "#!/bin/sh\nexit 4\n";
  }
  fs::permissions("failing_script", fs::perms::owner_all);
  form->edit_options().parallel = 1;
  std::snprintf(form->edit_options().script_para, sizeof form->options().script_para, "failing_script");
  mt::respond_message(ui::mrOk, "failing_script ended with exit status 4");
  mt::respond_message(ui::mrOk, "run 1 of 1 at the value 0 (1 of 2) failed: the loop is stopped");
  click("loop4");
  EXPECT_FALSE(fs::exists("scanim1.tif"));
  EXPECT_FALSE(fs::exists("detected.tif"));
}

TEST_F(StemLoops, RunProbeAtOnePositionEqualsStemslic) {
  small_supercell();
  Param_cl& P = form->param_table;
  P.set(7, static_cast<float>(2.715 * 2 * std::sqrt(2.0)));  // dz = slot 7 / (2 sqrt 2) = the slice thickness
  P.set(60, 0);
  P.set(62, 1);
  P.set(65, 1);
  P.set(61, 0);  // a plot step of 0 is taken as 1
  for (int k : {12, 13, 14, 15, 16, 17, 30, 31}) P.set(k, 0);
  P.set(126, 5);
  P.set(128, 5);
  ASSERT_EQ(form->stem_driver.setup_scan(), 0);
  ASSERT_EQ(form->stem_driver.run_probe(0.7, 0.7, form->edit_supercell(), probe_choice{}, 0, 1), 0);
  const double in_process = form->stem_driver.grids[0].at(0, 0);
  EXPECT_EQ(form->stem_driver.profile2.get_len(), 2);  // both slices, with step 0 taken as 1
  EXPECT_EQ(form->stem_driver.profile1.get_len(), 2);
  std::ofstream("stem_th") << "[2]\npot1t.tif\npot2t.tif\n200.0 0.000 0.0 0.00 20.00\n0.00 0.00\n0.00 0.00\n64 64\n"
                              "0.000 0.000\nn\n1\n60.000000 150.000000\ndetected.tif\n0.7 1.7 0.7 1.7 1 1\n\n\n";
  ASSERT_EQ(os::run_program(testpaths::suite("stemslic"), {}, "stem_th"), 0);
  immagini d;
  ASSERT_EQ(d.read_t32("detected.tif"), 0);
  EXPECT_GT(in_process, 1e-4);
  EXPECT_NEAR(in_process, d.re[0][0], 1e-4);
  EXPECT_NEAR(form->stem_driver.profile2.get_y(1), in_process, 1e-4 + 0.2 * in_process);

  // An unsliced supercell: message, nothing added.
  SliceList empty;
  mt::respond_message(ui::mrOk, "Supercell should be sliced first");
  EXPECT_EQ(form->stem_driver.run_probe(0.7, 0.7, empty, probe_choice{}, 0, 1), -1);
  EXPECT_DOUBLE_EQ(form->stem_driver.grids[0].at(0, 0), in_process);
}

// The detector curve against thickness sees the wave the run carries on: at the exit face it is the
// signal the run adds to its grid. 300 kV, 20 mrad aperture, a 40-90 mrad ring whose outer part lies
// past the 77.3 mrad band limit, probe at (0.7, 1.9) A. Expected ring intensities (share of the unit
// incident probe) from a numpy multislice through the two slice potentials the run writes:
// transmission exp(i gamma lambda V) and Fresnel propagator over 2.715 A, both cut at 2/3 of Nyquist.
// Detecting before the cut gave 8.0948e-06 and 1.93560e-05.
TEST_F(StemLoops, StemAtDetectorCurveFollowsTheBandLimitedWave) {
  small_supercell();
  Param_cl& P = form->param_table;
  const std::pair<int, float> slots[] = {{18, 300}, {4, 40}, {5, 90}, {126, 5}, {128, 5}, {7, 10},
                                         {60, 0}, {62, 0}, {65, 1}, {61, 1}};
  for (auto [slot, v] : slots) P.set(slot, v);
  for (int k : {12, 13, 14, 15, 16, 17, 30, 31}) P.set(k, 0);
  mt::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    q.answer1->user_set_text("0.7");
    q.answer2->user_set_text("1.9");
  });
  const int before = form->profiles.get_count();
  click("stemat1");
  ASSERT_EQ(form->profiles.get_count(), before + 1);
  const profili& curve = form->profiles.get_item(before);
  ASSERT_EQ(curve.get_len(), 2);
  const double expected[] = {7.166902e-06, 1.8446598e-05};
  for (int k = 0; k < 2; k++) {
    EXPECT_NEAR(curve.get_x(k), 2.715 * (k + 1), 1e-5) << k;
    EXPECT_NEAR(curve.get_y(k), expected[k], 2e-4 * expected[k]) << k;
  }
  const double exit = form->stem_driver.grids.back().at(0, 0);
  EXPECT_NEAR(curve.get_y(1), exit, 1e-5 * exit);
}

// The wave-intensity read-out ("save at", slots 63 and 64) is taken at the specimen point typed: a
// probe at (1, 1) A reads its own peak there and little 2.7 A away at (3.7, 3.7). Once the point
// was taken in the probe window's own frame, whose origin moves with the probe: (1, 1) read a
// pixel 1.8 A from the probe, (3.7, 3.7) one 0.9 A from it.
TEST_F(StemLoops, WaveIntensityIsReadAtTheSpecimenPoint) {
  small_supercell();
  Param_cl& P = form->param_table;
  P.set(7, static_cast<float>(2.715 * 2 * std::sqrt(2.0)));
  P.set(60, 0);
  P.set(62, 1);
  P.set(61, 1);
  P.set(65, 0);
  ASSERT_EQ(form->stem_driver.setup_scan(), 0);
  double read[2];
  const double points[2] = {1.0, 3.7};
  for (int k = 0; k < 2; k++) {
    P.set(63, static_cast<float>(points[k]));
    P.set(64, static_cast<float>(points[k]));
    ASSERT_EQ(form->stem_driver.run_probe(1.0, 1.0, form->edit_supercell(), probe_choice{}, 0, 1), 0);
    ASSERT_GT(form->stem_driver.profile1.get_len(), 0);
    read[k] = form->stem_driver.profile1.get_y(0);
  }
  EXPECT_GT(read[0], 5 * read[1]) << read[0] << " " << read[1];
}

// A detector over the whole plane collects the probe's whole intensity: 1 for the table's probe
// and for Laguerre-Gauss vortex probes of any size and charge (a vortex copied into the probe's
// transform uncentred stood at the highest frequencies and gave 1.7e-5).
TEST_F(StemLoops, VortexProbesCarryTheWholeIntensityLikeTheTablesProbe) {
  small_supercell();
  Param_cl& P = form->param_table;
  P.set(7, static_cast<float>(2.715 * 2 * std::sqrt(2.0)));
  P.set(4, 0);
  P.set(5, 1000);
  P.set(105, 2);
  ASSERT_EQ(form->stem_driver.setup_scan(), 0);
  stem_cl& d = form->stem_driver;
  for (double size : {0.0, 1.5, 3.0}) {
    double before = 0, after = 0;
    for (const auto& g : d.grids) before += g.at(0, 0);
    const probe_choice choice = size > 0 ? probe_choice{probe_choice::laguerre_gauss, size} : probe_choice{};
    ASSERT_EQ(d.run_probe(2.7, 2.7, form->edit_supercell(), choice, 1, 1), 0) << size;
    for (const auto& g : d.grids) after += g.at(0, 0);
    EXPECT_NEAR(after - before, 1.0, 2e-3) << "size " << size;
  }
  // An image probe of any scale (a plane wave of amplitude 7 as arg2) carries the table probe's
  // intensity too: the whole-plane detector reads 1 (once 49 times the table's).
  const int n = static_cast<int>(P.get(54));
  immagini plane(n, static_cast<int>(P.get(55)), 2);
  plane.set_constant(0);
  plane.re[0][0] = 7;
  form->archive.arg_index[1] = form->archive.add_image(plane);
  form->archive.arg_list[1] = 1;
  double before = 0, after = 0;
  for (const auto& g : d.grids) before += g.at(0, 0);
  ASSERT_EQ(d.run_probe(2.7, 2.7, form->edit_supercell(), probe_choice{probe_choice::image, 0}, 1, 1), 0);
  for (const auto& g : d.grids) after += g.at(0, 0);
  EXPECT_NEAR(after - before, 1.0, 2e-3);
}

TEST_F(StemLoops, VacuumScanGivesTheApertureShareInEveryPixel) {
  small_supercell();
  Param_cl& P = form->param_table;
  P.set(4, 0);
  P.set(5, 10);  // bright field to half the aperture
  float e[3];
  form->sample_recipe.lattice.scale_by_constants(e, 1.0);
  P.set(7, 2.715f / e[2]);  // the recipe's half cells as thick as the cell files below
  P.set(2, 6);  // one period of two slices
  P.set(129, 3);
  P.set(130, 2);
  P.set(126, 3.5);
  P.set(128, 3);
  std::ofstream("cella1.dat") << "5.43 5.43 2.715\n0\n\n";
  std::ofstream("cella2.dat") << "5.43 5.43 2.715\n0\n\n";
  stem_cl& d = form->stem_driver;
  ASSERT_EQ(d.setup_scan(), 0);
  for (int j = 0; j < d.ny; j++)
    for (int i = 0; i < d.nx; i++) {
      d.current_i = i;
      d.current_j = j;
      ASSERT_EQ(d.run_position(d.x0 + i * d.step_x, d.y0 + j * d.step_y, probe_choice{}, 0, 1), 0);
    }
  immagini image;
  d.to_image(image, 0);
  ASSERT_EQ(image.nx, 3);  // one pixel per position from the start, the far end left out
  ASSERT_EQ(image.ny, 2);
  // The share of the aperture's samples within 10 of its 20 mrad, counted on the probe's grid.
  const double lambda = 12.2643 / std::sqrt(200e3 * (1 + 0.978476e-6 * 200e3));
  int inside = 0, inner = 0;
  for (int i = -32; i < 32; i++)
    for (int j = -32; j < 32; j++) {
      const double theta = std::hypot(i / 5.43, j / 5.43) * lambda;
      inside += theta <= 0.020;
      inner += theta <= 0.010;
    }
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) EXPECT_NEAR(image.re[i][j], static_cast<double>(inner) / inside, 1e-4) << i << j;
  double X, Y;
  image.get_size(X, Y);
  EXPECT_NEAR(X, 3.5, 1e-6);  // pixels of the scan step: 3 of 3.5 / 3 A, 2 of 1.5 A
  EXPECT_NEAR(Y, 3, 1e-6);

  // The pools of the configurations run in vacuum give the same share at every record.
  // Records at periods 1 and 3 of the 4 that 22 A hold: from 1.01 periods, step 2.02 periods.
  P.set(2, 22);
  form->loops[3].set(1, static_cast<float>(1.01 * 2 * d.dz), 100, static_cast<float>(2.02 * 2 * d.dz));
  P.set(41, 3);
  ASSERT_EQ(d.setup_scan(), 0);
  ASSERT_TRUE(d.make_pools());
  d.current_i = d.current_j = 0;
  const int records = d.run_configurations(1, 1);
  ASSERT_EQ(records, 2);
  ASSERT_EQ(static_cast<int>(d.grids.size()), records + 1);  // and the exit face
  for (int r = 0; r <= records; r++) EXPECT_NEAR(d.grids[static_cast<size_t>(r)].at(0, 0), static_cast<double>(inner) / inside, 1e-4);

  // A probe grid the radix-2 transforms cannot take: a message, nothing added.
  P.set(54, 48);
  P.set(55, 48);
  const double before = d.grids[0].at(0, 0);
  mt::respond_message(ui::mrOk, "is not a power of two");
  EXPECT_EQ(d.run_position(1, 1, probe_choice{}, 0, 1), stem_cl::refused);
  mt::respond_message(ui::mrOk, "is not a power of two");
  EXPECT_FALSE(d.make_pools());
  EXPECT_EQ(d.run_configurations(1, 1), 0);
  EXPECT_EQ(d.grids[0].at(0, 0), before);
}

TEST_F(StemLoops, SetupCountsRecordsAndGuardsSinglePoints) {
  Param_cl& P = form->param_table;
  float e[3];
  form->sample_recipe.lattice.scale_by_constants(e, 1.0);
  P.set(7, 2 / e[2]);  // half cells (dz) of 2 A
  P.set(2, 40.5f);                                        // 10 periods of two slices
  P.set(129, 1);
  P.set(130, 1);
  P.set(125, 0);
  P.set(126, 1);
  P.set(127, 0);
  P.set(128, 1);
  P.set(50, 10);
  P.set(51, 10);
  // 10.5, 19, 27.5 and 36 A hold 2, 4, 6 and 9 periods of 4 A (44.5 A lies beyond the 40.5 A).
  form->loops[3].set(1, 10.5f, 100, 8.5f);
  stem_cl& d = form->stem_driver;
  EXPECT_EQ(d.setup_scan(), 0);
  EXPECT_EQ(d.record_periods, (std::vector<int>{2, 4, 6, 9}));
  EXPECT_EQ(d.step_x, 1.0);  // one point over 0 .. 1 A: a pixel of the whole extent
  EXPECT_EQ(static_cast<int>(d.grids.size()), 5);  // the four records, then the exit face
  immagini image;
  d.grids[3].at(0, 0) = 5;
  d.to_image(image, 3);
  EXPECT_FLOAT_EQ(image.params[29], 18.f);  // the slices up to period 9
  form->loops[3].set(0, 1, 1, 1);
  d.setup_scan();
  d.to_image(image, 0);
  EXPECT_FLOAT_EQ(image.params[29], 20.f);  // the whole thickness: 10 periods
  form->loops[3].set(1, 10, 100, 0.5f);  // a step below a period: every period from 10 A (2 periods) on
  d.setup_scan();
  EXPECT_EQ(d.record_periods, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(static_cast<int>(d.grids.size()), 10);
  P.set(126, 100);
  EXPECT_EQ(d.setup_scan(), -1);
}

namespace {

// GaAs column sample, 8 A thick, scanned 3 x 3 over 2 x 2 A with a 64 x 64 probe; no thermal
// displacements, so the configurations are all alike. The probe window is the potential's extent,
// 2 x 2 cells of a / sqrt 2 by 2 a (7.995 x 22.6132 A), so that the probe is sampled on its grid;
// the 10-20 mrad ring lies within the band limit of those pixels (23.7 mrad).
void gaas_column(TForm1& form) {
  Sample_cl1& s = form.sample_recipe;
  s.lattice.copy_from(builtin_lattice(0));
  s.set_cell_text("Ga As Ga As ", 0);
  s.set_cell_text("Ga As Ga As ", 1);
  Param_cl& P = form.param_table;
  const std::pair<int, float> slots[] = {{7, 5.6533f}, {2, 8}, {56, 64}, {54, 64}, {55, 64}, {52, 7.995f}, {53, 22.6132f},
                                         {50, 2}, {51, 2}, {18, 200}, {8, 0}, {1, 0}, {11, 0}, {6, 20},
                                         {4, 10}, {5, 20}, {3, 1}, {41, 2}, {132, 0}, {125, 0}, {126, 2},
                                         {127, 0}, {128, 2}, {129, 3}, {130, 3}, {131, 0}, {39, 0}};
  for (auto [slot, v] : slots) P.set(slot, v);
  form.loops[3].set(0, 1, 1, 1);
}

}  // namespace

TEST_F(StemLoops, ConfigurationsRunSimulatesTheThicknessOfTheColumnRun) {
  gaas_column(*form);
  Param_cl& P = form->param_table;
  P.set(60, 0);  // no waves into the archive on the way
  // Column run, configurations run at 16 A, column run at 64 A; each leaves its image as arg1.
  P.set(2, 16);
  click("singleSTEMold1");
  const immagini column(form->archive.get_arg(1));
  click("singleSTEM1");
  const immagini pools(form->archive.get_arg(1));
  P.set(2, 64);
  click("singleSTEMold1");
  const immagini thick(form->archive.get_arg(1));
  ASSERT_EQ(column.nx, 3);
  ASSERT_EQ(pools.nx, 3);
  // dz = 5.6533 / (2 sqrt 2) = 1.9988 A: 16 A are 4 periods of two slices, 64 A are 16.
  EXPECT_FLOAT_EQ(column.params[29], 8.f);
  EXPECT_FLOAT_EQ(pools.params[29], 8.f);
  EXPECT_FLOAT_EQ(thick.params[29], 32.f);
  double largest_change = 0;
  for (int i = 0; i < column.nx; i++)
    for (int j = 0; j < column.ny; j++) {
      // Both propagate the 1.9988 A of the half-cell files (the pools once took 2 A).
      EXPECT_NEAR(pools.re[i][j], column.re[i][j], 1e-4 * column.re[i][j]) << i << " " << j;
      const double change = std::fabs(double(thick.re[i][j]) - column.re[i][j]) / column.re[i][j];
      largest_change = std::max(largest_change, change);
    }
  EXPECT_GT(largest_change, 0.05) << largest_change;  // the thickness shows in the signal
}

TEST_F(StemLoops, OldMenuScansAColumnSampleAndLoopsOverThickness) {
  gaas_column(*form);
  Param_cl& P = form->param_table;
  form->await->SetCaption("stopped at 40 %");  // an earlier run's progress
  click("singleSTEM1");
  ASSERT_EQ(form->archive.count(), 2);
  EXPECT_EQ(form->await->Caption(), "completed 100 %");
  EXPECT_EQ(form->attesa1->Position(), 100);
  immagini& image = form->archive.get_arg(1);
  EXPECT_EQ(image.nx, 3);
  EXPECT_EQ(image.ny, 3);
  EXPECT_GT(image.re[0][0], 0.f);
  EXPECT_LT(image.re[0][0], 1.f);
  EXPECT_FLOAT_EQ(image.params[7], static_cast<float>(5.6533 / std::sqrt(2.0) / 2));

  // The loop over two thicknesses, along y only: one profile per value, each of its own runs.
  P.set(131, 1);
  form->loops[0].set(2, 4, 8, 4);
  const int before = form->profiles.get_count();
  click("loop2");
  ASSERT_EQ(form->profiles.get_count(), before + 2);
  const profili& thin = form->profiles.get_item(before);
  const profili& thick = form->profiles.get_item(before + 1);
  EXPECT_STREQ(thin.name_text(), "stem_res");
  EXPECT_EQ(thin.get_len(), 3);
  EXPECT_DOUBLE_EQ(thin.get_x(2), 2.0);
  EXPECT_GT(thick.get_y(0), 0.0);
  EXPECT_LT(thick.get_y(0), 1.0);  // not the sum of both values
  EXPECT_EQ(form->await->Caption(), "completed 100 %");
  EXPECT_NE(slurp("diario.txt").find("8.000000 1.000000\n"), std::string::npos);
  const std::string console = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  EXPECT_NE(console.find("value 4 (1 of 2), run 1 of 2\n"), std::string::npos);
  EXPECT_NE(console.find("value 8 (2 of 2), run 2 of 2\n"), std::string::npos);

  // A loop refused before its first value, and a scan refused before its first row, say they
  // stopped: the earlier completion is not left on the bar.
  form->loops[0].set(2, 8, 4, 4);
  mt::respond_message(ui::mrOk, "the end is below the start");
  click("loop2");
  EXPECT_EQ(form->await->Caption(), "stopped at 0 %");
  form->await->SetCaption("completed 100 %");
  P.set(18, 0);
  mt::respond_message(ui::mrOk, "must be positive: no scan");
  click("singleSTEMold1");
  EXPECT_EQ(form->await->Caption(), "stopped at 0 %");
}

// A scan of 4 x 3 points over (1, 1) to (5, 4) visits the 12 positions (1 .. 4) x (1 .. 3), the far
// ends left out (extent / n, as the read-out and the outside programs), and hands over a 4 x 3
// image of pixels of the scan step (1 A by 1 A).
TEST_F(StemLoops, ScanVisitsItsPointsFromStartToEndInclusive) {
  gaas_column(*form);
  Param_cl& P = form->param_table;
  const std::pair<int, float> scan[] = {{125, 1}, {126, 5}, {127, 1}, {128, 4}, {129, 4}, {130, 3}, {2, 4}};
  for (auto [slot, v] : scan) P.set(slot, v);
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  click("singleSTEMold1");
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  std::vector<std::pair<double, double>> visited;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    int i, j;
    double x, y;
    const size_t at = line.find("****>scan ");
    if (at != std::string::npos && std::sscanf(line.c_str() + at, "****>scan %d %d %lf %lf", &i, &j, &x, &y) == 4)
      visited.push_back({x, y});
  }
  ASSERT_EQ(visited.size(), 12u);
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 4; i++) {
      EXPECT_DOUBLE_EQ(visited[static_cast<size_t>(4 * j + i)].first, 1 + i) << i << " " << j;
      EXPECT_DOUBLE_EQ(visited[static_cast<size_t>(4 * j + i)].second, 1 + j) << i << " " << j;
    }
  const immagini& image = form->archive.get_arg(1);
  EXPECT_EQ(image.nx, 4);
  EXPECT_EQ(image.ny, 3);
  double X, Y;
  image.get_size(X, Y);
  EXPECT_DOUBLE_EQ(X, 4);
  EXPECT_DOUBLE_EQ(Y, 3);
}

// A scan from x = 3 down to -1 in 4 points has steps of 1 A: its image is 4 A long, not -4. A
// thickness below one period of the half cells (0.5 A) runs no empty specimen: said, no image.
TEST_F(StemLoops, ScanDownwardHasAPositiveExtentAndAThicknessBelowAPeriodIsRefused) {
  gaas_column(*form);
  Param_cl& P = form->param_table;
  const std::pair<int, float> scan[] = {{125, 3}, {126, -1}, {127, 1}, {128, 4}, {129, 4}, {130, 3}, {2, 4}};
  for (auto [slot, v] : scan) P.set(slot, v);
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  click("singleSTEMold1");
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  const immagini& image = form->archive.get_arg(1);
  ASSERT_EQ(image.nx, 4);
  double X, Y;
  image.get_size(X, Y);
  EXPECT_DOUBLE_EQ(X, 4);
  EXPECT_DOUBLE_EQ(Y, 3);
  EXPECT_EQ(form->await->Caption(), "completed 100 %");  // the scan shows its progress

  P.set(2, 0.5f);
  const int before = form->archive.count();
  mt::respond_message(ui::mrOk, "is below one period of the half cells");
  click("singleSTEMold1");
  EXPECT_EQ(form->archive.count(), before);
}

// A loop runs the values from + k step that do not pass its end, counted in exact decimals: Cs from
// 0.5 to 1.5 mm in steps of 0.1 runs all eleven (added up in single precision the eleventh value is
// 1.5000001 and was never run), while 10 to 19.995 in steps of 10 runs 10 only and 0 to 2.9995 in
// steps of 1 runs 0, 1, 2 (20 and 3 pass the end; a slack of a thousandth of a step once ran them).
TEST_F(StemLoops, OldLoopRunsTheValuesOfItsRangeUpToItsEnd) {
  gaas_column(*form);
  Param_cl& P = form->param_table;
  P.set(131, 1);
  P.set(2, 4);
  struct range_case {
    float from, to, step;
    int values;
    float last;
  } cases[] = {{0.5f, 1.5f, 0.1f, 11, 1.5f}, {10, 19.995f, 10, 1, 10}, {0, 2.9995f, 1, 3, 2}};
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.to);
    form->loops[0].set(8, c.from, c.to, c.step);
    const int before = form->profiles.get_count();
    click("loop2");
    EXPECT_EQ(form->profiles.get_count(), before + c.values);
    EXPECT_NEAR(P.get(8), c.last, 1e-6);
    EXPECT_EQ(form->await->Caption(), "completed 100 %");
  }
}

// "stem at" on the GaAs column sample with a plane wave (a condenser aperture that passes only the
// zero frequency) and no thermal displacements: the exit wave after three periods of the two half
// cells, each propagated by the thickness its cell file gives.
TEST_F(StemLoops, StemAtOnTheColumnSamplePropagatesTheHalfCellThickness) {
  gaas_column(*form);
  // Half cells of a / 2 along the beam (2.8267 A), not the a / (2 sqrt 2) of slot 7's rule.
  form->sample_recipe.lattice.a_z = 0.5;
  Param_cl& P = form->param_table;
  ASSERT_EQ(fs_load_and_dump(form->sample_recipe, P, form->dw_table), 0);
  double wx = 0, wy = 0, c = 0;
  {
    std::ifstream cell("cella1.dat");
    cell >> wx >> wy >> c;
  }
  const std::pair<int, float> slots[] = {{52, static_cast<float>(2 * wx)}, {53, static_cast<float>(2 * wy)},
                                         {6, 0.01f}, {60, 1}, {61, 0}, {62, 0}, {65, 0}, {3, 1}, {135, 0},
                                         {132, 0}, {2, 12}};
  for (auto [slot, v] : slots) P.set(slot, v);
  mt::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    q.answer1->user_set_text("1");
    q.answer2->user_set_text("1");
  });
  const int before = form->archive.count();
  click("stemat1");
  ASSERT_EQ(form->archive.count(), before + 3);  // the incident wave, the exit wave, its intensity
  // |psi|^2 / its mean, from a numpy multislice of the same two cell files (Kirkland parameters of
  // data/kirkland_params.json, potentials summed in reciprocal space, transmission and Fresnel
  // propagator band-limited at 2/3 of Nyquist), 2 periods of 2.8266 A; the rule of slot 7
  // (3 periods of 1.9987 A) gives 1.561 where 1.346 is right.
  const immagini& w = form->archive.get_image(before + 1);
  expect_relative_intensities(w, {{56, 50, 1.345706}, {24, 34, 1.345706}, {24, 4, 0.898510}});
  EXPECT_FLOAT_EQ(w.get_param(29), 4);  // two periods of two slices
}

// With thickness records on (loop variable 4 of kind 1, the start-up 1 / 1 / 1) the scan hands over
// the exit face, the same image as without records (it once handed over record 0, the signal
// after the first period).
TEST_F(StemLoops, ScanWithThicknessRecordsHandsOverTheExitFace) {
  gaas_column(*form);
  form->param_table.set(2, 12);
  click("singleSTEM1");
  const immagini plain(form->archive.get_arg(1));
  form->loops[3].set(1, 1, 1, 1);
  click("singleSTEM1");
  const immagini recorded(form->archive.get_arg(1));
  ASSERT_EQ(recorded.nx, plain.nx);
  for (int i = 0; i < plain.nx; i++)
    for (int j = 0; j < plain.ny; j++) EXPECT_NEAR(recorded.re[i][j], plain.re[i][j], 1e-6) << i << " " << j;
  EXPECT_FLOAT_EQ(recorded.params[29], plain.params[29]);
}

// Simulate > old > prop_step with a plane wave (a condenser aperture passing only the zero
// frequency) through the two half cells of a / 2 = 2.8266 A of the recipe's cell.
TEST_F(StemLoops, PropagationStepTakesTheHalfCellThicknesses) {
  gaas_column(*form);
  form->sample_recipe.lattice.a_z = 0.5;
  Param_cl& P = form->param_table;
  P.set(132, 0);
  P.set(135, 0);
  click("stemstep1");  // the cell builder's files, to size the probe from
  double wx = 0, wy = 0, c = 0;
  {
    std::ifstream cell("cella1.dat");
    cell >> wx >> wy >> c;
  }
  const std::pair<int, float> slots[] = {{52, static_cast<float>(2 * wx)}, {53, static_cast<float>(2 * wy)},
                                         {6, 0.01f}};
  for (auto [slot, v] : slots) P.set(slot, v);
  const int before = form->archive.count();
  click("stemstep1");
  ASSERT_EQ(form->archive.count(), before + 4);  // both potentials, the wave before and after
  const immagini& w = form->archive.get_image(before + 3);
  // |psi|^2 / its mean from a numpy multislice at 200 kV of the appended incident wave through the
  // two appended half-cell potentials (3.9975 x 11.3066 A, repeated twice): transmission
  // exp(i lambda gamma V) and Fresnel propagator over 2.8266 A, both band-limited at 2/3 of
  // Nyquist. 0.992359 where 2 A per half cell gives 0.998726.
  expect_relative_intensities(w, {{40, 36, 0.992359}, {8, 4, 0.992359}, {4, 5, 0.990602}});
}


// The crystal repeats every cell: both scan commands read the same signal at positions one cell
// apart along x and along y (the probe sampled on the potential's grid). A probe window that gives
// other pixels than the potential's (8 / 64 = 0.125 A against 7.995 / 64 = 0.124922 and
// 22.6132 / 64 = 0.353331 A) is refused before the scan, naming both; it once read 0.0144 and
// 0.0019 one cell apart.
TEST_F(StemLoops, ScansReadTheSameSignalOneCellApartAndRefuseAProbeOffThePotentialGrid) {
  gaas_column(*form);
  Param_cl& P = form->param_table;
  ASSERT_EQ(fs_load_and_dump(form->sample_recipe, P, form->dw_table), 0);
  double wx = 0, wy = 0;
  {
    std::ifstream cell("cella1.dat");
    cell >> wx >> wy;
  }
  ASSERT_NEAR(wx, 5.6533 / std::sqrt(2.0), 1e-3);
  ASSERT_NEAR(wy, 2 * 5.6533, 1e-3);
  const double x0 = 0.37, y0 = 0.61;
  // Three points over one and a half cells: steps of half a cell (extent / n), points 0 and 2 one
  // cell apart.
  const std::pair<int, float> scan[] = {{125, static_cast<float>(x0)}, {126, static_cast<float>(x0 + 1.5 * wx)},
                                        {127, static_cast<float>(y0)}, {128, static_cast<float>(y0 + 1.5 * wy)},
                                        {129, 3}, {130, 3}, {60, 0}};
  for (auto [slot, v] : scan) P.set(slot, v);
  for (const char* menu : {"singleSTEMold1", "singleSTEM1"}) {
    SCOPED_TRACE(menu);
    const int before = form->archive.count();
    click(menu);
    ASSERT_EQ(form->archive.count(), before + 1);
    const immagini& im = form->archive.get_arg(1);
    ASSERT_EQ(im.nx, 3);
    ASSERT_EQ(im.ny, 3);
    const double s = im.re[0][0];
    EXPECT_GT(s, 1e-4);
    for (auto [i, j] : {std::pair{2, 0}, {0, 2}, {2, 2}}) EXPECT_NEAR(im.re[i][j], s, 1e-4 * s) << i << " " << j;
  }
  P.set(52, 8);
  P.set(53, 8);
  for (const char* menu : {"singleSTEMold1", "singleSTEM1"}) {
    SCOPED_TRACE(menu);
    const int before = form->archive.count();
    mt::respond_message(ui::mrOk,
                        "probe pixel 0.125 x 0.125 A (window 8 x 8 A, slots 52, 53, over 64 x 64 samples) differs from "
                        "the potential pixel 0.124922 x 0.353331 A");
    click(menu);
    EXPECT_EQ(form->archive.count(), before);
  }
}

// The single-run scan refuses a ring that lies wholly past the band limit of its sampling, as the
// configurations scan does: pixels of 22.6132 / 64 A at 200 kV pass 1000 lambda (2/3) / (2 px) =
// 23.7 mrad (lambda = 0.0250793 A), so a 50-150 mrad ring would detect nothing (it once gave an
// image of about 1e-13).
TEST_F(StemLoops, SingleRunScanRefusesARingPastTheBandLimit) {
  gaas_column(*form);
  form->param_table.set(4, 50);
  form->param_table.set(5, 150);
  for (const char* menu : {"singleSTEMold1", "singleSTEM1"}) {
    SCOPED_TRACE(menu);
    const int before = form->archive.count();
    mt::respond_message(ui::mrOk, "detector ring 50-150 mrad lies past the band limit of 23.7 mrad");
    click(menu);
    EXPECT_EQ(form->archive.count(), before);
  }
}

namespace {

// DOZERU at a folder of its own whose thermal STEM program "stemslic2" takes its answers and leaves
// the test's "detected.in" as the line scan's result "detected"; the built suite again afterwards.
class stand_in_line_scan {
 public:
  stand_in_line_scan() {
    if (const char* d = std::getenv("DOZERU")) old_ = d;
    fs::create_directory("stand_in");
    std::ofstream("stand_in/stemslic2") << "#!/bin/sh\ncat > /dev/null\ncp detected.in detected\n";
    fs::permissions("stand_in/stemslic2", fs::perms::owner_all);
    setenv("DOZERU", (fs::current_path() / "stand_in").c_str(), 1);
  }
  ~stand_in_line_scan() { setenv("DOZERU", old_.c_str(), 1); }
  stand_in_line_scan(const stand_in_line_scan&) = delete;
  stand_in_line_scan& operator=(const stand_in_line_scan&) = delete;

 private:
  std::string old_;
};

// The detector lines of the answer file "stem_th": the count before "detected", then inner and
// outer angles.
std::vector<std::pair<double, double>> answered_detectors(int& count) {
  std::istringstream in(slurp("stem_th"));
  std::string line, previous;
  count = -1;
  while (std::getline(in, line)) {
    if (line == "detected") {
      count = std::atoi(previous.c_str());
      break;
    }
    previous = line;
  }
  std::vector<std::pair<double, double>> rings;
  double a, b;
  for (int d = 0; d < count && in >> a >> b; d++) rings.push_back({a, b});
  return rings;
}

}  // namespace

// A detector series takes every inner angle of its range up to the end, counted in exact decimals:
// 10 to 11 mrad in steps of 0.1 gives (11 - 10) / 0.1 + 1 = 11 rings, the last at 11; 0.3 to 0.9
// in steps of 0.3 gives 3, the last at 0.9 (the last was once dropped). Each ring's table takes its
// own column of "detected".
TEST_F(StemLoops, DetectorSeriesAnswersEveryRingOfItsRangeAndReadsEachColumn) {
  small_supercell();
  Param_cl& P = form->param_table;
  P.set(131, 1);
  P.set(132, 1);
  P.set(40, 0);
  P.set(4, 10);
  P.set(5, 20);
  form->loops[0].set(1, 0, 0, 100);
  const stand_in_line_scan suite;
  struct series_case {
    float from, to, step;
    int rings;
    double last;
  } cases[] = {{10, 11, 0.1f, 11, 11.0}, {0.3f, 0.9f, 0.3f, 3, 0.9}};
  for (const series_case& c : cases) {
    SCOPED_TRACE(c.from);
    for (int d = 0; d <= 11; d++) fs::remove("uscita_det" + std::to_string(d) + ".dat");
    form->loops[2].set(1, c.from, c.to, c.step);
    std::string detected = "# rings\nslices thickness signal\n";
    for (int line = 1; line <= 2; line++) {
      detected += std::to_string(2 * line) + " " + std::to_string(5.43 * line);
      for (int d = 0; d < c.rings; d++) detected += " " + std::to_string(0.01 * line * (d + 1));
      detected += "\n";
    }
    std::ofstream("detected.in") << detected;
    mt::respond_message(ui::mrOk, "completed in");
    click("loop3");
    int count = 0;
    const auto rings = answered_detectors(count);
    EXPECT_EQ(count, c.rings);
    ASSERT_EQ(static_cast<int>(rings.size()), c.rings);
    EXPECT_NEAR(rings.back().first, c.last, 1e-5);
    EXPECT_NEAR(rings.back().second, c.last * 2, 1e-5);
    EXPECT_FALSE(fs::exists("uscita_det" + std::to_string(c.rings) + ".dat"));
    // Row 2 of the last ring's table: the abscissa 10.86 and that ring's signal 0.02 rings.
    std::istringstream table(slurp(("uscita_det" + std::to_string(c.rings - 1) + ".dat").c_str()));
    std::string row;
    for (int r = 0; r < 3; r++) std::getline(table, row);
    std::istringstream cells(row);
    double abscissa = 0, signal = 0;
    cells >> abscissa >> signal;
    EXPECT_NEAR(abscissa, 10.86, 1e-6);
    EXPECT_NEAR(signal, 0.02 * c.rings, 1e-6);
  }
}

// A "detected" whose lines hold fewer signals than the detectors, or a token that is no number, is
// refused naming its line, and the loop stops writing no table (they once read the next line's
// slice count as a signal, and "abc" as 0). So is one that holds its header alone or is cut inside
// a record (once taken as a run: its rows became NaN and the earlier runs' values were lost).
TEST_F(StemLoops, DamagedDetectedStopsTheLoopNamingTheLine) {
  small_supercell();
  Param_cl& P = form->param_table;
  P.set(131, 1);
  P.set(132, 1);
  P.set(40, 0);
  form->loops[0].set(1, 0, 0, 100);
  form->loops[1].set(12, 0, 0, 1);
  const stand_in_line_scan suite;
  const std::string short_lines = "slices thickness signal\n1 2.0 0.11 0.12\n2 4.0 0.21 0.22\n3 6.0 0.31 0.32\n";
  const std::string words = "slices thickness signal\n1 2.0 0.5\n2 abc 0.7\n3 6.0 xyz\n";
  const std::string header_only = "# rings 1\nslices thickness signal\n";
  const std::string cut = "slices thickness signal\n1 2.0 0.5\n2 4.0";
  struct damage_case {
    const char* menu;
    int detector_kind;  // loop variable 3: 1 three rings 30, 40, 50 mrad; 0 one ring
    const std::string* file;
    const char* message;
    const char* table;
  } cases[] = {
      {"loop3", 1, &short_lines, "detected: line 2 holds 4 values where 5 are needed", "uscita_det0.dat"},
      {"loop3", 0, &words, "detected: line 3 holds 'abc', which is not a finite number", "uscita.dat"},
      {"loop2var1", 0, &words, "detected: line 3 holds 'abc', which is not a finite number", "uscita_2.dat"},
      {"loop3", 1, &header_only, "detected: no record follows 'signal'", "uscita_det0.dat"},
      {"loop3", 0, &header_only, "detected: no record follows 'signal'", "uscita.dat"},
      {"loop2var1", 0, &header_only, "detected: no record follows 'signal'", "uscita_2.dat"},
      {"loop3", 0, &cut, "detected: line 3 holds 2 values where 3 are needed", "uscita.dat"},
      {"loop2var1", 0, &cut, "detected: line 3 holds 2 values where 3 are needed", "uscita_2.dat"},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.message);
    form->loops[2].set(c.detector_kind, 30, 50, 10);
    std::ofstream("detected.in") << *c.file;
    mt::respond_message(ui::mrOk, c.message);
    mt::respond_message(ui::mrOk, "run 1 of 1 at the value 0 (1 of 1) failed: the loop is stopped");
    click(c.menu);
    EXPECT_FALSE(fs::exists(c.table));
    EXPECT_FALSE(fs::exists("partial.dat"));
  }
}

// The old loop refused at its first value (a thickness of 1e9 A) puts the swept slot back to the
// value it held before the loop, as the other loops do, and adds no profile.
TEST_F(StemLoops, OldLoopRefusedPutsTheSweptSlotBack) {
  gaas_column(*form);
  Param_cl& P = form->param_table;
  P.set(131, 1);
  P.set(2, 4);
  form->loops[0].set(2, 1e9f, 1e9f, 1);
  const int before = form->profiles.get_count();
  mt::respond_message(ui::mrOk, "");
  click("loop2");
  EXPECT_EQ(P.get(2), 4.0f);
  EXPECT_EQ(form->profiles.get_count(), before);
}
namespace {

// "stem at" on the column sample through 1e6 A (177 000 periods of two half cells, each rebuilding
// both potentials: 30 s on 64 x 64 and half an hour on 512 x 512, with no stop): refused once the
// half cells' thickness is known and before the first period, naming the thickness, the periods
// and the work; nothing is added.
TEST_F(StemLoops, StemAtThroughAThicknessBeyondTheWorkBoundIsRefused) {
  gaas_column(*form);
  form->sample_recipe.lattice.a_z = 0.5;
  Param_cl& P = form->param_table;
  ASSERT_EQ(fs_load_and_dump(form->sample_recipe, P, form->dw_table), 0);
  double wx = 0, wy = 0;
  {
    std::ifstream cell("cella1.dat");
    cell >> wx >> wy;
  }
  const std::pair<int, float> slots[] = {{52, static_cast<float>(2 * wx)}, {53, static_cast<float>(2 * wy)},
                                         {6, 0.01f}, {60, 1}, {61, 0}, {62, 0}, {65, 0}, {3, 1}, {135, 0},
                                         {132, 0}, {2, 1e6f}};
  for (auto [slot, v] : slots) P.set(slot, v);
  mt::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    q.answer1->user_set_text("1");
    q.answer2->user_set_text("1");
  });
  mt::respond_message(ui::mrOk, "the thickness 1e+06 A (slot 2), 1768");
  const int before = form->archive.count();
  click("stemat1");
  EXPECT_EQ(form->archive.count(), before);
}

}  // namespace
