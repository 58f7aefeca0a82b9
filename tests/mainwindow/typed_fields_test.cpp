// SPDX-License-Identifier: GPL-3.0-or-later
// Typed numbers through each kind of field the main window owns: question dialogs, the loop
// window's edits, option fields and the scanning window's parameter slots. Text that is no
// number, trailing text, a real where a whole number is asked, NaN, a value beyond single
// precision or outside the field's range is refused with a message naming the field's label,
// and nothing changes; a refused window stays open with the other edits as typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/loopcntr.h"
#include "mainwindow/optionmask.h"
#include "mainwindow/scannings.h"
#include "menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

using path = std::vector<std::string>;

// The bad texts of the table; which of them a field refuses depends on its kind and range.
const std::vector<std::string> integer_refusals = {"abc", "5abc", "2.7", "1e9", "1e40", "nan", "-1", " "};
const std::vector<std::string> float_refusals = {"abc", "5abc", "1e40", "nan", " "};

class TypedFields : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    put(
        "wave", 32, 32, [](int i, int) { return 1.0 + 0.01 * i; }, [](int, int j) { return 0.01 * j; }, 16.0);
  }
  // The question dialog answered with fields; a message naming `label` must come and nothing be
  // appended.
  void refused_dialog(const path& p, std::vector<std::string> fields, const std::string& label) {
    SCOPED_TRACE(p.back() + " " + label);
    const int before = form->archive.count();
    answer(fields);
    mt::respond_message(ui::mrOk, label + ": ");
    run(p);
    EXPECT_EQ(form->archive.count(), before);
  }
  void loop(std::function<void(Tloopcntr&)> act, int result) {
    mt::respond_modal<Tloopcntr>("loopcntr", act, result);
    run({"Parameters", "loop"});
  }
  void scanning(std::function<void(Tscannings&)> act, int result) {
    mt::respond_modal<Tscannings>("scannings", act, result);
    run({"Parameters", "scanning"});
  }
};

}  // namespace

// Question dialogs (beam and tool questions): every bad text names the field's caption, and the
// command appends nothing.
TEST_F(TypedFields, QuestionFieldsRefuseBadTextsNamingTheCaption) {
  for (const std::string& bad : float_refusals) {
    refused_dialog({"Special", "Propaga", "Test"}, {bad, "1e8"}, "delta def (A)");
    refused_dialog({"Special", "Propaga", "Test"}, {"1e7", bad}, "def0 (A)");
  }
  // A whole number of pixels from 1 to 65536 (and within the memory).
  for (const std::string& bad : integer_refusals)
    refused_dialog({"Tools", "Spec_curves", "x pyramid"}, {bad, "1"}, "side in pix");
  // A tool question: the centre is a float; a refusal leaves it.
  immagini& image = arg1();
  image.centre[0] = 3;
  image.centre[1] = 4;
  for (const std::string& bad : float_refusals) {
    answer({bad, "2"});
    mt::respond_message(ui::mrOk, "x centre: ");
    run({"Extra", "CENTRE", "centre"});
    EXPECT_EQ(image.centre[0], 3) << bad;
    EXPECT_EQ(image.centre[1], 4) << bad;
  }
}

// Multipole order "2147483648" wrapped on the int cast to a negative order and an image of NaN:
// the order is a whole number from 1 to 64 (beyond, r^-n underflows a few pixels from the centre).
TEST_F(TypedFields, MultipoleOrderBeyondWhatTheFieldHoldsIsRefused) {
  for (const char* order : {"2147483648", "65", "0", "2.5"})
    refused_dialog({"Tools", "Spec_curves", "morva", "dip", "Multipole"}, {order, "1", "0"}, "order");
  const int before = form->archive.count();
  answer({"3", "1", "0"});
  run({"Tools", "Spec_curves", "morva", "dip", "Multipole"});
  ASSERT_EQ(form->archive.count(), before + 1);
  // sin(3 theta) / r^3 at a pixel off the axes is finite and non-zero.
  const immagini& m = form->archive.get_image(before);
  EXPECT_TRUE(std::isfinite(m.re[5][9]) && m.re[5][9] != 0.0f);
}

// Test with delta 3e38 and def0 3e38: each fits a float, their sum 6e38 does not (FLT_MAX is
// 3.4028e38), and the defocus f0 + d was infinite. Refused before anything is propagated.
TEST_F(TypedFields, TestRefusesDefociWhoseSumOverflowsSinglePrecision) {
  const int before = form->archive.count();
  answer({"3e38", "3e38"});
  mt::respond_message(ui::mrOk, "beyond single precision");
  run({"Special", "Propaga", "Test"});
  EXPECT_EQ(form->archive.count(), before);
  answer({"1.7e38", "1.7e38"});  // 3.4e38 still fits
  run({"Special", "Propaga", "Test"});
  EXPECT_EQ(form->archive.count(), before + 3);
}

// The loop window: a refused edit names its label, stores no loop and keeps the window open with
// every edit as typed. Steps of 0 and -5, slices of 2.7 and -1, and an "n step" of 2.7, abc or -1
// were stored or dropped without a word.
TEST_F(TypedFields, LoopWindowRefusesBadEditsAndStaysOpen) {
  struct Case {
    std::function<void(Tloopcntr&)> type;
    std::string label;
  };
  std::vector<Case> cases;
  for (const std::string& bad : integer_refusals)
    cases.push_back({[bad](Tloopcntr& l) { l.th2->user_set_text(bad); }, "thickness serie step (A): "});
  for (const std::string& bad : float_refusals)
    cases.push_back({[bad](Tloopcntr& l) { l.det0->user_set_text(bad); }, "detector angle initial: "});
  for (const char* bad : {"2.7", "abc", "-1", "1e9"})
    cases.push_back({[bad](Tloopcntr& l) { l.ndetset2->user_set_text(bad); }, "n step: "});
  for (const char* step : {"0", "-5"})
    cases.push_back({[step](Tloopcntr& l) {
                       l.scanv_set->SetItemIndex(1);
                       l.v2->user_set_text(step);
                     },
                     " step: "});
  float before[4][3];
  int kinds[4];
  for (int k = 0; k < 4; k++) {
    form->loops[k].get_range(before[k][0], before[k][1], before[k][2]);
    kinds[k] = form->loops[k].get_kind();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    loop(
        [&c](Tloopcntr& l) {
          l.w1->user_set_text("777");  // another edit, kept as typed
          c.type(l);
          mt::respond_message(ui::mrOk, c.label);
          l.Button1->Click();
          EXPECT_EQ(l.ModalResult(), ui::mrNone) << "the window stays open";
          EXPECT_EQ(l.w1->Text(), "777");
        },
        ui::mrCancel);
    for (int k = 0; k < 4; k++) {
      float r[3];
      form->loops[k].get_range(r[0], r[1], r[2]);
      for (int i = 0; i < 3; i++) EXPECT_EQ(r[i], before[k][i]) << k << " " << i;
      EXPECT_EQ(form->loops[k].get_kind(), kinds[k]);
    }
  }
  // Good values are stored.
  loop(
      [](Tloopcntr& l) {
        l.th_en->SetChecked(true);
        l.th2->user_set_text("12");
      },
      ui::mrOk);
  float from, to, step;
  form->loops[3].get_range(from, to, step);
  EXPECT_EQ(step, 12.0f);
}

// Parameters > scanning: x0 "nan" was stored, "abc" stored 0, Ny -8 and 1e9 were stored, and the
// Nx spin box read "2.7" as 2 and "1e40" as 1. Each is refused naming the field, no slot changes
// and the window stays open.
TEST_F(TypedFields, ScanningSlotsRefuseBadTextsAndStayOpen) {
  form->param_table.set(125, 0.5f);
  form->param_table.set(129, 16);
  form->param_table.set(130, 24);
  struct Case {
    std::function<void(Tscannings&)> type;
    std::string label;
  };
  std::vector<Case> cases;
  for (const std::string& bad : float_refusals)
    cases.push_back({[bad](Tscannings& s) { s.x0set->user_set_text(bad); }, "X from (slot 125): "});
  for (const std::string& bad : integer_refusals) {
    cases.push_back({[bad](Tscannings& s) { s.nsc_y->user_set_text(bad); }, "Ny (slot 130): "});
    cases.push_back({[bad](Tscannings& s) {
                       s.dime1_2->SetChecked(false);  // Nx is typed in two dimensions
                       ASSERT_TRUE(s.nsc_x->user_set_text(bad));
                     },
                     "Nx (slot 129): "});
  }
  cases.push_back({[](Tscannings& s) { s.nsc_y->user_set_text("-8"); }, "Ny (slot 130): "});
  std::vector<float> slots;
  for (int k = 0; k < 140; k++) slots.push_back(form->param_table.get(k));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    scanning(
        [&c](Tscannings& s) {
          s.yfset->user_set_text("3.25");
          c.type(s);
          mt::respond_message(ui::mrOk, c.label);
          s.Button1->Click();
          EXPECT_EQ(s.ModalResult(), ui::mrNone);
          EXPECT_EQ(s.yfset->Text(), "3.25");
        },
        ui::mrCancel);
    for (int k = 0; k < 140; k++) EXPECT_EQ(form->param_table.get(k), slots[k]) << "slot " << k;
  }
  scanning([](Tscannings& s) { s.nsc_y->user_set_text("40"); }, ui::mrOk);
  EXPECT_EQ(form->param_table.get(130), 40.0f);
  EXPECT_EQ(form->param_table.get(125), 0.5f);
}

// Types into a control of the Options dialog, on whichever page holds it.
void type_option(Toptionmask& d, ui::Control* c, const std::string& text) {
  for (int i = 0; i < d.pages->PageCount(); i++) {
    d.pages->SetActivePageIndex(i);
    if (c->user_set_text(text)) return;
  }
  ADD_FAILURE() << c->Name() << " takes no typing";
}

// Extra > Options: "N spacer" 1e7 and "histo binning" 1e9 reached the allocators of Union and the
// histograms; each option field is read with its kind and range, and a refusal keeps the record.
TEST_F(TypedFields, OptionFieldsRefuseBadTextsAndKeepTheRecord) {
  struct Case {
    const char* spin;
    std::string label;
    std::vector<std::string> bad;
  };
  const Case cases[] = {{"spacer", "N spacer: ", {"abc", "5abc", "2.7", "1e7", "1e40", "nan", "-1", " "}},
                        {"his_bin", "histo binning: ", {"abc", "2.7", "1e9", "0", "-1", " "}}};
  const option_block kept = form->options();
  for (const Case& c : cases)
    for (const std::string& bad : c.bad) {
      SCOPED_TRACE(c.label + bad);
      mt::respond_modal<Toptionmask>(
          "optionmask",
          [&](Toptionmask& d) {
            type_option(d, d.Find<ui::SpinEdit>(c.spin), bad);
            mt::respond_message(ui::mrOk, c.label);
            d.Button1->Click();
            EXPECT_EQ(d.ModalResult(), ui::mrNone);
          },
          ui::mrCancel);
      run({"Extra", "Options"});
      EXPECT_TRUE(form->options() == kept);
    }
  // A real option field names its label too.
  mt::respond_modal<Toptionmask>(
      "optionmask",
      [](Toptionmask& d) {
        type_option(d, d.tol_set, "1e999");
        mt::respond_message(ui::mrOk, "tollerance: ");
        d.Button1->Click();
      },
      ui::mrCancel);
  run({"Extra", "Options"});
  EXPECT_TRUE(form->options() == kept);
}
