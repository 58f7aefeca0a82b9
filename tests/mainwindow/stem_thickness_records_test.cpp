// SPDX-License-Identifier: GPL-3.0-or-later
// Thickness records of the in-process configurations scan (Simulate > old > singleSTEM with the
// thickness series on): each record lies at the thickness loop variable 4 asks for, says so in its
// header, and equals the scan of a sample that thick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "sample/reticolo.h"
#include "../support/form_fixture.h"

namespace {

class ThicknessRecords : public testforms::FormTest {
 protected:
  // GaAs column sample (a = 5.6533 A along [110]: half cells dz = a / (2 sqrt 2) = 1.99876 A, so
  // periods of two slices of 3.99752 A), scanned 3 x 3 over 2 x 2 A with a 64 x 64 probe and no
  // thermal displacements, so that every configuration is alike and runs repeat exactly.
  void gaas_column() {
    Sample_cl1& s = form->sample_recipe;
    s.lattice.copy_from(builtin_lattice(0));
    s.set_cell_text("Ga As Ga As ", 0);
    s.set_cell_text("Ga As Ga As ", 1);
    const std::pair<int, float> slots[] = {{7, 5.6533f}, {56, 64}, {54, 64}, {55, 64}, {52, 7.995f}, {53, 22.6132f},
                                           {50, 2},      {51, 2},  {18, 200}, {8, 0},  {1, 0},       {11, 0},
                                           {6, 20},      {4, 10},  {5, 20},   {3, 1},  {41, 2},      {132, 0},
                                           {125, 0},     {126, 2}, {127, 0},  {128, 2}, {129, 3},    {130, 3},
                                           {131, 0},     {39, 0},  {60, 0}};
    for (auto [slot, v] : slots) form->param_table.set(slot, v);
  }
  immagini scan(float thickness) {
    form->param_table.set(2, thickness);
    ui::MenuItem* m = form->MainMenu1->find_item("singleSTEM1");
    EXPECT_NE(m, nullptr);
    if (m != nullptr) m->Click();
    return form->archive.get_arg(1);
  }
};

}  // namespace

// 40 A hold 10 periods (40 / 3.99752 = 10.006). Records from 8 A every 8 A: 8, 16, 24, 32 and
// 40 A, that is 2, 4, 6, 8 and 10 periods (8 / 3.99752 = 2.001, and so on), 4, 8, 12, 16 and 20
// slices in word 29 (the records once fell one period early, at 4, 12, 20, 28 and 36 A).
TEST_F(ThicknessRecords, RecordsLieAtTheAskedThicknessesAndEqualThinnerScans) {
  gaas_column();
  form->loops[3].set(1, 8, 40, 8);
  const immagini exit_face = scan(40);
  stem_cl& d = form->stem_driver;
  ASSERT_EQ(d.grids.size(), 6u);  // five records and the exit face
  EXPECT_EQ(d.record_count, 5);
  const float slices[5] = {4, 8, 12, 16, 20};
  immagini records[5];
  for (int r = 0; r < 5; r++) {
    d.to_image(records[r], r);
    EXPECT_FLOAT_EQ(records[r].params[29], slices[r]) << "record " << r;
  }
  EXPECT_FLOAT_EQ(exit_face.params[29], 20.f);
  // Plain scans (no series) of 8 and 24 A give the records 0 and 2; the last record is the exit face.
  form->loops[3].set(0, 8, 40, 8);
  const immagini thin = scan(8);
  const immagini mid = scan(24);
  EXPECT_FLOAT_EQ(thin.params[29], 4.f);
  EXPECT_FLOAT_EQ(mid.params[29], 12.f);
  double change = 0;
  for (int i = 0; i < thin.nx; i++)
    for (int j = 0; j < thin.ny; j++) {
      EXPECT_NEAR(records[0].re[i][j], thin.re[i][j], 1e-5 * std::fabs(thin.re[i][j])) << i << " " << j;
      EXPECT_NEAR(records[2].re[i][j], mid.re[i][j], 1e-5 * std::fabs(mid.re[i][j])) << i << " " << j;
      EXPECT_NEAR(records[4].re[i][j], exit_face.re[i][j], 1e-6 * std::fabs(exit_face.re[i][j])) << i << " " << j;
      change = std::max(change, std::fabs(double(mid.re[i][j]) - thin.re[i][j]) / thin.re[i][j]);
    }
  EXPECT_GT(change, 0.01) << "the thickness shows in the signal";
}

// Thicknesses that are no whole number of periods take the periods they hold, as a scan of that
// thickness does: 10 periods in 40 A; from 6 A every 10 A asks 6, 16, 26 and 36 A, that is 1, 4,
// 6 and 9 periods (6 / 3.99752 = 1.50, 26 / 3.99752 = 6.50, 36 / 3.99752 = 9.006). A step below a
// period records every period from the first one reached; a start below one period has none there;
// no record lies beyond the thickness of the sample.
TEST_F(ThicknessRecords, UnevenThicknessesTakeTheWholePeriodsTheyHold) {
  gaas_column();
  form->param_table.set(2, 40);
  const struct {
    float from, step;
    std::vector<int> periods;
  } cases[] = {{6, 10, {1, 4, 6, 9}},
               {10, 0.5f, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
               {1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
               {2, 20, {5}},  // 2 A holds no period, 22 A 5.5; 42 A lies beyond the 40 A
               {50, 8, {}}};
  stem_cl& d = form->stem_driver;
  for (const auto& c : cases) {
    form->loops[3].set(1, c.from, 100, c.step);
    ASSERT_EQ(d.setup_scan(), 0);
    EXPECT_EQ(d.record_periods, c.periods) << c.from << " " << c.step;
    EXPECT_EQ(d.grids.size(), c.periods.size() + 1);
  }
}
