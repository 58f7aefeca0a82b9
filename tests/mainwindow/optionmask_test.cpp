// SPDX-License-Identifier: GPL-3.0-or-later
// Options dialog: showing and storing the record, the module settings, the DOZERU folder buttons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "image/immagini.h"
#include "mainwindow/form1.h"
#include "mainwindow/optionmask.h"
#include "platform/headless/answers.h"
#include "platform/os/environment.h"
#include "profile/profili.h"
#include "profiletools/hankel.h"
#include "tests/mainwindow/menu_fixture.h"

namespace {

using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;
using marvitel::testing::respond_open_file;

// Opens the dialog on the record, lets `fill` change controls, and presses Ok.
void run_ok(option_block& record, std::function<void(Toptionmask&)> fill = {}) {
  auto* dialog = new Toptionmask(&::Application, record);
  respond_modal("optionmask", [&](ui::Form& f) {
    if (fill) fill(static_cast<Toptionmask&>(f));
  });
  EXPECT_EQ(dialog->ShowModal(), ui::mrOk);
}

// Keeps an environment variable and puts it back at the end of the test.
class saved_env {
 public:
  explicit saved_env(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) value_ = v;
  }
  ~saved_env() {
    if (had_) setenv(name_, value_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string value_;
};

}  // namespace

// Ok without an edit keeps every value in full, also those the fields show rounded (0.01234 shown
// as "0.0123" was stored as 0.0123).
TEST(OptionsDialog, OkWithoutChangesKeepsTheRecord) {
  option_block record = default_options;
  record.tol_set = 0.01234;
  record.CTFA = 0.333;
  record.pix_unit = 4;
  record.limxf = 123.456789012345678;
  record.n_version = 2;
  const option_block expected = record;
  run_ok(record);
  EXPECT_TRUE(record == expected);
  EXPECT_DOUBLE_EQ(record.tol_set, 0.01234);
  EXPECT_DOUBLE_EQ(record.limxf, 123.456789012345678);
}

// A value is shown with every digit it holds, and the text in the field is what Ok stores: typing
// the rounded value stores the rounded value.
TEST(OptionsDialog, FieldsShowEveryDigitAndStoreWhatTheySay) {
  option_block record = default_options;
  record.tol_set = 0.0123456;
  auto* dialog = new Toptionmask(&::Application, record);
  EXPECT_EQ(dialog->tol_set->Text(), "0.0123456");
  dialog->Free();
  run_ok(record, [](Toptionmask& d) { d.tol_set->SetText("0.0123"); });
  EXPECT_EQ(record.tol_set, 0.0123);
}

TEST(OptionsDialog, OpensOnSimulationsShowingTheRecord) {
  option_block record = default_options;
  record.pix_unit = 3;
  auto* dialog = new Toptionmask(&::Application, record);
  EXPECT_EQ(dialog->pages->ActivePage()->Caption(), "simulations");
  EXPECT_EQ(dialog->pages->PageCount(), 9);
  EXPECT_EQ(dialog->tol_set->Text(), "0.01");
  EXPECT_EQ(dialog->DFx->Text(), "21");
  EXPECT_EQ(dialog->CTFA->Text(), "0.3");
  EXPECT_EQ(dialog->limits[0]->Text(), "0");
  EXPECT_EQ(dialog->script_para->Text(), "remotescript");
  EXPECT_EQ(dialog->Find<ui::RadioGroup>("pix_unit")->ItemIndex(), -1);
  EXPECT_EQ(dialog->Find<ui::RadioGroup>("dalirender")->ItemIndex(), 2);
  EXPECT_EQ(dialog->Find<ui::SpinEdit>("nk_set")->Value(), 400);
  EXPECT_TRUE(dialog->Find<ui::CheckBox>("setCR1")->Checked());
  EXPECT_TRUE(dialog->newversion->Checked());
  EXPECT_EQ(dialog->n_version->Value(), 3);
  dialog->Free();
}

TEST(OptionsDialog, UncheckingNewVersionStoresZero) {
  option_block record = default_options;
  run_ok(record, [](Toptionmask& d) { d.newversion->SetChecked(false); });
  EXPECT_EQ(record.n_version, 0);
  auto* again = new Toptionmask(&::Application, record);
  EXPECT_FALSE(again->newversion->Checked());
  EXPECT_EQ(again->n_version->Value(), 0);
  again->Free();
}

// Unticking stores generation 0; ticking again at a later opening brings back the generation in use
// before, not 0 (which would still mean "old version").
TEST(OptionsDialog, TickingNewVersionAgainRestoresTheGeneration) {
  option_block record = default_options;
  run_ok(record, [](Toptionmask& d) { d.n_version->user_set_value(2); });
  ASSERT_EQ(record.n_version, 2);
  run_ok(record, [](Toptionmask& d) { ASSERT_TRUE(d.newversion->user_click()); });
  ASSERT_EQ(record.n_version, 0);
  run_ok(record, [](Toptionmask& d) {
    EXPECT_EQ(d.n_version->Value(), 0);
    ASSERT_TRUE(d.newversion->user_click());
    EXPECT_EQ(d.n_version->Value(), 2);
  });
  EXPECT_EQ(record.n_version, 2);
  // A generation typed while the box is ticked stays as typed.
  run_ok(record, [](Toptionmask& d) { d.n_version->user_set_value(1); });
  EXPECT_EQ(record.n_version, 1);
}

TEST(OptionsDialog, TextsAndSpinsAreStored) {
  option_block record = default_options;
  alloc_hankel_arrays(200, 400, 4);
  run_ok(record, [](Toptionmask& d) {
    d.tol_set->SetText("0");
    d.DFx->SetText(" 1.5e-3");
    d.DFy->SetText("-2.5");
    d.CTFA->SetText(".5");
    d.limits[5]->SetText("1e0");
    d.script_para->SetText("a-command-line-that-is-much-longer-than-31");
    d.Find<ui::SpinEdit>("nk_set")->SetValue(800);
    d.Find<ui::RadioGroup>("xyzunits")->SetItemIndex(2);
    d.Find<ui::RadioGroup>("ertyp")->SetItemIndex(1);
  });
  EXPECT_DOUBLE_EQ(record.tol_set, 0.0);
  EXPECT_DOUBLE_EQ(record.DFx, 0.0015);
  EXPECT_DOUBLE_EQ(record.DFy, -2.5);
  EXPECT_DOUBLE_EQ(record.CTFA, 0.5);
  EXPECT_DOUBLE_EQ(record.limzf, 1.0);
  EXPECT_EQ(std::string(record.script_para), "a-command-line-that-is-much-lon");
  EXPECT_EQ(record.nk_set, 800);
  EXPECT_EQ(record.xyzunits, 2);
  EXPECT_EQ(record.ertyp, 1);
  EXPECT_EQ(profile_fit_error(), 1);  // the profile fits follow the stored error model
  set_profile_fit_error(0);
  // Changing nk reallocated the work arrays with the dialog's three sizes.
  EXPECT_EQ(hankel_nk(), 800);
  EXPECT_EQ(hankel_nr(), 200);
  EXPECT_EQ(hankel_area(), 4);
  EXPECT_EQ(hankel_arrays().wave.size(), 802u);
}

// A histogram of a billion bins (gigabytes at the next histogram), a limit beyond the double range
// and text that is no number ("abc", " 1.5e-3x", "-2.5.7", "1e" once read 0, 0.0015, -2.5 and 1)
// are refused: the message names the field, the record keeps every earlier setting and the
// dialog stays open.
TEST(OptionsDialog, UnusableBinningOrLimitIsRefused) {
  struct Case {
    std::function<void(Toptionmask&)> fill;
    const char* message;
  };
  const Case cases[] = {
      {[](Toptionmask& d) { d.Find<ui::SpinEdit>("his_bin")->SetValue(1000000000); },
       "histo binning: \"1000000000\" is out of range"},
      {[](Toptionmask& d) { d.Find<ui::SpinEdit>("his_bin")->SetValue(0); },
       "histo binning: \"0\" is out of range"},
      {[](Toptionmask& d) { d.limits[1]->SetText("1e400"); },
       "Limits x to: \"1e400\" is not a finite number"},
      {[](Toptionmask& d) { d.DFx->SetText("-1e999"); }, "DF=0 for In: \"-1e999\" is not a finite number"},
      {[](Toptionmask& d) { d.tol_set->SetText("abc"); }, "tollerance: \"abc\" is not a number"},
      {[](Toptionmask& d) { d.DFx->SetText(" 1.5e-3x"); }, "DF=0 for In: \" 1.5e-3x\" is not a number"},
      {[](Toptionmask& d) { d.DFy->SetText("-2.5.7"); }, "DF=0 for N: \"-2.5.7\" is not a number"},
      {[](Toptionmask& d) { d.limits[5]->SetText("1e"); }, "Limits z to: \"1e\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    option_block record = default_options;
    record.limxf = 7.5;
    record.his_bin = 256;
    const option_block kept = record;
    auto* dialog = new Toptionmask(&::Application, record);
    respond_modal(
        "optionmask",
        [&c](ui::Form& f) {
          auto& d = static_cast<Toptionmask&>(f);
          c.fill(d);
          respond_message(ui::mrOk, c.message);
          d.Button1->Click();
          EXPECT_EQ(d.ModalResult(), ui::mrNone) << "the dialog stays open";
        },
        ui::mrCancel);
    EXPECT_EQ(dialog->ShowModal(), ui::mrCancel);
    EXPECT_TRUE(record == kept);
  }
}

// Extra > Options edits the sizes of the Hankel work arrays: typing into the spins and leaving with
// Cancel keeps the arrays at the record's sizes (typing "abc" into nk once made them 3 samples and
// "-4" a negative integration area, which took the probe intensity at 1 A from 0.0308 to 0.0050).
// Ok stores typed sizes and reallocates with them; an unusable size is refused by its label.
class OptionsFromMenu : public menu_testing::MenuFixture {
 protected:
  void options(const std::function<void(Toptionmask&)>& fill, int result) {
    respond_modal(
        "optionmask",
        [&](ui::Form& f) {
          auto& d = static_cast<Toptionmask&>(f);
          d.pages->user_select_page(0);  // "simulations"
          fill(d);
          if (result == ui::mrOk) {
            EXPECT_TRUE(d.Button1->user_click());
          }
        },
        result == ui::mrOk ? ui::mrNone : result);
    run({"Extra", "Options"});
  }
  static void type(Toptionmask& d, const char* name, const char* text) {
    EXPECT_TRUE(d.Find<ui::SpinEdit>(name)->user_set_text(text)) << name;
  }
};

TEST_F(OptionsFromMenu, HankelSizesFollowOkOnly) {
  ASSERT_EQ(hankel_nk(), 400);
  ASSERT_EQ(hankel_nr(), 200);
  ASSERT_EQ(hankel_area(), 4);
  options(
      [](Toptionmask& d) {
        type(d, "nk_set", "abc");
        type(d, "integarea", "-4");
        type(d, "nr_set", "1");
      },
      ui::mrCancel);
  EXPECT_EQ(hankel_nk(), 400);
  EXPECT_EQ(hankel_nr(), 200);
  EXPECT_EQ(hankel_area(), 4);
  EXPECT_EQ(form->options().nk_set, 400);
  EXPECT_EQ(form->options().integarea, 4);

  // A negative integration area is refused on Ok: nothing is stored or reallocated.
  options(
      [](Toptionmask& d) {
        type(d, "integarea", "-4");
        respond_message(ui::mrOk, "integration area: \"-4\" is out of range");
        d.Button1->user_click();
        EXPECT_EQ(d.ModalResult(), ui::mrNone) << "the dialog stays open";
      },
      ui::mrCancel);
  EXPECT_EQ(form->options().integarea, 4);
  EXPECT_EQ(hankel_area(), 4);

  options(
      [](Toptionmask& d) {
        type(d, "nk_set", "800");
        type(d, "integarea", "6");
        type(d, "nr_set", "1");  // fewer than 3 radial samples leave none to sum: taken as 3
      },
      ui::mrOk);
  EXPECT_EQ(form->options().nk_set, 800);
  EXPECT_EQ(form->options().integarea, 6);
  EXPECT_EQ(hankel_nk(), 800);
  EXPECT_EQ(hankel_area(), 6);
  EXPECT_EQ(hankel_nr(), 3);
  EXPECT_EQ(hankel_arrays().wave.size(), 802u);
  EXPECT_EQ(hankel_arrays().radius.size(), 5u);
  alloc_hankel_arrays(200, 400, 4);
}

namespace {

// Radial and aperture counts of a million ask for 1e12 Bessel terms per probe profile (a day of
// work for one "probe > mtf"): Ok refuses them, naming the counts, and keeps the arrays; counts
// within the bound are taken.
TEST_F(OptionsFromMenu, HankelCountsBeyondTheWorkBoundAreRefused) {
  options(
      [](Toptionmask& d) {
        type(d, "nk_set", "1000000");
        type(d, "nr_set", "1000000");
        respond_message(ui::mrOk, "nr 1000000 x nk 1000000 asks for 1e+12 Bessel terms");
        d.Button1->user_click();
        EXPECT_EQ(d.ModalResult(), ui::mrNone) << "the dialog stays open";
      },
      ui::mrCancel);
  EXPECT_EQ(form->options().nk_set, 400);
  EXPECT_EQ(form->options().nr_set, 200);
  EXPECT_EQ(hankel_nk(), 400);
  EXPECT_EQ(hankel_nr(), 200);
  options(
      [](Toptionmask& d) {
        type(d, "nk_set", "2000");
        type(d, "nr_set", "2000");
      },
      ui::mrOk);
  EXPECT_EQ(hankel_nk(), 2000);
  EXPECT_EQ(hankel_nr(), 2000);
  alloc_hankel_arrays(200, 400, 4);
}

}  // namespace
