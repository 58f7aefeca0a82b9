// SPDX-License-Identifier: GPL-3.0-or-later
// "create evl" of the elastic-models window on the thin-foil page: the grid's spacing and
// displacements in angstrom, as its readers take them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "strain/windows/elastic_control.h"
#include "tests/mainwindow/menu_fixture.h"

namespace {

class ThinFoilGrid : public menu_testing::MenuFixture {};

}  // namespace

// The initial fields: a 100 A foil, a 50 A well, 200 A barriers (a period of 250 A), sampled every
// 0.1 x a = 0.565 of the model's nanometres, i.e. 5.65 A. The grid holds 44 nodes of 5.65 A along
// the period (248.6 A) and 18 across the foil (17 steps, from one surface to the other).
TEST_F(ThinFoilGrid, CreateEvlStoresAngstrom) {
  run({"Windows", "elastic models"});
  ASSERT_NE(ela_win, nullptr);
  Tela_win& w = *ela_win;
  w.modelli1->SetActivePageIndex(0);
  w.misfit_set->SetText("1.07");
  ::testing::internal::CaptureStdout();
  w.Button5->Click();
  ::testing::internal::GetCapturedStdout();
  const evl_object& g = form->fe_grid;
  ASSERT_EQ(g.nx, 44);
  ASSERT_EQ(g.ny, 18);
  for (int a = 0; a < 3; a++) EXPECT_NEAR(g.step[a], 5.65, 1e-6) << a;
  EXPECT_NEAR(g.nx * g.step[0], 250.0, 5.65);
  // Displacements are lengths of the same unit: the misfit of 0.07 relaxing over the 50 A well gives
  // lateral displacements of the order of 0.07 x 50 = 3.5 A, below the 7 A of the whole foil width
  // (nanometres would read a tenth of that).
  double largest = 0;
  for (int i = 0; i <= g.nx; i++)
    for (int j = 0; j <= g.ny; j++) largest = std::max(largest, std::fabs(static_cast<double>(g.nodes[i][j][0].ux)));
  EXPECT_GT(largest, 1.0) << largest;
  EXPECT_LT(largest, 7.0) << largest;
}
