// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator's typed fields: the geometry a command takes from the window, the thickness
// its Ok stores and the numbers of its edit tab, each refused by its label with nothing changed
// (a Width of "abc" was read as 0, a thickness of "5abc" stored as 5).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mainwindow/slice_generator_fixture.h"

namespace mt = marvitel::testing;

namespace {

using slice_generator_test::SliceGeneratorTest;

class SliceGeneratorTyped : public SliceGeneratorTest {};

// "slice" and "Limits to 0" read Width, Height, Depth and the Lower Limits: a refused one is named,
// and the slices and the atoms stay.
TEST_F(SliceGeneratorTyped, GeometryFieldsAreTypedBeforeAnyCommandChangesTheSample) {
  grid_sample();
  const std::vector<atom_> start = form->supercell().atoms;
  const int slices = form->supercell().n_slices();
  struct field_case {
    ui::Edit* Tslic_gen::*edit;
    const char* text;
    const char* refusal;
  };
  const field_case cases[] = {
      {&Tslic_gen::d1set, "abc", "Width: \"abc\" is not a number"},
      {&Tslic_gen::d2set, "5abc", "Height: \"5abc\" is not a number"},
      {&Tslic_gen::d3set, "nan", "Depth: \"nan\" is not a finite number"},
      {&Tslic_gen::d3set, "1e40", "Depth: \"1e40\" is out of range"},
      {&Tslic_gen::li0, "", "Lower Limit x: the field is empty"},
  };
  run([&](Tslic_gen& w) {
    for (const field_case& c : cases) {
      SCOPED_TRACE(c.text);
      const std::string kept = (w.*c.edit)->Text();
      (w.*c.edit)->SetText(c.text);
      mt::respond_message(ui::mrOk, c.refusal);
      w.slicebutton->Click();
      mt::respond_message(ui::mrOk, c.refusal);
      w.Button11->Click();  // "Limits to 0"
      EXPECT_EQ(mt::unused_answers(), "");
      EXPECT_EQ(form->supercell().n_slices(), slices);
      ASSERT_EQ(form->supercell().atoms.size(), start.size());
      for (size_t i = 0; i < start.size(); i++) EXPECT_EQ(form->supercell().atoms[i].x, start[i].x);
      (w.*c.edit)->SetText(kept);
    }
  });
}

// Ok stores the thickness field into slot 2: "5abc" (stored as 5) and "-1" are refused, the window
// stays open and slot 2 keeps its value.
TEST_F(SliceGeneratorTyped, OkRefusesAThicknessThatIsNoUsableNumber) {
  grid_sample();
  form->param_table.set(2, 10);
  run([&](Tslic_gen& w) {
    w.slicebutton->Click();
    ASSERT_TRUE(w.botton_OK->Enabled());
    for (const char* bad : {"5abc", "-1", "nan"}) {
      SCOPED_TRACE(bad);
      w.th_set->SetText(bad);
      mt::respond_message(ui::mrOk, std::string("Thickness: \"") + bad + "\"");
      w.botton_OK->user_click();
      EXPECT_FALSE(w.modal_done());
    }
    w.th_set->SetText("12");
    w.botton_OK->user_click();
  }, ui::mrNone);
  EXPECT_FLOAT_EQ(form->param_table.get(2), 12);
}

// The substitute rate ("occ") lies in 0..1; the move amount and direction are numbers: a refused one
// changes no atom.
TEST_F(SliceGeneratorTyped, EditTabNumbersAreTyped) {
  grid_sample();
  const std::vector<atom_> start = form->supercell().atoms;
  run([&](Tslic_gen& w) {
    w.sub_in->SetText("Si");
    w.sub_sub->SetText("Ge");
    for (const char* bad : {"1e9", "-1", "abc"}) {
      SCOPED_TRACE(bad);
      w.occset->SetText(bad);
      mt::respond_message(ui::mrOk, std::string("occ: \"") + bad + "\"");
      w.Button39->Click();
    }
    w.occset->SetText("1");
    w.amount->SetText("5abc");
    mt::respond_message(ui::mrOk, "move amount: \"5abc\" is not a number");
    w.Button27->Click();
    EXPECT_EQ(mt::unused_answers(), "");
    ASSERT_EQ(form->supercell().atoms.size(), start.size());
    for (size_t i = 0; i < start.size(); i++) {
      EXPECT_STREQ(form->supercell().atoms[i].symbol, start[i].symbol);
      EXPECT_EQ(form->supercell().atoms[i].x, start[i].x);
    }
  });
}

}  // namespace
