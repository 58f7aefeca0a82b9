// SPDX-License-Identifier: GPL-3.0-or-later
// The thickness series of loop variable 4 read in angstrom by the autostem answers as by the
// in-process scan: records at the thicknesses asked (the whole supercells or periods they hold),
// each equal to a plain run that thick, and the command's image the exit face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tem_commands_fixture.h"

using tem_testing::slurp;
using tem_testing::TemCommands;

namespace {

immagini read(const std::string& name) {
  immagini image;
  EXPECT_EQ(image.read_t32(name.c_str()), 0) << name;
  return image;
}

std::string record_file(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "detected%06d.tif", k);
  return name;
}

}  // namespace

// Si supercell of 5.43 A (two slices of 2.715 A), 40 A thick: 7 whole supercells (38.01 A). The
// series from 8 A every 8 A asks 8, 16, 24 and 32 A (and 40 A, which holds the whole stack), which
// hold 1, 2, 4 and 5 supercells (8 / 5.43 = 1.47, 16 / 5.43 = 2.95, 24 / 5.43 = 4.42, 32 / 5.43 = 5.89): 2, 4, 8
// and 10 slices, then the exit face at 14. (Read as a count of 8 records the step put them at
// k 38.01 / 8 A.) The in-process scan reads the series in A as well.
TEST_F(TemCommands, ThicknessSeriesRecordsTheAskedThicknessesOnBothPaths) {
  form->edit_options().n_version = 3;
  form->param_table.set(2, 40);
  form->loops[3].set(1, 8, 100, 8);
  const int before = images();
  run({"Sim_driver", "STEM", "autostem"});
  ASSERT_EQ(images(), before + 1);
  const std::string answers = slurp("stem_th2");
  // Five records, the four thicknesses before the exit face in whole supercells of 5.43 A.
  const size_t at = answers.find("n\n5\n");
  ASSERT_NE(at, std::string::npos) << answers;
  const double listed[4] = {5.43, 10.86, 21.72, 27.15};
  const char* p = answers.c_str() + at + 4;
  for (double t : listed) {
    char* end = nullptr;
    EXPECT_NEAR(std::strtod(p, &end), t, 1e-9) << answers;
    p = end;
  }
  EXPECT_EQ(std::string(p, 10), " detected\n");
  const int slices[5] = {2, 4, 8, 10, 14};
  std::vector<immagini> records;
  for (int k = 0; k < 5; k++) {
    records.push_back(read(record_file(k)));
    EXPECT_FLOAT_EQ(records.back().params[29], static_cast<float>(slices[k])) << "record " << k;
  }
  // The image the command appends is the exit face of the first ring.
  const immagini& appended = form->archive.get_image(before);
  EXPECT_FLOAT_EQ(appended.params[29], 14.f);
  for (int i = 0; i < appended.nx; i++)
    for (int j = 0; j < appended.ny; j++) EXPECT_EQ(appended.re[i][j], records[4].re[i][j]);

  // Plain runs 16 and 32 A thick (no series) give records 1 and 3.
  form->loops[3].set(0, 8, 100, 8);
  for (const auto& [thickness, record] : {std::pair{16.f, 1}, std::pair{32.f, 3}}) {
    form->param_table.set(2, thickness);
    const int count = images();
    run({"Sim_driver", "STEM", "autostem"});
    ASSERT_EQ(images(), count + 1) << thickness;
    const immagini& plain = form->archive.get_image(count);
    EXPECT_FLOAT_EQ(plain.params[29], static_cast<float>(slices[record])) << thickness;
    double change = 0;
    for (int i = 0; i < plain.nx; i++)
      for (int j = 0; j < plain.ny; j++) {
        EXPECT_NEAR(plain.re[i][j], records[record].re[i][j], 1e-6 * std::fabs(plain.re[i][j]) + 1e-9)
            << thickness << " " << i << " " << j;
        change = std::max(change, std::fabs(double(plain.re[i][j]) - records[4].re[i][j]));
      }
    EXPECT_GT(change, 0) << "a thinner run differs from the exit face";
  }

  // The in-process scan of the column sample (silicon along [110], periods of two 1.9198 A half
  // cells) reads the same series in A: 8, 16, 24, 32 and 40 A hold 2, 4, 6, 8 and 10 periods of
  // 3.8396 A (8 / 3.8396 = 2.08, 16 / 3.8396 = 4.17, 24 / 3.8396 = 6.25, 32 / 3.8396 = 8.33,
  // 40 / 3.8396 = 10.42, the exit face of the 40 A it scans).
  form->param_table.set(2, 40);
  form->param_table.set(135, 0);
  form->param_table.set(52, 3.8395963f);
  form->param_table.set(126, 3.8f);
  form->loops[3].set(1, 8, 100, 8);
  stem_cl& d = form->stem_driver;
  ASSERT_EQ(d.setup_scan(), 0);
  ASSERT_NEAR(2 * d.dz, 3.8396, 1e-3);
  EXPECT_EQ(d.record_periods, (std::vector<int>{2, 4, 6, 8, 10}));
}

// A series past what the program records (at most 9999 thicknesses before the exit face) is
// refused before "stem_th2" is written; a step of 0 asks the first thickness alone.
TEST_F(TemCommands, ThicknessSeriesOfOneValueAndBeyondTheProgram) {
  form->edit_options().n_version = 3;
  form->param_table.set(2, 20);  // 3 supercells
  form->loops[3].set(1, 12, 100, 0);
  ASSERT_EQ(form->write_stem_th2(1), 0);
  EXPECT_NE(slurp("stem_th2").find("n\n2\n10.86 detected\n"), std::string::npos) << slurp("stem_th2");
  // 60000 A hold 11049 supercells: records every supercell from 1 A would be 11048; 1e8 A, about
  // 1.8e7 supercells, is refused as soon (the list is not made).
  form->param_table.set(2, 60000);
  form->loops[3].set(1, 1, 100, 1);
  std::filesystem::remove("stem_th2");
  marvitel::testing::respond_message(ui::mrOk, "at most 9999 can be recorded");
  EXPECT_EQ(form->write_stem_th2(1), -3);
  EXPECT_FALSE(std::filesystem::exists("stem_th2"));
  form->param_table.set(2, 1e8f);
  marvitel::testing::respond_message(ui::mrOk, "at most 9999 can be recorded");
  EXPECT_EQ(form->write_stem_th2(1), -3);
  EXPECT_FALSE(std::filesystem::exists("stem_th2"));
}

// The stemslic answer carries the thickness step of the series in A with its digits (the program
// records every that many A): 2.5, where the truncated step said 2; 0 without a series.
TEST_F(TemCommands, StemslicAnswerCarriesTheThicknessStepInAngstrom) {
  form->edit_options().n_version = 2;
  form->loops[2].set(0, 33, 200, 5.82f);
  form->loops[3].set(1, 1, 20, 2.5f);
  ASSERT_EQ(form->write_stem_th(2), 0);
  EXPECT_NE(slurp("stem_th").find("n\n2.5\n1\n"), std::string::npos) << slurp("stem_th");
  form->loops[3].set(0, 1, 20, 2.5f);
  ASSERT_EQ(form->write_stem_th(2), 0);
  EXPECT_NE(slurp("stem_th").find("n\n0\n1\n"), std::string::npos) << slurp("stem_th");
}
