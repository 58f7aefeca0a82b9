// SPDX-License-Identifier: GPL-3.0-or-later
// Options dialog: showing and storing the record, the module settings, the DOZERU folder buttons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/immagini.h"
#include "mainwindow/optionmask.h"
#include "platform/headless/answers.h"
#include "platform/os/environment.h"
#include "profile/profili.h"
#include "profiletools/hankel.h"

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

TEST(OptionsDialog, OkWithoutChangesKeepsRecordButRoundsShownDoubles) {
  option_block record = default_options;
  record.tol_set = 0.01234;
  record.CTFA = 0.333;
  record.pix_unit = 4;
  record.limxf = 123.456789012345678;
  record.n_version = 2;
  run_ok(record);
  option_block expected = default_options;
  expected.tol_set = 0.0123;
  expected.CTFA = 0.33;
  expected.pix_unit = 4;
  expected.limxf = 123.456789012346;
  expected.n_version = 2;
  EXPECT_TRUE(record == expected);
  EXPECT_DOUBLE_EQ(record.tol_set, 0.0123);
  EXPECT_DOUBLE_EQ(record.limxf, 123.456789012346);
}

TEST(OptionsDialog, OpensOnSimulationsShowingTheRecord) {
  option_block record = default_options;
  record.pix_unit = 3;
  auto* dialog = new Toptionmask(&::Application, record);
  EXPECT_EQ(dialog->pages->ActivePage()->Caption(), "simulations");
  EXPECT_EQ(dialog->pages->PageCount(), 9);
  EXPECT_EQ(dialog->tol_set->Text(), " 0.01");
  EXPECT_EQ(dialog->DFx->Text(), "   21");
  EXPECT_EQ(dialog->CTFA->Text(), "0.30");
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
    d.tol_set->SetText("abc");
    d.DFx->SetText(" 1.5e-3x");
    d.DFy->SetText("-2.5.7");
    d.CTFA->SetText(".5");
    d.limits[5]->SetText("1e");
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

// A histogram of a billion bins (gigabytes at the next histogram) and a limit beyond the double
// range are refused: the message names the field and the record keeps every earlier setting.
TEST(OptionsDialog, UnusableBinningOrLimitIsRefused) {
  struct Case {
    std::function<void(Toptionmask&)> fill;
    const char* message;
  };
  const Case cases[] = {
      {[](Toptionmask& d) { d.Find<ui::SpinEdit>("his_bin")->SetValue(1000000000); }, "\"histo binning\" must be 1 to"},
      {[](Toptionmask& d) { d.Find<ui::SpinEdit>("his_bin")->SetValue(0); }, "\"histo binning\" must be 1 to"},
      {[](Toptionmask& d) { d.limits[1]->SetText("1e400"); }, "\"1e400\" (limxf) is not a finite number"},
      {[](Toptionmask& d) { d.DFx->SetText("-1e999"); }, "(DFx) is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    option_block record = default_options;
    record.limxf = 7.5;
    record.his_bin = 256;
    run_ok(record, [&c](Toptionmask& d) {
      c.fill(d);
      respond_message(ui::mrOk, c.message);
    });
    EXPECT_EQ(record.his_bin, 256);
    EXPECT_DOUBLE_EQ(record.limxf, 7.5);
  }
}

TEST(OptionsDialog, HankelSpinsReallocateAtOnceAndClampSmallSizes) {
  option_block record = default_options;
  alloc_hankel_arrays(200, 400, 4);
  auto* d = new Toptionmask(&::Application, record);
  EXPECT_EQ(hankel_nk(), 400);  // showing the record reallocates nothing
  d->Find<ui::SpinEdit>("nr_set")->SetValue(1);
  EXPECT_EQ(hankel_nr(), 3);
  EXPECT_EQ(hankel_arrays().radius.size(), 5u);
  d->Find<ui::SpinEdit>("nk_set")->SetValue(0);
  EXPECT_EQ(hankel_nk(), 3);
  d->Find<ui::SpinEdit>("nk_set")->SetValue(2000000000);
  EXPECT_EQ(hankel_nk(), 1 << 20);
  d->Find<ui::SpinEdit>("integarea")->SetValue(6);
  EXPECT_EQ(hankel_area(), 6);
  EXPECT_EQ(hankel_nr(), 3);
  d->Free();
  alloc_hankel_arrays(200, 400, 4);
}

TEST(OptionsDialog, LeadingDecimal) {
  struct Case { const char* text; double value; } cases[] = {
      {"0.0123", 0.0123}, {"  7", 7}, {"+3.", 3}, {"-.25e2z", -25}, {"1e+", 1}, {"e5", 0}, {"", 0},
      {"inf", 0}, {"nan", 0}, {"0x10", 0}, {".", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(leading_decimal(c.text), c.value) << c.text;
}

TEST(OptionsDialog, ModuleSettingsFollowTheirCheckBoxes) {
  const int fftw = immagini::get_fftw(), roi = immagini::get_roi_source(), os = get_os_mode();
  option_block record = default_options;
  immagini::set_fftw(1);
  immagini::set_roi_source(0);
  {
    auto* d = new Toptionmask(&::Application, record);
    EXPECT_FALSE(d->FFT->Checked());
    EXPECT_FALSE(d->t32comp->Checked());
    d->Free();
  }
  run_ok(record, [](Toptionmask& d) {
    d.FFT->SetChecked(true);
    d.t32comp->SetChecked(true);
    d.syssel->SetItemIndex(2);
  });
  EXPECT_EQ(immagini::get_fftw(), 0);
  EXPECT_EQ(immagini::get_roi_source(), 1);
  EXPECT_EQ(record.syssel, 2);
  EXPECT_EQ(get_os_mode(), 2);
  run_ok(record, [](Toptionmask& d) {
    EXPECT_TRUE(d.FFT->Checked());
    d.FFT->SetChecked(false);
  });
  EXPECT_EQ(immagini::get_fftw(), 1);
  immagini::set_fftw(fftw);
  immagini::set_roi_source(roi);
  set_os_mode(os);
}

TEST(OptionsDialog, TestButtonPrintsSizesOfThisBuild) {
  option_block record = default_options;
  auto* d = new Toptionmask(&::Application, record);
  testing::internal::CaptureStdout();
  d->Button3->Click();
  const std::string out = testing::internal::GetCapturedStdout();
  char expected[400];
  std::snprintf(expected, sizeof expected,
                "size of   long int=%d [4]\nsize of ushort int=2 [2]\nsize of  ulong int=%d [4]\n"
                "size of      float=4 [4]\nsize of     double=8 [8]\nsize of longdouble=%d [10]\n"
                "\nsize of int=4 \nsize of char=1 \nsize of uchar=1 \n",
                static_cast<int>(sizeof(long)), static_cast<int>(sizeof(unsigned long)),
                static_cast<int>(sizeof(long double)));
  EXPECT_EQ(out, expected);
  d->Free();
}

TEST(OptionsDialog, DatabaseDirStoresFolderForNextStart) {
  saved_env dozeru("DOZERU"), config("XDG_CONFIG_HOME");
  const std::filesystem::path here = std::filesystem::current_path();
  setenv("XDG_CONFIG_HOME", (here / "config").c_str(), 1);
  const std::string folder = (here / "my db").string();
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/material_ext.txt") << "#CUBIC\n";
  const std::string before = std::getenv("DOZERU");

  option_block record = default_options;
  auto* d = new Toptionmask(&::Application, record);
  EXPECT_EQ(d->var1_val->Text(), before);
  respond_message(ui::mrOk, "Select the file material_ext.txt");
  respond_open_file(folder + "/material_ext.txt");
  respond_message(ui::mrYes, "About to change the env variable DOZERU.");
  testing::internal::CaptureStdout();
  d->pluto->Click();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("the dyrectory is " + folder + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CMD>setx DOZERU \"" + folder + "\"\n"), std::string::npos) << out;
  EXPECT_EQ(d->var1_val->Text(), folder);
  // The running program keeps its folder; the next start takes the stored one.
  EXPECT_EQ(std::string(std::getenv("DOZERU")), before);
  unsetenv("DOZERU");
  os::load_user_environment();
  ASSERT_NE(std::getenv("DOZERU"), nullptr);
  EXPECT_EQ(std::string(std::getenv("DOZERU")), folder);
  d->Free();
}

TEST(OptionsDialog, DatabaseDirAnsweredNoOrCancelledStoresNothing) {
  saved_env config("XDG_CONFIG_HOME");
  setenv("XDG_CONFIG_HOME", (std::filesystem::current_path() / "config").c_str(), 1);
  std::ofstream("material_ext.txt") << "#CUBIC\n";
  option_block record = default_options;
  auto* d = new Toptionmask(&::Application, record);
  respond_message(ui::mrOk);
  marvitel::testing::respond_cancel_file();
  d->pluto->Click();
  respond_message(ui::mrOk);
  respond_open_file((std::filesystem::current_path() / "material_ext.txt").string());
  respond_message(ui::mrNo);
  testing::internal::CaptureStdout();
  d->pluto->Click();
  respond_message(ui::mrNo);
  d->Button2->Click();
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("CMD>"), std::string::npos);
  EXPECT_TRUE(os::read_user_environment().empty());
  d->Free();
}

TEST(OptionsDialog, SetStoresTheTypedFolder) {
  saved_env config("XDG_CONFIG_HOME");
  setenv("XDG_CONFIG_HOME", (std::filesystem::current_path() / "config").c_str(), 1);
  option_block record = default_options;
  auto* d = new Toptionmask(&::Application, record);
  d->var1_val->SetText("/opt/suite with \"quotes\"; rm -rf x");
  respond_message(ui::mrYes, "change variable?");
  testing::internal::CaptureStdout();
  d->Button2->Click();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\nCMD>setx DOZERU \"/opt/suite with \"quotes\"; rm -rf x\"\n"), std::string::npos) << out;
  auto stored = os::read_user_environment();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].first, "DOZERU");
  EXPECT_EQ(stored[0].second, "/opt/suite with \"quotes\"; rm -rf x");
  d->Free();
}

TEST(OptionsDialog, UnsetDozeruOpensEmpty) {
  saved_env dozeru("DOZERU");
  unsetenv("DOZERU");
  option_block record = default_options;
  auto* d = new Toptionmask(&::Application, record);
  EXPECT_EQ(d->var1_val->Text(), "");
  d->Free();
}

TEST(OptionsDialog, FolderOfChosenFile) {
  struct Case { const char* path; const char* folder; } cases[] = {
      {"D:\\db\\material_ext.txt", "D:\\db"}, {"/srv/db/material_ext.txt", "/srv/db"},
      {"/srv/db/other.txt", "/srv/db"}, {"/m.txt", "/"}, {"x.txt", "."}};
  for (const Case& c : cases) EXPECT_EQ(folder_of_chosen_file(c.path), c.folder) << c.path;
}
