// SPDX-License-Identifier: GPL-3.0-or-later
// Parameters > beam/det, aberrations "more ...": the aberration dialog opens with what the window's
// fields hold as typed, an Ok without an edit leaves those fields as typed, an edit in the dialog
// comes back into its own field only, and a field that holds no number opens no dialog.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "simulation/windows/aber_form.h"
#include "simulation/windows/cond_form.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class CondAberrations : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    Param_cl& P = form->param_table;
    // A window that Ok accepts: a probe window with an extent, one cell, one configuration.
    const std::pair<int, float> slots[] = {{8, 1.2f}, {1, 400}, {52, 10}, {53, 10}, {50, 1}, {51, 1}, {35, 1},
                                           {14, 0},   {15, 0},  {39, 0}};
    for (auto [slot, v] : slots) P.set(slot, v);
  }
  std::string open(std::function<void(Tcond&)> act, int result) {
    mt::respond_modal<Tcond>("cond", act, result);
    return run({"Parameters", "beam/det"});
  }
  float slot(int s) const { return form->param_table.get(s); }
};

}  // namespace

TEST_F(CondAberrations, DialogOpensWithTheTypedValuesAndOkWithoutAnEditKeepsThem) {
  std::string seen;
  open(
      [&](Tcond& w) {
        w.Csset->user_set_text("2.5");
        w.df_set->user_set_text("-77");
        w.stig1->user_set_text("3.5");
        mt::respond_modal<TAber>("Aber", [&](TAber& a) {
          // Cs of 2.5 mm is 2.5e7 A in the dialog's C3 field.
          seen = a.C4->Text() + "|" + a.C2->Text() + "|" + a.A2->Text();
        });
        w.Button22->Click();
        EXPECT_EQ(w.Csset->Text(), "2.5");
        EXPECT_EQ(w.df_set->Text(), "-77");
        EXPECT_EQ(w.stig1->Text(), "3.5");
      },
      ui::mrOk);
  EXPECT_EQ(seen, "2.5e+07|   -77|   3.5");
  EXPECT_FLOAT_EQ(slot(8), 2.5f);
  EXPECT_FLOAT_EQ(slot(1), -77);
  EXPECT_FLOAT_EQ(slot(14), 3.5f);
}

// An edit in the dialog is stored by its Ok and shown in its field; the other typed fields stay.
// Cancelling the window then keeps only what the dialog stored.
TEST_F(CondAberrations, AnEditInTheDialogReplacesOnlyItsField) {
  open(
      [](Tcond& w) {
        w.Csset->user_set_text("2.5");
        w.df_set->user_set_text("-77");
        mt::respond_modal<TAber>("Aber", [](TAber& a) { a.C6->user_set_text("3e7"); });  // C5 of 3 mm
        w.Button22->Click();
        EXPECT_EQ(w.objC5->Text(), "3");
        EXPECT_EQ(w.Csset->Text(), "2.5");
        EXPECT_EQ(w.df_set->Text(), "-77");
      },
      ui::mrCancel);
  EXPECT_FLOAT_EQ(slot(39), 3);
  EXPECT_FLOAT_EQ(slot(8), 1.2f);
  EXPECT_FLOAT_EQ(slot(1), 400);
}

TEST_F(CondAberrations, AFieldThatIsNoNumberOpensNoDialog) {
  open(
      [](Tcond& w) {
        w.Csset->user_set_text("2.5x");
        mt::respond_message(ui::mrOk, "Cs (mm)");
        w.Button22->Click();
        EXPECT_EQ(w.aber_dialog, nullptr);
      },
      ui::mrCancel);
  EXPECT_FLOAT_EQ(slot(8), 1.2f);
}
