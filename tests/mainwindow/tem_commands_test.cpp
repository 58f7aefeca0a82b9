// SPDX-License-Identifier: GPL-3.0-or-later
// The in-process commands of Simulate (potential, potential2, old > translate, direct_create1), the
// debug steps of Sim_driver through atompot, and the refusals of the autostem and TEM commands that
// leave the archive as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/headless/answers.h"
#include "simulation/suite_run.h"
#include "tem_commands_fixture.h"

namespace mt = marvitel::testing;
using tem_testing::slurp;
using tem_testing::TemCommands;

namespace {

double mean(const immagini& a) {
  double s = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) s += a.re[i][j];
  return s / (a.nx * a.ny);
}

}  // namespace

TEST_F(TemCommands, SimulatePotentialsOfTheHalfCells) {
  const int before = images();
  run({"Simulate", "potential"});
  ASSERT_EQ(images(), before + 2);
  EXPECT_TRUE(std::filesystem::exists("cella1.dat"));
  EXPECT_TRUE(std::filesystem::exists("ans"));
  for (int k = before; k < before + 2; k++) {
    const immagini& p = form->archive.get_image(k);
    EXPECT_EQ(p.nx, 64);
    EXPECT_GT(mean(p), 0);
  }

  // potential2: the first half cell scaled, then band-limited, then the second band-limited.
  run({"Simulate", "potential2"});
  ASSERT_EQ(images(), before + 5);
  const immagini& scaled = form->archive.get_image(before + 2);
  const immagini& limited = form->archive.get_image(before + 3);
  ASSERT_EQ(scaled.nx, 64);
  ASSERT_EQ(limited.nx, 64);
  double differ = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) differ = std::max(differ, std::fabs(double(scaled.re[i][j] - limited.re[i][j])));
  EXPECT_GT(differ, 0);
  // The band limit removes no mean.
  EXPECT_NEAR(mean(limited), mean(scaled), 1e-4 * std::fabs(mean(scaled)));
}

TEST_F(TemCommands, OldTranslateAndDirectCreate) {
  const int before = images();
  run({"Simulate", "old", "direct_create1"});
  EXPECT_TRUE(std::filesystem::exists("cella2.dat"));
  run({"Simulate", "old", "translate"});
  ASSERT_EQ(images(), before + 2);
  EXPECT_EQ(form->pick_mode, -1);
}

TEST_F(TemCommands, DebugStepsThroughAtompotAndTheTotalPotential) {
  run({"Sim_driver", "debug", "create_sample"});
  EXPECT_EQ(slurp("pot2t.sc"), "cella2.dat\npot2t.tif\n64 64\n1 1 1\nn\n");
  EXPECT_TRUE(std::filesystem::exists("cella2.dat"));
  run({"Sim_driver", "debug", "potential"});
  immagini p1, p2;
  ASSERT_EQ(p1.read_t32("pot1t.tif"), 0);
  ASSERT_EQ(p2.read_t32("pot2t.tif"), 0);

  const int before = images();
  for (int squared : {0, 1}) {
    form->edit_options().squlin = squared;
    run({"Sim_driver", "debug", "tot_potential"});
    ASSERT_EQ(images(), before + 1 + squared);
    const immagini& total = form->archive.get_image(before + squared);
    ASSERT_EQ(total.nx, 64);
    for (int i = 0; i < 64; i += 7)
      for (int j = 0; j < 64; j += 5) {
        const double a = p1.re[i][j], b = p2.re[i][j];
        EXPECT_NEAR(total.re[i][j], squared ? a * a + b * b : a + b, 1e-5 * (1 + std::fabs(a) + std::fabs(b)));
      }
  }
}

TEST_F(TemCommands, WriteFilesAsksWhenThermalRunsAreOff) {
  form->edit_options().n_version = 4;
  mt::respond_message(ui::mrNo, "TDS deactivated , proceed anyway?");
  run({"Sim_driver", "debug", "write_files"});
  EXPECT_TRUE(std::filesystem::exists("stem_th"));
  EXPECT_FALSE(std::filesystem::exists("stem_th2"));
  mt::respond_message(ui::mrYes, "TDS deactivated");
  run({"Sim_driver", "debug", "write_files"});
  EXPECT_EQ(slurp("stem_th2").substr(0, 12), "sample2.krk\n");
  // Thermal runs on: no question.
  std::filesystem::remove("stem_th2");
  form->param_table.set(132, 1);
  run({"Sim_driver", "debug", "write_files"});
  EXPECT_TRUE(std::filesystem::exists("stem_th2"));
}

TEST_F(TemCommands, RefusalsAppendNothing) {
  const int before = images();
  // The detector dialog's table holds eleven detectors at most.
  form->param_table.set(150, 12);
  mt::respond_message(ui::mrOk, "at most 11 detectors");
  run({"Sim_driver", "STEM", "autostem"});
  form->param_table.set(150, 1);
  // No exit wave for a new image.
  mt::respond_message(ui::mrOk, "file wav1.tif not found");
  run({"Sim_driver", "TEM", "image"});
  // An image loop that never starts, and one without an exit wave.
  form->loops[0].set(1, 0, 10, 0);
  mt::respond_message(ui::mrOk, "in steps of 0 never ends");
  run({"Sim_driver", "TEM", "image loop"});
  form->loops[0].set(1, 0, 10, 5);
  mt::respond_message(ui::mrOk, "file wav1.tif not found");
  run({"Sim_driver", "TEM", "image loop"});
  EXPECT_FALSE(std::filesystem::exists("diario.txt"));  // a refused loop starts no log
  // Nothing sliced.
  SliceList empty;
  form->edit_supercell() = empty;
  mt::respond_message(ui::mrOk, "change thickness (too low)");
  run({"Sim_driver", "STEM", "autostem"});
  mt::respond_message(ui::mrOk, "sample has not been sliced");
  run({"Sim_driver", "TEM", "autoslice"});
  // Iterator cancelled: nothing runs.
  answer({}, {}, ui::mrCancel);
  run({"Sim_driver", "TEM", "Special", "Iterator"});
  EXPECT_EQ(images(), before);
  EXPECT_FALSE(std::filesystem::exists("tem_ms"));
}
