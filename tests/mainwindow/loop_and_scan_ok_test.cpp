// SPDX-License-Identifier: GPL-3.0-or-later
// Ok of Parameters > loop and Parameters > scanning: a swept temperature needs a positive step like
// any other slot, and a stored line-scan set-up closes with Ok as it stands.
#include <gtest/gtest.h>

#include <string>

#include "mainwindow/loopcntr.h"
#include "mainwindow/scannings.h"
#include "menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class LoopAndScanOk : public menu_testing::MenuFixture {
 protected:
  Param_cl& P() { return form->param_table; }
};

}  // namespace

// Loop variable 1 on slot 0 (its start-up kind) or loop variable 2 on slot 0: a step of 0 or
// below never reaches the final value, so Ok refuses it and no loop changes.
TEST_F(LoopAndScanOk, SweptTemperatureNeedsAPositiveStep) {
  struct Case {
    const char* field;
    const char* step;
  } cases[] = {{"v2", "-5"}, {"v2", "0"}, {"w2", "0"}, {"w2", "-1"}};
  for (const Case& c : cases) {
    form->loops[0].set(0, 300, 301, 10);
    form->loops[1].set(0, 1, 1, 100);
    mt::respond_modal<Tloopcntr>(
        "loopcntr",
        [&c](Tloopcntr& l) {
          ASSERT_EQ(l.scanv_set->ItemIndex(), 0);
          ASSERT_EQ(l.scanv_set2->ItemIndex(), 0);
          static_cast<ui::Edit*>(l.FindComponent(c.field))->user_set_text(c.step);
          mt::respond_message(ui::mrOk, "must be above 0");
          l.Button1->Click();
          EXPECT_EQ(l.ModalResult(), ui::mrNone) << c.field << " " << c.step;
        },
        ui::mrCancel);
    run({"Parameters", "loop"});
    float from, to, step;
    form->loops[0].get_range(from, to, step);
    EXPECT_EQ(step, 10.f) << c.field << " " << c.step;
    form->loops[1].get_range(from, to, step);
    EXPECT_EQ(step, 100.f) << c.field << " " << c.step;
  }
  // A positive step on the temperature is taken.
  mt::respond_modal<Tloopcntr>("loopcntr", [](Tloopcntr& l) { l.v2->user_set_text("5"); }, ui::mrOk);
  run({"Parameters", "loop"});
  float from, to, step;
  form->loops[0].get_range(from, to, step);
  EXPECT_EQ(form->loops[0].get_kind(), 0);
  EXPECT_EQ(step, 5.f);
}

// A stored line scan (slot 131 = 1) shows Nx disabled, whatever slot 129 holds (0 included); the
// plot step of slot 61 may be 0 (waves of the last slice only); the number of potentials is
// disabled for the single-block sequence (slot 40 = 2) and may hold 0. Ok with no edit closes the
// dialog without a message and leaves every slot as it was.
TEST_F(LoopAndScanOk, StoredLineScanClosesWithOkUnchanged) {
  struct Case {
    float nx, every, sequence, potentials;
  } cases[] = {{0, 0, 0, 52}, {0, 1, 0, 52}, {5, 0, 0, 52}, {0, 2, 2, 0}};
  for (const Case& c : cases) {
    const std::pair<int, float> slots[] = {{131, 1},  {129, c.nx}, {61, c.every}, {40, c.sequence}, {41, c.potentials},
                                           {130, 16}, {125, 0},    {126, 0},      {127, 0},         {128, 5.653f}};
    for (auto [slot, v] : slots) P().set(slot, v);
    int result = -1;
    mt::respond_modal<Tscannings>(
        "scannings",
        [&result](Tscannings& s) {
          EXPECT_FALSE(s.nsc_x->Enabled());
          s.Button1->Click();
          result = s.ModalResult();
        },
        ui::mrCancel);
    run({"Parameters", "scanning"});
    EXPECT_EQ(result, ui::mrOk) << c.nx << " " << c.every << " " << c.potentials;
    for (auto [slot, v] : slots) EXPECT_EQ(P().get(slot), v) << "slot " << slot;
  }
}

// An enabled Nx of 0 (an image scan) is still refused, naming the field; nothing is stored. Once
// the box is checked Nx is disabled, and Ok stores the line scan without reading it.
TEST_F(LoopAndScanOk, EnabledNxOfZeroIsRefusedAndALineScanSkipsIt) {
  P().set(131, 0);
  P().set(129, 0);
  P().set(130, 8);
  mt::respond_modal<Tscannings>(
      "scannings",
      [](Tscannings& s) {
        ASSERT_TRUE(s.nsc_x->Enabled());
        s.nsc_y->user_set_text("24");
        mt::respond_message(ui::mrOk, "Nx (slot 129)");
        s.Button1->Click();
        EXPECT_EQ(s.ModalResult(), ui::mrNone);
      },
      ui::mrCancel);
  run({"Parameters", "scanning"});
  EXPECT_EQ(P().get(130), 8.f);
  mt::respond_modal<Tscannings>(
      "scannings",
      [](Tscannings& s) {
        s.dime1_2->SetChecked(true);
        s.nsc_y->user_set_text("24");
      },
      ui::mrOk);
  run({"Parameters", "scanning"});
  EXPECT_EQ(P().get(131), 1.f);
  EXPECT_EQ(P().get(130), 24.f);
  EXPECT_EQ(P().get(129), 0.f);
}
