// SPDX-License-Identifier: GPL-3.0-or-later
// Simulate > old > translate and prop_step work on the half cells of the column sample's recipe,
// and label their results by the space they are in.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "tests/mainwindow/tem_commands_fixture.h"

namespace {

class OldHalfCells : public tem_testing::TemCommands {};

// The recipe's silicon cell (a = 5.43 A) seen along [110]: the half cell is a / sqrt 2 x a, half
// as deep, 3.83959 x 5.43 x 1.91980 A (closed form).
constexpr double kA = 5.43;
const double kWidth = kA / std::sqrt(2.0), kDepth = kA / (2 * std::sqrt(2.0));

// translate appends the potential (64 x 64 over 3.83959 x 5.43 A) and its shifted transform, whose
// extents are 64 / 3.83959 = 16.6684 and 64 / 5.43 = 11.7864 1/A; the transform was labelled "A".
TEST_F(OldHalfCells, TranslateLabelsItsTransformInReciprocalUnits) {
  const int before = images();
  run({"Simulate", "old", "translate"});
  ASSERT_EQ(images(), before + 2);
  const immagini& real = form->archive.get_image(before);
  const immagini& moved = form->archive.get_image(before + 1);
  EXPECT_NEAR(real.size_x, kWidth, 1e-3);
  EXPECT_NEAR(real.size_y, kA, 1e-3);
  EXPECT_STREQ(real.unit_x, "A");
  EXPECT_NEAR(moved.size_x, 64 / kWidth, 5e-3);
  EXPECT_NEAR(moved.size_y, 64 / kA, 5e-3);
  EXPECT_STREQ(moved.unit_x, "1/A");
  EXPECT_STREQ(moved.unit_y, "1/A");
}

// prop_step ran the outside cell builder, whose answer file has no lattice type: a cubic cell of
// 5.43 x 5.43 A with slices of 2.715 A and that builder's own Debye-Waller factor. It now
// propagates through the recipe's half cells with the factor of the Debye-Waller table.
TEST_F(OldHalfCells, PropagationStepTakesTheRecipesCellAndTheDebyeWallerTable) {
  form->param_table.set(135, 0);
  form->dw_table.set(0.0613, 14);
  const int before = images();
  run({"Simulate", "old", "prop_step"});
  ASSERT_EQ(images(), before + 4);  // both potentials, the probe before and after the step
  for (int k = 0; k < 2; k++) {
    const immagini& cell = form->archive.get_image(before + k);
    EXPECT_NEAR(cell.size_x, kWidth, 1e-3) << k;
    EXPECT_NEAR(cell.size_y, kA, 1e-3) << k;
  }
  std::ifstream file("cella1.dat");
  double ex = 0, ey = 0, ez = 0, occupancy = 0, x = 0, y = 0, dw = 0;
  int count = 0, z = 0;
  file >> ex >> ey >> ez >> count >> z >> occupancy >> x >> y >> dw;
  EXPECT_NEAR(ex, kWidth, 1e-4);
  EXPECT_NEAR(ey, kA, 1e-4);
  EXPECT_NEAR(ez, kDepth, 1e-4);
  EXPECT_EQ(z, 14);
  EXPECT_NEAR(dw, 0.0613, 1e-4);
}

}  // namespace
