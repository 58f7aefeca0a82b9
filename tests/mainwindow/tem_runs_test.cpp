// SPDX-License-Identifier: GPL-3.0-or-later
// The autostem and TEM commands run headless through their menu handlers with the built suite on a
// small sliced supercell: generations 2, 3 and 4, every imaging method with every incident wave,
// the image loop, loop autoslice, the Iterator, multislice with both cell builders, the debug probe
// and the propagation step; failed runs leave no stale result and append nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "tem_commands_fixture.h"

namespace mt = marvitel::testing;
using tem_testing::slurp;
using tem_testing::TemCommands;

namespace {

double max_difference(const immagini& a, const immagini& b) {
  if (a.nx != b.nx || a.ny != b.ny) return 1e30;
  double d = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) d = std::max(d, std::fabs(double(a.re[i][j]) - b.re[i][j]));
  return d;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

}  // namespace

TEST_F(TemCommands, AutostemAtEachGeneration) {
  immagini results[3];
  const int generations[3] = {2, 3, 4};
  for (int k = 0; k < 3; k++) {
    form->edit_options().n_version = generations[k];
    for (const char* stale : {"detected.tif", "detected000000.tif"}) std::ofstream(stale) << "stale";
    const int before = images();
    run({"Sim_driver", "STEM", "autostem"});
    ASSERT_EQ(images(), before + 1) << generations[k];
    results[k] = form->archive.get_image(before);
    ASSERT_EQ(results[k].nx, 2);
    ASSERT_EQ(results[k].ny, 2);
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) {
        EXPECT_GT(results[k].re[i][j], 0.f);
        EXPECT_LT(results[k].re[i][j], 1.f);
      }
  }
  EXPECT_TRUE(std::filesystem::exists("sample2.krk"));
  // The same optics at every generation: the same scan.
  EXPECT_LT(max_difference(results[0], results[1]), 1e-5);
  EXPECT_LT(max_difference(results[0], results[2]), 1e-5);
}

TEST_F(TemCommands, AutostemFailureLeavesNoResult) {
  form->edit_options().n_version = 2;
  form->param_table.set(56, 48);  // not a power of two: the program refuses
  std::ofstream("detected.tif") << "stale";
  const int before = images();
  mt::respond_message(ui::mrOk, "autostem ended with exit status 3");
  run({"Sim_driver", "STEM", "autostem"});
  EXPECT_EQ(images(), before);
  EXPECT_FALSE(std::filesystem::exists("detected.tif"));
}

TEST_F(TemCommands, AutosliceEveryMethodWithEveryIncidentWave) {
  // A plane wave of the specimen's size as the archive's probe (slot 29 = 2).
  set_arg(1, put("plane", 64, 64, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, 5.43, 5.43));
  const int probe_index = form->archive.get_arg1_index();
  immagini exit_waves[2];  // plane wave given by its voltage, and by the archive
  struct Case {
    float method, incident;
    int generation;
  } cases[] = {{1, 0, 2},  {1, 1, 3},  {1, 2, 4},  {-2, 0, 4}, {-1, 0, 3},
               {-1, 1, 4}, {-1, 2, 2}, {-2, 2, 3}, {-2, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.incident << " " << c.generation);
    form->param_table.set(21, c.method);
    form->param_table.set(29, c.incident);
    form->edit_options().n_version = c.generation;
    form->archive.arg_index[0] = probe_index;
    form->archive.arg_list[0] = 1;
    std::ofstream("TEM1.tif") << "stale";
    if (c.method < 0) std::ofstream("wav1.tif") << "stale";
    const int before = images();
    const std::string console = run({"Sim_driver", "TEM", "autoslice"});
    ASSERT_EQ(images(), before + 1) << console;
    const immagini& image = form->archive.get_image(before);
    ASSERT_EQ(image.nx, 64);
    EXPECT_GT(image.re[10][10], 0.f);
    EXPECT_EQ(occurrences(console, "<ima.ans"), c.method < 0 ? 1u : 0u);
    if (c.method < 0) {
      immagini wave;
      ASSERT_EQ(wave.read_t32("wav1.tif"), 0);
      if (c.method == -1 && c.incident == 1) exit_waves[0] = wave;
      if (c.method == -1 && c.incident == 2) exit_waves[1] = wave;
    }
  }
  // The archive's plane wave gives the exit wave of the plane wave named by its voltage.
  ASSERT_EQ(exit_waves[0].nx, 64);
  ASSERT_EQ(exit_waves[1].nx, 64);
  double d = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++)
      d = std::max(d, std::abs(std::complex<double>(exit_waves[0].re[i][j], exit_waves[0].im[i][j]) -
                               std::complex<double>(exit_waves[1].re[i][j], exit_waves[1].im[i][j])));
  EXPECT_LT(d, 1e-4);
}

// The suite lays its grids out with the specimen's x over the rows. On an oblong supercell of two
// cells along x (10.86 x 5.43 A) the status bar over autoslice's image reads x from the row and y
// from the column; so does it over autostem's 8 x 12 scan of 4 x 6 A (0.5 A a pixel both ways).
TEST_F(TemCommands, StatusBarReadsTheSpecimenAxesOfSimulatedImages) {
  auto read_at = [this](int row, int column, int mode) {
    form->selzoom->user_select(0);  // zoom 1: a view pixel is an image pixel
    form->edit_options().pix_unit = mode;
    form->immago1->user_mouse_move({}, column, row);
    const std::string text = form->StatusBar1->PanelText(1);
    return text.substr(0, text.find("val="));
  };
  auto lengths = [](double x, double y) {
    char text[80];
    std::snprintf(text, sizeof text, "x=%4.3g A  y=%4.3g A  ", x, y);
    return std::string(text);
  };
  form->param_table.set(50, 2);
  form->param_table.set(21, 1);
  const int before = images();
  const std::string console = run({"Sim_driver", "TEM", "autoslice"});
  ASSERT_EQ(images(), before + 1) << console;
  const immagini& tem = form->archive.get_arg(1);
  ASSERT_EQ(tem.nx, 64);
  ASSERT_EQ(tem.ny, 64);
  ASSERT_NEAR(tem.size_x, 10.86, 0.01);
  ASSERT_NEAR(tem.size_y, 5.43, 0.01);
  EXPECT_EQ(read_at(0, 32, 1), lengths(0, 32 * 5.43 / 64));
  EXPECT_EQ(read_at(32, 0, 1), lengths(32 * 10.86 / 64, 0));
  EXPECT_EQ(read_at(32, 5, 0), "x=32 y=5 ");

  Param_cl& P = form->param_table;
  for (auto [slot, v] : {std::pair{125, 0.0f}, {126, 4.0f}, {127, 0.0f}, {128, 6.0f}, {129, 8.0f}, {130, 12.0f}})
    P.set(slot, v);
  // A detector ring inside the band limit of this coarse grid (about 49 mrad).
  P.set(4, 20);
  P.set(5, 40);
  form->edit_options().n_version = 2;
  run({"Sim_driver", "STEM", "autostem"});
  ASSERT_EQ(images(), before + 2);
  const immagini& scan = form->archive.get_arg(1);
  ASSERT_EQ(scan.nx, 8);
  ASSERT_EQ(scan.ny, 12);
  EXPECT_EQ(read_at(5, 0, 1), lengths(2.5, 0));
  EXPECT_EQ(read_at(0, 11, 1), lengths(0, 5.5));
}

TEST_F(TemCommands, FailedAutoslicAppendsNothing) {
  form->param_table.set(21, 1);
  form->param_table.set(54, 48);
  std::ofstream("TEM1.tif") << "stale";
  const int before = images();
  mt::respond_message(ui::mrOk, "\"probe pix\" (slot 54) is 48");
  run({"Sim_driver", "TEM", "autoslice"});
  EXPECT_EQ(images(), before);
  EXPECT_FALSE(std::filesystem::exists("TEM1.tif"));
}

TEST_F(TemCommands, ImageAndImageLoopOfOneExitWave) {
  form->param_table.set(21, -1);
  form->param_table.set(29, 1);
  form->edit_options().n_version = 3;
  run({"Sim_driver", "TEM", "autoslice"});
  ASSERT_TRUE(std::filesystem::exists("wav1.tif"));

  // The image program of every generation gives the same image of the wave.
  form->param_table.set(1, 100);
  immagini at100;
  for (int generation : {2, 4, 3}) {
    form->edit_options().n_version = generation;
    const int before = images();
    run({"Sim_driver", "TEM", "image"});
    ASSERT_EQ(images(), before + 1) << generation;
    if (generation != 2) {
      EXPECT_LT(max_difference(form->archive.get_image(before), at100), 1e-6) << generation;
    }
    at100 = form->archive.get_image(before);
  }
  int before = images();

  // A defocus series of three; a leftover of a longer loop is not taken.
  std::filesystem::copy_file("TEM1.tif", "tem_im4.tif");
  form->loops[0].set(1, -100, 100, 100);
  before = images();
  run({"Sim_driver", "TEM", "image loop"});
  ASSERT_EQ(images(), before + 3);
  EXPECT_LT(max_difference(form->archive.get_image(before + 2), at100), 1e-6);
  EXPECT_GT(max_difference(form->archive.get_image(before), at100), 1e-4);
  const std::string log = slurp("diario.txt");
  EXPECT_NE(log.find("scanning 1\nfrom -100.000000 to 100.000000 step 100.000000\n\n"), std::string::npos);
  EXPECT_NE(log.find("-100.000000 0.000000\n0.000000 0.000000\n100.000000 0.000000\n"), std::string::npos);
}

TEST_F(TemCommands, LoopAutosliceAveragesAndKeepsEachValue) {
  form->param_table.set(21, 1);
  form->param_table.set(3, 2);
  form->loops[0].set(1, 0, 50, 50);
  const int before = images();
  run({"Sim_driver", "TEM", "loop autoslice"});
  ASSERT_EQ(images(), before + 2);
  for (int k = 1; k <= 2; k++) {
    immagini kept;
    ASSERT_EQ(kept.read_t32(("tem_im" + std::to_string(k) + ".tif").c_str()), 0);
    EXPECT_EQ(kept.get_param(33), 2.f);
    EXPECT_LT(max_difference(kept, form->archive.get_image(before + k - 1)), 1e-6);
  }
  EXPECT_EQ(form->param_table.get(1), 50.f);
}

TEST_F(TemCommands, IteratorFeedsTheExitWaveBack) {
  form->param_table.set(21, -1);
  form->param_table.set(29, 1);
  int before = images();
  answer({"0", "0"});
  std::string console = run({"Sim_driver", "TEM", "Special", "Iterator"});
  EXPECT_EQ(occurrences(console, "-->"), 2u);  // autoslic without, then with, the image program
  ASSERT_EQ(images(), before + 1);
  EXPECT_EQ(form->param_table.get(29), 1.f);

  before = images();
  answer({"1", "50"});
  console = run({"Sim_driver", "TEM", "Special", "Iterator"});
  EXPECT_EQ(occurrences(console, "-->"), 3u);
  ASSERT_EQ(images(), before + 1);
  // The refocused exit wave was the iterations' probe; the incident wave goes back to the table's
  // choice when the Iterator ends (it once stayed 2, so the next autoslice took probe1.tif).
  EXPECT_EQ(form->param_table.get(29), 1.f);
  immagini probe;
  ASSERT_EQ(probe.read_t32("probe1.tif"), 0);
  EXPECT_EQ(probe.get_param(16), 200.f);

  // A count of iterations in the millions, one that is no whole number of 0 to 1000 (once "1e9"
  // read as 1, "abc" and "-5" as 0) or a refocus that is no number (once three runs and an
  // all-NaN probe1.tif) is refused before the first run.
  const std::pair<const char*, const char*> refused[] = {
      {"100000000", "50"}, {"1e9", "50"}, {"abc", "50"}, {"-5", "50"}, {"2.5", "50"}, {"1", "nan"}, {"1", "x"}};
  for (const auto& [count, refocus] : refused) {
    before = images();
    std::filesystem::remove("tem_ms");
    answer({count, refocus});
    mt::respond_message(ui::mrOk, std::string(refocus) == "50" ? "Niter: \"" : "refocus: \"");
    console = run({"Sim_driver", "TEM", "Special", "Iterator"});
    EXPECT_EQ(occurrences(console, "-->"), 0u) << count << " " << refocus;
    EXPECT_FALSE(std::filesystem::exists("tem_ms"));
    EXPECT_EQ(images(), before);
  }
  EXPECT_EQ(form->param_table.get(29), 1.f);
}

TEST_F(TemCommands, MultisliceOfTheColumnSampleWithBothCellBuilders) {
  Param_cl& P = form->param_table;
  P.set(135, 0);
  P.set(7, 5.43f);
  // The default lattice: the cell builder's answers carry no lattice type.
  form->sample_recipe.lattice.copy_from(builtin_lattice(1));
  form->sample_recipe.lattice.lattice_type = 1;
  for (int builder : {2, 1}) {
    form->edit_options().cell_builder_mode = builder;
    for (float method : {0.f, -2.f}) {
      SCOPED_TRACE(testing::Message() << builder << " " << method);
      P.set(21, method);
      P.set(29, 0);
      if (method < 0) {
        // The probe window of the potentials' sampling, which the program requires.
        immagini pot;
        ASSERT_EQ(pot.read_t32("pot1t.tif"), 0);
        P.set(52, static_cast<float>(pot.size_x));
        P.set(53, static_cast<float>(pot.size_y));
      }
      std::ofstream("TEM1.tif") << "stale";
      const int before = images();
      run({"Sim_driver", "TEM", "multislice"});
      ASSERT_EQ(images(), before + 1);
      EXPECT_EQ(form->archive.get_image(before).nx, 64);
      EXPECT_EQ(slurp("tem_ms").substr(0, 6), "4(ab)\n");
    }
    std::filesystem::rename("cella1.dat", builder == 2 ? "in_process.dat" : "built.dat");
  }
  // The cell builder makes the same cell file as the in-process conversion.
  EXPECT_EQ(slurp("built.dat"), slurp("in_process.dat"));

  // GaAs [110], 16 A: slices of the half cell a / (2 sqrt 2) = 1.9987 A, so 8 of them (15.99 A);
  // the count once came from slot 2 / slot 7 x 2 = 5 (9.99 A).
  form->edit_options().cell_builder_mode = 2;
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  P.set(7, 5.6533f);
  P.set(2, 16);
  P.set(21, 0);
  run({"Sim_driver", "TEM", "multislice"});
  EXPECT_EQ(slurp("tem_ms").substr(0, 6), "8(ab)\n");
  P.set(2, 17);  // 8.5 half cells: still 8
  run({"Sim_driver", "TEM", "multislice"});
  EXPECT_EQ(slurp("tem_ms").substr(0, 6), "8(ab)\n");
  P.set(2, 18);  // 9.006 half cells
  run({"Sim_driver", "TEM", "multislice"});
  EXPECT_EQ(slurp("tem_ms").substr(0, 6), "9(ab)\n");
}

TEST_F(TemCommands, DebugProbeAndPropagationStep) {
  form->edit_options().n_version = 3;
  form->param_table.set(39, 0);
  int before = images();
  run({"Sim_driver", "debug", "probe"});
  ASSERT_EQ(images(), before + 1);
  EXPECT_EQ(form->archive.get_image(before).type, 2);

  before = images();
  form->param_table.set(135, 0);
  run({"Simulate", "old", "prop_step"});
  ASSERT_EQ(images(), before + 4);  // both potentials, the probe before and after the step

  // Grids typed in the millions were cut silently to 16384 or 65536 samples a side (gigabytes, or
  // the end of the program at the allocation); they are refused before anything is computed.
  before = images();
  const struct {
    int slot;
    const char* item[3];
  } cases[] = {{56, {"Simulate", "potential", ""}},     {56, {"Simulate", "potential2", ""}},
               {56, {"Simulate", "old", "translate"}}, {54, {"Simulate", "old", "prop_step"}},
               {55, {"Simulate", "old", "translate"}}};
  for (const auto& c : cases) {
    const float kept = form->param_table.get(c.slot);
    form->param_table.set(c.slot, 1e9f);
    mt::respond_message(ui::mrOk, "(slot 56, 2 to 16384)");
    if (c.item[2][0] != 0)
      run({c.item[0], c.item[1], c.item[2]});
    else
      run({c.item[0], c.item[1]});
    form->param_table.set(c.slot, kept);
  }
  EXPECT_EQ(images(), before);
}

TEST_F(TemCommands, CellBuilderOfTheCurrentFolderComesFirst) {
  // A program named vostrek3 in the current folder is run in place of the suite's; this one fails.
  std::filesystem::copy_file("/bin/false", "vostrek3");
  std::ofstream("cella1.dat") << "stale";
  const int before = images();
  // prop_step and the in-process scan take their half cells from the chosen builder.
  form->edit_options().cell_builder_mode = 1;
  mt::respond_message(ui::mrOk, "vostrek3 ended with exit status 1");
  run({"Simulate", "old", "prop_step"});
  EXPECT_EQ(images(), before);
  EXPECT_FALSE(std::filesystem::exists("cella1.dat"));
  form->param_table.set(50, 10);  // a scan inside the replicated cells
  form->param_table.set(51, 10);
  mt::respond_message(ui::mrOk, "vostrek3 ended with exit status 1");
  run({"Simulate", "old", "single STEM old"});
  EXPECT_TRUE(std::filesystem::exists("ans"));
}

// The archive's probe (slot 29 = 2) must be the incident wave over the supercell (5.43 x 5.43 A
// here): a probe over twice the extent, or a 2 x 2 image, is refused with a message and nothing is
// run or appended.
TEST_F(TemCommands, AutosliceRefusesAProbeThatDoesNotCoverTheSupercell) {
  form->param_table.set(21, 1);
  form->param_table.set(29, 2);
  struct Case {
    int rows, columns;
    double x, y;
  } cases[] = {{64, 64, 10.86, 5.43}, {64, 64, 5.43, 10.86}, {2, 2, 5.43, 5.43}};
  for (const Case& c : cases) {
    set_arg(1, put("probe", c.rows, c.columns, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, c.x, c.y));
    std::filesystem::remove("TEM1.tif");
    const int before = images();
    mt::respond_message(ui::mrOk, "Give a probe of the supercell's extents");
    run({"Sim_driver", "TEM", "autoslice"});
    EXPECT_EQ(images(), before) << c.rows << " " << c.x << " " << c.y;
    EXPECT_FALSE(std::filesystem::exists("TEM1.tif"));
  }
}

// The probe's extents are taken in A through their unit: 0.543 nm is the supercell's 5.43 A (and is
// written in A for the program), a transform's 5.43 1/A is no length and is refused, named.
TEST_F(TemCommands, AutosliceTakesTheProbeExtentsInAngstrom) {
  form->param_table.set(21, 1);
  form->param_table.set(29, 2);
  set_arg(1, put("reciprocal", 64, 64, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, 5.43, 5.43));
  std::strcpy(arg1().unit_x, "1/A");
  std::strcpy(arg1().unit_y, "1/A");
  std::filesystem::remove("probe1.tif");
  int before = images();
  mt::respond_message(ui::mrOk, "has extents in 1/A x 1/A, not lengths");
  run({"Sim_driver", "TEM", "autoslice"});
  EXPECT_EQ(images(), before);
  EXPECT_FALSE(std::filesystem::exists("probe1.tif"));

  set_arg(1, put("nm", 64, 64, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, 0.543, 0.543));
  std::strcpy(arg1().unit_x, "nm");
  std::strcpy(arg1().unit_y, "nm");
  before = images();
  run({"Sim_driver", "TEM", "autoslice"});
  EXPECT_EQ(images(), before + 1);
  immagini written;
  ASSERT_EQ(written.read_t32("probe1.tif"), 0);
  double wx = 0, wy = 0;
  written.get_size(wx, wy);
  EXPECT_NEAR(wx, 5.43, 1e-5);
  EXPECT_NEAR(wy, 5.43, 1e-5);
}

// loop autoslice takes the archive's probe (slot 29 = 2) as autoslice does: one over twice the
// supercell's 5.43 A is refused before anything runs; one that fits is written over a stale
// "probe1.tif" (a tilted wave of the same extents), so one value of the loop gives autoslice's image.
TEST_F(TemCommands, LoopAutosliceTakesTheArchiveProbeAsAutosliceDoes) {
  form->param_table.set(21, -1);
  form->param_table.set(29, 2);
  form->loops[0].set(1, -50, -50, 10);
  set_arg(1, put("wide", 64, 64, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, 10.86, 10.86));
  int before = images();
  mt::respond_message(ui::mrOk, "loop autoslice: the probe (operand 1) is 64 x 64 pixels over 10.86 x 10.86 A");
  run({"Sim_driver", "TEM", "loop autoslice"});
  EXPECT_EQ(images(), before);
  EXPECT_FALSE(std::filesystem::exists("diario.txt"));

  set_arg(1, put("plane", 64, 64, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, 5.43, 5.43));
  const int probe_index = form->archive.get_arg1_index();
  auto select_probe = [&] {
    form->archive.arg_index[0] = probe_index;
    form->archive.arg_list[0] = 1;
  };
  const int tilted = put("tilted", 64, 64, [](int i, int) { return std::cos(2 * M_PI * i / 64); },
                         [](int i, int) { return std::sin(2 * M_PI * i / 64); }, 5.43, 5.43);
  immagini stale = form->archive.get_image(tilted);
  stale.write_t32("probe1.tif");
  select_probe();
  before = images();
  run({"Sim_driver", "TEM", "loop autoslice"});
  ASSERT_EQ(images(), before + 1);
  const immagini looped = form->archive.get_image(before);
  std::filesystem::remove("probe1.tif");
  select_probe();
  run({"Sim_driver", "TEM", "autoslice"});
  ASSERT_EQ(images(), before + 2);
  EXPECT_LT(max_difference(looped, form->archive.get_image(before + 1)), 1e-6);
}

// A failed run names the run and the value counted from 1, as the console counts them.
TEST_F(TemCommands, LoopAutosliceFailureCountsFromOne) {
  form->param_table.set(21, 1);
  form->param_table.set(3, 2);
  form->param_table.set(54, 48);  // not a power of two: refused before the program runs
  form->loops[0].set(1, -50, 50, 100);
  const int before = images();
  mt::respond_message(ui::mrOk, "\"probe pix\" (slot 54) is 48");
  mt::respond_message(ui::mrOk, "run 1 of 2 at the value -50 (1 of 2) failed: the loop is stopped");
  run({"Sim_driver", "TEM", "loop autoslice"});
  EXPECT_EQ(images(), before);
}

// "stem at" with an LG vortex probe of the column sample (sample type 0) runs the typed charge: the
// phase of the incident wave turns by 3 x 2 pi around the vortex core (a charge-q Laguerre-Gauss
// beam carries exp(i q phi)).
TEST_F(TemCommands, StemAtVortexOfTheColumnSampleTakesTheTypedCharge) {
  Param_cl& P = form->param_table;
  for (auto [slot, v] : {std::pair{135, 0.f}, {60, 1.f}, {61, 0.f}, {62, 0.f}, {65, 0.f}, {132, 0.f}}) P.set(slot, v);
  P.set(52, 5.43f / std::sqrt(2.f));  // the probe on the half cell's grid: a / sqrt 2 along x
  const int before = images();
  answer({"1.9", "2.7", "1", "3"}, {1, 0, 1, 0, 0});
  run({"Simulate", "stem at"});
  ASSERT_GT(images(), before);
  EXPECT_EQ(P.get(105), 3.f);
  const immagini incident = form->archive.get_image(before);
  ASSERT_NE(incident.im, nullptr);
  const int n = incident.nx;
  double sum = 0, ci = 0, cj = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < incident.ny; j++) {
      const double v = double(incident.re[i][j]) * incident.re[i][j] + double(incident.im[i][j]) * incident.im[i][j];
      sum += v, ci += v * i, cj += v * j;
    }
  const int i0 = static_cast<int>(std::lround(ci / sum)), j0 = static_cast<int>(std::lround(cj / sum));
  std::vector<std::pair<int, int>> loop;
  for (int k = -3; k < 3; k++) loop.push_back({i0 + k, j0 - 3});
  for (int k = -3; k < 3; k++) loop.push_back({i0 + 3, j0 + k});
  for (int k = 3; k > -3; k--) loop.push_back({i0 + k, j0 + 3});
  for (int k = 3; k > -3; k--) loop.push_back({i0 - 3, j0 + k});
  double turn = 0;
  for (size_t k = 0; k < loop.size(); k++) {
    auto [a, b] = loop[k];
    auto [c, d] = loop[(k + 1) % loop.size()];
    turn += std::remainder(std::atan2(incident.im[c][d], incident.re[c][d]) - std::atan2(incident.im[a][b], incident.re[a][b]),
                           2 * M_PI);
  }
  EXPECT_NEAR(std::fabs(turn / (2 * M_PI)), 3, 1e-6) << "centre " << i0 << " " << j0;
}

namespace {

// A weak phase object of 32 x 64 points over 6.4 x 9.6 A (pixels of 0.2 x 0.15 A) at 300 kV, written
// as the exit wave "wav1.tif": phase 0.3 g with g a Gaussian bump at (3, 4) A of width 0.3 A^2.
void write_bump_wave() {
  const int nx = 32, ny = 64;
  immagini w(nx, ny, 2);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const double x = i * 0.2, y = j * 0.15;
      const double phase = 0.3 * std::exp(-((x - 3) * (x - 3) + (y - 4) * (y - 4)) / 0.3);
      w.re[i][j] = static_cast<float>(std::cos(phase));
      w.im[i][j] = static_cast<float>(std::sin(phase));
    }
  w.set_size(6.4, 9.6);
  w.set_param(300, 16);
  w.write_t32("wav1.tif");
}

}  // namespace

// A defocus series of the image program: each value gives its own image, and a loop whose values the
// image program's answers cannot carry (the probe-wave mode writes its own defocus; generations 0
// and 1 write no Cs and no defocus) is refused before anything runs, not made into a series of
// copies.
TEST_F(TemCommands, ImageLoopMakesADefocusSeriesAndRefusesOneThatCannotVary) {
  write_bump_wave();
  Param_cl& P = form->param_table;
  P.set(18, 300);
  P.set(8, 1.2f);
  P.set(6, 0);
  P.set(22, 0);
  struct refused_case {
    float mode;
    int generation, kind;
    float from, to, step;
  };
  const refused_case refused[] = {
      {-2, 3, 1, -100, 100, 100},  // the probe-wave mode's image step has a defocus of its own
      {-1, 1, 1, -100, 100, 100},  // generation 1 writes no defocus
      {-1, 0, 8, 0.5f, 1.5f, 0.5f}, // nor a Cs
      {-1, 3, 50, 1, 3, 1},        // a slot the image program never reads
      {-2, 3, 22, -10, 0, 5},      // apertures not above 0 are all no aperture
  };
  for (const refused_case& c : refused) {
    P.set(21, c.mode);
    form->edit_options().n_version = c.generation;
    form->loops[0].set(c.kind, c.from, c.to, c.step);
    const float kept = P.get(c.kind);
    const int before = images();
    marvitel::testing::respond_message(ui::mrOk, "the images would be the same: no run");
    const std::string console = run({"Sim_driver", "TEM", "image loop"});
    EXPECT_EQ(images(), before) << c.mode << " " << c.generation << " " << c.kind;
    EXPECT_EQ(P.get(c.kind), kept) << c.kind;
    EXPECT_FALSE(std::filesystem::exists("tem_im1.tif"));
    EXPECT_FALSE(std::filesystem::exists("diario.txt"));
    EXPECT_EQ(console.find("Cs = 0"), std::string::npos) << "the image program ran";
  }

  P.set(21, -1);
  form->edit_options().n_version = 3;
  form->loops[0].set(1, -100, 100, 100);
  const int before = images();
  run({"Sim_driver", "TEM", "image loop"});
  ASSERT_EQ(images(), before + 3);
  // numpy: I = |ifft2(fft2(psi) exp(-i chi))|^2 with chi = pi lambda k^2 (Cs lambda^2 k^2 / 2 - df),
  // lambda = 12.3984244 / sqrt(E (E + 1021.99812)) A at E = 300 kV, Cs = 1.2e7 A, k on the 0.2 x 0.15 A
  // pixels; intensities at (15, 27) (the bump), (15, 20) and (0, 0), and max |I(df) - I(0)|.
  struct expected_image {
    float df, bump, beside, corner, change;
  };
  const expected_image expected[] = {{-100, 1.066435f, 1.065641f, 1.005776f, 0.143537f},
                                     {0, 1.075101f, 1.062079f, 1.004882f, 0.f},
                                     {100, 1.058653f, 1.054372f, 0.986599f, 0.090301f}};
  const immagini& in_focus = form->archive.get_image(before + 1);
  for (int k = 0; k < 3; k++) {
    const immagini& a = form->archive.get_image(before + k);
    const expected_image& e = expected[k];
    EXPECT_NEAR(a.re[15][27], e.bump, 2e-5) << e.df;
    EXPECT_NEAR(a.re[15][20], e.beside, 2e-5) << e.df;
    EXPECT_NEAR(a.re[0][0], e.corner, 2e-5) << e.df;
    EXPECT_NEAR(max_difference(a, in_focus), e.change, 2e-5) << e.df;
  }
  EXPECT_EQ(P.get(1), 100.f);
}

// Each value of an image loop starts the image program, whose work grows with the wave's grid, and
// the command keeps every image: a series of too many values, or too many for the grid, is refused
// before the first run.
TEST_F(TemCommands, ImageLoopBeyondItsBudgetIsRefused) {
  form->param_table.set(21, -1);
  form->edit_options().n_version = 3;
  struct budget_case {
    int side;
    float to;
    const char* why;
  };
  const budget_case cases[] = {
      {32, 2000, "image loop: 2000 values, each a run of the image program: at most 1000: no run"},
      {512, 400, "image loop: 400 images of 512 x 512 points is too long a series"},
  };
  for (const budget_case& c : cases) {
    immagini wave(c.side, c.side, 2);
    wave.set_size(0.1 * c.side, 0.1 * c.side);
    wave.set_param(300, 16);
    wave.write_t32("wav1.tif");
    form->loops[0].set(1, 1, c.to, 1);
    const int before = images();
    marvitel::testing::respond_message(ui::mrOk, c.why);
    run({"Sim_driver", "TEM", "image loop"});
    EXPECT_EQ(images(), before) << c.why;
    EXPECT_FALSE(std::filesystem::exists("TEM1.tif")) << c.why;
    EXPECT_FALSE(std::filesystem::exists("diario.txt")) << c.why;
  }
}
