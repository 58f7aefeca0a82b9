// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator shows the stored thickness with every digit (also for an empty supercell)
// so that Ok stores it back unchanged, and its view-direction edits are typed numbers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/mainwindow/slice_generator_fixture.h"

namespace mt = marvitel::testing;

namespace {

using slice_generator_test::SliceGeneratorTest;

// Slot 2 = 10.8625 was shown as "10.863" (and as "10" with an empty supercell) and Ok stored that.
TEST_F(SliceGeneratorTest, OkWithoutAnEditKeepsTheThickness) {
  form->param_table.set(2, 10.8625f);
  run([](Tslic_gen& w) { EXPECT_EQ(w.th_set->Text(), "10.8625"); });
  gold_cell();
  run([](Tslic_gen& w) {
    EXPECT_EQ(w.th_set->Text(), "10.8625");
    w.botton_OKClick(nullptr);
  }, ui::mrNone);
  EXPECT_EQ(form->param_table.get(2), 10.8625f);
}

// "abc" in a view-direction edit was drawn as the direction 0; it is refused by its label and the
// supercell stays as it was.
TEST_F(SliceGeneratorTest, ViewDirectionEditsAreTypedNumbers) {
  gold_cell();
  const std::vector<atom_> atoms = form->supercell().atoms;
  run([](Tslic_gen& w) {
    for (auto [edit, label] : {std::pair{w.d1, "Direction 1"}, std::pair{w.d3, "Direction 3"}}) {
      edit->SetText("abc");
      mt::respond_message(ui::mrOk, std::string(label) + ": \"abc\" is not a number");
      w.plotnow->Click();
      edit->SetText("0");
    }
    w.d2->SetText("1");
    w.plotnow->Click();  // a number draws
  });
  ASSERT_EQ(form->supercell().atoms.size(), atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) EXPECT_EQ(form->supercell().atoms[i].x, atoms[i].x);
}

}  // namespace
