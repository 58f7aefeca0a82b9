// SPDX-License-Identifier: GPL-3.0-or-later
// Typed fields of the sample, simulation and processing windows, through the user's path: a table
// of bad texts per kind of field (window edit, grid cell, dialog field), each refused with a
// message naming the field by its label and changing nothing, and the faults named one by one
// (a zone read as [1 0 1] from "1e9", an energy of 0 stored, a Cs lost beside a refused field).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/mainwindow/sample_editor_steps.h"
#include "mainwindow/form1.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "processing/windows/bip_form.h"
#include "processing/windows/dipole_form.h"
#include "sample/windows/diff.h"
#include "sample/windows/sampleedit.h"
#include "sample/windows/uc_gen.h"
#include "simulation/windows/cond_form.h"
#include "simulation/windows/detdet_form.h"
#include "simulation/windows/waller_form.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

// One text typed into one field and the refusal it must give ("" when it is taken).
struct typed_case {
  const char* text;
  const char* refusal;
};

class TypedWindowFields : public menu_testing::MenuFixture {
 protected:
  // Gold (Fm-3m, a = 4.078 A, one Au at the origin) made in the unit-cell generator.
  void make_gold() {
    mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) {
      g.sg_index2->SetValue(225);
      g.lat_a->SetText("4.078");
      g.atomlist->SetRowDelimited(1, "Au 0 0 0 1 0");
      g.Button1->Click();
      EXPECT_TRUE(g.Button2->Enabled());
    }, ui::mrOk);
    ASSERT_TRUE(form->MainMenu1->find_item("Unitcellgen1")->user_click());
    ASSERT_EQ(form->supercell().n_atoms(), 4);
  }
  float slot(int s) const { return form->param_table.get(s); }
};

// ---- window edits: the biprism and diffraction windows ----

// Each refused text leaves the archive as it was; a usable voltage of -1 runs and appends one image.
TEST_F(TypedWindowFields, BiprismWindowEditsAreTypedAndRefusalsAppendNothing) {
  const int wave = put("wave", 32, 32, [](int, int) { return 1.0; }, [](int, int) { return 0.0; }, 50, 50);
  run({"Special", "Propaga", "Prop_drive"});
  ASSERT_NE(bip, nullptr);
  set_arg(1, wave);
  struct field_cases {
    ui::Edit* Tbip::*edit;
    std::vector<typed_case> cases;
  };
  const field_cases table[] = {
      {&Tbip::b1,
       {{"abc", "biprism volt: \"abc\" is not a number"},
        {"5abc", "biprism volt: \"5abc\" is not a number"},
        {"1e9", "biprism volt: \"1e9\" is out of range"},
        {"1e40", "biprism volt: \"1e40\" is beyond single precision"},
        {"nan", "biprism volt: \"nan\" is not a finite number"},
        {"", "biprism volt: the field is empty"},
        {"-1", ""}}},
      {&Tbip::b2,
       {{"xyz", "Defocus: \"xyz\" is not a number"},
        {"", "Defocus: the field is empty"},
        {"1e40", "Defocus: \"1e40\" is beyond single precision"},
        {"nan", "Defocus: \"nan\" is not a finite number"},
        {"1e13", "Defocus: \"1e13\" is out of range"}}},
  };
  for (const field_cases& f : table)
    for (const typed_case& c : f.cases) {
      SCOPED_TRACE(c.text);
      bip->b1->SetText("10");
      bip->b2->SetText("1e7");
      (bip->*f.edit)->SetText(c.text);
      const int before = form->archive.count();
      if (*c.refusal) mt::respond_message(ui::mrOk, c.refusal);
      bip->prop1->Click();
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_EQ(form->archive.count(), before + (*c.refusal ? 0 : 1));
    }
}

// The zone's indices are whole numbers of at most 1000: "1e9,0,1" showed [1 0 1] and "abc,0,1"
// [0 0 1]. A camera length of 1e40 put every spot at the centre. Each is refused and the pattern
// (the reflection list and the picture) stays that of [0 0 1], whose list is counted here from
// fcc gold's rule (h k l all even or all odd: with l = 0, h and k even) and d = a / sqrt(h^2 + k^2)
// > 10 lambda (212 at 200 kV, as numpy counts them).
TEST_F(TypedWindowFields, DiffractionWindowRefusesZonesAndLengthsThatAreNoUsableNumbers) {
  make_gold();
  ASSERT_TRUE(form->MainMenu1->find_item("Diffraction")->user_click());
  ASSERT_NE(Diff, nullptr);
  TDiff& w = *Diff;
  const double a = 4.078, d_min = 10 * w.lambda();
  int expected = 0;
  for (int h = -60; h <= 60; h++)
    for (int k = -60; k <= 60; k++)
      if ((h || k) && h % 2 == 0 && k % 2 == 0 && a / std::sqrt(double(h * h + k * k)) > d_min) expected++;
  const size_t shown = form->crystal_cell.refls.size();
  ASSERT_EQ(static_cast<int>(shown), expected);
  const gfx::Bitmap before = *w.diff_im->Picture();
  struct field_cases {
    ui::Edit* TDiff::*edit;
    std::vector<typed_case> cases;
  };
  const field_cases table[] = {
      {&TDiff::ZAH,
       {{"1e9", "Zone Axis h: \"1e9\" is out of range"},
        {"abc", "Zone Axis h: \"abc\" is not a number"},
        {"5abc", "Zone Axis h: \"5abc\" is not a number"},
        {"2.7", "Zone Axis h: \"2.7\" must be a whole number"},
        {"1e40", "Zone Axis h: \"1e40\" is out of range"},
        {"nan", "Zone Axis h: \"nan\" is not a finite number"},
        {"", "Zone Axis h: the field is empty"}}},
      {&TDiff::CLEN,
       {{"1e40", "Camera Length: \"1e40\" is out of range"},
        {"-1", "Camera Length: \"-1\" is out of range"},
        {"abc", "Camera Length: \"abc\" is not a number"},
        {"nan", "Camera Length: \"nan\" is not a finite number"},
        {"", "Camera Length: the field is empty"}}},
      {&TDiff::SaTh, {{"-1", "Thickness: \"-1\" is out of range"}, {"1e9", "Thickness: \"1e9\" is out of range"}}},
  };
  for (const field_cases& f : table)
    for (const typed_case& c : f.cases) {
      SCOPED_TRACE(c.text);
      (w.*f.edit)->SetText(c.text);
      mt::respond_message(ui::mrOk, c.refusal);
      w.show1->Click();
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_EQ(form->crystal_cell.refls.size(), shown);
      bool same = true;
      for (int x = 0; x < 400 && same; x += 3)
        for (int y = 0; y < 400 && same; y += 3) same = w.diff_im->Picture()->Pixels(x, y) == before.Pixels(x, y);
      EXPECT_TRUE(same);
      w.ZAH->SetText("0");
      w.CLEN->SetText("400");
      w.SaTh->SetText("100");
    }
  // A whole zone far off the axes is taken: [-1 0 1] lists the reflections with l = h.
  w.ZAH->SetText("-1");
  w.ZAL->SetText("1");
  w.show1->Click();
  for (const refl& r : form->crystal_cell.refls) EXPECT_EQ(-r.h + r.l, 0) << r.h << " " << r.k << " " << r.l;
  w.Close();
}

// ---- grid cells: the unit-cell generator's atom list and the sample editor's substitutions ----

// A cell that is refused names its row and column; the gold supercell stays.
TEST_F(TypedWindowFields, AtomListCellsAreTypedByRowAndColumn) {
  make_gold();
  const typed_case cases[] = {
      {"Au abc 0 0 1 0", "Row 1 x: \"abc\" is not a number"},
      {"Au 5abc 0 0 1 0", "Row 1 x: \"5abc\" is not a number"},
      {"Au 0 nan 0 1 0", "Row 1 y: \"nan\" is not a finite number"},
      {"Au 0 0 1e40 1 0", "Row 1 z: \"1e40\" is out of range"},
      {"Au 0 0 0 1e9 0", "Row 1 occ: \"1e9\" is out of range"},
      {"Au 0 0 0 -1 0", "Row 1 occ: \"-1\" is out of range"},
      {"Au 0 0 0 1 1e40", "Row 1 DW[A]: \"1e40\" is beyond single precision"},
      {"Au 0 0 0 1 -1", "Row 1 DW[A]: \"-1\" is out of range"},
  };
  for (const typed_case& c : cases) {
    SCOPED_TRACE(c.text);
    mt::respond_modal<TUC_GEN>("UC_GEN", [&c](TUC_GEN& g) {
      g.atomlist->SetRowDelimited(1, c.text);
      mt::respond_message(ui::mrOk, c.refusal);
      g.Button1->Click();
      EXPECT_EQ(mt::unused_answers(), "");
    }, ui::mrCancel);
    ASSERT_TRUE(form->MainMenu1->find_item("Unitcellgen1")->user_click());
    EXPECT_EQ(form->supercell().n_atoms(), 4);
    for (const atom_& at : form->supercell().atoms) EXPECT_STREQ(at.symbol, "Au");
  }
}

// The substitution table's layer and site are whole numbers; the occupancies lie in 0..1. Ok with a
// refused cell keeps the editor open and stores nothing in the recipe.
TEST_F(TypedWindowFields, SubstitutionCellsAreTypedAndOkKeepsTheEditorOpen) {
  form->sample_recipe.lattice.copy_from(builtin_lattice(0));
  form->sample_recipe.set_cell_text("Ga As Ga As", 0);
  form->param_table.set(2, 40.0f);
  struct cell_case {
    int column;
    const char* text;
    const char* refusal;
  };
  const cell_case cases[] = {
      {0, "2.7", "substitution row 1 nr: \"2.7\" must be a whole number"},
      {0, "1e9", "substitution row 1 nr: \"1e9\" is out of range"},
      {0, "abc", "substitution row 1 nr: \"abc\" is not a number"},
      {0, "-1", "substitution row 1 nr: \"-1\" is out of range"},
      {1, "5abc", "substitution row 1 nc: \"5abc\" is not a number"},
      {1, "", "substitution row 1 nc: the field is empty"},
      {3, "nan", "substitution row 1 old: \"nan\" is not a finite number"},
      {3, "1e40", "substitution row 1 old: \"1e40\" is beyond single precision"},
      {4, "-1", "substitution row 1 new: \"-1\" is out of range"},
  };
  for (const cell_case& c : cases) {
    SCOPED_TRACE(c.text);
    mt::respond_modal<Tsampleedit1>("sampleedit1", [&c](Tsampleedit1& e) {
      sample_editor_steps::gaas_row_with_rules(e, "10", "5.653");
      e.substi1->SetCells(2, 1, "In");
      e.substi1->SetCells(3, 1, "0.5");
      e.substi1->SetCells(4, 1, "0.5");
      e.substi1->SetCells(c.column, 1, c.text);
      mt::respond_message(ui::mrOk, c.refusal);
      e.BitBtn1->user_click();
      EXPECT_FALSE(e.modal_done());
      EXPECT_EQ(e.substi1->Cells(c.column, 1), c.text);
      e.Button1->user_click();
    }, ui::mrNone);
    ASSERT_TRUE(form->MainMenu1->find_item("simplegen1")->user_click());
    EXPECT_EQ(form->sample_recipe.n_substitutions(), 0);
    EXPECT_FLOAT_EQ(slot(2), 40.0f);
  }
}

// ---- dialog fields: Parameters > beam/det and its detector dialog ----

// Each field named by its label; the window stays open on Ok with every edit as typed, and the
// table keeps what it held. "0x10" is no pixel count, 0, -200 and 1e30 no energy.
TEST_F(TypedWindowFields, ConditionsWindowRefusesByLabelAndKeepsTheWindowAndItsEdits) {
  form->param_table.set(18, 200);
  form->param_table.set(8, 0.5f);
  form->param_table.set(54, 512);
  struct field_cases {
    ui::MaskEdit* Tcond::*edit;
    std::vector<typed_case> cases;
  };
  const field_cases table[] = {
      {&Tcond::ebeamset,
       {{"abc", "Ebeam (KeV): \"abc\" is not a number"},
        {"5abc", "Ebeam (KeV): \"5abc\" is not a number"},
        {"0", "Ebeam (KeV): \"0\" is out of range"},
        {"-200", "Ebeam (KeV): \"-200\" is out of range"},
        {"1e30", "Ebeam (KeV): \"1e30\" is out of range"},
        {"1e40", "Ebeam (KeV): \"1e40\" is beyond single precision"},
        {"nan", "Ebeam (KeV): \"nan\" is not a finite number"},
        {"", "Ebeam (KeV): the field is empty"}}},
      {&Tcond::setpixprobe,
       {{"2.7", "Beam image Pixel x: \"2.7\" must be a whole number"},
        {"1e9", "Beam image Pixel x: \"1e9\" is out of range"},
        {"-200", "Beam image Pixel x: \"-200\" is out of range"},
        {"0x10", "Beam image Pixel x: \"0x10\" is not a number"},
        {"-1", "Beam image Pixel x: \"-1\" is out of range"}}},
      {&Tcond::Csset, {{"1e40", "Cs (mm): \"1e40\" is beyond single precision"}}},
  };
  for (const field_cases& f : table)
    for (const typed_case& c : f.cases) {
      SCOPED_TRACE(c.text);
      mt::respond_modal<Tcond>("cond", [&](Tcond& w) {
        w.Csset->user_set_text("0.7");
        (w.*f.edit)->user_set_text(c.text);
        mt::respond_message(ui::mrOk, c.refusal);
        w.Button1->user_click();
        EXPECT_FALSE(w.modal_done());
        EXPECT_EQ((w.*f.edit)->Text(), c.text);
        if (f.edit != &Tcond::Csset) {
          EXPECT_EQ(w.Csset->Text(), "0.7");
        }
        w.Button2->user_click();
      }, ui::mrNone);
      run({"Parameters", "beam/det"});
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_FLOAT_EQ(slot(18), 200);
      EXPECT_FLOAT_EQ(slot(8), 0.5f);
      EXPECT_FLOAT_EQ(slot(54), 512);
    }
}

// A Cs of 0.7 typed beside a refused energy is still there after the refusal, and Ok after the
// energy is mended stores both.
TEST_F(TypedWindowFields, CsTypedBesideABadEnergySurvivesTheRefusal) {
  form->param_table.set(18, 200);
  mt::respond_modal<Tcond>("cond", [](Tcond& w) {
    w.Csset->user_set_text("0.7");
    w.ebeamset->user_set_text("-200");
    mt::respond_message(ui::mrOk, "Ebeam (KeV): \"-200\" is out of range");
    w.Button1->user_click();
    EXPECT_FALSE(w.modal_done());
    EXPECT_EQ(w.Csset->Text(), "0.7");
    w.ebeamset->user_set_text("300");
    w.Button1->user_click();
  }, ui::mrNone);
  run({"Parameters", "beam/det"});
  EXPECT_FLOAT_EQ(slot(18), 300);
  EXPECT_FLOAT_EQ(slot(8), 0.7f);
}

// The detector dialog reads each row in use: NaN, -5 or an inner angle above the outer one is
// refused (slots 150 to 154 keep what they held) and the dialog stays open; the first row, which
// is detector 1 of the conditions window, comes back into it and is stored by its Ok.
TEST_F(TypedWindowFields, DetectorRowsAreTypedAndTheFirstRowIsKept) {
  form->param_table.set(150, 1);
  form->param_table.set(4, 84);
  form->param_table.set(5, 220);
  const struct {
    const char* inner;
    const char* outer;
    const char* refusal;
  } cases[] = {{"nan", "50", "#2 inner (mrad): \"nan\" is not a finite number"},
               {"-5", "50", "#2 inner (mrad): \"-5\" is out of range"},
               {"60", "50", "#2: the inner angle 60 is above the outer 50"},
               {"10", "abc", "#2 outer (mrad): \"abc\" is not a number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    mt::respond_modal<Tcond>("cond", [&c](Tcond& w) {
      mt::respond_modal<Tdetdet>("detdet", [&c](Tdetdet& d) {
        d.allow2->SetChecked(true);
        d.det_i1->user_set_text(c.inner);
        d.det_f1->user_set_text(c.outer);
        mt::respond_message(ui::mrOk, c.refusal);
        d.Button1->user_click();
        EXPECT_FALSE(d.modal_done());
        d.Close();
      }, ui::mrNone);
      w.Button24->Click();
    }, ui::mrCancel);
    run({"Parameters", "beam/det"});
    EXPECT_FLOAT_EQ(slot(150), 1);
  }
  mt::respond_modal<Tcond>("cond", [](Tcond& w) {
    mt::respond_modal<Tdetdet>("detdet", [](Tdetdet& d) {
      d.det_i0->user_set_text("70");
      d.det_f0->user_set_text("180");
      d.allow2->SetChecked(true);
      d.det_i1->user_set_text("10");
      d.det_f1->user_set_text("50");
    }, ui::mrOk);
    w.Button24->Click();
    EXPECT_EQ(w.d1set->Text(), "70");
    EXPECT_EQ(w.d2set->Text(), "180");
  }, ui::mrOk);
  run({"Parameters", "beam/det"});
  EXPECT_FLOAT_EQ(slot(150), 2);
  EXPECT_FLOAT_EQ(slot(151), 10);
  EXPECT_FLOAT_EQ(slot(152), 50);
  EXPECT_FLOAT_EQ(slot(4), 70);
  EXPECT_FLOAT_EQ(slot(5), 180);
}

// ---- the Debye-Waller and dipole windows ----

// "abc" was stored as 0, "5abc" as 5, 1e40 as it was: each is refused and the entry kept. (A
// negative value is the marker that makes the element follow slot 26.)
TEST_F(TypedWindowFields, DebyeWallerDisplacementsAreTyped) {
  form->dw_table.set(0.06, 14);
  const typed_case cases[] = {{"abc", "DW disp <x> A: \"abc\" is not a number"},
                              {"5abc", "DW disp <x> A: \"5abc\" is not a number"},
                              {"1e40", "DW disp <x> A: \"1e40\" is beyond single precision"},
                              {"5", "DW disp <x> A: \"5\" is above the 1 A"}};
  for (const typed_case& c : cases) {
    SCOPED_TRACE(c.text);
    mt::respond_modal<Twaller_form>("waller_form", [&c](Twaller_form& w) {
      w.setz->SetValue(14);
      w.walset->user_set_text("0.06");  // B = 8 pi^2 0.0036 = 0.284, <u> = sqrt(3) 0.06 = 0.104
      EXPECT_EQ(w.BVAL->Text(), "0.284");
      EXPECT_EQ(w.tredu->Text(), "0.104");
      w.walset->user_set_text(c.text);
      // A refused <x> shows no B or <u>: those of 0.06 would pass for its.
      EXPECT_EQ(w.BVAL->Text(), "");
      EXPECT_EQ(w.tredu->Text(), "");
      mt::respond_message(ui::mrOk, c.refusal);
      w.Button4->Click();  // "set"
      EXPECT_DOUBLE_EQ(w.table.get(14), 0.06);
      mt::respond_message(ui::mrOk, c.refusal);
      w.Button1->user_click();  // Ok stays open
      EXPECT_FALSE(w.modal_done());
      w.Button3->user_click();
    }, ui::mrNone);
    form->DebyeWaller1Click(nullptr);
    EXPECT_DOUBLE_EQ(form->dw_table.get(14), 0.06);
  }
}

// Edit3 "abc" appended a chain of strength 0: refused, nothing appended.
TEST_F(TypedWindowFields, DipoleStrengthThatIsNoNumberAppendsNothing) {
  const int target = put("target", 32, 32, [](int i, int j) { return 0.01 * (i + j); });
  arg1().set_roi(image_rect{4, 12, 28, 18});
  run({"Tools", "Spec_curves", "morva", "dip", "Dipole graph"});
  ASSERT_NE(dipole, nullptr);
  set_arg(2, target);
  for (const char* bad : {"abc", "1e9", "nan", ""}) {
    SCOPED_TRACE(bad);
    dipole->Edit[3]->SetText(bad);
    const int before = form->archive.count();
    mt::respond_message(ui::mrOk, std::string("strength of dipole 3: "));
    dipole->Button1->Click();
    EXPECT_EQ(form->archive.count(), before);
  }
}

}  // namespace
