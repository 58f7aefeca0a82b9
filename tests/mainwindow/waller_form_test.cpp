// SPDX-License-Identifier: GPL-3.0-or-later
// Parameters > Debye Waller: the per-element edits and their read-outs, the table commands, load
// and save, Ok and Cancel, and the slice generator's "DWmask" opening the same dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/slic_gen.h"
#include "simulation/windows/waller_form.h"
#include "../support/file_text.h"
#include "../support/form_fixture.h"

namespace mt = marvitel::testing;

namespace {

using testfiles::slurp;

class WallerDialog : public testforms::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // The built-in default for every element, whatever the standard table of the suite folder holds.
    for (int z = 1; z < waller_cl::table_size; z++) form->dw_table.set(waller_cl::default_value, z);
  }
  // Runs Parameters > Debye Waller with `act` done on the dialog, then presses `result`.
  void run(std::function<void(Twaller_form&)> act, int result) {
    mt::respond_modal<Twaller_form>("waller_form", act, result);
    form->DebyeWaller1Click(nullptr);
  }
};

}  // namespace

TEST_F(WallerDialog, TypedDisplacementShowsBAndUAndOkStoresIt) {
  run(
      [](Twaller_form& w) {
        w.setz->SetValue(14);
        w.walset->SetFocus();
        w.walset->user_set_text("0.1");
        EXPECT_EQ(w.BVAL->Text(), "0.790");
        EXPECT_EQ(w.tredu->Text(), "0.173");
        // Typing in <u> recomputes both read-outs from <x>.
        w.tredu->user_set_text("0.5");
        EXPECT_EQ(w.tredu->Text(), "0.173");
      },
      ui::mrOk);
  EXPECT_DOUBLE_EQ(form->dw_table.get(14), 0.1);
  EXPECT_DOUBLE_EQ(form->dw_table.get(6), 0.05);
}

TEST_F(WallerDialog, CancelLeavesTheTableAndZeroChangesNothing) {
  run(
      [](Twaller_form& w) {
        w.setz->SetValue(79);
        w.walset->user_set_text("0.2");
        w.Button5->Click();  // equalize
      },
      ui::mrCancel);
  EXPECT_DOUBLE_EQ(form->dw_table.get(79), 0.05);
  EXPECT_DOUBLE_EQ(form->dw_table.get(1), 0.05);

  form->dw_table.set(0.07, 26);
  run(
      [](Twaller_form& w) {
        EXPECT_EQ(w.setz->Value(), 0);
        w.walset->user_set_text("0.3");
        w.Button4->Click();  // set
        w.Button8->Click();  // reset
        for (int z = 1; z < waller_cl::table_size; z++) EXPECT_DOUBLE_EQ(w.table.get(z), z == 26 ? 0.07 : 0.05) << z;
        // reset of a real element brings back the main window's value
        w.setz->SetValue(26);
        w.walset->user_set_text("0.4");
        EXPECT_DOUBLE_EQ(w.table.get(26), 0.4);
        w.Button8->Click();
        EXPECT_DOUBLE_EQ(w.table.get(26), 0.07);
        EXPECT_EQ(w.walset->Text(), "0.07");
      },
      ui::mrOk);
  EXPECT_DOUBLE_EQ(form->dw_table.get(26), 0.07);
}

TEST_F(WallerDialog, SymbolAndSpinArrowsSelectTheElement) {
  form->dw_table.set(0.12, 14);
  run(
      [](Twaller_form& w) {
        w.setmat->SetFocus();
        w.setmat->user_set_text("si");
        EXPECT_EQ(w.setmat->Text(), "Si");
        w.walset->SetFocus();  // leaving the symbol selects it
        EXPECT_EQ(w.setz->Value(), 14);
        EXPECT_EQ(w.walset->Text(), "0.12");
        w.setz->user_step(true);  // the arrow shows phosphorus
        EXPECT_EQ(w.setmat->Text(), "P");
        EXPECT_EQ(w.walset->Text(), "0.05");
      },
      ui::mrCancel);
}

// Z typed by keyboard loads its element as the arrows do, and Tab through the empty symbol field
// keeps it: the <x> typed then is Si's. Browsing with the arrows and Ok without an edit store the
// entries bit for bit (once they were shown and stored to 4 decimals: 4e-05 became 0).
TEST_F(WallerDialog, TypedZAndBrowsingKeepEveryEntry) {
  form->dw_table.set(0.07689, 14);
  run(
      [](Twaller_form& w) {
        w.setz->SetFocus();
        w.setz->user_set_text("14");
        EXPECT_EQ(w.setmat->Text(), "Si");
        EXPECT_EQ(w.walset->Text(), "0.07689");
        w.setmat->SetText("");
        w.setmat->SetFocus();
        w.walset->SetFocus();  // Tab on through the empty symbol
        EXPECT_EQ(w.setz->Value(), 14);
        w.walset->user_set_text("0.0999");
      },
      ui::mrOk);
  EXPECT_DOUBLE_EQ(form->dw_table.get(14), 0.0999);
  EXPECT_DOUBLE_EQ(form->dw_table.get(1), 0.05);

  const std::pair<int, double> entries[] = {{3, 4e-05}, {29, 0.083462}, {79, 0.123456789}};
  for (auto [z, v] : entries) form->dw_table.set(v, z);
  run(
      [](Twaller_form& w) {
        w.setz->SetValue(2);
        for (int k = 0; k < 80; k++) w.setz->user_step(true);
        for (int k = 0; k < 80; k++) w.setz->user_step(false);
      },
      ui::mrOk);
  for (auto [z, v] : entries) EXPECT_EQ(form->dw_table.get(z), v) << z;
  EXPECT_EQ(form->dw_table.get(14), 0.0999);
}

TEST_F(WallerDialog, LoadSaveAndDefault) {
  std::ofstream("two.dw") << "6 0.08\n14 0.1\n";
  std::ofstream("empty.dw") << "";
  form->dw_table.set(0.09, 79);
  run(
      [](Twaller_form& w) {
        mt::respond_open_file("two.dw");
        w.Button6->Click();
        EXPECT_DOUBLE_EQ(w.table.get(6), 0.08);
        EXPECT_DOUBLE_EQ(w.table.get(14), 0.1);
        EXPECT_DOUBLE_EQ(w.table.get(79), 0.09);  // untouched by the file
        // A file without a pair is said so, and the table stays.
        mt::respond_open_file("empty.dw");
        mt::respond_message(ui::mrOk, "the file holds no pair of atomic number and displacement");
        w.Button6->Click();
        EXPECT_DOUBLE_EQ(w.table.get(6), 0.08);
        EXPECT_EQ(w.OpenDW->Filter(), "Debye Waller file|*.dw");
        mt::respond_save_file("out.dw");
        w.Button7->Click();
        // No standard table in this folder or in the suite's: the message, the copy as it was.
        mt::respond_message(ui::mrOk, "debye waller std file not found");
        const std::string saved = std::getenv("DOZERU");
        unsetenv("DOZERU");
        w.Button2->Click();
        setenv("DOZERU", saved.c_str(), 1);
        EXPECT_DOUBLE_EQ(w.table.get(6), 0.08);
      },
      ui::mrOk);
  const std::string out = slurp("out.dw");
  for (const char* line : {"\n6 0.08\n", "\n14 0.1\n", "\n79 0.09\n", "\n8 0.05\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_DOUBLE_EQ(form->dw_table.get(6), 0.08);

  // A table equal to the defaults saves every element, and loading it restores them.
  run(
      [](Twaller_form& w) {
        w.walset->user_set_text("0.05");
        w.Button5->Click();
        mt::respond_save_file("defaults.dw");
        w.Button7->Click();
        w.walset->user_set_text("0.3");
        w.Button5->Click();
        mt::respond_open_file("defaults.dw");
        w.Button6->Click();
        EXPECT_DOUBLE_EQ(w.table.get(6), 0.05);
        // "equalize" of a text that is no number: the message, nothing changed.
        w.walset->user_set_text("abc");
        mt::respond_message(ui::mrOk, "DW disp <x> A: \"abc\" is not a number; nothing was changed");
        w.Button5->Click();
        EXPECT_DOUBLE_EQ(w.table.get(6), 0.05);
      },
      ui::mrCancel);
}

// The negative marker (the element follows slot 26) can be typed and Ok takes it, also when a
// loaded table shows it (Ok once refused "-1" with "give a number from 0 to 1" and stayed open);
// load and Default show the new entry of the element shown (they once kept the old text).
TEST_F(WallerDialog, TheSlot26MarkerIsTakenAndLoadAndDefaultShowTheNewEntry) {
  std::ofstream("marker.dw") << "14 -1\n6 0.07\n";
  std::ofstream("waller_std.dat") << "14 0.0075\n";
  run(
      [](Twaller_form& w) {
        w.setz->SetValue(14);
        mt::respond_open_file("marker.dw");
        w.Button6->Click();
        EXPECT_EQ(w.walset->Text(), "-1");
        EXPECT_EQ(w.BVAL->Text(), "slot 26");
        w.Button2->Click();  // Default
        EXPECT_EQ(w.walset->Text(), "0.0075");
        w.walset->user_set_text("-0.5");
        EXPECT_DOUBLE_EQ(w.table.get(14), -0.5);
      },
      ui::mrOk);
  EXPECT_DOUBLE_EQ(form->dw_table.get(14), -0.5);
  run(
      [](Twaller_form& w) {
        w.setz->SetValue(14);
        mt::respond_open_file("marker.dw");
        w.Button6->Click();
      },
      ui::mrOk);
  EXPECT_DOUBLE_EQ(form->dw_table.get(14), -1);
  EXPECT_DOUBLE_EQ(form->dw_table.get(6), 0.07);
}

// "Default" after "equalize": the standard table, every element it does not list at 0.05.
TEST_F(WallerDialog, DefaultAfterEqualizeGivesTheStandardTableBack) {
  std::ofstream("waller_std.dat") << "6 0.042108\n79 0.088614";
  run(
      [](Twaller_form& w) {
        w.walset->user_set_text("0.2");
        w.Button5->Click();
        w.Button2->Click();
        EXPECT_DOUBLE_EQ(w.table.get(1), 0.05);  // H
        EXPECT_DOUBLE_EQ(w.table.get(6), 0.042108);
        EXPECT_DOUBLE_EQ(w.table.get(79), 0.088614);  // the last line, no line feed
      },
      ui::mrOk);
  EXPECT_DOUBLE_EQ(form->dw_table.get(1), 0.05);
}

TEST_F(WallerDialog, SliceGeneratorMaskOpensTheDialog) {
  auto* g = new Tslic_gen(&::Application);
  mt::respond_modal<Twaller_form>("waller_form", [](Twaller_form& w) { w.setz->SetValue(8), w.walset->user_set_text("0.2"); },
                                  ui::mrOk);
  g->Button49->Click();
  EXPECT_DOUBLE_EQ(form->dw_table.get(8), 0.2);
  g->Free();
}

// A displacement that is not a number, typed, equalized or read from a table file, left NaN in the
// table and made every simulated potential of the element NaN; the entries keep their values.
TEST_F(WallerDialog, DisplacementsThatAreNotNumbersAreNotStored) {
  std::ofstream("nan.dw") << "31 nan\n33 0.07\n";
  form->dw_table.set(0.06, 31);
  const double arsenic = form->dw_table.get(33);
  run(
      [](Twaller_form& w) {
        w.setz->SetValue(31);
        w.walset->SetFocus();
        w.walset->user_set_text("nan");
        w.walset->user_set_text("inf");
        mt::respond_message(ui::mrOk, "DW disp <x> A: \"inf\" is not a finite number; nothing was changed");
        w.Button4->Click();  // "set"
        mt::respond_message(ui::mrOk, "DW disp <x> A: \"inf\" is not a finite number; nothing was changed");
        w.Button5->Click();  // "equalize"
        mt::respond_open_file("nan.dw");
        mt::respond_message(ui::mrOk, "line 1 \"31 nan\" is no pair of atomic number and displacement: table unchanged");
        w.Button6->Click();  // "load"
        // Ok with the refused edit: said, and the dialog stays open with the edit as typed.
        mt::respond_message(ui::mrOk, "DW disp <x> A: \"inf\" is not a finite number");
        w.Button1->user_click();
        EXPECT_FALSE(w.modal_done());
        EXPECT_EQ(w.walset->Text(), "inf");
        w.walset->user_set_text("0.06");
        w.Button1->user_click();
      },
      ui::mrNone);
  EXPECT_DOUBLE_EQ(form->dw_table.get(31), 0.06);
  // A table file with a line that holds no pair is refused whole, naming the line: its good line
  // is not taken either.
  EXPECT_DOUBLE_EQ(form->dw_table.get(33), arsenic);
  EXPECT_DOUBLE_EQ(form->dw_table.get(14), waller_cl::default_value);
  EXPECT_EQ(form->dw_table.all_non_negative(), 1);
}

// Z typed as "2.7" is no element: the box keeps 14, Ok says why and the dialog stays open with the
// typed displacement kept; mended, Ok stores the displacement for 14 and nothing for 2.
TEST_F(WallerDialog, AZThatIsNoWholeNumberIsRefusedAndTheOtherEditsStay) {
  run(
      [](Twaller_form& w) {
        w.setz->SetValue(14);
        w.setz->user_set_text("2.7");
        EXPECT_EQ(w.setz->Value(), 14);
        w.walset->user_set_text("0.1");
        mt::respond_message(ui::mrOk, "\"2.7\" must be a whole number");
        w.Button1->user_click();
        EXPECT_FALSE(w.modal_done());
        EXPECT_EQ(w.walset->Text(), "0.1");
        w.setz->user_set_text("14");
        w.Button1->user_click();
      },
      ui::mrNone);
  EXPECT_DOUBLE_EQ(form->dw_table.get(14), 0.1);
  EXPECT_DOUBLE_EQ(form->dw_table.get(2), waller_cl::default_value);
}
