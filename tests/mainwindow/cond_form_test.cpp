// SPDX-License-Identifier: GPL-3.0-or-later
// Parameters > beam/det: the microscope conditions window filled from the parameter table and
// stored on Ok, its field adjustments, optima, sampling check and simulation set-ups, and the
// aberration, detector and tilt dialogs it opens (nested modal runs), all through the responder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sample/windows/tiltform.h"
#include "simulation/probe_cl.h"
#include "simulation/windows/aber_form.h"
#include "simulation/windows/cond_form.h"
#include "simulation/windows/detdet_form.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class CondWindow : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    form->param_table.set(18, 200);  // lambda = 0.0250793 A
  }
  // Opens Parameters > beam/det, runs `act` on the window, then presses `result`; returns the console.
  std::string open(std::function<void(Tcond&)> act, int result = ui::mrOk) {
    mt::respond_modal<Tcond>("cond", act, result);
    return run({"Parameters", "beam/det"});
  }
  // A supercell of one atom with the given extent along the display axes 0 and 1.
  void supercell(double lx, double ly) {
    form->edit_supercell().atoms.resize(1);
    form->edit_supercell().box.size[0] = lx;
    form->edit_supercell().box.size[1] = ly;
  }
  float slot(int s) const { return form->param_table.get(s); }
};

// Ok without an edit keeps the counters the table holds, though a counter shows a whole number in
// its range (runs 2.7 once became 2 and 1e6 10000, cells 2.9 and 0 became 2 and 1, 0
// configurations 1, thermal 2 became 1); an edited counter is stored. The up arrow stops at the
// 32768 pixels a field takes (2^30 once doubled to 2147483648).
TEST_F(CondWindow, OkWithoutAnEditKeepsTheCounters) {
  const std::pair<int, float> held[][4] = {{{3, 2.7f}, {50, 2.9f}, {35, 0}, {132, 2}},
                                           {{3, 1e6f}, {50, 0}, {51, 7.5f}, {132, 2}}};
  for (const auto& table : held) {
    for (auto [s, v] : table) form->param_table.set(s, v);
    open([](Tcond&) {});
    for (auto [s, v] : table) EXPECT_EQ(slot(s), v) << s;
  }
  open([](Tcond& w) { w.setnrepx->SetText("4"); });
  EXPECT_EQ(slot(50), 4);
  EXPECT_EQ(slot(3), 1e6f);
  form->param_table.set(54, 1 << 30);
  form->param_table.set(55, 16384);
  open(
      [](Tcond& w) {
        w.UpDown1->user_click_button(ui::btNext);
        EXPECT_EQ(w.setpixprobe->Text(), "1073741824");
        EXPECT_EQ(w.setpixprobe_y->Text(), "32768");
        w.UpDown1->user_click_button(ui::btNext);
        EXPECT_EQ(w.setpixprobe_y->Text(), "32768");
      },
      ui::mrCancel);
}

TEST_F(CondWindow, OpeningShowsTheTableWithTheDigitsItHolds) {
  struct Case {
    int slot;
    float value;
    ui::MaskEdit* Tcond::*field;
    const char* shown;
  };
  const Case cases[] = {
      {8, 0.05f, &Tcond::Csset, "0.05"},   {1, 400, &Tcond::df_set, "400"},
      {6, 11.9f, &Tcond::ape2, "11.9"},     {14, 12.5f, &Tcond::stig1, "12.5"},
      {27, 300, &Tcond::coma_A, "300"},     {54, 512, &Tcond::setpixprobe, "512"},
      {56, 1024, &Tcond::npixpot, "1024"},  {52, 19.9865f, &Tcond::dimxprobe, "19.9865"},
      {18, 300, &Tcond::ebeamset, "300"},   {39, 2.25f, &Tcond::objC5, "2.25"},
  };
  for (const Case& c : cases) form->param_table.set(c.slot, c.value);
  form->param_table.set(21, -2);
  open([&](Tcond& w) {
    for (const Case& c : cases) EXPECT_EQ((w.*c.field)->Text(), c.shown) << c.slot;
    EXPECT_EQ(w.TEM_method->ItemIndex(), 0);
    EXPECT_EQ(w.TEM_output->ItemIndex(), 2);
    EXPECT_EQ(w.obj_def->Text(), "400");
    EXPECT_FALSE(w.obj_def->Visible());
  }, ui::mrCancel);
  form->param_table.set(8, 1.2f);
  form->param_table.set(150, 2);  // two detectors: the read-out said "1" on opening
  open([](Tcond& w) {
    EXPECT_EQ(w.Csset->Text(), "1.2");
    EXPECT_EQ(w.Ndetset->Text(), "2");
  }, ui::mrCancel);
}

TEST_F(CondWindow, OkStoresEveryFieldInItsSlot) {
  struct Case {
    ui::MaskEdit* Tcond::*field;
    const char* text;
    int slot;
    float stored;
  };
  const Case edits[] = {
      {&Tcond::ape1, "1.5", 11, 1.5f},        {&Tcond::ape2, "21.5", 6, 21.5f},
      {&Tcond::Csset, "1.25", 8, 1.25f},      {&Tcond::df_set, "500", 1, 500},
      {&Tcond::d1set, "70", 4, 70},           {&Tcond::d2set, "180", 5, 180},
      {&Tcond::ebeamset, "300", 18, 300},     {&Tcond::dimxprobe, "40.5", 52, 40.5f},
      {&Tcond::dimyprobe, "22.5", 53, 22.5f}, {&Tcond::setpixprobe, "256", 54, 256},
      {&Tcond::setpixprobe_y, "128", 55, 128}, {&Tcond::npixpot, "512", 56, 512},
      {&Tcond::obj_spread, "70", 20, 70},     {&Tcond::obj_aperture, "12", 22, 12},
      {&Tcond::objaperturex, "3", 32, 3},     {&Tcond::objaperturey, "4", 33, 4},
      {&Tcond::probtilx, "5", 30, 5},         {&Tcond::probtily, "6", 31, 6},
      {&Tcond::tilt_sam_x, "7", 12, 7},       {&Tcond::tilt_sam_y, "8", 13, 8},
      {&Tcond::stig1, "9", 14, 9},            {&Tcond::stig2, "10", 15, 10},
      {&Tcond::stig3, "11", 16, 11},          {&Tcond::stig4, "12", 17, 12},
      {&Tcond::coma_A, "13", 27, 13},         {&Tcond::coma_ang, "14", 28, 14},
      {&Tcond::objC5, "15", 39, 15},          {&Tcond::sourc, "0.7", 68, 0.7f},
  };
  supercell(10, 10);
  form->param_table.set(1, 400);
  form->param_table.set(19, 0);
  open([&](Tcond& w) {
    for (const Case& c : edits) (w.*c.field)->user_set_text(c.text);
    w.NTDS_set->SetValue(5);
    w.useTDS->SetChecked(false);
    w.setnrepx->SetValue(3);
    w.setnrepy->SetValue(2);
    w.TEM_method->SetItemIndex(1);
    w.TEM_output->SetItemIndex(2);
    w.TEMprobe_set->SetItemIndex(2);
    w.stype->SetItemIndex(1);
    w.nconf->SetValue(4);
    w.diff_pix->SetValue(20);
  });
  for (const Case& c : edits) EXPECT_FLOAT_EQ(slot(c.slot), c.stored) << c.slot;
  const std::pair<int, float> others[] = {{3, 5}, {132, 0}, {50, 3}, {51, 2}, {21, 2}, {29, 2}, {135, 1}, {35, 4}};
  for (const auto& [s, v] : others) EXPECT_FLOAT_EQ(slot(s), v) << s;
  EXPECT_EQ(form->options().diff_pix, 20);
  // The hidden objective defocus field shows slot 1 (400) but belongs to slot 19: never edited, it
  // leaves slot 19 at the 0 it held.
  EXPECT_FLOAT_EQ(slot(19), 0);

  // Method item 1 with output 0 stores 0, which reopens with method item 0; -2 goes round.
  form->param_table.set(21, -2);
  open([](Tcond& w) { EXPECT_EQ(w.TEM_output->ItemIndex(), 2); });
  EXPECT_FLOAT_EQ(slot(21), -2);
  open([](Tcond& w) {
    w.TEM_method->SetItemIndex(1);
    w.TEM_output->SetItemIndex(0);
  });
  EXPECT_FLOAT_EQ(slot(21), 0);
  open([](Tcond& w) { EXPECT_EQ(w.TEM_method->ItemIndex(), 0); }, ui::mrCancel);
  // A further Ok without an edit leaves slot 19 still (it once took the defocus 500 typed before).
  open([](Tcond&) {});
  EXPECT_FLOAT_EQ(slot(19), 0);
}

// A field that is no finite number: a message naming it and nothing stored (once "no number" was
// stored as 0 and "nan" as NaN).
TEST_F(CondWindow, OkRefusesFieldsThatAreNoNumbers) {
  supercell(10, 10);
  form->param_table.set(1, 400);
  for (const char* text : {"no number", "nan", "-inf", ""}) {
    open([text](Tcond& w) {
      w.df_set->user_set_text("500");
      w.ape1->user_set_text(text);
      // Named by its label; the window stays open with the edits as typed, then is left.
      mt::respond_message(ui::mrOk, "C aperture (first field): ");
      w.Button1->user_click();
      EXPECT_FALSE(w.modal_done());
      EXPECT_EQ(w.df_set->Text(), "500");
      w.Button2->user_click();
    }, ui::mrNone);
    EXPECT_FLOAT_EQ(slot(1), 400) << text;
  }
}

// The counters (spin edits) are read as typed by the typed reader with the range a run can use:
// a refusal names the field by its label, stores nothing and keeps the window open (once "-3"
// stored -3 cell repetitions and "99999999999" stored 2147483647).
TEST_F(CondWindow, OkRefusesCountersARunCannotUse) {
  supercell(10, 10);
  struct Counter {
    ui::SpinEdit* Tcond::*spin;
    const char* label;
    int slot;  // -1: the diffraction-resolution setting
    std::vector<const char*> refused;
    const char* accepted;
    float stored;
  };
  const Counter counters[] = {
      {&Tcond::setnrepx, "Cells Nx", 50, {"-3", "0", "abc", "2.7", "1e9", "99999999999", "40000"}, "12", 12},
      {&Tcond::setnrepy, "Cells Ny", 51, {"0", "32769"}, "32768", 32768},
      {&Tcond::NTDS_set, "N TDS", 3, {"-1", "abc", "2.7", "10001", "99999999999"}, "0", 0},
      {&Tcond::nconf, "configurations", 35, {"-3", "0", "10001", "1e9"}, "10000", 10000},
      {&Tcond::diff_pix, "diffraction resolution", -1, {"-3", "0", "abc", "1001"}, "30", 30},
  };
  auto stored = [this](int slot) { return slot < 0 ? static_cast<float>(form->options().diff_pix) : this->slot(slot); };
  for (const Counter& c : counters) {
    const float before = stored(c.slot);
    for (const char* text : c.refused) {
      open([&](Tcond& w) {
        w.df_set->user_set_text("500");
        EXPECT_TRUE((w.*c.spin)->user_set_text(text));
        mt::respond_message(ui::mrOk, std::string(c.label) + ": ");
        w.Button1->user_click();
        EXPECT_FALSE(w.modal_done()) << c.label << " " << text;
        EXPECT_EQ((w.*c.spin)->Text(), text);  // the edit keeps what was typed
        w.Button2->user_click();
      }, ui::mrNone);
      EXPECT_EQ(stored(c.slot), before) << c.label << " " << text;
      EXPECT_FLOAT_EQ(slot(1), 400) << c.label << " " << text;  // nothing else stored either
    }
    open([&](Tcond& w) { (w.*c.spin)->user_set_text(c.accepted); });
    EXPECT_EQ(stored(c.slot), c.stored) << c.label;
    form->param_table.set(1, 400);
  }
  // The arrows stop at the ends of the range.
  open([](Tcond& w) {
    w.setnrepx->SetValue(1);
    w.setnrepx->user_step(false);
    EXPECT_EQ(w.setnrepx->Value(), 1);
    w.NTDS_set->SetValue(0);
    w.NTDS_set->user_step(false);
    EXPECT_EQ(w.NTDS_set->Value(), 0);
  }, ui::mrCancel);
}

// A set-up that would need more cell repetitions than the Cells fields take is refused with a
// message and sets nothing. "STEM" beside Cells at 200 kV (lambda 0.0250793 A) on a = 5.431 A
// repeats int(10 lambda / (alpha a n)) + 1 cells along y: 4618 for 0.01 mrad, 46179 for 0.001 mrad.
TEST_F(CondWindow, CellSizingRefusesMoreRepetitionsThanTheCellsFieldsTake) {
  form->param_table.set(7, 5.431f);
  const int n = std::max(1, form->sample_recipe.n_cell_types());
  const double lambda = 0.025079340450548;  // 200 kV, relativistic (CODATA constants)
  open([&](Tcond& w) {
    w.ape2->user_set_text("0.01");
    w.Button8->user_click();
    EXPECT_EQ(w.setnrepy->Value(), static_cast<int>(std::floor(10 * lambda / (1e-5 * 5.431 * n))) + 1);
    EXPECT_EQ(w.setnrepx->Value(), static_cast<int>(std::floor(10 * lambda / (1e-5 * 5.431 / std::sqrt(2.0)))) + 1);
    w.setnrepx->SetValue(3);
    w.setnrepy->SetValue(2);
    w.ape2->user_set_text("0.001");
    mt::respond_message(ui::mrOk, "cell repetitions");
    w.Button8->user_click();
    EXPECT_EQ(w.setnrepx->Value(), 3);
    EXPECT_EQ(w.setnrepy->Value(), 2);
  }, ui::mrCancel);
}

TEST_F(CondWindow, CancelKeepsOnlyWhatTheAberrationAndDetectorDialogsStored) {
  form->param_table.set(8, 0.5f);
  form->param_table.set(1, 400);
  form->param_table.set(4, 80);
  form->param_table.set(150, 1);
  open(
      [](Tcond& w) {
        w.d1set->user_set_text("60");
        mt::respond_modal<TAber>("Aber", [](TAber& a) {
          EXPECT_EQ(a.C4->Text(), " 5e+06");
          a.C2->user_set_text("-120");
          a.C4->user_set_text("1.2e7");
          a.A2->user_set_text("25");
          a.C6->user_set_text("3e8");
        });
        w.Button22->Click();
        // Ok of the aberration dialog reloads the window.
        EXPECT_EQ(w.df_set->Text(), "-120");
        EXPECT_EQ(w.Csset->Text(), "1.2");
        EXPECT_EQ(w.stig1->Text(), "25");
        EXPECT_EQ(w.objC5->Text(), "30");
        mt::respond_modal<TAber>("Aber", [](TAber& a) { a.C2->user_set_text("7"); }, ui::mrCancel);
        w.Button22->Click();
        EXPECT_EQ(w.df_set->Text(), "-120");
        mt::respond_modal<Tdetdet>("detdet", [](Tdetdet& d) {
          EXPECT_EQ(d.det_i0->Text(), "60");
          d.allow2->SetChecked(true);
          d.det_i1->user_set_text("100");
          d.det_f1->user_set_text("150");
        });
        w.Button24->Click();
        EXPECT_EQ(w.Ndetset->Text(), "2");
      },
      ui::mrCancel);
  EXPECT_FLOAT_EQ(slot(1), -120);
  EXPECT_FLOAT_EQ(slot(8), 1.2f);
  EXPECT_FLOAT_EQ(slot(39), 30);
  EXPECT_FLOAT_EQ(slot(14), 25);
  EXPECT_FLOAT_EQ(slot(150), 2);
  EXPECT_FLOAT_EQ(slot(151), 100);
  EXPECT_FLOAT_EQ(slot(4), 80);  // detector 1 only through the window's Ok
}

TEST_F(CondWindow, PixelArrowsQuarterAndWarnings) {
  open([](Tcond& w) {
    w.setpixprobe->SetText("3");
    w.setpixprobe_y->SetText("3");
    w.npixpot->SetText("3");
    w.UpDown1->user_click_button(ui::btNext);
    EXPECT_EQ(w.setpixprobe->Text(), "6");
    EXPECT_EQ(w.setpixprobe_y->Text(), "6");
    w.UpDown2->user_click_button(ui::btPrev);
    EXPECT_EQ(w.npixpot->Text(), "1");
    w.setpixprobe->SetText("512");
    w.setpixprobe_y->SetText("512");
    w.npixpot->SetText("1024");
    w.Button20->Click();  // stem l.m.
    EXPECT_EQ(w.setpixprobe->Text(), "256");
    EXPECT_EQ(w.setpixprobe_y->Text(), "256");
    EXPECT_EQ(w.npixpot->Text(), "256");
    // Leaving the probe pixels: one warning per axis that outgrows the potential.
    w.setpixprobe->SetText("512");
    w.setpixprobe->SetFocus();
    mt::respond_message(ui::mrOk, "pixel in probe more than in the potential:\n error");
    w.ape2->SetFocus();
    EXPECT_EQ(mt::unused_answers(), "");
    w.setpixprobe_y->SetText("512");
    w.setpixprobe->SetFocus();
    mt::respond_message(ui::mrOk, "pixel in probe more than in the potential");
    mt::respond_message(ui::mrOk, "pixel y in probe more than in the potential:\n error");
    w.ape2->SetFocus();
    EXPECT_EQ(w.setpixprobe->Text(), "512");
  });
}

TEST_F(CondWindow, SampleTypeNoAberrationAndReset) {
  open([](Tcond& w) {
    w.stype->SetItemIndex(1);  // no atoms: back to the flat sample
    EXPECT_EQ(w.stype->ItemIndex(), 0);
    w.AberMenu1->Items()->Items(0)->Click();  // No aberration
    EXPECT_EQ(w.Csset->Text(), "0");
    EXPECT_EQ(w.df_set->Text(), "0");
    EXPECT_EQ(w.objC5->Text(), "0");
    w.ape2->SetText("11.9");
    w.Button5->Click();  // STEM disables the TEM choices
    EXPECT_FALSE(w.TEM_method->Enabled());
    EXPECT_FALSE(w.obj_aberration_group->Enabled());
    EXPECT_FALSE(w.MaskEdit5->IsEnabled());
    w.Button17->Click();  // reset
    EXPECT_EQ(w.NTDS_set->Value(), 0);
    EXPECT_EQ(w.ape2->Text(), "0");
    EXPECT_EQ(w.obj_aperture->Text(), "0");
    EXPECT_TRUE(w.TEM_method->Enabled());
    EXPECT_TRUE(w.MaskEdit5->IsEnabled());
    EXPECT_FALSE(w.diff_pix->Enabled());
  }, ui::mrCancel);
  supercell(5, 5);
  open([](Tcond& w) {
    w.stype->SetItemIndex(1);
    EXPECT_EQ(w.stype->ItemIndex(), 1);
  }, ui::mrCancel);
}

// Reference optima at 200 kV (lambda = 0.0250793 A), computed independently.
TEST_F(CondWindow, OptimaAt200kV) {
  struct Case {
    const char* cs;
    const char* c5;
    ui::Button* Tcond::*button;
    ui::MaskEdit* Tcond::*field;
    const char* expected;
  };
  const Case cases[] = {
      {"0.5", "50", &Tcond::Button7, &Tcond::df_set, "354.1"},   // sqrt(Cs lambda)
      {"0.5", "50", &Tcond::Button11, &Tcond::df_set, "433.7"},  // sqrt(1.5 Cs lambda)
      {"-1", "0", &Tcond::Button11, &Tcond::df_set, "-613.3"},   // overfocus -sqrt(1.5 |Cs| lambda)
      {"-0.5", "0", &Tcond::Button7, &Tcond::df_set, "-354.1"},  // -sqrt(|Cs| lambda)
      {"0.5", "50", &Tcond::Button16, &Tcond::ape2, "11.9"},     // 1.41 (lambda/Cs)^1/4
      {"0", "50", &Tcond::Button16, &Tcond::ape2, "32.5"},       // 1.69 (lambda/C5)^1/6
      // Cs = 0: the defocus of the largest Strehl ratio over that 32.5 mrad aperture for
      // W = -df t^2/2 + C5 t^6/6 (scipy quad and minimize_scalar: 45.99, Strehl 0.197; the
      // formula -1.56 (C5 lambda^2)^1/3 = -106.1 gives 0.005).
      {"0", "50", &Tcond::Button7, &Tcond::df_set, "46.0"},
      {"0", "50", &Tcond::Button21, &Tcond::Csset, "-5.3e-02"},  // -2.88 (C5^2 lambda)^1/3
      // A negative C5 is balanced by a positive Cs: a numpy Strehl search over Cs and defocus at
      // 32.5 mrad puts the optimum at +0.0528 mm (Strehl 0.80; -0.053 mm gives 0.088).
      {"0", "-50", &Tcond::Button21, &Tcond::Csset, "5.3e-02"},
  };
  open([&](Tcond& w) {
    for (const Case& c : cases) {
      w.Csset->SetText(c.cs);
      w.objC5->SetText(c.c5);
      (w.*c.button)->Click();
      EXPECT_EQ((w.*c.field)->Text(), c.expected) << c.expected;
    }
  }, ui::mrCancel);
}

// An energy or aberration that is no number, or a non-positive energy, gives no optimum: a message
// and the fields as they were (before, "-nan" and "inf" were written and stored by Ok).
TEST_F(CondWindow, OptimaRefuseUnusableOptics) {
  open([&](Tcond& w) {
    w.df_set->SetText("500");
    w.ape2->SetText("20");
    w.Csset->SetText("1");
    w.objC5->SetText("0");
    w.ebeamset->SetText("-5");
    for (ui::Button* b : {w.Button7, w.Button11, w.Button16, w.Button21}) {
      mt::respond_message(ui::mrOk, "the beam energy (parameter 18) is -5 keV");
      b->Click();
    }
    w.ebeamset->SetText("200");
    w.Csset->SetText("nan");
    mt::respond_message(ui::mrOk, "Cs (mm): \"nan\" is not a finite number; nothing was changed");
    w.Button11->Click();
    w.Csset->SetText("5abc");
    w.objC5->SetText("50");
    mt::respond_message(ui::mrOk, "Cs (mm): \"5abc\" is not a number");
    w.Button7->Click();
    w.Csset->SetText("0");
    w.objC5->SetText("0x10");
    mt::respond_message(ui::mrOk, "C5: \"0x10\" is not a number");
    w.Button21->Click();
    w.objC5->SetText("0");
    w.Csset->SetText("0");
    mt::respond_message(ui::mrOk, "without Cs or C5 no aperture limits the probe");
    w.Button16->Click();
    EXPECT_EQ(w.df_set->Text(), "500");
    EXPECT_EQ(w.ape2->Text(), "20");
    EXPECT_EQ(w.Csset->Text(), "0");
  }, ui::mrCancel);
}

TEST_F(CondWindow, SamplingCheckReportsOnTheConsole) {
  supercell(20, 20);
  std::string out = open([](Tcond& w) {
    w.stype->SetItemIndex(1);
    w.Csset->SetText("0.5");
    w.objC5->SetText("50");
    w.ape2->SetText("2");
    w.setnrepx->SetValue(1);
    w.setnrepy->SetValue(1);
    w.npixpot->SetText("256");
    w.d2set->SetText("200");
    w.Button18->Click();
    EXPECT_EQ(w.ape2->Text(), "14");
  }, ui::mrCancel);
  EXPECT_NE(out.find("---LAMDA=0.025079 A ----"), std::string::npos) << out;
  EXPECT_NE(out.find("(v/c=0.695)"), std::string::npos);
  EXPECT_NE(out.find("max resolution=1.281"), std::string::npos);  // 0.43 (Cs lambda^3)^1/4
  // dx = 20/256 = 0.078 A: fine; band limit lambda/(2 dx) 2/3 = 107 mrad < 200 mrad.
  EXPECT_NE(out.find("--->space sampling ....... ok"), std::string::npos);
  EXPECT_NE(out.find("--->maximum frequency ....... very poor"), std::string::npos);
  // dtheta = lambda / 20 A = 1.254 mrad: 14 mrad / 1.254 = 11.2 steps.
  EXPECT_NE(out.find("dtetax(mrad) =1.253"), std::string::npos);
  EXPECT_NE(out.find("--->sampling frequency ....... ok"), std::string::npos);

  // No aberrations at all: the aperture-limited resolution 0.5 lambda / alpha.
  out = open([](Tcond& w) {
    w.Csset->SetText("0");
    w.objC5->SetText("0");
    w.ape2->SetText("10");
    w.Button18->Click();
  }, ui::mrCancel);
  EXPECT_NE(out.find("max resolution=1.253"), std::string::npos) << out;

  // The 3D type with an unsliced supercell: only the message.
  form->edit_supercell().box.size[0] = 0;
  out = open([](Tcond& w) {
    w.stype->SetItemIndex(1);
    mt::respond_message(ui::mrOk, "supercell should be sliced first");
    w.Button18->Click();
  }, ui::mrCancel);
  EXPECT_EQ(out.find("control quantities"), std::string::npos);
}

TEST_F(CondWindow, StemSetUpSizesTheSupercellAndSampling) {
  supercell(19.9865, 22.612);
  std::string out = open([](Tcond& w) {
    w.stype->SetItemIndex(1);
    w.ape2->SetText("11.9");
    w.d2set->SetText("220");
    w.diff_pix->SetValue(10);
    w.Button5->Click();
    EXPECT_EQ(w.setnrepx->Value(), 2);
    EXPECT_EQ(w.setnrepy->Value(), 1);
    for (ui::MaskEdit* e : {w.setpixprobe, w.setpixprobe_y, w.npixpot}) EXPECT_EQ(e->Text(), "2048");
    EXPECT_EQ(w.dimxprobe->Text(), "39.973");
    EXPECT_EQ(w.dimyprobe->Text(), "22.612");
    w.samexact->SetItemIndex(1);  // approximate
    w.Button5->Click();
    EXPECT_EQ(w.npixpot->Text(), "1024");
    // Out-of-range resolution and a small aperture are corrected first.
    w.diff_pix->SetValue(40);
    w.ape2->SetText("2");
    w.Button5->Click();
    EXPECT_EQ(w.diff_pix->Value(), 10);
    EXPECT_EQ(w.ape2->Text(), "11.9");
  }, ui::mrCancel);
  EXPECT_NE(out.find("cotrollo1 \n"), std::string::npos);
  EXPECT_NE(out.find("dkx=0.025017 dky=0.044224"), std::string::npos) << out;
  // The largest angle of the grid is the Nyquist angle lambda / (2 dx): 2048 pixels over 39.973 A
  // and 22.612 A at 200 kV (closed form), not twice it.
  EXPECT_NE(out.find("teta x max=0.642465   teta y max=1.135736"), std::string::npos) << out;
}

// The STEM set-up sizes its grid from the outer detector angle: an outer angle that is no number,
// not above 0, or below the inner angle is refused by its label and no field changes (a negative
// outer angle once gave a 2x2 grid).
TEST_F(CondWindow, StemSetUpRefusesDetectorAnglesItCannotSizeFrom) {
  supercell(19.9865, 22.612);
  struct Case {
    const char* inner;
    const char* outer;
    const char* message;
  };
  const Case cases[] = {
      {"0", "-150", "Detector #1 outer: \"-150\" is out of range"},
      {"0", "0", "Detector #1 outer: the outer detector angle must be above 0 mrad"},
      {"0", "abc", "Detector #1 outer: \"abc\" is not a number"},
      {"0", "nan", "Detector #1 outer: \"nan\" is not a finite number"},
      {"0", "150abc", "Detector #1 outer: \"150abc\" is not a number"},
      {"200", "150", "Detector #1 inner: the inner detector angle must not exceed the outer one"},
      {"x", "150", "Detector #1 inner: \"x\" is not a number"},
  };
  open([&](Tcond& w) {
    w.stype->SetItemIndex(1);
    w.ape2->SetText("2");
    w.diff_pix->SetValue(40);
    w.setnrepx->SetValue(7);
    w.npixpot->SetText("64");
    w.setpixprobe->SetText("64");
    w.dimxprobe->SetText("5");
    for (const Case& c : cases) {
      w.d1set->SetText(c.inner);
      w.d2set->SetText(c.outer);
      mt::respond_message(ui::mrOk, c.message);
      w.Button5->Click();
      EXPECT_EQ(w.setnrepx->Value(), 7) << c.outer;
      EXPECT_EQ(w.npixpot->Text(), "64") << c.outer;
      EXPECT_EQ(w.setpixprobe->Text(), "64") << c.outer;
      EXPECT_EQ(w.dimxprobe->Text(), "5") << c.outer;
      EXPECT_EQ(w.ape2->Text(), "2") << c.outer;
      EXPECT_EQ(w.diff_pix->Value(), 40) << c.outer;
    }
    // Inner equal to outer is a ring of no width but sizes the grid as the outer angle asks.
    w.d1set->SetText("220");
    w.d2set->SetText("220");
    w.diff_pix->SetValue(10);
    w.ape2->SetText("11.9");
    w.Button5->Click();
    EXPECT_EQ(w.npixpot->Text(), "2048");
  }, ui::mrCancel);
}

// Set-ups refuse optics they cannot size from: no beam energy, a negative objective aperture, a
// detector angle beyond pi; nothing is set.
TEST_F(CondWindow, SetUpsRefuseOpticsTheyCannotSizeFrom) {
  supercell(19.9865, 22.612);
  open([](Tcond& w) {
    w.stype->SetItemIndex(1);
    w.setnrepx->SetValue(7);
    w.npixpot->SetText("64");
    w.ebeamset->SetText("0");
    for (ui::Button* b : {w.Button4, w.Button5, w.Button6}) {
      mt::respond_message(ui::mrOk, "the beam energy (parameter 18) is 0 keV");
      b->Click();
    }
    w.ebeamset->SetText("200");
    w.obj_aperture->SetText("-5");
    mt::respond_message(ui::mrOk, "Obj aperture: \"-5\" is out of range");
    w.Button4->Click();
    w.obj_aperture->SetText("12");
    w.ebeamset->SetText("abc");
    mt::respond_message(ui::mrOk, "Ebeam (KeV): \"abc\" is not a number");
    w.Button4->Click();
    w.ebeamset->SetText("200");
    w.ape2->SetText("11.9");
    w.d2set->SetText("1e9");
    mt::respond_message(ui::mrOk, "Detector #1 outer: \"1e9\" is out of range");
    w.Button5->Click();
    EXPECT_EQ(w.setnrepx->Value(), 7);
    EXPECT_EQ(w.npixpot->Text(), "64");
  }, ui::mrCancel);
}

TEST_F(CondWindow, HremSetUp) {
  supercell(19.9865, 22.612);
  open([](Tcond& w) {
    w.stype->SetItemIndex(1);
    w.ape2->SetText("11.9");
    w.obj_spread->SetText("0");
    w.obj_aperture->SetText("0");
    w.Button4->Click();
    EXPECT_EQ(w.ape2->Text(), "0.8");
    EXPECT_EQ(w.obj_spread->Text(), "70");
    EXPECT_EQ(w.obj_aperture->Text(), "12");
    EXPECT_EQ(w.TEM_output->ItemIndex(), 1);
    EXPECT_EQ(w.TEM_method->ItemIndex(), 0);
    EXPECT_EQ(w.TEMprobe_set->ItemIndex(), 1);
    // theta 12 mrad: 2 x 1 cells; 0.25 A pixels over 39.97 A ask for 159.9 -> 256.
    EXPECT_EQ(w.setnrepx->Value(), 2);
    EXPECT_EQ(w.setnrepy->Value(), 1);
    EXPECT_EQ(w.npixpot->Text(), "256");
    EXPECT_EQ(w.dimxprobe->Text(), "39.973");
    EXPECT_FALSE(w.d1set->Enabled());
    EXPECT_FALSE(w.diff_pix->Enabled());
    w.samexact->SetItemIndex(2);  // exact
    w.coma_A->SetText("10");
    w.Button4->Click();
    EXPECT_EQ(w.setpixprobe->Text(), "159");
    EXPECT_EQ(w.TEM_method->ItemIndex(), 1);
  }, ui::mrCancel);
  // An unsliced supercell: a message instead of a division by zero.
  form->edit_supercell().box.size[1] = 0;
  open([](Tcond& w) {
    w.stype->SetItemIndex(1);
    w.setnrepx->SetValue(7);
    mt::respond_message(ui::mrOk, "supercell should be sliced first");
    w.Button4->Click();
    EXPECT_EQ(w.setnrepx->Value(), 7);
  }, ui::mrCancel);
}

TEST_F(CondWindow, DiffractionChiAndDarkFieldSetUps) {
  form->param_table.set(7, 5.43f);
  supercell(19.9865, 22.612);
  std::string out = open([](Tcond& w) {
    w.obj_aperture->SetText("0");
    // Zero divisors: a message and no field changed.
    w.d2set->SetText("0");
    w.setnrepx->SetValue(7);
    w.TEM_output->SetItemIndex(0);
    mt::respond_message(ui::mrOk, "outer detector angle is 0");
    w.Button6->Click();
    mt::respond_message(ui::mrOk, "outer detector angle is 0");
    w.Button23->Click();
    w.d2set->SetText("100");
    w.Csset->SetText("0");
    w.ape2->SetText("2");
    mt::respond_message(ui::mrOk, "Cs must be positive");
    w.Button23->Click();
    w.ape2->SetText("0");
    mt::respond_message(ui::mrOk, "condenser aperture is 0");
    w.Button8->Click();
    EXPECT_EQ(w.setnrepx->Value(), 7);
    EXPECT_EQ(w.TEM_output->ItemIndex(), 0);
    EXPECT_EQ(w.ape2->Text(), "0");

    // chi: resolution below 20 becomes 30, an aperture above 5 mrad stays.
    w.ape2->SetText("11.9");
    w.diff_pix->SetValue(10);
    w.Button23->Click();
    EXPECT_EQ(w.diff_pix->Value(), 30);
    EXPECT_EQ(w.ape2->Text(), "11.900");
    EXPECT_EQ(w.obj_aperture->Text(), "20.000");

    // CBED on the 3D supercell: the condenser angle from the cell when 0, diffraction output.
    w.stype->SetItemIndex(1);
    w.ape2->SetText("0");
    w.Button19->Click();  // DP runs the same set-up
    EXPECT_EQ(w.TEM_output->ItemIndex(), 2);
    EXPECT_EQ(w.TEMprobe_set->ItemIndex(), 0);
    EXPECT_EQ(w.ape2->Text(), "1.109");  // 1000 lambda / 22.612

    // DF with both aperture shifts 0: no reflection, no tilts.
    w.objaperturex->SetText("0");
    w.objaperturey->SetText("0");
    w.tilt_sam_x->SetText("9");
    w.Button12->Click();
    EXPECT_EQ(w.tilt_sam_x->Text(), "0.000");
    EXPECT_EQ(w.tilt_sam_y->Text(), "0.000");
    EXPECT_EQ(w.probtilx->Text(), "0.000");
    EXPECT_EQ(w.obj_aperture->Text(), "2");
    EXPECT_EQ(w.ape2->Text(), "1.155");  // 0.25 lambda / a
    EXPECT_EQ(w.TEM_output->ItemIndex(), 0);
  }, ui::mrCancel);
  EXPECT_NE(out.find("teta bragg calulated is"), std::string::npos);
}

// The diffraction set-up sizes a grid whose band-limited largest angle, two thirds of the Nyquist
// angle (lambda N / (3 L)), holds the 20 mrad objective aperture it writes.
TEST_F(CondWindow, DiffractionGridHoldsTheObjectiveAperture) {
  form->param_table.set(7, 5.43f);
  open([](Tcond& w) {
    w.obj_aperture->SetText("20");
    w.d2set->SetText("100");
    w.ape2->SetText("0");
    w.Button6->Click();
    const double lambda = 0.0250793;  // 200 kV
    const double nx = std::atof(w.setpixprobe->Text().c_str()), ny = std::atof(w.setpixprobe_y->Text().c_str());
    const double lx = std::atof(w.dimxprobe->Text().c_str()), ly = std::atof(w.dimyprobe->Text().c_str());
    ASSERT_GT(lx, 0);
    ASSERT_GT(ly, 0);
    EXPECT_GE(lambda * nx / (3 * lx), 0.020) << nx << " over " << lx;
    EXPECT_GE(lambda * ny / (3 * ly), 0.020) << ny << " over " << ly;
  }, ui::mrCancel);
}

// A transform of 256 x 128 pixels over 12.8 x 6.4 1/A samples 20 x 20 A of real space.
TEST_F(CondWindow, FitToPresentImageTakesTheRealExtentsOfATransform) {
  put("ft", 256, 128, [](int, int) { return 0; }, nullptr, 12.8, 6.4);
  immagini& image = form->archive.get_arg(1);
  std::strcpy(image.unit_x, "1/A");
  std::strcpy(image.unit_y, "1/A");
  open([](Tcond& w) {
    w.Button3->Click();
    EXPECT_EQ(w.setpixprobe->Text(), "256");
    EXPECT_EQ(w.dimxprobe->Text(), "20.0000");
    EXPECT_EQ(w.dimyprobe->Text(), "20.0000");
  }, ui::mrCancel);
}

// Pairs that only mean something in order are refused by Ok, naming the field, with nothing stored:
// a condenser aperture from 10 to 5 mrad or to -5, a detector ring of no width, a window of no extent.
TEST_F(CondWindow, OkRefusesAperturesAndRingsOutOfOrderAndWindowsWithoutExtent) {
  struct Case {
    ui::MaskEdit* Tcond::*field;
    const char* text;
    const char* named;
  } cases[] = {
      {&Tcond::ape1, "30", "C aperture (second field)"},  {&Tcond::ape2, "-5", "C aperture"},
      {&Tcond::ape1, "-1", "C aperture (first field)"},   {&Tcond::d1set, "50", "Detector #1 outer"},
      {&Tcond::d2set, "10", "Detector #1 outer"},         {&Tcond::dimxprobe, "0", "Beam image real dim x"},
      {&Tcond::dimyprobe, "0", "Beam image real dim y"},
  };
  Param_cl& P = form->param_table;
  const std::pair<int, float> slots[] = {{11, 0}, {6, 20}, {4, 50}, {5, 150}, {52, 8}, {53, 8}};
  for (auto [slot, v] : slots) P.set(slot, v);
  for (const Case& c : cases) {
    open([&c](Tcond& w) {
      if (c.field == &Tcond::d1set) w.d2set->SetText("50");
      (w.*c.field)->SetText(c.text);
      mt::respond_message(ui::mrOk, c.named);
      w.Button1->Click();
      EXPECT_EQ(w.ModalResult(), ui::mrNone) << c.text;
    }, ui::mrCancel);
    for (auto [slot, v] : slots) EXPECT_EQ(P.get(slot), v) << c.named << " slot " << slot;
  }
  // The same table from elsewhere (a parameter file): the probe and "stem at" refuse it.
  P.set(11, 30);
  const int before = form->archive.count();
  mt::respond_message(ui::mrOk, "condenser aperture (slots 11, 6)");
  run({"Simulate", "Beam", "beam_probe1"});
  P.set(11, 0);
  P.set(4, 150);
  mt::respond_message(ui::mrOk, "the detector (slots 4, 5)");
  run({"Simulate", "stem at"});
  EXPECT_EQ(form->archive.count(), before);
}

// Each image unit converted to A: lengths scale, reciprocal extents X over N pixels sample N / X.
TEST_F(CondWindow, FitToPresentImageConvertsTheImageUnits) {
  struct Case {
    const char* unit;
    double extent_x, extent_y;
    const char* dim_x;  // closed form
    const char* dim_y;
  } cases[] = {
      {"nm", 3.2, 2.0, "32.0000", "20.0000"},          // 10 A per nm
      {"um", 0.5, 0.25, "5000.0000", "2500.0000"},     // 1e4 A per um
      {"1/nm", 0.32, 0.25, "2000.0000", "5120.0000"},  // 64 / 0.032, 128 / 0.025
      {"1/A", 12.8, 6.4, "5.0000", "20.0000"},         // 64 / 12.8, 128 / 6.4
  };
  for (const Case& c : cases) {
    put(c.unit, 64, 128, [](int, int) { return 0; }, nullptr, c.extent_x, c.extent_y);
    immagini& image = form->archive.get_arg(1);
    std::strcpy(image.unit_x, c.unit);
    std::strcpy(image.unit_y, c.unit);
    open([&c](Tcond& w) {
      w.Button3->Click();
      EXPECT_EQ(w.dimxprobe->Text(), c.dim_x) << c.unit;
      EXPECT_EQ(w.dimyprobe->Text(), c.dim_y) << c.unit;
    }, ui::mrCancel);
  }
  // An axis in mrad holds no length: refused, nothing set.
  put("angles", 64, 64, [](int, int) { return 0; }, nullptr, 10, 10);
  std::strcpy(form->archive.get_arg(1).unit_x, "mrad");
  open([](Tcond& w) {
    w.dimxprobe->SetText("7");
    mt::respond_message(ui::mrOk, "no real extent in A");
    w.Button3->Click();
    EXPECT_EQ(w.dimxprobe->Text(), "7");
  }, ui::mrCancel);
}

// DF on a = 5.43 A: 6 x 4 repetitions of the [110] cell (5 a / (sqrt 2 a2) + 1 = 6), the window
// 6 a / sqrt 2 = 23.038 A wide (closed form). An energy that gives no grid or no angle sets nothing.
TEST_F(CondWindow, DarkFieldSizesTheWindowAndRefusesEnergiesBeyondReason) {
  form->param_table.set(7, 5.43f);
  open([](Tcond& w) {
    w.objaperturex->SetText("10");
    w.objaperturey->SetText("5");
    w.dimxprobe->SetText("123.000");
    w.Button12->Click();
    EXPECT_EQ(w.setnrepx->Value(), 6);
    EXPECT_EQ(w.dimxprobe->Text(), "23.038");
    const std::string pixels = w.setpixprobe->Text(), tilt = w.tilt_sam_x->Text(), ape = w.ape2->Text();
    for (const char* energy : {"1e9", "1e-9"}) {
      w.ebeamset->SetText(energy);
      mt::respond_message(ui::mrOk, "nothing set");
      w.Button12->Click();
      EXPECT_EQ(w.setpixprobe->Text(), pixels) << energy;
      EXPECT_EQ(w.tilt_sam_x->Text(), tilt) << energy;
      EXPECT_EQ(w.ape2->Text(), ape) << energy;
    }
  }, ui::mrCancel);
}

TEST_F(CondWindow, FitToPresentImageAsksForOtherSizes) {
  put("a", 512, 384, [](int, int) { return 0; }, nullptr, 100, 75);
  open([](Tcond& w) {
    w.setpixprobe->SetText("0");
    mt::respond_message(ui::mrNo, "Nx or Ny not a power of 2 , continue anyway?");
    w.Button3->Click();
    EXPECT_EQ(w.setpixprobe->Text(), "0");
    mt::respond_message(ui::mrYes, "Nx or Ny not a power of 2");
    w.Button3->Click();
    EXPECT_EQ(w.setpixprobe->Text(), "512");
    EXPECT_EQ(w.setpixprobe_y->Text(), "384");
    EXPECT_EQ(w.dimxprobe->Text(), "100.0000");
    EXPECT_EQ(w.dimyprobe->Text(), "75.0000");
  }, ui::mrCancel);
}

TEST_F(CondWindow, TiltButtonsCopyThroughTheTiltDialog) {
  form->param_table.set(7, 5.43f);
  open([](Tcond& w) {
    w.tilt_sam_x->SetText("1.5");
    w.tilt_sam_y->SetText("2.5");
    mt::respond_modal<Ttiltform>("tiltform", [](Ttiltform& t) {
      EXPECT_TRUE(t.tiltx->Visible());
      EXPECT_TRUE(t.clc_i->Visible());
      EXPECT_EQ(t.tiltx->Text(), "1.5");
      EXPECT_EQ(t.tilty->Text(), "2.5");
      EXPECT_DOUBLE_EQ(t.beam_energy, 200);
      t.tiltx->SetText("4");
    });
    w.Button13->Click();
    EXPECT_EQ(w.tilt_sam_x->Text(), "4");
    EXPECT_EQ(w.tilt_sam_y->Text(), "2.5");
    mt::respond_modal<Ttiltform>("tiltform", [](Ttiltform& t) { t.tiltx->SetText("8"); }, ui::mrCancel);
    w.Button13->Click();
    EXPECT_EQ(w.tilt_sam_x->Text(), "4");
    w.objaperturex->SetText("3");
    mt::respond_modal<Ttiltform>("tiltform", [](Ttiltform& t) {
      EXPECT_FALSE(t.tiltx->Visible());
      EXPECT_EQ(t.tiltx->Text(), "3");
      t.tilty->SetText("6");
    });
    w.Button15->Click();
    EXPECT_EQ(w.objaperturey->Text(), "6");
    // The probe tilt: its values go in, the fields are shown, Ok gives them back.
    w.probtilx->SetText("3");
    w.probtily->SetText("4");
    mt::respond_modal<Ttiltform>("tiltform", [](Ttiltform& t) {
      EXPECT_TRUE(t.tiltx->Visible());
      EXPECT_EQ(t.tiltx->Text(), "3");
      EXPECT_EQ(t.tilty->Text(), "4");
    });
    w.Button14->Click();
    EXPECT_EQ(w.probtilx->Text(), "3");
    EXPECT_EQ(w.probtily->Text(), "4");
    // A tilt that is no number: the message, the window's texts kept.
    mt::respond_modal<Ttiltform>("tiltform", [](Ttiltform& t) { t.tiltx->SetText("nan"); });
    mt::respond_message(ui::mrOk, "tilt x: \"nan\" is not a finite number");
    w.Button14->Click();
    EXPECT_EQ(w.probtilx->Text(), "3");
  }, ui::mrCancel);
  EXPECT_FLOAT_EQ(slot(30), 0);  // the window was cancelled
}

// ---- the detector dialog ----

TEST_F(CondWindow, DetectorDialogRowsAndCounts) {
  form->param_table.set(150, 3);
  for (int s = 151; s <= 154; s++) form->param_table.set(s, 10.0f * (s - 150));
  open([this](Tcond& w) {
    mt::respond_modal<Tdetdet>("detdet", [](Tdetdet& d) {
      EXPECT_EQ(d.det_i1->Text(), "10");
      EXPECT_EQ(d.det_f1->Text(), "20");
      EXPECT_EQ(d.det_i2->Text(), "30");
      EXPECT_EQ(d.det_f2->Text(), "40");
      EXPECT_TRUE(d.allow3->Checked());
      EXPECT_TRUE(d.det_f2->Enabled());
      EXPECT_FALSE(d.allow4->Checked());
      EXPECT_FALSE(d.det_i3->Enabled());
      d.allow2->SetChecked(false);
      EXPECT_FALSE(d.allow3->Checked());
      for (ui::MaskEdit* e : {d.det_i1, d.det_f1, d.det_i2, d.det_f2, d.det_i3, d.det_f3}) EXPECT_FALSE(e->Enabled());
    });
    w.Button24->Click();
    EXPECT_EQ(w.Ndetset->Text(), "1");
    // A fourth row ticked after an unticked third: Ok refuses the gap, naming it, and stores
    // nothing (it once stopped at the third box and left out the typed fourth row); with the
    // third ticked too, every row is stored.
    mt::respond_modal<Tdetdet>("detdet", [this](Tdetdet& d) {
      EXPECT_EQ(d.det_i1->Text(), "0");
      EXPECT_FALSE(d.det_i1->Enabled());
      d.allow2->SetChecked(true);
      // Row 2 shows 0 to 0, a ring of zero width that Ok refuses: it is given an outer angle.
      d.det_f1->SetText("25");
      d.allow4->SetChecked(true);
      EXPECT_TRUE(d.det_i3->Enabled());
      d.det_i3->SetText("70");
      d.det_f3->SetText("95");
      mt::respond_message(ui::mrOk, "row #4 is ticked but row #3 is not");
      d.Button1->Click();
      EXPECT_FLOAT_EQ(slot(150), 1);
      d.allow3->SetChecked(true);
      d.det_i2->SetText("50");
      d.det_f2->SetText("60");
    });
    w.Button24->Click();
    EXPECT_EQ(w.Ndetset->Text(), "4");
  }, ui::mrCancel);
  EXPECT_FLOAT_EQ(slot(150), 4);
  EXPECT_FLOAT_EQ(slot(151), 0);
  EXPECT_FLOAT_EQ(slot(152), 25);
  EXPECT_FLOAT_EQ(slot(153), 50);
  EXPECT_FLOAT_EQ(slot(154), 60);
  EXPECT_FLOAT_EQ(slot(155), 70);
  EXPECT_FLOAT_EQ(slot(156), 95);
}

// ---- the aberration dialog ----

class AberDialog : public CondWindow {
 protected:
  // Opens the aberration dialog from the conditions window, runs act on it and presses result.
  void aber(std::function<void(TAber&)> act, int result = ui::mrOk) {
    open([&](Tcond& w) {
      mt::respond_modal<TAber>("Aber", act, result);
      w.Button22->Click();
    }, ui::mrCancel);
  }
};

TEST_F(AberDialog, CartesianAndBackKeepsUneditedFieldsAndRoundsEditedOnes) {
  aber([](TAber& a) {
    ui::MaskEdit* pairs[8][2] = {{a.A2, a.A2teta}, {a.A3, a.A3teta}, {a.Co3, a.Co3teta}, {a.Q4, a.Q4teta},
                                 {a.A4, a.A4teta}, {a.Co5, a.Co5teta}, {a.L5, a.L5teta}, {a.A5, a.A5teta}};
    // Angles that put each pair on the first Cartesian axis, with that axis' factor and sign.
    struct Axis {
      const char* angle;
      const char* x;
    };
    const Axis axes[8] = {{"90", "10.00"},  {"-45", "11.00"},  {"-135", "36.00"}, {"90", "52.00"},
                          {"0", "-14.00"},  {"-135", "75.00"}, {"-45", "80.00"},  {"-132", "-17.00"}};
    for (int k = 0; k < 8; k++) {
      pairs[k][0]->SetText(std::to_string(10 + k));
      pairs[k][1]->SetText(axes[k].angle);
    }
    a.C2->SetText("123.5");
    a.C4->SetText("5e+06");
    a.cootype->SetItemIndex(1);
    EXPECT_EQ(a.C2->Text(), "-123.5");
    EXPECT_EQ(a.C4->Text(), "-5e+06");
    for (int k = 0; k < 8; k++) {
      EXPECT_EQ(pairs[k][0]->Text(), axes[k].x) << k;
      EXPECT_EQ(std::fabs(std::atof(pairs[k][1]->Text().c_str())), 0.0) << k;
    }
    // Back with nothing edited: every field as it was typed.
    a.cootype->SetItemIndex(0);
    EXPECT_EQ(a.C2->Text(), "123.5");
    EXPECT_EQ(a.C4->Text(), "5e+06");
    for (int k = 0; k < 8; k++) {
      EXPECT_EQ(pairs[k][0]->Text(), std::to_string(10 + k)) << k;
      EXPECT_EQ(pairs[k][1]->Text(), axes[k].angle) << k;
    }
    // A component edited in the Cartesian notation converts back, rounded to two decimals:
    // (10, 0) of the two-fold astigmatism is magnitude 10 at 0 + 90 degrees; (0, 5) is 5 at 180.
    a.cootype->SetItemIndex(1);
    a.A2->SetText("0");
    a.A2teta->SetText("5");
    a.cootype->SetItemIndex(0);
    EXPECT_EQ(a.A2->Text(), " 5.00");
    EXPECT_EQ(a.A2teta->Text(), "180.00");
    // A general direction: two-fold astigmatism 10 at 20 degrees is (10 cos -70, 10 sin -70).
    a.A2->SetText("10");
    a.A2teta->SetText("20");
    a.cootype->SetItemIndex(1);
    EXPECT_EQ(a.A2->Text(), " 3.42");
    EXPECT_EQ(a.A2teta->Text(), "-9.40");
    a.cootype->SetItemIndex(0);
    EXPECT_NEAR(std::atof(a.A2->Text().c_str()), 10, 0.01);
    EXPECT_NEAR(std::atof(a.A2teta->Text().c_str()), 20, 0.05);
    // A pair of zeros converts to zeros both ways.
    a.A3->SetText("0");
    a.A3teta->SetText("0");
    a.cootype->SetItemIndex(1);
    EXPECT_EQ(std::atof(a.A3->Text().c_str()), 0.0);
    a.A3->SetText("0.00");
    a.cootype->SetItemIndex(0);
    EXPECT_EQ(a.A3->Text(), " 0.00");
    EXPECT_EQ(a.A3teta->Text(), " 0.00");
  }, ui::mrCancel);
}

// The tilt reads the fields in the notation they show: pressed in the Cartesian notation it gives
// what the same aberrations give in the polar one (once the Cartesian numbers were read as polar:
// df -1073.4 where -1061.36 belongs), and the fields then show the polar notation.
TEST_F(AberDialog, TiltInTheCartesianNotationMatchesThePolarEntry) {
  auto fill = [](TAber& a) {
    a.C4->SetText("1.2e7");
    a.C2->SetText("-1000");
    a.A2->SetText("500");
    a.A2teta->SetText("30");
    a.A3->SetText("2000");
    a.A3teta->SetText("15");
    a.Co3->SetText("3000");
    a.Co3teta->SetText("40");
    a.t_input->SetText("7");
    a.t_teta_input->SetText("110");
  };
  std::vector<std::string> polar;
  aber([&](TAber& a) {
    fill(a);
    a.BitBtn1->Click();
    for (ui::MaskEdit* e : {a.C2, a.A2, a.A2teta, a.Co3, a.Co3teta}) polar.push_back(e->Text());
  }, ui::mrCancel);
  aber([&](TAber& a) {
    fill(a);
    a.cootype->SetItemIndex(1);
    a.BitBtn1->Click();
    EXPECT_EQ(a.cootype->ItemIndex(), 0);
    size_t k = 0;
    for (ui::MaskEdit* e : {a.C2, a.A2, a.A2teta, a.Co3, a.Co3teta}) EXPECT_EQ(e->Text(), polar[k++]) << k;
  }, ui::mrCancel);
}

TEST_F(AberDialog, OkInCartesianStoresPolarValues) {
  form->param_table.set(8, 0.5f);
  aber([](TAber& a) {
    a.cootype->SetItemIndex(1);
    a.A2->SetText("0");
    a.A2teta->SetText("5");
    a.Q6->SetText("7");
    a.A6teta->SetText("8");
    a.topo1->SetValue(2);
  });
  EXPECT_FLOAT_EQ(slot(14), 5);
  EXPECT_FLOAT_EQ(slot(15), 180);
  EXPECT_FLOAT_EQ(slot(80), 7);
  EXPECT_FLOAT_EQ(slot(85), 8);
  EXPECT_FLOAT_EQ(slot(105), 2);
  EXPECT_NEAR(slot(8), 0.5, 1e-6);  // the C3 field went round the notations
}

// Ok without an edit keeps every slot as it was, whatever the shown text rounds to (once
// "%6.3g": 1234.5 became 1230, 1.234 mm 1.23, 98765 98800).
TEST_F(AberDialog, OkWithoutEditsKeepsEverySlot) {
  const std::pair<int, float> slots[] = {{1, 1234.5f}, {8, 1.234f}, {14, 12.345f}, {15, 33.3333f}, {27, 98765},
                                         {39, 12.3456f}, {70, 1.23456f}, {80, 4.5678f}, {85, 1.5f}};
  for (auto [k, v] : slots) form->param_table.set(k, v);
  aber([](TAber&) {});
  for (auto [k, v] : slots) EXPECT_EQ(slot(k), v) << k;
  // An edited field is stored; the others stay exact.
  aber([](TAber& a) { a.A2->user_set_text("7.5"); });
  EXPECT_EQ(slot(14), 7.5f);
  EXPECT_EQ(slot(1), 1234.5f);
  EXPECT_EQ(slot(8), 1.234f);
}

// A field that is not a finite number: a message naming it, nothing stored.
TEST_F(AberDialog, OkRefusesAFieldThatIsNoNumber) {
  form->param_table.set(1, 500);
  for (const char* text : {"nan", "inf", "abc", ""}) {
    aber([text](TAber& a) {
      a.A2->user_set_text("3");
      a.C2->user_set_text(text);
      // Refused by its label; the dialog stays open with the edits as typed, then is left.
      mt::respond_message(ui::mrOk, "defocus: ");
      a.Button1->user_click();
      EXPECT_FALSE(a.modal_done());
      EXPECT_EQ(a.A2->Text(), "3");
      a.Button2->user_click();
    }, ui::mrNone);
    EXPECT_FLOAT_EQ(slot(1), 500) << text;
    EXPECT_FLOAT_EQ(slot(14), 0) << text;
  }
}

// A notation switch, swap xy and tilt read the fields through the number reader: "abc" is refused
// by its label, the choice of notation stays, the field keeps its text, and Ok refuses it in turn;
// nothing is stored (it once became 0 on the switch and Ok stored 0).
TEST_F(AberDialog, SwitchSwapAndTiltRefuseAFieldThatIsNoNumber) {
  form->param_table.set(14, 5);
  form->param_table.set(15, 30);
  form->param_table.set(18, 300);
  aber([](TAber& a) {
    a.A2->user_set_text("abc");
    const std::string angle = a.A2teta->Text();
    mt::respond_message(ui::mrOk, "Astigmatism: \"abc\"");
    a.cootype->SetItemIndex(1);
    EXPECT_EQ(a.cootype->ItemIndex(), 0);
    EXPECT_EQ(a.A2->Text(), "abc");
    EXPECT_EQ(a.A2teta->Text(), angle);
    a.cootype->SetItemIndex(0);
    mt::respond_message(ui::mrOk, "Astigmatism: \"abc\"");
    a.Button5->user_click();  // swap xy
    EXPECT_EQ(a.A2->Text(), "abc");
    EXPECT_EQ(a.A2teta->Text(), angle);
    mt::respond_message(ui::mrOk, "Astigmatism: \"abc\"");
    a.BitBtn1->user_click();  // tilt
    EXPECT_EQ(a.A2->Text(), "abc");
    mt::respond_message(ui::mrOk, "Astigmatism: \"abc\"");
    a.Button1->user_click();
    EXPECT_FALSE(a.modal_done());
    a.Button2->user_click();
  }, ui::mrNone);
  EXPECT_FLOAT_EQ(slot(14), 5);
  EXPECT_FLOAT_EQ(slot(15), 30);
  aber([](TAber& a) {
    a.t_input->user_set_text("ten");
    mt::respond_message(ui::mrOk, "tilt (mrad): \"ten\"");
    a.BitBtn1->user_click();
  }, ui::mrCancel);
}

// Switching to Cartesian and back, or pressing Ok in the Cartesian notation, without an edit stores
// every slot as it was, to the last bit (the shown texts are rounded: a defocus of -123.4 showed
// " -123" and came back as -123, a 30 degree angle as 30.17).
TEST_F(AberDialog, NotationSwitchesWithoutAnEditKeepEverySlot) {
  const std::pair<int, float> slots[] = {{1, -123.4f}, {8, 1.234f},  {14, 0.5f},  {15, 30},   {16, 7},
                                         {17, 10},     {27, 9},      {28, 20},    {70, 1.23f}, {71, 12.5f},
                                         {72, 3.21f},  {73, -170},   {74, 1e4f},  {75, 33.3f}, {76, 2.5e3f},
                                         {77, 1.5f},   {78, 7.77f},  {79, 100.1f}};
  for (int ends_in_cartesian : {0, 1}) {
    for (auto [k, v] : slots) form->param_table.set(k, v);
    aber([ends_in_cartesian](TAber& a) {
      a.cootype->SetItemIndex(1);
      if (!ends_in_cartesian) a.cootype->SetItemIndex(0);
    });
    for (auto [k, v] : slots) EXPECT_EQ(slot(k), v) << k << " cartesian at Ok " << ends_in_cartesian;
  }
}

// The tilt button writes the defocus, two-fold astigmatism and axial coma of the path W(theta + tau)
// in the probe's own convention (lens_aberrations.h: -df th^2/2, A th^2/2 sin 2(phi - t),
// A th^3/2 cos(phi - t), A th^3/3 sin 3(phi - t), C3 th^4/4). The expected values are the
// second- and third-order coefficients of that polynomial shifted by tau = (6, 8) mrad, expanded
// with sympy (the astigmatism angle is defined modulo 180 degrees). The button once wrote the
// astigmatism at twice the tilt's angle and half the coma.
TEST_F(AberDialog, TiltWritesTheTermsOfTheTiltedPath) {
  struct tilt_case {
    const char *df, *a2, *a2t, *co3, *co3t, *a3, *a3t;
    double df_out, a2_out, a2t_out, co3_out, co3t_out;
  } cases[] = {
      // C3 alone: df -2 C3 tau^2, astigmatism C3 tau^2 at the tilt's angle - 45, coma 2 C3 tau.
      {"0", "0", "0", "0", "0", "0", "0", -2000, 1000, 8.130102354, 200000, 53.13010235},
      // With defocus, astigmatism, coma and three-fold astigmatism of their own.
      {"100", "20", "30", "500", "40", "1000", "15", -1909.738568, 1037.543566, 8.252499751, 200486.9606, 53.09764268},
  };
  for (const tilt_case& c : cases) {
    SCOPED_TRACE(c.df);
    aber([&c](TAber& a) {
      a.Button4->Click();  // clear all
      a.C4->SetText("1e+07");  // C3 = 1 mm in angstrom
      a.C2->SetText(c.df);
      a.A2->SetText(c.a2);
      a.A2teta->SetText(c.a2t);
      a.Co3->SetText(c.co3);
      a.Co3teta->SetText(c.co3t);
      a.A3->SetText(c.a3);
      a.A3teta->SetText(c.a3t);
      a.t_input->SetText("10");
      a.t_teta_input->SetText("53.13010235415598");  // atan2(8, 6)
      a.BitBtn1->Click();
      EXPECT_EQ(a.A3->Text(), c.a3);  // unchanged by a tilt
    });
    EXPECT_NEAR(slot(1), c.df_out, 1e-3);
    EXPECT_NEAR(slot(14), c.a2_out, 1e-3);
    EXPECT_NEAR(std::remainder(slot(15) - c.a2t_out, 180.0), 0, 1e-4);
    EXPECT_NEAR(slot(27), c.co3_out, 0.02);
    EXPECT_NEAR(slot(28), c.co3t_out, 1e-4);
    EXPECT_NEAR(slot(8), 1.0, 1e-6);
  }
  // No tilt: every term stays, the pairs rewritten in the tilt's format.
  aber([](TAber& a) {
    a.C2->SetText("55");
    a.A2->SetText("3");
    a.A2teta->SetText("20");
    a.Co3->SetText("7");
    a.Co3teta->SetText("-30");
    a.t_input->SetText("0");
    a.BitBtn1->Click();
    EXPECT_EQ(a.C2->Text(), "55.0000");
    EXPECT_EQ(a.A2->Text(), "3.0000");
    EXPECT_EQ(a.A2teta->Text(), "20.0000");
    EXPECT_EQ(a.Co3->Text(), "7.0000");
    EXPECT_EQ(a.Co3teta->Text(), "-30.0000");
  }, ui::mrCancel);
}

TEST_F(AberDialog, TakeFromImageClearAndSwap) {
  put("probe", 4, 4, [](int, int) { return 1; });
  immagini& image = form->archive.get_arg(1);
  image.set_param(350, 11);
  image.set_param(12, 12);
  image.set_param(0.5f, 18);  // Cs in mm in the header
  image.set_param(2, 35);     // C5 in mm
  image.set_param(4, 40);
  image.set_param(1, probe_cl::aberrations_recorded_word);
  aber([](TAber& a) {
    a.Q6->SetText("6");
    a.Button3->Click();
    // The Cartesian notation: defocus and C3 negated, the pairs in components.
    EXPECT_EQ(a.cootype->ItemIndex(), 1);
    EXPECT_EQ(a.C2->Text(), "-350");
    EXPECT_EQ(a.C4->Text(), "-5e+06");  // shown in angstrom like the opening
    EXPECT_EQ(a.C6->Text(), "2e+07");
    a.A2->SetText("12");
    a.A2teta->SetText("1.5");
    a.Button5->Click();  // swap xy
    EXPECT_EQ(a.A2->Text(), "1.5");
    EXPECT_EQ(a.A2teta->Text(), "12");
    a.topo1->SetValue(3);
    a.Button4->Click();  // clear all
    for (ui::MaskEdit* e : {a.C2, a.A2, a.A2teta, a.Q4, a.A5teta, a.C4, a.C6}) EXPECT_EQ(e->Text(), "0");
    EXPECT_EQ(a.Q6->Text(), "6");
    EXPECT_EQ(a.topo1->Value(), 3);
  }, ui::mrCancel);
}

// The header of an "HRTEM ctf" run holds the polar values the table held (defocus 100, Cs 1.2 mm,
// A2 20 at 30 degrees, coma 7 at -60 degrees): take_from_image then Ok stores them back, coma
// included, and the run's star aberration (none).
TEST_F(AberDialog, TakeFromImageThenOkStoresTheValuesOfAnHrtemCtfRun) {
  Param_cl& table = form->param_table;
  for (int s : {6, 11, 12, 13, 16, 17, 20, 32, 33, 39, 68, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 105}) table.set(s, 0);
  table.set(52, 50);
  table.set(53, 50);
  table.set(54, 64);
  table.set(55, 64);
  table.set(22, 20);
  const std::pair<int, float> typed[] = {{1, 100}, {8, 1.2f}, {14, 20}, {15, 30}, {27, 7}, {28, -60}};
  for (const auto& [s, v] : typed) table.set(s, v);
  run({"Simulate", "CTF", "HRTEM ctf"});
  ASSERT_EQ(arg1().nx, 64);
  // A different table, and a star aberration the header does not hold.
  for (const auto& [s, v] : typed) table.set(s, 0);
  table.set(70, 5);
  table.set(71, 10);
  aber([](TAber& a) { a.Button3->Click(); });
  for (const auto& [s, v] : typed)
    if (s == 28)
      EXPECT_NEAR(std::remainder(slot(s) - v, 360), 0, 1e-3);
    else
      EXPECT_NEAR(slot(s), v, 1e-4 * std::fabs(v)) << s;
  EXPECT_EQ(slot(70), 0);
  EXPECT_EQ(slot(71), 0);
}

// A beam made with a star aberration 40 at 10 degrees, 4-fold astigmatism 3000 at 5 and 4th-order
// coma 5000 at 20 (and A2 12 at 40, coma 150 at 25, A3 90 at -15, C5 2 mm): take_from_image then
// Ok gives the table every one of them back (the star, 4-fold and coma once came back 0 / 0).
// An image that records no aberrations (no mark) leaves the fields it does not hold as they were.
TEST_F(AberDialog, TakeFromImageGivesBackEveryTermOfABeam) {
  Param_cl& table = form->param_table;
  for (int s : {12, 13, 20, 32, 33, 68, 76, 77, 78, 79, 105}) table.set(s, 0);
  const std::pair<int, float> typed[] = {{1, 50},  {8, 1},    {14, 12},   {15, 40},   {27, 150},  {28, 25},
                                         {16, 90}, {17, -15}, {39, 2},    {70, 40},   {71, 10},   {72, 3000},
                                         {73, 5},  {74, 5000}, {75, 20}};
  for (const auto& [s, v] : typed) table.set(s, v);
  table.set(52, 20);
  table.set(53, 20);
  table.set(54, 32);
  table.set(55, 32);
  table.set(6, 20);
  table.set(11, 0);
  table.set(18, 200);
  run({"Simulate", "Beam", "beam_probe1"});
  for (const auto& [s, v] : typed) table.set(s, 0);
  aber([](TAber& a) { a.Button3->Click(); });
  for (const auto& [s, v] : typed) {
    const bool angle = s == 15 || s == 28 || s == 17 || s == 71 || s == 73 || s == 75;
    if (angle)
      EXPECT_NEAR(std::remainder(slot(s) - v, 360), 0, 1e-3) << s;
    else
      EXPECT_NEAR(slot(s), v, 1e-4 * std::fabs(v)) << s;
  }
  // No mark: the defocus and Cs come from the header, the star typed in the table stays.
  put("plain", 4, 4, [](int, int) { return 1; });
  form->archive.get_arg(1).set_param(70, 11);
  form->archive.get_arg(1).set_param(0.5f, 18);
  table.set(70, 33);
  table.set(71, 12);
  aber([](TAber& a) { a.Button3->Click(); });
  EXPECT_NEAR(slot(1), 70, 1e-4);
  EXPECT_NEAR(slot(8), 0.5, 1e-6);
  EXPECT_NEAR(slot(70), 33, 1e-4);
  EXPECT_NEAR(slot(71), 12, 1e-3);
}

}  // namespace

// "more ..." hands detector 1's angles to its dialog: a field that holds no number, or an angle
// the window cannot take, is refused naming the field and no dialog opens.
TEST_F(CondWindow, MoreRefusesADetectorOneFieldThatHoldsNoNumber) {
  struct Case {
    ui::MaskEdit* Tcond::*field;
    const char* text;
    const char* named;
  };
  const Case cases[] = {{&Tcond::d1set, "nan", "Detector #1 inner"},
                        {&Tcond::d1set, "abc", "Detector #1 inner"},
                        {&Tcond::d2set, "-5", "Detector #1 outer"}};
  for (const Case& c : cases)
    open(
        [&c](Tcond& w) {
          SCOPED_TRACE(c.text);
          (w.*c.field)->user_set_text(c.text);
          mt::respond_message(ui::mrOk, c.named);
          w.Button24->Click();  // an unanswered detector dialog would fail the test
          EXPECT_EQ(w.Ndetset->Text().find("nan"), std::string::npos);
        },
        ui::mrCancel);
}

// CBED and chi refused at their size check (an objective aperture of 0.001 mrad asks for tens of
// thousands of cell repetitions) say "nothing set" and leave every field they would choose as the
// user left it: the output, method and probe choices, both apertures and the disc resolution.
TEST_F(CondWindow, DiffractionSetUpsRefusedAtTheSizeCheckChangeNoField) {
  form->param_table.set(7, 5.43f);
  supercell(19.9865, 22.612);
  open([](Tcond& w) {
    w.d2set->SetText("100");
    w.Csset->SetText("1");
    w.TEM_output->SetItemIndex(0);
    w.TEM_method->SetItemIndex(1);
    w.TEMprobe_set->SetItemIndex(1);
    w.diff_pix->SetValue(10);
    for (ui::Button* b : {w.Button6, w.Button23}) {
      SCOPED_TRACE(b->Caption());
      w.obj_aperture->SetText("0.001");
      w.ape2->SetText(b == w.Button6 ? "0" : "2");
      mt::respond_message(ui::mrOk, "nothing set");
      b->Click();
      EXPECT_EQ(w.TEM_output->ItemIndex(), 0);
      EXPECT_EQ(w.TEM_method->ItemIndex(), 1);
      EXPECT_EQ(w.TEMprobe_set->ItemIndex(), 1);
      EXPECT_EQ(w.obj_aperture->Text(), "0.001");
      EXPECT_EQ(w.ape2->Text(), b == w.Button6 ? "0" : "2");
      EXPECT_EQ(w.diff_pix->Value(), 10);
    }
  }, ui::mrCancel);
}
