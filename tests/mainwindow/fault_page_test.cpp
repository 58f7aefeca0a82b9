// SPDX-License-Identifier: GPL-3.0-or-later
// The stacking-fault page of the elastic-models window: the grid follows the length of the fault
// vector, a vector too short for one node is refused with the grid kept, and the fault vector is
// turned by the exact angle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "strain/windows/elastic_control.h"
#include "tests/mainwindow/menu_fixture.h"

namespace {

class FaultPage : public menu_testing::MenuFixture {
 protected:
  Tela_win& open() {
    run({"Windows", "elastic models"});
    EXPECT_NE(ela_win, nullptr);
    return *ela_win;
  }
  static void click(ui::Button* b) {
    ::testing::internal::CaptureStdout();
    b->Click();
    ::testing::internal::GetCapturedStdout();
  }
};

// a = 5.65 A gives the step 0.565 A; the grid spans 100 |R| on x and y: 53 x 53 x 8 nodes for
// |R| = 0.3 A. The faulted columns (i >= j) carry R (sin theta, 0, cos theta) at every depth.
TEST_F(FaultPage, FaultGridFollowsTheLengthOfTheFaultVector) {
  Tela_win& w = open();
  w.modelli1->SetActivePageIndex(4);
  const struct {
    const char *b, *angle;
    double R, theta;
  } cases[] = {{"-0.3", "30", -0.3, 30.0}, {"0.3", "90", 0.3, 90.0}, {"-0.3", "-45", -0.3, -45.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.b) + " " + c.angle);
    w.bset->SetText(c.b);
    w.angset->SetText(c.angle);
    click(w.Button5);
    const evl_object& g = form->fe_grid;
    ASSERT_EQ(g.nx, 53);
    ASSERT_EQ(g.ny, 53);
    ASSERT_EQ(g.nz, 8);
    const double t = c.theta * M_PI / 180.0;
    for (int k = 0; k < 8; k++) {
      EXPECT_NEAR(g.nodes[40][3][k].ux, c.R * std::sin(t), 1e-7);
      EXPECT_NEAR(g.nodes[40][3][k].uz, c.R * std::cos(t), 1e-7);
      EXPECT_EQ(g.nodes[3][40][k].ux, 0.0f);
      EXPECT_EQ(g.nodes[3][40][k].uz, 0.0f);
    }
  }
}

// R = 0.001 A spans 0.1 A, less than one step: refused by a message, the grid held before (a
// dislocation grid of 21 x 70 x 6 nodes) is kept. R = -0.3 A used to give an empty 0 x 0 x 8 grid.
TEST_F(FaultPage, FaultTooShortForOneNodeIsRefusedAndTheGridKept) {
  Tela_win& w = open();
  w.dim1->SetText("12");
  w.thk_d->SetText("40");
  w.ZDset->SetText("20");
  w.bdir->SetItemIndex(0);
  click(w.Button5);
  const evl_object& g = form->fe_grid;
  ASSERT_EQ(g.nx, 21);
  ASSERT_EQ(g.ny, 70);
  const float kept = g.nodes[5][7][2].ux;
  w.modelli1->SetActivePageIndex(4);
  for (const char* b : {"0.001", "-0.001", "0"}) {
    w.bset->SetText(b);
    marvitel::testing::respond_message(ui::mrOk, "gives no grid");
    click(w.Button5);
    EXPECT_EQ(g.nx, 21) << b;
    EXPECT_EQ(g.ny, 70) << b;
    EXPECT_EQ(g.nz, 6) << b;
    EXPECT_EQ(g.nodes[5][7][2].ux, kept) << b;
  }
}

}  // namespace
