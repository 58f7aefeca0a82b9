// SPDX-License-Identifier: GPL-3.0-or-later
// Parameters > scanning, loop and set: the scanning dialog's sampling aids, read-outs, size check,
// storing and visibility; the loop dialog's detector step, "no loop", Ok and Cancel; parameter
// files saved and loaded through the menu; the standard set-up.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mainwindow/loopcntr.h"
#include "mainwindow/scannings.h"
#include "sample/reticolo.h"
#include "simulation/windows/cond_form.h"
#include "menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class ScanLoopDialogs : public menu_testing::MenuFixture {
 protected:
  void scanning(std::function<void(Tscannings&)> act, int result) {
    mt::respond_modal<Tscannings>("scannings", act, result);
    run({"Parameters", "scanning"});
  }
  void loop(std::function<void(Tloopcntr&)> act, int result) {
    mt::respond_modal<Tloopcntr>("loopcntr", act, result);
    run({"Parameters", "loop"});
  }
  Param_cl& P() { return form->param_table; }
  // A GaAs column sample on small grids, scanned 3 x 3 over 2 x 2 A; the probe window is the
  // potential's extent (2 x 2 cells of 3.9975 x 11.3066 A), the probe sampled on its grid.
  void gaas_column() {
    Sample_cl1& s = form->sample_recipe;
    s.lattice.copy_from(builtin_lattice(0));
    s.set_cell_text("Ga As Ga As ", 0);
    s.set_cell_text("Ga As Ga As ", 1);
    const std::pair<int, float> slots[] = {{7, 5.6533f}, {2, 8},   {56, 64}, {54, 64},  {55, 64},  {52, 7.995f},
                                           {53, 22.6132f},      {50, 2},  {51, 2},  {3, 1},    {41, 2},   {132, 0},
                                           {125, 0},     {126, 2}, {127, 0}, {128, 2},  {129, 3},  {130, 3},
                                           {131, 0},     {60, 0}};
    for (auto [slot, v] : slots) P().set(slot, v);
    form->loops[3].set(0, 1, 1, 1);
  }
};

}  // namespace

// The presets give the whole count of steps (0.32, 0.28, 0.16 A) in the extent: the exact
// quotients 0.48 / 0.16 = 3, 4 / 0.16 = 25, 8 / 0.32 = 25, 11.2 / 0.28 = 40 once came out a point
// short, truncated from just below; 4 / 0.28 = 14.29 is 14.
TEST_F(ScanLoopDialogs, SamplingPresetsCountWholeSteps) {
  struct Case {
    const char* extent;
    const char* preset;  // button
    int points;
  } cases[] = {{"4.0", "Button5", 12}, {"4.0", "Button9", 25}, {"3.2", "Button5", 10}, {"4.0", "Button7", 14},
               {"0.48", "Button9", 3}, {"8.0", "Button5", 25}, {"11.2", "Button7", 40}};
  for (const Case& c : cases)
    scanning(
        [&c](Tscannings& s) {
          s.x0set->user_set_text("0");
          s.xfset->user_set_text(c.extent);
          s.y0set->user_set_text("1");
          s.yfset->user_set_text(std::to_string(1 + std::atof(c.extent)));
          static_cast<ui::Button*>(s.FindComponent(c.preset))->Click();
          EXPECT_EQ(s.nsc_x->Value(), c.points) << c.extent << " " << c.preset;
          EXPECT_EQ(s.nsc_y->Value(), c.points) << c.extent << " " << c.preset;
        },
        ui::mrCancel);
  EXPECT_EQ(P().get(129), 32.f);  // Cancel stores nothing
}

TEST_F(ScanLoopDialogs, OptimumSamplingForTheAperture) {
  P().set(6, 11.9f);
  P().set(18, 200);
  scanning(
      [](Tscannings& s) {
        s.xfset->user_set_text("4.0");
        s.yfset->user_set_text("4.0");
        s.Button10->Click();
        EXPECT_EQ(s.nsc_x->Value(), 10);  // ceil(7.59) + 1, one more with "safe"
        s.safeon->SetChecked(false);
        s.Button10->Click();
        EXPECT_EQ(s.nsc_x->Value(), 9);
        EXPECT_EQ(s.nsc_y->Value(), 9);
      },
      ui::mrOk);
  EXPECT_EQ(P().get(129), 9.f);
  EXPECT_FLOAT_EQ(P().get(126), 4.0f);
}

// The read-outs show the step the scans take: an image scan puts n points per axis without the far
// edge (extent / n, as the STEM program and its header), a line scan Ny points with both ends
// (length / (Ny - 1) along each axis). Closed forms: 5.4307 / 12 = 0.453, / 16 = 0.339, / 15 = 0.362.
TEST_F(ScanLoopDialogs, StepReadOutsAndZeroPoints) {
  P().set(131, 0);
  scanning(
      [](Tscannings& s) {
        s.x0set->user_set_text("0");
        s.xfset->user_set_text("5.4307");
        s.y0set->user_set_text("0");
        s.yfset->user_set_text("5.4307");
        s.nsc_x->SetValue(12);
        s.nsc_y->SetValue(16);
        EXPECT_EQ(s.psx->Text(), "0.453");
        EXPECT_EQ(s.psy->Text(), "0.339");
        s.dime1_2->SetChecked(true);  // the line takes Ny points along both axes
        EXPECT_EQ(s.psx->Text(), "0.362");
        EXPECT_EQ(s.psy->Text(), "0.362");
        s.x0set->user_set_text("1.5307");  // the start moves the step: 3.9 / 15
        EXPECT_EQ(s.psx->Text(), "0.260");
        s.y0set->user_set_text("abc");  // no number, no step
        EXPECT_EQ(s.psy->Text(), "");
        s.y0set->user_set_text("0");
        s.nsc_y->SetValue(0);
        EXPECT_EQ(s.psy->Text(), "0.000");
        s.dime1_2->SetChecked(false);
        s.nsc_x->SetValue(-8);
        EXPECT_EQ(s.psx->Text(), "0.000");
      },
      ui::mrCancel);
}

TEST_F(ScanLoopDialogs, ScanBeyondTheProbeIsPulledBack) {
  P().set(53, 10);
  scanning(
      [](Tscannings& s) {
        mt::respond_message(ui::mrOk, "scan size is too large");
        s.yfset->user_set_text("12");
        EXPECT_EQ(s.yfset->Text(), "9.990");
        EXPECT_EQ(s.psy->Text(), "0.312");  // 9.99 over the 32 steps of an image scan of 32 points
      },
      ui::mrOk);
  EXPECT_FLOAT_EQ(P().get(128), 9.99f);
}

// Opening shows the stored values as they are, however they compare: no message, and Ok without an
// edit stores them back bit for bit.
TEST_F(ScanLoopDialogs, OpeningChangesNothingAndOkKeepsTheValues) {
  P().set(53, 10);
  P().set(128, 10);
  P().set(126, 1.23456789f);
  P().set(127, 0.000123456f);
  scanning([](Tscannings& s) { EXPECT_EQ(s.yfset->Text(), "10"); }, ui::mrOk);
  EXPECT_EQ(P().get(128), 10.f);
  EXPECT_EQ(P().get(126), 1.23456789f);
  EXPECT_EQ(P().get(127), 0.000123456f);
}

// "take from image" and "take to image" work in A whatever unit the image's axes carry: 100 x 64
// pixels over 3.2 x 2.0 nm are 0.32 x 0.3125 A pixels (closed form), a um axis 1e4 A a unit. A
// transform has no positions to scan: refused, fields and region unchanged.
TEST_F(ScanLoopDialogs, RegionOfInterestConvertsTheImageUnits) {
  set_arg(1, put("nm", 100, 64, [](int, int) { return 0.0; }, nullptr, 3.2, 2.0));
  std::strcpy(arg1().unit_x, "nm");
  std::strcpy(arg1().unit_y, "nm");
  arg1().set_roi({8, 10, 40, 50});  // left, top, right, bottom
  scanning(
      [this](Tscannings& s) {
        s.Button4->Click();
        EXPECT_EQ(s.x0set->Text(), "3.2");  // 10 x 0.32
        EXPECT_EQ(s.xfset->Text(), "16");
        EXPECT_EQ(s.y0set->Text(), "2.5");  // 8 x 0.3125
        EXPECT_EQ(s.yfset->Text(), "12.5");
        s.x0set->user_set_text("6.4");
        s.xfset->user_set_text("32");  // the whole 32 A of the image
        s.Button8->Click();
        EXPECT_EQ(arg1().roi().top, 20);
        EXPECT_EQ(arg1().roi().bottom, 100);
      },
      ui::mrCancel);
  std::strcpy(arg1().unit_x, "um");
  std::strcpy(arg1().unit_y, "um");
  arg1().set_size(0.01, 0.01);  // 1 A a row, 1.5625 A a column
  scanning(
      [](Tscannings& s) {
        s.Button4->Click();
        EXPECT_EQ(s.x0set->Text(), "20");
        EXPECT_EQ(s.yfset->Text(), "62.5");
      },
      ui::mrCancel);
  std::strcpy(arg1().unit_x, "1/A");
  std::strcpy(arg1().unit_y, "1/A");
  scanning(
      [](Tscannings& s) {
        s.x0set->user_set_text("1");
        mt::respond_message(ui::mrOk, "not in real space");
        s.Button4->Click();
        mt::respond_message(ui::mrOk, "not in real space");
        s.Button8->Click();
        EXPECT_EQ(s.x0set->Text(), "1");
      },
      ui::mrCancel);
  EXPECT_EQ(arg1().roi().top, 20);
}

TEST_F(ScanLoopDialogs, OkStoresEverySlotAndResetStaysStored) {
  scanning(
      [](Tscannings& s) {
        EXPECT_EQ(s.yfset->Text(), "5.653");  // every digit of the stored value
        EXPECT_FALSE(s.seq_mem->Enabled());  // slot 40 is 2 by default
        s.xfset->user_set_text("7.5");
        s.Button6->Click();  // reset: stored now, dialog still open
        s.dime1_2->SetChecked(false);
        EXPECT_TRUE(s.nsc_x->Enabled());
        s.seq_opt1->SetItemIndex(1);
        EXPECT_TRUE(s.seq_mem->Enabled());
      },
      ui::mrCancel);
  EXPECT_FLOAT_EQ(P().get(126), 7.5f);
  EXPECT_EQ(P().get(40), 2.f);
  scanning(
      [](Tscannings& s) {
        EXPECT_EQ(s.xfset->Text(), "7.5");
        s.dime1_2->SetChecked(true);
        s.seq_opt1->SetItemIndex(1);
        s.seq_mem->SetValue(20);
        s.waveplotset->SetChecked(false);
        s.waveplotstep->SetValue(3);
        s.save_point->SetChecked(true);
        s.savepointx->user_set_text("1.25");
        s.savepointy->user_set_text("2.5");
        s.saveADFth->SetChecked(true);
        s.nsc_y->SetValue(24);
      },
      ui::mrOk);
  const std::pair<int, float> stored[] = {{131, 1}, {40, 1},     {41, 20},   {60, 0}, {61, 3},
                                          {62, 1},  {63, 1.25f}, {64, 2.5f}, {65, 1}, {130, 24}};
  for (auto [slot, v] : stored) EXPECT_FLOAT_EQ(P().get(slot), v) << slot;
}

// The wave intensity is read at a pixel of the probe window (4 x 5.653 A here): a read-out point
// outside it, at its far edge or below 0 is refused while "save" is checked, the window stays open
// and nothing is stored; unchecked, the point is not used and is kept as typed.
TEST_F(ScanLoopDialogs, ReadOutPointOutsideTheProbeWindowIsRefused) {
  P().set(52, 4);
  P().set(53, 5.653f);
  P().set(62, 0);
  P().set(63, 1);
  P().set(64, 1);
  P().set(126, 2);
  const std::pair<const char*, const char*> outside[] = {{"100", "1"}, {"4", "1"}, {"1", "5.653"}, {"-0.5", "1"},
                                                         {"1", "-1"}};
  for (auto [x, y] : outside)
    scanning(
        [x = x, y = y](Tscannings& s) {
          s.xfset->user_set_text("3");
          s.save_point->SetChecked(true);
          s.savepointx->user_set_text(x);
          s.savepointy->user_set_text(y);
          mt::respond_message(ui::mrOk, "lies outside the probe window, from 0 up to 4 A along x and 5.653 A along y");
          s.Button1->Click();
          EXPECT_EQ(s.ModalResult(), ui::mrNone) << x << " " << y;
        },
        ui::mrCancel);
  for (auto [slot, v] : {std::pair{62, 0.f}, {63, 1.f}, {64, 1.f}, {126, 2.f}}) EXPECT_EQ(P().get(slot), v) << slot;
  scanning(
      [](Tscannings& s) {
        s.save_point->SetChecked(true);
        s.savepointx->user_set_text("3.99");
        s.savepointy->user_set_text("0");
      },
      ui::mrOk);
  EXPECT_EQ(P().get(62), 1.f);
  EXPECT_FLOAT_EQ(P().get(63), 3.99f);
  scanning(
      [](Tscannings& s) {
        s.save_point->SetChecked(false);
        s.savepointx->user_set_text("100");
      },
      ui::mrOk);
  EXPECT_EQ(P().get(62), 0.f);
  EXPECT_EQ(P().get(63), 100.f);
}

TEST_F(ScanLoopDialogs, CellCountsFollowTheSampleType) {
  P().set(135, 1);
  form->edit_supercell().box.size[0] = 4;
  form->edit_supercell().box.size[1] = 6;
  scanning(
      [](Tscannings& s) {
        EXPECT_FALSE(s.naplot->Visible());
        EXPECT_FALSE(s.xy_swap->Enabled());
        s.templeta->SetChecked(true);
        EXPECT_TRUE(s.naplot->Visible());
        EXPECT_TRUE(s.xy_swap->Enabled());
        s.templeta->SetChecked(false);
        // Not a template: the supercell's box gives the cell lengths.
        s.naplot->SetValue(3);
        EXPECT_EQ(s.xfset->Text(), "12.0000");
        EXPECT_EQ(s.nsc_x->Value(), 36);
        s.ncplot->SetValue(3);
        EXPECT_EQ(s.yfset->Text(), "18.0000");
        EXPECT_EQ(s.nsc_y->Value(), 48);
      },
      ui::mrCancel);
}

// The cell counts open at the stored scan's points over the points per cell (40 / 12 = 3 and
// 35 / 16 = 2). Cells of the GaAs column, zinc blende seen along [110]: Lx = a / sqrt(2) =
// 3.99749 A and Ly = a = 5.6533 A; the ends below are "%6.4f" of start + cells x length, computed
// with numpy in single precision. Ok without a change keeps every slot bit for bit. A count stepped
// up and back makes the ends from the count it shows (once stepping back showed the stored end
// beside a count that did not make it: 5.653 for 2 cells where 11.3066 is right); a count made
// with another start, or a default, uses the cells.
TEST_F(ScanLoopDialogs, CellCountsOpenAtTheStoredScan) {
  gaas_column();
  const std::pair<int, float> stored[] = {{125, 0.1234567f}, {126, 7.123456f}, {127, 0.25f}, {128, 9.87654f},
                                          {129, 40},         {130, 35},        {131, 0}};
  for (auto [slot, v] : stored) P().set(slot, v);
  P().set(53, 100);  // a probe window beyond every scan here: no pull-back
  P().set(135, 0);
  scanning(
      [](Tscannings& s) {
        EXPECT_EQ(s.naplot->Value(), 3);
        EXPECT_EQ(s.ncplot->Value(), 2);
        ASSERT_TRUE(s.naplot->user_step(true));
        EXPECT_EQ(s.xfset->Text(), "16.1134");
        EXPECT_EQ(s.nsc_x->Value(), 48);
        ASSERT_TRUE(s.ncplot->user_step(true));
        EXPECT_EQ(s.yfset->Text(), "17.2099");
        EXPECT_EQ(s.nsc_y->Value(), 48);
        s.naplot->user_step(false);
        s.ncplot->user_step(false);
        EXPECT_EQ(s.xfset->Text(), "12.1159");
        EXPECT_EQ(s.nsc_x->Value(), 36);
        EXPECT_EQ(s.yfset->Text(), "11.5566");
        EXPECT_EQ(s.nsc_y->Value(), 32);
      },
      ui::mrCancel);
  scanning([](Tscannings&) {}, ui::mrOk);
  for (auto [slot, v] : stored)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(P().get(slot)), std::bit_cast<std::uint32_t>(v)) << "slot " << slot;
  scanning(
      [](Tscannings& s) {
        s.naplot->user_step(true);
        s.x0set->user_set_text("1");
        s.naplot->user_step(false);
        EXPECT_EQ(s.xfset->Text(), "12.9925");
        EXPECT_EQ(s.nsc_x->Value(), 36);
      },
      ui::mrOk);
  EXPECT_FLOAT_EQ(P().get(126), 12.9925f);
  EXPECT_EQ(P().get(129), 36.f);
  // The defaults make the ends from the cells even where a count already stands at its value:
  // 1 cell along x, the sample's 2 cell types along y.
  P().set(126, 7.123456f);
  P().set(129, 12);
  scanning(
      [](Tscannings& s) {
        ASSERT_EQ(s.naplot->Value(), 1);
        ASSERT_EQ(s.ncplot->Value(), 2);
        s.Button3->Click();
        EXPECT_EQ(s.xfset->Text(), "3.9975");
        EXPECT_EQ(s.yfset->Text(), "11.3066");
        EXPECT_EQ(s.nsc_y->Value(), 32);
      },
      ui::mrCancel);
}

TEST_F(ScanLoopDialogs, RegionOfInterestBothWays) {
  set_arg(1, put("a", 100, 50, [](int, int) { return 0.0; }, nullptr, 20, 10));
  arg1().set_roi({10, 20, 30, 40});  // left, top, right, bottom
  scanning(
      [this](Tscannings& s) {
        s.Button4->Click();
        EXPECT_EQ(s.x0set->Text(), "4");  // 0.2 A per row
        EXPECT_EQ(s.xfset->Text(), "8");
        EXPECT_EQ(s.y0set->Text(), "2");
        EXPECT_EQ(s.yfset->Text(), "6");
        s.x0set->user_set_text("1");
        s.xfset->user_set_text("3");
        s.Button8->Click();
        EXPECT_EQ(arg1().roi().top, 5);
        EXPECT_EQ(arg1().roi().bottom, 15);
        EXPECT_EQ(arg1().roi().left, 10);
        EXPECT_EQ(arg1().roi().right, 30);
      },
      ui::mrCancel);
}

// The button of a dialog with this caption, pressed as the user does.
static void press(ui::Form& dialog, const std::string& caption) {
  for (int i = 0; i < dialog.ComponentCount(); i++)
    if (auto* b = dynamic_cast<ui::Button*>(dialog.Components(i)); b != nullptr && b->Caption() == caption) {
      b->user_click();
      return;
    }
  ADD_FAILURE() << "no button " << caption;
}

// A 90 x 40 image of 27 x 8 A (0.3 A a row, 0.2 A a column). The region goes both ways; the rows
// and columns are floor(value / pixel) of the exact quotient, the region's bottom and right one past the last.
// A scan within one row or column (a line scan) takes that row or column. Values off the image, an
// inverted region and a missing image are refused with a message naming the field, and the region and the fields stay as they were (once 1e9 gave bottom 0 under
// top 9, -5..100 A gave rows -16..333, and no image wrote 0/1/0/1 into the fields).
TEST_F(ScanLoopDialogs, RegionOfInterestOnlyOnTheImage) {
  scanning(
      [](Tscannings& s) {
        s.xfset->user_set_text("4");
        for (const char* caption : {"take from image", "take to image"}) {
          mt::respond_message(ui::mrOk, "no image to work on");
          press(s, caption);
        }
        EXPECT_EQ(s.x0set->Text(), "0");
        EXPECT_EQ(s.xfset->Text(), "4");
      },
      ui::mrCancel);

  set_arg(1, put("a", 90, 40, [](int, int) { return 1.0; }, nullptr, 27, 8));
  arg1().set_roi({5, 11, 37, 83});  // left, top, right, bottom
  struct Case {
    const char *x0, *xf, *y0, *yf;
    const char* named;  // "" when taken: then the region below
    image_rect roi;
  };
  const Case cases[] = {
      {"2.95", "26.99", "0.5", "7.99", "", {2, 9, 39, 89}},
      {"0", "27", "0", "8", "", {0, 0, 40, 90}},           // the whole image
      {"0", "27.0005", "0", "8.0004", "", {0, 0, 40, 90}},  // as three decimals may round it
      {"2.95", "1e9", "0.5", "7.99", "X to: ", {}},
      {"-5", "100", "0", "4", "X from: ", {}},
      {"3", "27.1", "0", "4", "X to: ", {}},
      {"9", "3", "0.5", "7.99", "X to: ", {}},    // inverted
      // Within one row, and a line scan (X to = X from): that row, floor(3 / 0.3) = 10.
      {"3", "3.1", "0.5", "7.99", "", {2, 10, 39, 11}},
      {"3", "3", "0.5", "7.99", "", {2, 10, 39, 11}},
      // 3.3 A is row 11 of 0.3 A rows (3.3 / 0.3 is 10.999999999999998 in binary).
      {"3.3", "3.3", "0.5", "7.99", "", {2, 11, 39, 12}},
      {"27", "27", "8", "8", "", {39, 89, 40, 90}},  // on the far edges: the last row and column
      {"3", "9", "7", "2", "Y to: ", {}},
      {"3", "9", "0", "nan", "Y to: ", {}},
  };
  for (const Case& c : cases) {
    const image_rect before = arg1().roi();
    scanning(
        [&](Tscannings& s) {
          s.x0set->user_set_text(c.x0);
          s.xfset->user_set_text(c.xf);
          s.y0set->user_set_text(c.y0);
          s.yfset->user_set_text(c.yf);
          if (*c.named) mt::respond_message(ui::mrOk, c.named);
          press(s, "take to image");
          EXPECT_EQ(s.xfset->Text(), c.xf);
        },
        ui::mrCancel);
    const image_rect want = *c.named ? before : c.roi;
    EXPECT_EQ(arg1().roi().left, want.left) << c.x0 << " " << c.xf << " " << c.y0 << " " << c.yf;
    EXPECT_EQ(arg1().roi().top, want.top) << c.x0 << " " << c.xf;
    EXPECT_EQ(arg1().roi().right, want.right) << c.y0 << " " << c.yf;
    EXPECT_EQ(arg1().roi().bottom, want.bottom) << c.x0 << " " << c.xf;
  }
  arg1().set_roi({5, 11, 37, 83});
  scanning(
      [](Tscannings& s) {
        press(s, "take from image");  // 0.3 x 11, 0.3 x 83, 0.2 x 5, 0.2 x 37, every digit
        EXPECT_EQ(s.x0set->Text(), "3.3");
        EXPECT_EQ(s.xfset->Text(), "24.9");
        EXPECT_EQ(s.y0set->Text(), "1");
        EXPECT_EQ(s.yfset->Text(), "7.4");
        press(s, "take to image");  // and back: the same rows and columns
      },
      ui::mrCancel);
  EXPECT_EQ(arg1().roi().left, 5);
  EXPECT_EQ(arg1().roi().top, 11);
  EXPECT_EQ(arg1().roi().right, 37);
  EXPECT_EQ(arg1().roi().bottom, 83);
}

// A stacking slot beyond the three orders shows the last order, and "N of potentials" follows the
// order shown (disabled for the single block); no order chosen is refused by Ok.
TEST_F(ScanLoopDialogs, SequenceFieldsFollowTheOrderShown) {
  P().set(40, 7);
  P().set(41, 30);
  scanning(
      [](Tscannings& s) {
        EXPECT_EQ(s.seq_opt1->ItemIndex(), 2);
        EXPECT_FALSE(s.seq_mem->Enabled());
      },
      ui::mrOk);
  EXPECT_EQ(P().get(40), 2.f);
  P().set(40, -1);
  scanning(
      [](Tscannings& s) {
        EXPECT_EQ(s.seq_opt1->ItemIndex(), -1);
        EXPECT_TRUE(s.seq_mem->Enabled());
        mt::respond_message(ui::mrOk, "sequence: ");
        s.Button1->user_click();
        EXPECT_FALSE(s.modal_done());
        s.Button2->user_click();
      },
      ui::mrNone);
  EXPECT_EQ(P().get(40), -1.f);
}

TEST_F(ScanLoopDialogs, LoopDialogDetectorStepsAndOk) {
  float from, to, step;
  form->loops[2].get_range(from, to, step);
  const float stored_step = step;
  ASSERT_FLOAT_EQ(stored_step, 5.82f);
  loop(
      [](Tloopcntr& l) {
        EXPECT_EQ(l.scanv_set->Items().Count(), 42);
        char name[16];
        Form1->param_table.get_label(2, name);
        EXPECT_EQ(l.scanv_set2->Items()[2], std::string(name) + "\n");
        EXPECT_EQ(l.det0->Text(), "33");
        EXPECT_EQ(l.ndetset2->Text(), "28");  // 167 / 5.82 = 28.7 whole steps
        // The count shown does not rewrite the step it was taken from (it once became 167 / 28).
        EXPECT_EQ(l.det2->Text(), "5.82");
        EXPECT_FALSE(l.det_en->Checked());
        EXPECT_TRUE(l.th_en->Checked());
      },
      ui::mrOk);
  form->loops[2].get_range(from, to, step);
  EXPECT_EQ(step, stored_step);
  EXPECT_EQ(form->loops[2].get_kind(), 0);
  EXPECT_EQ(form->loops[3].get_kind(), 1);

  loop(
      [](Tloopcntr& l) {
        // A count that is no whole number of 1 to 4096 leaves the step (1e9 once gave "0.0000").
        for (const char* n : {"0", "-3", "1e9", "2.5", "abc"}) {
          l.ndetset2->user_set_text(n);
          EXPECT_EQ(l.det2->Text(), "5.82") << n;
        }
        l.Button3->Click();  // "no loop", then Cancel: nothing stored
        EXPECT_EQ(l.v0->Text(), "300");
      },
      ui::mrCancel);
  form->loops[0].get_range(from, to, step);
  EXPECT_FLOAT_EQ(step, 10.f);

  loop(
      [](Tloopcntr& l) {
        l.scanv_set->SetItemIndex(1);
        l.v0->user_set_text("-100");
        l.v1->user_set_text("100");
        l.v2->user_set_text("50");
        l.scanv_set2->SetItemIndex(2);
        l.w2->user_set_text("x");
        mt::respond_message(ui::mrOk, "thickness step: \"x\" is not a number");
        l.Button1->Click();
        EXPECT_EQ(l.ModalResult(), ui::mrNone) << "the window stays open";
      },
      ui::mrCancel);
  form->loops[0].get_range(from, to, step);
  EXPECT_FLOAT_EQ(step, 10.f);  // nothing stored
  EXPECT_EQ(form->loops[0].get_kind(), 0);
  loop(
      [](Tloopcntr& l) {
        l.scanv_set->SetItemIndex(1);
        l.v0->user_set_text("-100");
        l.v1->user_set_text("100");
        l.v2->user_set_text("50");
        l.scanv_set2->SetItemIndex(2);
        l.w2->user_set_text("0.0625");
        l.det_en->SetChecked(true);
        l.th_en->SetChecked(false);
        l.th2->user_set_text("5");
      },
      ui::mrOk);
  form->loops[0].get_range(from, to, step);
  EXPECT_EQ(form->loops[0].get_kind(), 1);
  EXPECT_FLOAT_EQ(from, -100.f);
  EXPECT_FLOAT_EQ(step, 50.f);
  form->loops[1].get_range(from, to, step);
  EXPECT_EQ(form->loops[1].get_kind(), 2);
  EXPECT_FLOAT_EQ(step, 0.0625f);
  EXPECT_EQ(form->loops[2].get_kind(), 1);
  form->loops[3].get_range(from, to, step);
  EXPECT_EQ(form->loops[3].get_kind(), 0);
  EXPECT_FLOAT_EQ(step, 5.f);

  // Ok without an edit keeps every value, whatever the text shows: once "%4.2f" made 0.005 a
  // step of 0 and (0.125, 0.375, 0.0625) (0.12, 0.38, 0.06).
  form->loops[0].set(1, 0.125f, 0.375f, 0.0625f);
  form->loops[1].set(2, 0, 1, 0.005f);
  form->loops[2].set(1, 10, 20, 1.0f / 3);
  loop([](Tloopcntr&) {}, ui::mrOk);
  const float expected[3][3] = {{0.125f, 0.375f, 0.0625f}, {0, 1, 0.005f}, {10, 20, 1.0f / 3}};
  for (int k = 0; k < 3; k++) {
    form->loops[k].get_range(from, to, step);
    EXPECT_EQ(from, expected[k][0]) << k;
    EXPECT_EQ(to, expected[k][1]) << k;
    EXPECT_EQ(step, expected[k][2]) << k;
  }
  // A detector series of more than 4096 detectors: refused.
  loop(
      [](Tloopcntr& l) {
        l.det2->user_set_text("1e-6");
        mt::respond_message(ui::mrOk, "give at most 4096 detectors");
        l.Button1->Click();
        EXPECT_EQ(l.ModalResult(), ui::mrNone) << "the window stays open";
      },
      ui::mrCancel);
  form->loops[2].get_range(from, to, step);
  EXPECT_EQ(step, 1.0f / 3);
  // A series running down (84 to 44 mrad in steps of 5) holds no detector: refused, not one ring.
  loop(
      [](Tloopcntr& l) {
        l.det_en->SetChecked(true);
        l.det0->user_set_text("84");
        l.det1->user_set_text("44");
        l.det2->user_set_text("5");
        mt::respond_message(ui::mrOk, "the last angle must not lie below the first");
        l.Button1->Click();
        EXPECT_EQ(l.ModalResult(), ui::mrNone) << "the window stays open";
      },
      ui::mrCancel);
  form->loops[2].get_range(from, to, step);
  EXPECT_EQ(from, 10.0f);
}

// A saved table gives slots 0 to 149 back; the detector set-up of slots 150 and above lives only in
// the table and keeps its values through a load (a load once replaced them).
TEST_F(ScanLoopDialogs, ParameterFilesKeepTheDetectorSetUp) {
  P().set(1, -123);
  const std::pair<int, float> detectors[] = {{4, 60}, {5, 150}, {150, 3}, {151, 20}, {152, 40}, {153, 100}, {154, 200}};
  for (auto [slot, v] : detectors) P().set(slot, v);
  mt::respond_save_file("table.par");
  run({"Parameters", "set", "save"});
  P().set(1, 77);
  for (auto [slot, v] : detectors) P().set(slot, 0);
  P().set(150, 1);
  mt::respond_open_file("table.par");
  run({"Parameters", "set", "load"});
  EXPECT_EQ(P().get(1), -123.f);
  for (auto [slot, v] : detectors) EXPECT_EQ(P().get(slot), slot < 150 ? v : slot == 150 ? 1.f : 0.f) << slot;

  // A file of slots 0 .. 149 and its closing empty line, as earlier versions wrote it, sets those
  // slots and leaves the detectors as they are.
  std::ofstream old("old.par");
  old << "temperature  3.00000000e+02\ndefocus      -4.50000000e+01\n";
  for (int i = 2; i < 150; i++) old << "############ " << i << "\n";
  old << "\n";
  old.close();
  mt::respond_open_file("old.par");
  run({"Parameters", "set", "load"});
  EXPECT_EQ(P().get(1), -45.f);
  EXPECT_EQ(P().get(149), 149.f);
  for (int slot = 150; slot <= 154; slot++) EXPECT_EQ(P().get(slot), slot == 150 ? 1.f : 0.f) << slot;

  // A malformed file changes nothing.
  std::ofstream("bad.par") << "defocus     -5\nnot a table\n";
  P().set(1, 9);
  mt::respond_open_file("bad.par");
  mt::respond_message(ui::mrOk, "parameters unchanged");
  run({"Parameters", "set", "load"});
  EXPECT_EQ(P().get(1), 9.f);
  // A cancelled dialog neither.
  mt::respond_cancel_file();
  run({"Parameters", "set", "load"});
  EXPECT_EQ(P().get(1), 9.f);
}

// Every single-precision value comes back bit for bit: thirds, sevenths and values one float step
// apart (0.333333343 and 0.333333313 are neighbours; six digits made them one).
TEST_F(ScanLoopDialogs, ParameterFilesKeepEveryFloatExactly) {
  std::vector<float> values(150);
  for (int i = 0; i < 150; i++) {
    values[i] = (i % 3 == 0)   ? (i + 1) / 3.f
                : (i % 3 == 1) ? -1e-7f * i / 7.f
                               : std::nextafter(1234.5f * i, 0.f);
    P().set(i, values[i]);
  }
  values[0] = 1.f / 3.f;
  values[1] = std::nextafter(1.f / 3.f, 0.f);
  P().set(0, values[0]);
  P().set(1, values[1]);
  mt::respond_save_file("exact.par");
  run({"Parameters", "set", "save"});
  for (int i = 0; i < 150; i++) P().set(i, 0);
  mt::respond_open_file("exact.par");
  run({"Parameters", "set", "load"});
  for (int i = 0; i < 150; i++) EXPECT_EQ(P().get(i), values[i]) << "slot " << i;
}

TEST_F(ScanLoopDialogs, StandardSetUp) {
  run({"Parameters", "set", "standard"});
  const std::pair<int, float> expected[] = {{50, 5},        {51, 4},    {52, 19.9865f}, {53, 22.612f}, {54, 512},
                                            {55, 512},      {56, 512},  {125, 0},       {126, 3.9973f}, {127, 0},
                                            {128, 5.653f},  {129, 12},  {130, 16},      {131, 0},      {3, 20}};
  for (auto [slot, v] : expected) EXPECT_EQ(P().get(slot), v) << slot;
  float from, to, step;
  form->loops[0].get_range(from, to, step);
  EXPECT_EQ(form->loops[0].get_kind(), 0);
  EXPECT_EQ(from, 300.f);
  EXPECT_EQ(to, 301.f);
  EXPECT_EQ(step, 100.f);
}

// Loop ranges typed into the loop dialog whose values never reach "to" (a negative step, or one
// below the spacing of single-precision numbers at the range's values) or count in the millions
// are refused by every loop command before its first run, which before repeated runs without end.
TEST_F(ScanLoopDialogs, LoopsRefuseRangesThatNeverEnd) {
  struct range_case {
    const char *from, *to, *step;
  };
  const range_case ranges[] = {{"4", "8", "-4"}, {"300", "301", "0.000001"}, {"0", "1000", "0.0001"}};
  const char* commands[][3] = {{"Sim_driver", "STEM", "loop"},  {"Sim_driver", "STEM", "loop 2var"},
                               {"Sim_driver", "STEM_2", "loop"}, {"Simulate", "old", "loop"},
                               {"Sim_driver", "TEM", "loop autoslice"}};
  gaas_column();
  for (const range_case& r : ranges) {
    // The loop window refuses them now; a table that holds one all the same (a parameter file) is
    // refused by the commands.
    loop(
        [&r](Tloopcntr& l) {
          l.scanv_set->SetItemIndex(2);  // thickness
          l.v0->user_set_text(r.from);
          l.v1->user_set_text(r.to);
          l.v2->user_set_text(r.step);
          mt::respond_message(ui::mrOk, "must be above 0 and give at most 4096 values");
          l.Button1->Click();
        },
        ui::mrCancel);
    form->loops[0].set(2, std::stof(r.from), std::stof(r.to), std::stof(r.step));
    for (const auto& c : commands) {
      mt::respond_message(ui::mrOk, "loop variable 1: from");
      run({c[0], c[1], c[2]});
      EXPECT_FALSE(std::filesystem::exists("diario.txt")) << r.step << " " << c[2];
    }
  }
}

// With "n step" typed, the step follows the detector span: 4 steps over 33 .. 100 mrad are
// 16.75 mrad, five detectors (once det2 kept 41.75 from the span to 200, and two were stored).
TEST_F(ScanLoopDialogs, DetectorStepFollowsTheSpanOnceTheCountIsTyped) {
  loop(
      [](Tloopcntr& l) {
        l.det_en->SetChecked(true);
        l.det0->user_set_text("33");
        l.det1->user_set_text("200");
        l.ndetset2->user_set_text("4");
        EXPECT_EQ(l.det2->Text(), "41.75");
        l.det1->user_set_text("100");
        EXPECT_EQ(l.det2->Text(), "16.75");
      },
      ui::mrOk);
  float from = 0, to = 0, step = 0;
  form->loops[2].get_range(from, to, step);
  EXPECT_FLOAT_EQ(from, 33);
  EXPECT_FLOAT_EQ(to, 100);
  EXPECT_FLOAT_EQ(step, 16.75f);
  EXPECT_EQ(loop_value_count(from, to, step), 5);
}

// Loop 2var with both variables on slot 1 (0 and 100, then 10 and 20): the inner value overwrote
// the outer one, so runs logged under 0 and 100 were one simulation. Refused before any run.
TEST_F(ScanLoopDialogs, TwoVariableLoopRefusesOneSlotTwice) {
  gaas_column();
  form->loops[0].set(1, 0, 100, 100);
  form->loops[1].set(1, 10, 20, 10);
  const float defocus = P().get(1);
  for (float line : {0.f, 1.f}) {
    P().set(131, line);
    mt::respond_message(ui::mrOk, "loop variables 1 and 2 both sweep slot 1");
    run({"Sim_driver", "STEM", "loop 2var"});
    EXPECT_FALSE(std::filesystem::exists("diario.txt"));
    EXPECT_FALSE(std::filesystem::exists("scanim1_1.tif"));
    EXPECT_EQ(P().get(1), defocus);
  }
}

// No runs per value (slot 3 = 0, as the conditions' reset leaves it): refused before anything is
// written (the results loop once wrote a table of "***" and said "completed", the image loop
// wrote 2 x 2 images of ones after "error (par(3)=0)").
TEST_F(ScanLoopDialogs, LoopsRefuseValuesWithoutRuns) {
  gaas_column();
  loop(
      [](Tloopcntr& l) {
        l.scanv_set->SetItemIndex(2);
        l.v0->user_set_text("4");
        l.v1->user_set_text("8");
        l.v2->user_set_text("4");
      },
      ui::mrOk);
  P().set(3, 0);
  for (float line : {0.f, 1.f}) {
    P().set(131, line);
    for (const char* item : {"loop", "loop 2var"}) {
      mt::respond_message(ui::mrOk, "N TDS run (slot 3) is 0: every value needs at least one run: no run");
      run({"Sim_driver", "STEM", item});
      EXPECT_FALSE(std::filesystem::exists("diario.txt")) << item;
      EXPECT_FALSE(std::filesystem::exists("scanim1.tif")) << item;
      EXPECT_FALSE(std::filesystem::exists("uscita.dat")) << item;
    }
  }
}

// Scan counts typed into the scanning dialog, or probe and potential grids in the table, beyond
// what can be allocated are refused with a message before the scan allocates anything; before,
// 100000 x 100000 points ended the program at the allocation of the detector grids.
TEST_F(ScanLoopDialogs, ScansBeyondTheMemoryAreRefusedBeforeAllocating) {
  gaas_column();
  // The scanning window refuses them; a table that holds them (a parameter file) is refused by the
  // scans.
  scanning(
      [](Tscannings& d) {
        d.dime1_2->SetChecked(false);
        d.nsc_x->SetValue(100000);
        d.nsc_y->SetValue(100000);
        mt::respond_message(ui::mrOk, "Nx (slot 129): \"100000\" is out of range; give a whole number from 1 to 65536");
        d.Button1->Click();
      },
      ui::mrCancel);
  ASSERT_FLOAT_EQ(P().get(129), 3.f);
  P().set(129, 100000);
  P().set(130, 100000);
  const int images = form->archive.count();
  for (const char* item : {"single STEM old", "singleSTEM"}) {
    mt::respond_message(ui::mrOk, "scan points 100000 x 100000 (slots 129, 130) must be from 0 to 65536");
    run({"Simulate", "old", item});
  }
  // A probe of 65536 x 65536 samples needs 32 GiB for itself and its copy, beyond the memory of
  // the machines this runs on; 1e9 is beyond any grid.
  P().set(129, 3);
  P().set(130, 3);
  for (float side : {1e9f, 65536.f}) {
    P().set(54, side);
    P().set(55, side);
    mt::respond_message(ui::mrOk, side > 65536 ? "probe grid 1e+09 x 1e+09" : "this scan needs");
    run({"Simulate", "old", "single STEM old"});
  }
  EXPECT_EQ(form->archive.count(), images);
}

// A beam energy of 0 or a negative one typed into the microscope conditions leaves the probe
// without a wavelength, and "nan" typed into a field of the microscope conditions or the scanning
// dialog makes every point NaN: the scan gave an image of NaN or of zeros without a word. They are
// refused.
TEST_F(ScanLoopDialogs, ScansRefuseABeamWithoutEnergyAndFieldsThatAreNotNumbers) {
  gaas_column();
  const int images = form->archive.count();
  for (const char* kv : {"0", "-200"}) {
    // The conditions window refuses the energy (its window stays open, nothing stored); a table
    // that holds one all the same (a parameter file) is refused by the scan.
    const float kept = P().get(18);
    mt::respond_modal<Tcond>("cond", [kv](Tcond& c) {
      c.ebeamset->user_set_text(kv);
      mt::respond_message(ui::mrOk, std::string("Ebeam (KeV): \"") + kv + "\" is out of range");
      c.Button1->user_click();
      c.Button2->user_click();
    }, ui::mrNone);
    run({"Parameters", "beam/det"});
    EXPECT_FLOAT_EQ(P().get(18), kept);
    P().set(18, std::stof(kv));
    mt::respond_message(ui::mrOk, "(slot 18, Parameters > beam/det) must be positive: no scan");
    run({"Simulate", "old", "single STEM old"});
    EXPECT_EQ(form->archive.count(), images) << kv;
  }
  // The conditions window refuses a Cs of "nan" (nothing stored); a table that holds one all the
  // same (a parameter file) is refused by the scan.
  mt::respond_modal<Tcond>(
      "cond",
      [](Tcond& c) {
        c.ebeamset->user_set_text("200");
        c.Csset->user_set_text("nan");
        mt::respond_message(ui::mrOk, "Cs (mm): \"nan\" is not a finite number");
        c.Button1->user_click();
        c.Button2->user_click();
      },
      ui::mrNone);
  run({"Parameters", "beam/det"});
  EXPECT_FLOAT_EQ(P().get(18), -200);
  P().set(18, 200);
  P().set(8, NAN);
  mt::respond_message(ui::mrOk, "parameter 8 (\"beam  Cs    \") is nan, not a number: no scan");
  run({"Simulate", "old", "singleSTEM"});
  P().set(8, 0.5f);
  // The scanning window refuses "nan"; a table that holds one (a parameter file) is refused by the
  // scan.
  scanning(
      [](Tscannings& d) {
        d.x0set->user_set_text("nan");
        mt::respond_message(ui::mrOk, "X from (slot 125): \"nan\" is not a finite number");
        d.Button1->Click();
      },
      ui::mrCancel);
  P().set(125, NAN);
  mt::respond_message(ui::mrOk, "parameter 125 (\"scan x0     \") is nan, not a number: no scan");
  run({"Simulate", "old", "single STEM old"});
  EXPECT_EQ(form->archive.count(), images);
}

// Both in-process scans refuse a thickness below one period of the half cells (once a flat vacuum
// image came out "completed 100 %"), a negative run count (once an image of -0), and a thickness
// whose periods take more than an hour's work (1e9 A: days that could not be stopped).
TEST_F(ScanLoopDialogs, ScansRefuseThicknessesWithoutAPeriodAndWorkBeyondReason) {
  gaas_column();
  const int images = form->archive.count();
  for (const char* item : {"single STEM old", "singleSTEM"}) {
    for (float thickness : {1.f, 0.2f, 0.f, -2.f}) {
      P().set(2, thickness);
      mt::respond_message(ui::mrOk, "is below one period of the half cells");
      run({"Simulate", "old", item});
      EXPECT_EQ(form->archive.count(), images) << item << " " << thickness;
    }
    P().set(2, 8);
    P().set(3, -1);
    mt::respond_message(ui::mrOk, "N TDS run (slot 3) is -1: give 0 or more runs");
    run({"Simulate", "old", item});
    P().set(3, 1);
    P().set(2, 1e9f);
    mt::respond_message(ui::mrOk, "times the work of an hour: no scan");
    run({"Simulate", "old", item});
    P().set(2, 8);
    EXPECT_EQ(form->archive.count(), images) << item;
  }
}

// "use Image as probe" on a column sample takes arg2 as the probe, as on a supercell (once it ran a
// Laguerre-Gauss beam of size -1 and ignored arg2): an arg2 of other pixels than the probe grid is
// refused; a plane wave (one sample at zero frequency) comes out of uniform modulus over the probe
// window of slots 52 and 53.
TEST_F(ScanLoopDialogs, ColumnSampleStemAtTakesTheImageProbe) {
  gaas_column();
  P().set(60, 1);
  set_arg(2, put("small", 32, 32, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }));
  int before = form->archive.count();
  answer({"1", "1", "", ""}, {0, 1, 0, 0, 1});
  mt::respond_message(ui::mrOk, "use Image as probe: arg2 is 32 x 32 pixels, the probe grid (slots 54, 55) 64 x 64");
  run({"Simulate", "stem at"});
  EXPECT_EQ(form->archive.count(), before);

  set_arg(2, put("plane", 64, 64, [](int i, int j) { return i == 0 && j == 0 ? 1.0 : 0.0; },
                 [](int, int) { return 0.0; }));
  before = form->archive.count();
  answer({"1", "1", "", ""}, {0, 1, 0, 0, 1});
  run({"Simulate", "stem at"});
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& probe = form->archive.get_image(before);
  ASSERT_NE(probe.im, nullptr);
  const double first = std::hypot(probe.re[0][0], probe.im[0][0]);
  ASSERT_GT(first, 0);
  for (int i = 0; i < 64; i += 7)
    for (int j = 0; j < 64; j += 5) ASSERT_NEAR(std::hypot(probe.re[i][j], probe.im[i][j]), first, 1e-5 * first);
  double wx = 0, wy = 0;
  probe.get_size(wx, wy);
  EXPECT_NEAR(wx, 7.995, 1e-4);
  EXPECT_NEAR(wy, 22.6132, 1e-4);
  EXPECT_STREQ(probe.unit_x, "A");
}

// Both in-process scans put n points per axis without the far end, as the scanning window's
// read-out and the outside programs: 3 x 4 points over 2 x 2 A are pixels of 2/3 x 1/2 A and an
// image of 2 x 2 A (once 1 x 0.667 A pixels, 3 x 2.67 A). A scan of several points along an axis
// without extent (X from = X to) is refused, nothing appended (once rows of one point).
TEST_F(ScanLoopDialogs, InProcessScansStepAsTheReadOutAndRefuseAScanWithoutExtent) {
  gaas_column();
  P().set(4, 10);  // a ring within the probe's band limit (23.7 mrad)
  P().set(5, 20);
  P().set(129, 3);
  P().set(130, 4);
  for (const char* item : {"single STEM old", "singleSTEM"}) {
    const int before = form->archive.count();
    run({"Simulate", "old", item});
    ASSERT_EQ(form->archive.count(), before + 1) << item;
    const immagini& image = form->archive.get_image(before);
    EXPECT_EQ(image.nx, 3);
    EXPECT_EQ(image.ny, 4);
    double wx = 0, wy = 0;
    image.get_size(wx, wy);
    EXPECT_NEAR(wx, 2, 1e-5) << item;
    EXPECT_NEAR(wy, 2, 1e-5) << item;
  }
  P().set(126, 0);
  P().set(129, 8);
  for (const char* item : {"single STEM old", "singleSTEM"}) {
    const int before = form->archive.count();
    mt::respond_message(ui::mrOk, "the scan has no extent along x (slots 125, 126 are both 0) over 8 points");
    run({"Simulate", "old", item});
    EXPECT_EQ(form->archive.count(), before) << item;
  }
}

// A potential grid the slice builder refuses (slot 56 = 100, no power of two): both scans say so
// in a message and append nothing (single STEM old once appended an image of zeros).
TEST_F(ScanLoopDialogs, ScansSayWhenTheSlicePotentialsFail) {
  gaas_column();
  P().set(4, 10);  // a ring within the probe's band limit (23.7 mrad)
  P().set(5, 20);
  P().set(56, 100);
  for (const char* item : {"single STEM old", "singleSTEM"}) {
    const int before = form->archive.count();
    mt::respond_message(ui::mrOk, "slice potential not made from cella1.dat (code -6");
    run({"Simulate", "old", item});
    EXPECT_EQ(form->archive.count(), before) << item;
  }
}

// Thermal vibration on: each run (and each pool entry) is a configuration of its own, so the mean
// of two runs differs from one run (once every run rebuilt one configuration: 1, 2 and 4 runs gave
// bit-identical images).
TEST_F(ScanLoopDialogs, ThermalRunsAverageConfigurationsOfTheirOwn) {
  gaas_column();
  P().set(4, 10);  // a ring within the probe's band limit (23.7 mrad)
  P().set(5, 20);
  P().set(132, 1);
  P().set(0, 300);
  for (const char* item : {"single STEM old", "singleSTEM"}) {
    double sums[2] = {0, 0};
    for (int runs : {1, 2}) {
      P().set(3, static_cast<float>(runs));
      const int before = form->archive.count();
      run({"Simulate", "old", item});
      ASSERT_EQ(form->archive.count(), before + 1) << item << " " << runs;
      const immagini& image = form->archive.get_image(before);
      for (int i = 0; i < image.nx; i++)
        for (int j = 0; j < image.ny; j++) sums[runs - 1] += image.re[i][j];
    }
    EXPECT_NE(sums[0], sums[1]) << item;
  }
}

// old > loop keeps the profile of a line scan: on an image scan it is refused before the first
// scan (it once ran every scan and kept nothing), and so is a scan beyond the sample as
// singleSTEM refuses it (yf = 100 A once gave profiles out to 100 A).
TEST_F(ScanLoopDialogs, OldLoopRefusesImageScansAndScansBeyondTheSample) {
  gaas_column();
  form->loops[0].set(1, 0, 10, 10);
  mt::respond_message(ui::mrOk, "old > loop keeps the profile of a line scan");
  run({"Simulate", "old", "loop"});
  EXPECT_FALSE(std::filesystem::exists("diario.txt"));
  P().set(131, 1);
  P().set(128, 100);
  const int profiles = form->profiles.get_count();
  mt::respond_message(ui::mrOk, "scan dimension too large");
  run({"Simulate", "old", "loop"});
  EXPECT_EQ(form->profiles.get_count(), profiles);
}

// A run count per value typed into the microscope conditions ("N TDS run") or the configurations
// ("N config") in the millions repeated the simulations for years; the loops and scans refuse it
// before their first run.
TEST_F(ScanLoopDialogs, LoopsAndScansRefuseRunCountsInTheMillions) {
  gaas_column();
  loop(
      [](Tloopcntr& l) {
        l.scanv_set->SetItemIndex(2);
        l.v0->user_set_text("4");
        l.v1->user_set_text("8");
        l.v2->user_set_text("4");
      },
      ui::mrOk);
  // The conditions window no longer takes such a count; a parameter file still may hold it.
  P().set(3, 1e8f);
  const char* commands[][3] = {{"Sim_driver", "STEM", "loop"}, {"Sim_driver", "STEM", "loop 2var"},
                               {"Simulate", "old", "loop"}, {"Sim_driver", "TEM", "loop autoslice"},
                               {"Simulate", "old", "single STEM old"}};
  for (const auto& c : commands) {
    mt::respond_message(ui::mrOk, "N TDS run (slot 3) is 1e+08: at most 10000 runs per value");
    run({c[0], c[1], c[2]});
    EXPECT_FALSE(std::filesystem::exists("diario.txt")) << c[2];
  }
  // A fractional run count ran one run more than the sums were divided by: refused.
  P().set(3, 2.5f);
  for (const auto& c : commands) {
    mt::respond_message(ui::mrOk, "N TDS run (slot 3) is 2.5: runs are counted in whole numbers");
    run({c[0], c[1], c[2]});
    EXPECT_FALSE(std::filesystem::exists("diario.txt")) << c[2];
  }
  P().set(3, 1);
  P().set(135, 2);
  P().set(35, 1e8f);
  mt::respond_message(ui::mrOk, "N config (slot 35) is 1e+08: at most 10000 runs per value");
  run({"Sim_driver", "STEM_2", "loop"});
  EXPECT_FALSE(std::filesystem::exists("diario.txt"));
}

// The defaults start the scan at 0 and take its end from the cells (4 x 6 A from the supercell's
// box): a start typed before that holds no number, or another start, does not reach the end.
TEST_F(ScanLoopDialogs, DefaultsTakeTheEndFromAStartOfZero) {
  P().set(135, 1);
  form->edit_supercell().box.size[0] = 4;
  form->edit_supercell().box.size[1] = 6;
  const int cells = form->sample_recipe.n_cell_types();
  for (const char* start : {"abc", "nan", "2.5"})
    scanning(
        [start, cells](Tscannings& s) {
          SCOPED_TRACE(start);
          s.naplot->SetValue(3);
          s.ncplot->SetValue(cells + 2);
          s.x0set->user_set_text(start);
          s.y0set->user_set_text(start);
          s.Button3->Click();  // default 2D
          EXPECT_EQ(s.x0set->Text(), "0");
          EXPECT_EQ(s.y0set->Text(), "0");
          EXPECT_EQ(s.xfset->Text(), "4.0000");
          char end[32];
          std::snprintf(end, sizeof end, "%6.4f", 6.0 * cells);
          EXPECT_EQ(s.yfset->Text(), end);
          s.ncplot->SetValue(cells + 2);
          s.y0set->user_set_text(start);
          s.defset->Click();  // default 1D
          EXPECT_EQ(s.y0set->Text(), "0");
          EXPECT_EQ(s.yfset->Text(), end);
        },
        ui::mrCancel);
  // The cell count with a start that holds no number is refused and leaves the end as it is.
  scanning(
      [](Tscannings& s) {
        s.naplot->SetValue(4);
        s.x0set->user_set_text("abc");
        mt::respond_message(ui::mrOk, "X from (slot 125)");
        s.naplot->SetValue(3);
        EXPECT_EQ(s.xfset->Text(), "16.0000");
      },
      ui::mrCancel);
}
