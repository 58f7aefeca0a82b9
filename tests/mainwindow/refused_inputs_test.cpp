// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs read as numbers or used as operands that are refused before anything changes: parameter
// files with trailing text, a detector ring of zero width, a displacement map holding NaN, and a
// defocus series whose images do not hold arg1's region.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "simulation/windows/cond_form.h"
#include "simulation/windows/detdet_form.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class RefusedInputs : public menu_testing::MenuFixture {
 protected:
  float slot(int s) { return form->param_table.get(s); }
  void click_main(const char* name) {
    ui::MenuItem* item = form->MainMenu1->find_item(name);
    ASSERT_NE(item, nullptr) << name;
    ::testing::internal::CaptureStdout();
    item->Click();
    ::testing::internal::GetCapturedStdout();
  }
};

// Parameters > set > load read "5abc", "7e", "0x10" and "2.5 3" as 5, 7, 0 and 2.5; each is now
// refused naming the line, and the table keeps every slot.
TEST_F(RefusedInputs, ParameterFileValuesAreReadWhole) {
  form->param_table.set(11, 0.25f);
  ASSERT_EQ(form->param_table.save_file("good.par"), 0);
  std::vector<std::string> lines;
  {
    std::ifstream in("good.par");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_GE(lines.size(), 150u);
  auto write_with = [&lines](const std::string& name, const std::string& value, const char* end = "\n") {
    std::ofstream out(name);
    for (size_t i = 0; i < lines.size(); i++) out << (i == 11 ? lines[i].substr(0, 13) + value : lines[i]) << end;
  };
  form->param_table.set(11, 9.0f);
  form->param_table.set(0, 42.0f);
  for (const char* value : {"5abc", "7e", "0x10", "2.5 3"}) {
    SCOPED_TRACE(value);
    write_with("bad.par", value);
    mt::respond_open_file("bad.par");
    mt::respond_message(ui::mrOk, "no number in line 12 of parameter file bad.par: parameters unchanged");
    click_main("load1");
    EXPECT_EQ(slot(11), 9.0f);
    EXPECT_EQ(slot(0), 42.0f);
  }
  // Blanks around the number and Windows line ends still read: 0.125 as written.
  write_with("crlf.par", "  0.125  ", "\r\n");
  mt::respond_open_file("crlf.par");
  click_main("load1");
  EXPECT_EQ(slot(11), 0.125f);
}

// The detector dialog stored a ring of 30 to 30 mrad that the simulation then refused.
TEST_F(RefusedInputs, DetectorRingOfZeroWidthIsRefusedInTheDialog) {
  form->param_table.set(150, 1);
  form->param_table.set(151, 10);
  form->param_table.set(152, 50);
  mt::respond_modal<Tcond>("cond", [](Tcond& w) {
    mt::respond_modal<Tdetdet>("detdet", [](Tdetdet& d) {
      d.allow2->SetChecked(true);
      d.det_i1->user_set_text("30");
      d.det_f1->user_set_text("30");
      mt::respond_message(ui::mrOk, "#2: the inner angle 30 equals the outer 30: a ring of zero width collects nothing");
      d.Button1->user_click();
      EXPECT_FALSE(d.modal_done());
      d.Close();
    }, ui::mrNone);
    w.Button24->Click();
  }, ui::mrCancel);
  run({"Parameters", "beam/det"});
  EXPECT_EQ(slot(150), 1.0f);
  EXPECT_EQ(slot(151), 10.0f);
  EXPECT_EQ(slot(152), 50.0f);
}

// Inv disp: a NaN in the displacement map spoiled the slope carried to the next pixels and shifted
// a valid row; the map is refused and nothing is added.
TEST_F(RefusedInputs, InverseDisplacementRefusesAMapHoldingNaN) {
  const int d = put("disp", 6, 6, [](int i, int j) {
    return i == 2 && j == 3 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
  });
  const int src = put("src", 6, 6, [](int i, int j) { return 10.0 * i + j; });
  set_arg(1, src);
  set_arg(2, d);
  const int before = form->archive.count();
  mt::respond_message(ui::mrOk, "the displacement image (arg2) holds a value that is no finite number");
  click_main("Invdisp1");
  EXPECT_EQ(form->archive.count(), before);
  // A zero displacement everywhere gives the image back, row by row.
  form->archive.get_image(d + 1).re[2][3] = 0.0f;
  set_arg(1, src);
  set_arg(2, d);
  click_main("Invdisp1");
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& r = form->archive.get_image(before);
  for (int i = 0; i < 6; i++) EXPECT_EQ(r.re[i][3], 10.0f * i + 3) << i;
}

// STEM_defocus measured arg1's 40-column region on a 16 x 16 image of the series: a 1-pixel half
// gave the point (100, 0).
TEST_F(RefusedInputs, StemDefocusRefusesAnImageThatDoesNotHoldTheRegion) {
  put("big", 64, 64, [](int i, int j) { return 1.0 + 0.1 * ((i * 7 + j * 3) % 5); });
  put("small", 16, 16, [](int i, int j) { return 1.0 + 0.1 * ((i + j) % 3); });
  const int a = put("big2", 64, 64, [](int i, int j) { return 1.0 + 0.1 * ((i * 3 + j) % 4); });
  set_arg(1, a);
  arg1().set_roi(image_rect{4, 4, 50, 50});
  const int profiles = form->profiles.get_count();
  mt::respond_message(ui::mrOk, "STEM_defocus: small is 16 x 16 and does not hold the region of arg1 (rows 4 to 49, "
                                "columns 4 to 49): nothing added");
  click_main("STEMdefocus1");
  EXPECT_EQ(form->profiles.get_count(), profiles);
}

}  // namespace
