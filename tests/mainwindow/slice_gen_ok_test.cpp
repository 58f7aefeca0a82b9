// SPDX-License-Identifier: GPL-3.0-or-later
// Sample > slice_gen: slicing in the window makes the supercell the simulated sample (slot 135)
// only when Ok is accepted; a refused Ok or Cancel leave the slot as it was.
#include <gtest/gtest.h>

#include <string>

#include "../support/form_fixture.h"
#include "../support/paths.h"
#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "sample/windows/slic_gen.h"

namespace mt = marvitel::testing;

namespace {

class SliceGenOk : public testforms::FormTest {
 protected:
  void SetUp() override {
    testforms::FormTest::SetUp();
    mt::respond_open_file(testpaths::fixtures("sample/small.krk"));
    form->Open1Click(nullptr);
    form->param_table.set(135, 0);
  }
  // The window sliced into two, the thickness typed, then Ok (pressed again with Cancel after a
  // refusal, as a user closes the window).
  void slice_and_ok(const char* thickness, bool file_slices) {
    // The file's four slices leave two empty: the window says so as it opens.
    if (file_slices) mt::respond_message(ui::mrOk, "One of the slice contains 0 atoms");
    mt::respond_modal<Tslic_gen>("slic_gen", [thickness](Tslic_gen& w) {
      w.nsset->SetValue(2);
      w.slicebutton->Click();
      w.th_set->SetText(thickness);
      if (std::string(thickness) == "abc") {
        mt::respond_message(ui::mrOk, "Thickness: \"abc\"");
        w.botton_OK->Click();
      }
    }, std::string(thickness) == "abc" ? ui::mrCancel : ui::mrOk);
    form->MainMenu1->find_item("slicegen1")->user_click();
  }
};

TEST_F(SliceGenOk, OnlyAnAcceptedOkMakesTheSupercellTheSample) {
  slice_and_ok("abc", true);
  EXPECT_EQ(form->param_table.get(135), 0.0f);
  slice_and_ok("33.5", false);
  EXPECT_EQ(form->param_table.get(135), 1.0f);
  EXPECT_EQ(form->param_table.get(2), 33.5f);
}

}  // namespace
