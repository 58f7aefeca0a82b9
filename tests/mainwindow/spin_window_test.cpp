// SPDX-License-Identifier: GPL-3.0-or-later
// The spin window opened from the Special and Operations menus: the answer files it writes
// (defaults, plate choices, masks, the spread layout, "anspin"), runs of the real spin tools with
// their results appended, failed runs that add nothing, settings files saved and loaded (short,
// missing and malformed ones leave the controls as they were), the spread series, the single-spin
// run against the main run, and the calculators against independently computed numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <complex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "strain/windows/spin_form.h"
#include "tests/mainwindow/menu_fixture.h"

namespace {

using marvitel::testing::respond_message;
using marvitel::testing::respond_open_files;
using marvitel::testing::respond_save_file;

std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void put_file(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

const char* kDefaults =
    "0 0\n1\n1.000000e+00\n1.000000e+00\n1.000000e+00\n1.000000e+00\na\n0.0001\n1000000.000000\n0\n0\n15\nout1.tif\n"
    "100.000000\n1000\n10000\n1024\n-1\n0\n0\n0\n";

class SpinWindow : public menu_testing::MenuFixture {
 protected:
  Tspinform& open() {
    run({"Special", "Spinsim"});
    EXPECT_NE(spinform, nullptr);
    return *spinform;
  }
  std::string click(ui::Control* c) {
    ::testing::internal::CaptureStdout();
    c->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  // Plates thin enough for quick runs on the 1024 grid.
  static void thin(Tspinform& w) {
    for (auto* d : w.dz) d->SetText("1e3");
  }
};

TEST_F(SpinWindow, OpensOnceFromEitherMenuAndAgainAfterClose) {
  Tspinform& w = open();
  EXPECT_EQ(w.Caption(), "f5");
  EXPECT_EQ(w.Width(), 892);
  EXPECT_EQ(w.Height(), 635);
  EXPECT_EQ(form->closed_spin, 0);
  EXPECT_EQ(w.TY[1]->Count(), 36);
  EXPECT_EQ(w.TY[0]->Count(), 19);
  EXPECT_EQ(w.pixs->ItemIndex(), -1);
  EXPECT_EQ(w.pixs->Text(), "1024");
  EXPECT_EQ(w.TY[0]->ItemIndex(), -1);
  EXPECT_FALSE(w.Button1->Visible());
  run({"Operations", "Spin", "Spinmenu"});
  EXPECT_EQ(spinform, &w);
  w.Close();
  EXPECT_EQ(form->closed_spin, 1);
  run({"Operations", "Spin", "Spinmenu"});
  EXPECT_NE(spinform, &w);
}

TEST_F(SpinWindow, SaveWritesTheDefaultAnswersAndAMatchingProbe) {
  Tspinform& w = open();
  respond_save_file("set.ans");
  click(w.Button6);
  EXPECT_EQ(slurp("set.ans"), kDefaults);
  // One pixel count for the probe and the answers (no item: 1024 both).
  immagini probe;
  ASSERT_EQ(probe.read_t32("probe.tif"), 0);
  EXPECT_EQ(probe.nx, 1024);
  EXPECT_NEAR(probe.norm2(), 1.0, 1e-5);
  EXPECT_EQ(probe.get_param(16), 100.0f);
  w.pixs->SetItemIndex(1);
  EXPECT_EQ(w.pixel_count(), 2048);
  w.pixs->SetItemIndex(4);
  EXPECT_EQ(w.pixel_count(), 16384);
  // A grid this machine cannot hold is refused before anything is allocated or written.
  std::ifstream meminfo("/proc/meminfo");
  std::string key, unit;
  double kb = 0, free_kb = 0;
  while (meminfo >> key >> kb >> unit)
    if (key == "MemAvailable:") free_kb = kb;
  if (free_kb * 1024.0 < 100.0 * 16384.0 * 16384.0) {
    std::filesystem::remove("probe.tif");
    respond_save_file("big.ans");
    respond_message(ui::mrOk, "choose fewer pixels");
    click(w.Button6);
    EXPECT_FALSE(std::filesystem::exists("probe.tif"));
    EXPECT_FALSE(std::filesystem::exists("big.ans"));
  }
}

TEST_F(SpinWindow, PlateChoicesMasksAndLoadByStackLetters) {
  Tspinform& w = open();
  // Only the second and fourth switch of row 1: mask 10.
  w.AA[0][0]->SetChecked(false);
  w.AA[0][2]->SetChecked(false);
  EXPECT_EQ(w.check_mask(1), 10);
  // Plate 3 without plate 2; plate 6 with row 5's mask 3.
  w.pon[1]->SetChecked(true);
  w.A[2]->SetText("2.5e-3");
  w.QQ[2]->SetValue(2);
  w.TY[2]->SetItemIndex(6);
  w.pon[4]->SetChecked(true);
  w.AA[4][2]->SetChecked(false);
  w.AA[4][3]->SetChecked(false);
  w.stackstring->SetText("acf");
  // Plate 2 from the second half of its 36 types: written as its own index there.
  Tspinform& other = *new Tspinform(&::Application);
  other.pon[0]->SetChecked(true);
  other.TY[1]->SetItemIndex(20);
  other.stackstring->SetText("ab");
  respond_save_file("two.ans");
  click(other.Button6);
  EXPECT_NE(slurp("two.ans").find("0\n1000000.000000\n20\n0\n15\nout1.tif"), std::string::npos) << slurp("two.ans");
  respond_save_file("three.ans");
  click(w.Button6);
  const std::string saved = slurp("three.ans");
  EXPECT_NE(saved.find("acf\n0.0001\n1000000.000000\n0\n0\n10\n0.0025\n1000000.000000\n6\n2\n15\n-0.0001\n1000000.000000\n0\n0\n15\nout1.tif"),
            std::string::npos)
      << saved;
  // Loading: stack "ac" reads plates 1 and 3; stack "a" only plate 1.
  Tspinform& fresh = *new Tspinform(&::Application);
  std::string ac = saved;
  ac.replace(ac.find("acf\n"), 4, "ac\n");
  ac.erase(ac.find("-0.0001\n1000000.000000\n0\n0\n15\n"), std::string("-0.0001\n1000000.000000\n0\n0\n15\n").size());
  put_file("ac.ans", ac);
  ASSERT_EQ(fresh.load_answers("ac.ans"), 0);
  EXPECT_TRUE(fresh.pon[1]->Checked());
  EXPECT_FALSE(fresh.pon[0]->Checked());
  EXPECT_EQ(fresh.A[2]->Text(), "0.0025");
  EXPECT_EQ(fresh.dz[2]->Text(), "1e+06");
  EXPECT_EQ(fresh.TY[2]->ItemIndex(), 6);
  EXPECT_EQ(fresh.QQ[2]->Value(), 2);
  EXPECT_TRUE(fresh.AA[0][0]->Checked());  // the mask is not applied
  Tspinform& only_a = *new Tspinform(&::Application);
  std::string a = ac;
  a.replace(a.find("ac\n"), 3, "a\n");
  put_file("a.ans", a);
  // Plate 3's lines are then read out of place: the file no longer parses as a whole.
  respond_message(ui::mrOk, "short or malformed");
  EXPECT_EQ(only_a.load_answers("a.ans"), -1);
  EXPECT_FALSE(only_a.pon[1]->Checked());
  EXPECT_EQ(only_a.A[2]->Text(), "-1e-4");
}

TEST_F(SpinWindow, LoadTakesTheFirstChosenFileAndRefusesBadOnesWithoutChanges) {
  Tspinform& w = open();
  std::string wide = kDefaults;
  // Three-digit exponents and another pixel count.
  wide.replace(wide.find("1.000000e+00\n"), 13, "2.500000e+000\n");
  wide.replace(wide.find("0.0001\n"), 7, "1e-004\n");
  wide.replace(wide.find("1024\n"), 5, "512\n");
  wide.replace(wide.find("100.000000\n"), 11, "200.000000\n");
  put_file("wide.ans", wide);
  put_file("other.ans", kDefaults);
  respond_open_files({"wide.ans", "other.ans"});
  w.pixs->SetItemIndex(2);
  w.pron->SetChecked(false);  // term boxes are not touched by a load
  click(w.Button7);
  EXPECT_EQ(w.sc1->Text(), "2.5");
  EXPECT_EQ(w.A[0]->Text(), "1e-004");
  EXPECT_EQ(w.pixs->ItemIndex(), -1);
  EXPECT_EQ(w.Ebb->Text(), "200");
  EXPECT_EQ(w.TY[0]->ItemIndex(), 0);
  EXPECT_FALSE(w.pron->Checked());
  // Short and malformed files, and a missing "anspin2": message, controls unchanged.
  const std::string before = w.sc1->Text() + w.A[0]->Text() + w.Ebb->Text();
  put_file("short.ans", std::string(kDefaults).substr(0, 40));
  std::string bad = kDefaults;
  bad.replace(bad.find("100.000000\n"), 11, "hundred\n");
  put_file("bad.ans", bad);
  put_file("nan.ans", std::string(kDefaults).replace(std::string(kDefaults).find("100.000000\n"), 11, "nan\n"));
  put_file("long.ans", std::string(kDefaults) + "7\n");
  for (auto [name, text] : {std::pair<const char*, const char*>{"short.ans", "short or malformed"},
                            {"bad.ans", "short or malformed"},
                            {"nan.ans", "short or malformed"},
                            {"long.ans", "long.ans goes on after its last answer ('7')"}}) {
    respond_message(ui::mrOk, text);
    EXPECT_EQ(w.load_answers(name), -1) << name;
  }
  // A plate amplitude that is no finite number, chosen through "load".
  for (const char* amplitude : {"nan", "-inf", "1e999"}) {
    put_file("amp.ans", std::string(kDefaults).replace(std::string(kDefaults).find("a\n0.0001\n") + 2, 6, amplitude));
    respond_open_files({"amp.ans"});
    respond_message(ui::mrOk, "amp.ans is short or malformed at line 8");
    click(w.Button7);
    EXPECT_EQ(w.A[0]->Text(), "1e-004") << amplitude;
  }
  respond_message(ui::mrOk, "anspin2 not found");
  click(w.Button5);
  EXPECT_EQ(w.sc1->Text() + w.A[0]->Text() + w.Ebb->Text(), before);
  // "load last" reads plate 6 too.
  std::string six = kDefaults;
  six.replace(six.find("a\n0.0001"), 1, "af");
  six.replace(six.find("out1.tif"), 0, "7e-3\n5000.000000\n1\n0\n3\n");
  put_file("anspin2", six);
  click(w.Button5);
  EXPECT_TRUE(w.pon[4]->Checked());
  EXPECT_EQ(w.A[5]->Text(), "7e-3");
  EXPECT_EQ(w.dz[5]->Text(), "5000");
  EXPECT_EQ(w.TY[5]->ItemIndex(), 1);
  EXPECT_EQ(w.probetype->ItemIndex(), -1);
  EXPECT_EQ(w.PWR->Value(), 0);
}

TEST_F(SpinWindow, SimulaDoubRunsEachVersionAndAppendsBothComponents) {
  Tspinform& w = open();
  thin(w);
  for (int v = 0; v < 3; v++) {
    w.version->SetItemIndex(v);
    if (v == 2) {
      // Plate 6 runs with row 5's mask.
      w.pon[4]->SetChecked(true);
      w.AA[4][0]->SetChecked(false);
      w.stackstring->SetText("af");
    }
    const int before = form->archive.count();
    const std::string out = click(w.Button2);
    EXPECT_EQ(form->archive.count(), before + 2) << v << out;
    EXPECT_NE(out.find("p1 1.000000\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::filesystem::current_path().string() + "\n"), std::string::npos);
    const size_t t = out.find(" Total I =");
    ASSERT_NE(t, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(t + 10)), 1.0, 1e-4);
    double up = 0, down = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + out.find("fractions="), "fractions=%lf %lf", &up, &down), 2);
    EXPECT_NEAR(up, 1.0, 1e-6);
    EXPECT_NEAR(down, 0.0, 1e-6);
    EXPECT_NE(out.find(v == 0 ? "ombrel2" : v == 1 ? "Kandor8" : "Kandor10"), std::string::npos);
    // The main window's progress bar shows the run done.
    EXPECT_EQ(form->await->Caption(), "completed 100 %");
    EXPECT_EQ(form->attesa1->Position(), 100);
    form->await->SetCaption("stopped at 40 %");  // as if a run had stopped before the next one
  }
  EXPECT_NE(slurp("anspin2").find("-0.0001\n1000.000000\n0\n0\n14\nout1.tif"), std::string::npos) << slurp("anspin2");
}

TEST_F(SpinWindow, AFailedRunShowsWhyAndAddsNothing) {
  Tspinform& w = open();
  thin(w);
  put_file("s1_out1.tif", "stale");
  put_file("s2_out1.tif", "stale");
  w.A[0]->SetText("1e30");  // the tool refuses a wave that is no longer finite
  w.version->SetItemIndex(0);
  const int before = form->archive.count();
  respond_message(ui::mrOk, "ombrel2 ended with exit status 3");
  form->await->SetCaption("completed 100 %");  // an earlier run's end
  click(w.Button2);
  EXPECT_EQ(form->archive.count(), before);
  EXPECT_EQ(form->await->Caption(), "stopped at 0 %");  // not the earlier completion
  EXPECT_FALSE(std::filesystem::exists("s1_out1.tif"));
  EXPECT_FALSE(std::filesystem::exists("s2_out1.tif"));
  // No probe profile: the message and nothing written.
  std::filesystem::remove("anspin2");
  w.prosel->SetItemIndex(-1);
  respond_message(ui::mrOk, "select probe !!!");
  click(w.Button2);
  EXPECT_FALSE(std::filesystem::exists("anspin2"));
  EXPECT_EQ(form->archive.count(), before);
}

// A plate amplitude that overflows the phases gave a wave of NaN appended as a result with
// "Total I =nan"; the tool now refuses it and nothing is added.
TEST_F(SpinWindow, AWaveThatIsNoLongerFiniteIsNoResult) {
  Tspinform& w = open();
  thin(w);
  w.A[0]->SetText("1e30");
  const int before = form->archive.count();
  for (int v = 0; v < 3; v++) {
    w.version->SetItemIndex(v);
    respond_message(ui::mrOk, "ended with exit status 3");
    const std::string out = click(w.Button2);
    EXPECT_EQ(out.find("Total I"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists("s1_out1.tif"));
  }
  EXPECT_EQ(form->archive.count(), before);
}

// A set-up saved, loaded into a new window and saved again is the same file, and the loaded fields
// hold the values typed to the last digit. The load used to show "%3.2e" (dz 1234567.891 came back
// as 1230000, R 1234.5 as 1230, the size 12345 as 12300) and the amplitude 1.234567e-4 was
// written as 0.000123457.
TEST_F(SpinWindow, SaveLoadSaveKeepsEveryDigit) {
  Tspinform& w = open();
  const struct {
    ui::Control* field;
    const char* text;
    double value;
  } typed[] = {{w.dz[0], "1234567.891", 1234567.891}, {w.radpro, "1234.5", 1234.5},   {w.rdim, "12345", 12345.0},
               {w.Ebb, "123.456", 123.456},           {w.A[0], "1.234567e-4", 1.234567e-4}, {w.sc1, "1.23456789", 1.23456789}};
  for (const auto& t : typed) t.field->SetText(t.text);
  w.pixs->SetItemIndex(1);
  respond_save_file("a.ans");
  click(w.Button6);
  Tspinform& v = *new Tspinform(&::Application);
  respond_open_files({"a.ans"});
  click(v.Button7);
  const ui::Control* loaded[] = {v.dz[0], v.radpro, v.rdim, v.Ebb, v.A[0], v.sc1};
  for (int k = 0; k < 6; k++) EXPECT_EQ(std::strtod(loaded[k]->Text().c_str(), nullptr), typed[k].value) << typed[k].text;
  EXPECT_EQ(v.pixs->ItemIndex(), 1);
  respond_save_file("b.ans");
  click(v.Button6);
  EXPECT_EQ(slurp("b.ans"), slurp("a.ans"));
}

// An item index outside the window's list refuses the file, naming the line, and leaves the window
// as it was (spin 9 used to select item 5, the type 40 of plate 1 item 18, the probe type 99 item
// 7, with no message). Plate 2's list holds 36 types.
TEST_F(SpinWindow, LoadRefusesItemsOutsideTheLists) {
  Tspinform& w = open();
  const struct {
    const char *what, *from, *to, *message;
  } cases[] = {
      {"spin 9", "0 0\n1\n", "0 0\n9\n", "file x.ans, line 2: the spin state 9 is not one of the window's items (0 to 5)"},
      {"spin -1", "0 0\n1\n", "0 0\n-1\n", "file x.ans, line 2: the spin state -1"},
      {"type 40", "1000000.000000\n0\n", "1000000.000000\n40\n",
       "file x.ans, line 10: the type of plate 1 40 is not one of the window's items (0 to 18)"},
      {"type -5", "1000000.000000\n0\n", "1000000.000000\n-5\n", "file x.ans, line 10: the type of plate 1 -5"},
      {"probe type 99", "1024\n-1\n", "1024\n99\n",
       "file x.ans, line 18: the probe type 99 is not one of the window's items (-1 to 7)"},
      {"output 7", "-1\n0\n0\n0\n", "-1\n0\n7\n0\n", "file x.ans, line 20: the output 7 is not one of the window's items (0 to 2)"},
      {"PWR 2.7", "-1\n0\n0\n0\n", "-1\n0\n0\n2.7\n", "file x.ans is short or malformed at line 21 ('2.7'"}};
  for (const auto& c : cases) {
    std::string text = kDefaults;
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    put_file("x.ans", text);
    respond_message(ui::mrOk, c.message);
    EXPECT_EQ(w.load_answers("x.ans"), -1) << c.what;
    EXPECT_EQ(w.spinsel->ItemIndex(), 1) << c.what;
    EXPECT_EQ(w.TY[0]->ItemIndex(), -1) << c.what;
    EXPECT_EQ(w.probetype->ItemIndex(), -1) << c.what;
    EXPECT_EQ(w.output->ItemIndex(), 0) << c.what;
  }
  // The last items of the lists load.
  std::string last = kDefaults;
  last.replace(last.find("0 0\n1\n"), 6, "0 0\n5\n");
  last.replace(last.find("a\n0.0001"), 1, "ab");
  last.replace(last.find("out1.tif"), 0, "0\n1000.000000\n35\n0\n15\n");
  last.replace(last.find("1024\n-1\n0\n0\n"), 12, "1024\n7\n0\n2\n");
  put_file("last.ans", last);
  ASSERT_EQ(w.load_answers("last.ans"), 0);
  EXPECT_EQ(w.spinsel->ItemIndex(), 5);
  EXPECT_EQ(w.TY[1]->ItemIndex(), 35);
  EXPECT_EQ(w.probetype->ItemIndex(), 7);
  EXPECT_EQ(w.output->ItemIndex(), 2);
}

// Load and the tools read a block for plate 1 and one for each further letter of the stack, save
// writes one for plate 1 and each plate in use: a stack that does not name exactly the plates in use
// (or is no word of the letters a to f) is refused by save and by "simula doub" before anything is
// written. Such files used to be saved with no message and refused by load ("short or malformed").
TEST_F(SpinWindow, StackMustNameThePlatesInUse) {
  Tspinform& w = open();
  const struct {
    const char* stack;
    int in_use;  // index of the p-on box checked, -1 none
    const char* message;
  } refused[] = {{"", -1, "stack \"\": give the plates as letters a to f in one word"},
                 {"a b", -1, "stack \"a b\": give the plates as letters a to f"},
                 {"ag", -1, "stack \"ag\": give the plates"},
                 {"ab", -1, "stack \"ab\": plate b is named but p2on is not checked"},
                 {"a", 1, "stack \"a\": p3on is checked but plate c is not named"}};
  for (const auto& c : refused) {
    w.stackstring->SetText(c.stack);
    for (int k = 0; k < 5; k++) w.pon[k]->SetChecked(k == c.in_use);
    std::filesystem::remove("probe.tif");
    respond_save_file("s.ans");
    respond_message(ui::mrOk, c.message);
    click(w.Button6);
    EXPECT_FALSE(std::filesystem::exists("s.ans")) << c.stack;
    EXPECT_FALSE(std::filesystem::exists("probe.tif")) << c.stack;
    respond_message(ui::mrOk, c.message);
    click(w.Button2);
    EXPECT_FALSE(std::filesystem::exists("anspin2")) << c.stack;
  }
  // Plate c in use with the stack "ca": saved and loaded back with plate c.
  w.stackstring->SetText("ca");
  for (int k = 0; k < 5; k++) w.pon[k]->SetChecked(k == 1);
  w.A[2]->SetText("3e-5");
  respond_save_file("s.ans");
  click(w.Button6);
  Tspinform& v = *new Tspinform(&::Application);
  ASSERT_EQ(v.load_answers("s.ans"), 0);
  EXPECT_TRUE(v.pon[1]->Checked());
  EXPECT_FALSE(v.pon[0]->Checked());
  EXPECT_EQ(v.A[2]->Text(), "3e-05");
}

// The series samples the Gaussian spread symmetrically: five energies E (1 + k h), k = -2..2, with
// weights exp(-k^2) (sum 1 + 2/e + 2/e^4 = 2.7726). It used to stop at +h (four energies, the mean
// energy 0.013 h low).
TEST_F(SpinWindow, SpreadSeriesAveragesFiveEnergiesSymmetricAboutTheNominalOrAddsNothing) {
  Tspinform& w = open();
  thin(w);
  w.version->SetItemIndex(0);
  w.output->SetItemIndex(1);  // "FFT": the series still transforms the exit wave once
  const int before = form->archive.count();
  const std::string out = click(w.Button4);
  ASSERT_EQ(form->archive.count(), before + 7) << out;
  EXPECT_EQ(form->await->Caption(), "completed 100 %");  // five steps: 20, 40, 60, 80, 100
  // h = 0.7 eV / 100 keV: 99.9986, 99.9993, 100, 100.0007, 100.0014 keV, the last two shown as 100.001.
  size_t at = 0;
  for (const char* e : {"99.9986 keV", "99.9993 keV", "100 keV", "100.001 keV", "100.001 keV"}) {
    at = out.find(e, at);
    EXPECT_NE(at, std::string::npos) << e << "\n" << out;
    if (at != std::string::npos) at++;
  }
  std::string last = slurp("anspin2");
  EXPECT_EQ(last, "1\n1.000000\n1.4e-05\n1.000000\n1.000000\na\n0.0001\n1000.000000\n0\n0\nout1.tif\n100.000000\n1000\n10000\n1024\n0\n0\n");
  // The weighted means keep the intensity: the F+ transform multiplies it by N^2.
  double total = 0;
  for (int k : {before + 5, before + 6}) {
    const immagini& sum = form->archive.get_image(k);
    for (int i = 0; i < sum.nx; i++)
      for (int j = 0; j < sum.ny; j++) total += sum.re[i][j];
  }
  EXPECT_NEAR(total / (1024.0 * 1024.0), 1.0, 1e-3);
  // With "FFT" chosen the tool was still asked for the exit wave (the last answer line, 0 above),
  // which the series transforms once: the sums are far fields over 1024 / 10000 A = 0.1024 1/A.
  for (int k : {before + 5, before + 6}) {
    const immagini& sum = form->archive.get_image(k);
    EXPECT_STREQ(sum.unit_x, "1/A");
    EXPECT_NEAR(sum.size_x, 0.1024, 1e-6);
  }
  // A step that fails ends the series with nothing added.
  w.stackstring->SetText("ab");
  respond_message(ui::mrOk, "exit status 1");
  click(w.Button4);
  EXPECT_EQ(form->archive.count(), before + 7);
  EXPECT_EQ(form->await->Caption(), "stopped at 0 %");
}

TEST_F(SpinWindow, SingleSpinRunMatchesTheMainRunWithOneQuadrupole) {
  Tspinform& w = open();
  w.A[0]->SetText("1e9");
  w.radpro->SetText("100");
  w.dz[0]->SetText("2e3");
  w.spinsel->SetItemIndex(0);
  const int before = form->archive.count();
  const std::string out = click(w.Button1);
  // Probe, plate 1 and its field, plate 2 and its field, both components.
  ASSERT_EQ(form->archive.count(), before + 7) << out;
  EXPECT_EQ(slurp("anspin"), "0\n1\n1\na\npot1.tif\nout1.tif\nprobe.tif\n0 0\n");
  EXPECT_EQ(form->await->Caption(), "completed 100 %");
  ASSERT_NE(out.find(" norm2 ="), std::string::npos) << out;
  EXPECT_NEAR(std::stod(out.substr(out.find(" norm2 =") + 8)), 1.0, 1e-4);
  immagini t1, t2, o1, o2;
  ASSERT_EQ(t1.read_t32("s1_out1.tif"), 0);
  ASSERT_EQ(t2.read_t32("s2_out1.tif"), 0);
  w.version->SetItemIndex(0);
  click(w.Button2);
  ASSERT_EQ(o1.read_t32("s1_out1.tif"), 0);
  ASSERT_EQ(o2.read_t32("s2_out1.tif"), 0);
  double worst = 0, change = 0;
  for (int i = 0; i < t1.nx; i++)
    for (int j = 0; j < t1.ny; j++) {
      worst = std::max(worst, std::abs(std::complex<double>(t1.re[i][j] - o1.re[i][j], t1.im[i][j] - o1.im[i][j])));
      worst = std::max(worst, std::abs(std::complex<double>(t2.re[i][j] - o2.re[i][j], t2.im[i][j] - o2.im[i][j])));
      change = std::max(change, std::abs(std::abs(std::complex<double>(t1.re[i][j], t1.im[i][j])) -
                                         std::abs(std::complex<double>(t2.re[i][j], t2.im[i][j]))));
    }
  EXPECT_LT(worst, 1e-4);
  EXPECT_GT(change, 1e-6);  // the plate acted on the spinor

  // A run the tool refuses (a wave that is no longer finite) adds neither its probe nor its plates.
  const int kept = form->archive.count();
  w.A[0]->SetText("1e30");
  respond_message(ui::mrOk, "talmour1 ended with exit status");
  click(w.Button1);
  EXPECT_EQ(form->archive.count(), kept);
  EXPECT_EQ(form->await->Caption(), "stopped at 0 %");
}

TEST_F(SpinWindow, CalculatorsGiveTheirFigures) {
  Tspinform& w = open();
  w.Ebb->SetText("200");
  w.Ebb->SetText("100");
  // 1 - V^2/c^2 = 1 / gamma^2 with gamma = 1 + E / m c^2, m c^2 = 510.999 keV (scipy.constants):
  // 0.6995 and 1 - V^2 / 2c^2 = 0.8497 (a rest energy of 512 keV gave 0.6999 and 0.8500).
  EXPECT_EQ(w.Corr->Caption(), "0.8497");
  EXPECT_EQ(w.gam2->Caption(), "0.6995");
  // An energy that is no positive number has no read-outs (they kept the previous energy's).
  for (const char* bad : {"abc", "-5", "0"}) {
    w.Ebb->SetText(bad);
    EXPECT_EQ(w.Corr->Caption(), "-") << bad;
    EXPECT_EQ(w.gam2->Caption(), "-") << bad;
  }
  w.Ebb->SetText("100");
  // Range: R^2 / lambda with an independent wavelength.
  w.radpro->SetText("1e3");
  w.radpro->SetText("1000");
  const double V = 100e3, lambda = 12.2643 / std::sqrt(V * (1 + 0.978476e-6 * V));
  EXPECT_NEAR(std::stod(w.rr->Caption()), 1e6 / lambda, 1e-3 * 1e6 / lambda);
  // The range follows the energy too: 5.0794e+07 at 300 keV (scipy.constants: R^2 / (h c / pc));
  // an energy that is no number leaves no range.
  w.Ebb->SetText("300");
  EXPECT_EQ(w.rr->Caption(), "5.0794e+07");
  w.Ebb->SetText("abc");
  EXPECT_EQ(w.rr->Caption(), "-");
  w.Ebb->SetText("100");
  const std::string out = click(w.Button3);
  // limit = R L Bmax e / (pi hbar) with e and hbar of scipy.constants.
  EXPECT_NE(out.find("Bmax=0.001000 limit=24.179892\n"), std::string::npos) << out;
  EXPECT_EQ(w.sugg1->Caption(), "24");
  // 1 / P1 = 8 p / (A^2 e L) with the electron's momentum at 100 keV, p = sqrt(E^2 + 2 E m c^2) / c
  // (scipy.constants): 8.938514e+09 (a speed fixed at 1e5 m/s gave 4.5500e+06 at every energy).
  EXPECT_NEAR(std::stod(w.ff1->Caption()) / 8.938514e+09, 1.0, 1e-4);
  EXPECT_EQ(w.ff2->Caption(), "0");
  // Lens figures against the same formulas in double precision.
  struct Case {
    ui::Control* trigger;
    ui::Label* label;
    double A, L, c;
  };
  w.A[0]->SetText("3e5");
  w.A[1]->SetText("2e5");
  w.A[4]->SetText("1e5");
  w.ntime->SetText("2");
  w.QQ[1]->SetValue(-1);
  const Case cases[] = {{w.f1, w.f1, 3e5, 1e-4, M_PI / 2},
                        {w.f2, w.f2, 2e5, 1e-4, M_PI},
                        {w.f5, w.f5, 1e5, 1e-4, M_PI},
                        {w.Button8, w.f2, 2e5, 1e-4 * 2 * 0.25, M_PI},
                        {w.Button9, w.f5, 1e5, 1e-4 * 2 * 0.5, M_PI}};
  for (const Case& c : cases) {
    const std::string text = click(c.trigger);
    const double e = 1.602176634e-19, m = 9.1093837015e-31;  // scipy.constants
    const double g = 1 + 100 * 0.5 / 510.99895, U = 100 * 1000 * e;
    const double K2 = c.L * c.L * c.A * c.A * e * e * 0.125 / m / U / g;
    const double d = std::sqrt(K2 + 1), f = c.L / std::sin(M_PI / d), z = c.L / std::tan(c.c / d);
    double k2 = 0, f_out = 0, z_out = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "K2=%lf f=%lf z=%lf", &k2, &f_out, &z_out), 3) << text;
    EXPECT_NEAR(k2, K2, 1e-3 * K2);
    EXPECT_NEAR(f_out, f, 1e-3 * std::fabs(f));
    EXPECT_NEAR(z_out, z, 1e-3 * std::fabs(z));
    EXPECT_EQ(c.label->Caption().substr(0, 3), "K2=");
    EXPECT_NEAR(std::stod(c.label->Caption().substr(3)), K2, 1e-3 * K2);
  }
}

// At the window's defaults (A 1e-4 T/m^2 over dz 1e6 A, 100 keV) the lens strength
// K2 = L^2 A^2 e^2 / (8 m U g), with e, m and m c^2 of scipy.constants, is 2.002578e-11 (Python,
// double precision): single precision used to underflow it to 0. An energy
// the figures cannot use is refused and leaves the caption.
TEST_F(SpinWindow, LensFiguresAtTheDefaultsAndRefusedEnergies) {
  Tspinform& w = open();
  const struct {
    ui::Label* label;
    double K2;
  } cases[] = {{w.f1, 2.002578e-11}, {w.f5, 2.002578e-11}, {w.f2, 0.0}};  // A of plate 2 is 0
  for (const auto& c : cases) {
    const std::string text = click(c.label);
    double k2 = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "K2=%lf", &k2), 1) << text;
    EXPECT_NEAR(k2, c.K2, 1e-3 * c.K2) << text;
    ASSERT_EQ(c.label->Caption().substr(0, 3), "K2=");
    EXPECT_NEAR(std::stod(c.label->Caption().substr(3)), c.K2, 1e-3 * c.K2);
  }
  const std::string shown = w.f1->Caption();
  const struct {
    ui::Edit* field;
    const char* text;
    const char* label;
  } refused[] = {{w.Ebb, "0", "E (KeV)"}, {w.Ebb, "nan", "E (KeV)"}, {w.Ebb, "abc", "E (KeV)"}, {w.Ebb, "-100", "E (KeV)"},
                 {w.A[0], "nan", "ampli"}, {w.dz[0], "abc", "dz"}, {w.dz[0], "-1", "dz"}};
  for (const auto& r : refused) {
    const std::string kept = r.field->Text();
    r.field->SetText(r.text);
    respond_message(ui::mrOk, r.label);
    EXPECT_EQ(click(w.f1).find("K2="), std::string::npos) << r.label << " " << r.text;
    EXPECT_EQ(w.f1->Caption(), shown) << r.label << " " << r.text;
    r.field->SetText(kept);
  }
  // A spread below 0 is refused before any step runs.
  w.espread->SetText("-1");
  const int before = form->archive.count();
  respond_message(ui::mrOk, "spread");
  click(w.Button4);
  EXPECT_EQ(form->archive.count(), before);
}

}  // namespace

namespace {

// At the default plates (dz 1e6 A) on 2048 pixels the tool would take tens of thousands of slices
// of 2048 x 2048 (8192 pixels: 24 845 steps of 20 s, days with no stop): "simula doub" and the
// spread series refuse before anything is written, naming the plates, the pixels and the work.
TEST_F(SpinWindow, RunsBeyondTheWorkBoundAreRefusedUpFront) {
  Tspinform& w = open();
  w.pixs->SetItemIndex(1);
  ASSERT_EQ(w.pixel_count(), 2048);
  std::filesystem::remove("anspin2");
  const int before = form->archive.count();
  respond_message(ui::mrOk, "on 2048 x 2048 pixels of");
  click(w.Button2);
  respond_message(ui::mrOk, "5 runs) asks for");
  click(w.Button4);
  EXPECT_EQ(form->archive.count(), before);
  EXPECT_FALSE(std::filesystem::exists("anspin2"));
}

}  // namespace
