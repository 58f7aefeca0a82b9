// SPDX-License-Identifier: GPL-3.0-or-later
// Parameters > scanning and the aberration dialog closed with Ok and no edit leave every slot of the
// table bit-identical, also slots that their controls show rounded (whole counts, check boxes, the
// order of the stacking sequence, the vortex charge). An edited control stores what it shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/scannings.h"
#include "simulation/windows/aber_form.h"
#include "simulation/windows/cond_form.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class OkWithoutEdit : public menu_testing::MenuFixture {
 protected:
  Param_cl& P() { return form->param_table; }
  std::vector<float> table() {
    std::vector<float> v;
    for (int k = 0; k < 140; k++) v.push_back(P().get(k));
    return v;
  }
};

// Every slot the scanning window shows holds the same many-digit value (slot 53, the probe extent,
// stays below the 5.653 A at which an edit of Y to is pulled back).
TEST_F(OkWithoutEdit, ScanningKeepsEverySlot) {
  for (float value : {1.23456789f, 0.000123456f}) {
    SCOPED_TRACE(value);
    for (int s : {125, 126, 127, 128, 129, 130, 131, 60, 61, 62, 63, 64, 65, 40, 41}) P().set(s, value);
    P().set(129, 3 * value > 1 ? 3 * value : 1.5f);  // counts read by Ok must be at least 1
    P().set(130, 3 * value > 1 ? 3 * value : 1.5f);
    P().set(61, 1.75f);
    P().set(41, 2.5f);
    const std::vector<float> before = table();
    mt::respond_modal<Tscannings>("scannings", [](Tscannings& s) {
      // Browsing the order and the dimension and bringing them back is no edit.
      const int order = s.seq_opt1->ItemIndex();
      s.seq_opt1->SetItemIndex(order == 2 ? 0 : 2);
      s.seq_opt1->SetItemIndex(order);
      s.dime1_2->SetChecked(!s.dime1_2->Checked());
      s.dime1_2->SetChecked(!s.dime1_2->Checked());
    }, ui::mrOk);
    run({"Parameters", "scanning"});
    const std::vector<float> after = table();
    for (int k = 0; k < 140; k++) EXPECT_EQ(after[k], before[k]) << "slot " << k;
  }
  // An edit stores what the control shows: the check box as 0, the count as typed.
  P().set(131, 1.23456789f);
  mt::respond_modal<Tscannings>("scannings", [](Tscannings& s) {
    s.dime1_2->SetChecked(false);
    s.nsc_y->user_set_text("7");
  }, ui::mrOk);
  run({"Parameters", "scanning"});
  EXPECT_EQ(P().get(131), 0.0f);
  EXPECT_EQ(P().get(130), 7.0f);
}

// The sequence slot refused by Ok names the slot; the table stays.
TEST_F(OkWithoutEdit, ScanningRefusesNoOrderNamingItsSlot) {
  P().set(40, -1);
  const std::vector<float> before = table();
  mt::respond_modal<Tscannings>("scannings", [](Tscannings& s) {
    mt::respond_message(ui::mrOk, "(slot 40)");
    s.Button1->Click();
  }, ui::mrCancel);
  run({"Parameters", "scanning"});
  EXPECT_EQ(table(), before);
}

// The vortex charge (slot 105) shows as a whole number in its spin: Ok without an edit keeps
// 1.23456789; a changed spin stores its value.
TEST_F(OkWithoutEdit, AberrationsKeepTheVortexCharge) {
  P().set(18, 200);
  for (float value : {1.23456789f, 0.000123456f}) {
    SCOPED_TRACE(value);
    P().set(105, value);
    const std::vector<float> before = table();
    mt::respond_modal<Tcond>("cond", [](Tcond& w) {
      mt::respond_modal<TAber>("Aber", [](TAber&) {}, ui::mrOk);
      w.Button22->Click();
    }, ui::mrCancel);
    run({"Parameters", "beam/det"});
    EXPECT_EQ(P().get(105), value);
    const std::vector<float> after = table();
    for (int k = 0; k < 140; k++) EXPECT_EQ(after[k], before[k]) << "slot " << k;
  }
  mt::respond_modal<Tcond>("cond", [](Tcond& w) {
    mt::respond_modal<TAber>("Aber", [](TAber& a) { a.topo1->SetValue(3); }, ui::mrOk);
    w.Button22->Click();
  }, ui::mrCancel);
  run({"Parameters", "beam/det"});
  EXPECT_EQ(P().get(105), 3.0f);
}

}  // namespace
