// SPDX-License-Identifier: GPL-3.0-or-later
// Windows closed with Ok and no edit store back exactly what the table held: the fields show every
// digit of the stored values, and a choice that was not changed keeps its slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/value_text.h"
#include "mainwindow/scannings.h"
#include "platform/headless/answers.h"
#include "sample/windows/sampleedit.h"
#include "sample/windows/uc_gen.h"
#include "simulation/windows/cond_form.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class OkKeepsValues : public menu_testing::MenuFixture {
 protected:
  Param_cl& P() { return form->param_table; }
  void fill(const std::vector<std::pair<int, float>>& slots) {
    for (auto [slot, v] : slots) P().set(slot, v);
  }
  void expect_kept(const std::vector<std::pair<int, float>>& slots) {
    for (auto [slot, v] : slots) EXPECT_EQ(P().get(slot), v) << "slot " << slot;
  }
};

// Parameters > scanning rounded slots 125 to 128, 63 and 64 to four decimals on Ok.
TEST_F(OkKeepsValues, ScanningWindow) {
  const std::vector<std::pair<int, float>> slots = {{125, 0.123456789f}, {126, 7.65432119f}, {127, 0.000123456f},
                                                    {128, 3.14159274f},  {63, 1.23456789f},  {64, 2.71828175f}};
  fill({{53, 0}, {129, 3}, {130, 3}, {131, 0}, {60, 0}, {61, 1}, {62, 0}, {40, 0}, {41, 2}});
  fill(slots);
  mt::respond_modal<Tscannings>("scannings", [](Tscannings& s) {
    EXPECT_EQ(s.x0set->Text(), "0.12345679");
    EXPECT_EQ(s.savepointx->Text(), "1.2345679");
  }, ui::mrOk);
  run({"Parameters", "scanning"});
  expect_kept(slots);
}

// Sample > simple_gen turned slot 7 = 5.43095016 into 5.43100023 ("%5.4f") on Ok.
TEST_F(OkKeepsValues, SampleEditor) {
  const std::vector<std::pair<int, float>> slots = {{7, 5.43095016f}, {2, 10.8625f}, {0, 293.149994f}};
  fill(slots);
  mt::respond_modal<Tsampleedit1>("sampleedit1", [](Tsampleedit1& e) { EXPECT_EQ(e.para_a->Text(), "5.43095"); },
                                  ui::mrOk);
  ASSERT_TRUE(form->MainMenu1->find_item("simplegen1")->user_click());
  expect_kept(slots);
}

// Parameters > beam/det: slot 21 = 5 and 29 = 7 are no item of their groups; they became 2 on Ok.
// After Ok without an edit every slot of the table is what it was.
TEST_F(OkKeepsValues, ConditionsWindowKeepsChoicesItCannotShow) {
  // Slot 19 ("obj  df") differs from the defocus of slot 1, which the window's hidden defocus field
  // shows: Ok once copied slot 1 into slot 19.
  fill({{18, 200}, {21, 5}, {29, 7}, {135, 1}, {1, 400}, {19, 0}});
  std::vector<float> before;
  for (int s = 0; s < 150; s++) before.push_back(P().get(s));
  mt::respond_modal<Tcond>("cond", [](Tcond&) {}, ui::mrOk);
  run({"Parameters", "beam/det"});
  for (int s = 0; s < 150; s++) EXPECT_EQ(P().get(s), before[static_cast<size_t>(s)]) << "slot " << s;
  EXPECT_EQ(P().get(19), 0.0f);
  // A choice that is changed is stored: the second TEM probe item is 1.
  mt::respond_modal<Tcond>("cond", [](Tcond& w) { w.TEMprobe_set->SetItemIndex(1); }, ui::mrOk);
  run({"Parameters", "beam/det"});
  EXPECT_EQ(P().get(29), 1.0f);
}

// Unit_cell_gen showed its list with four decimals: a Debye-Waller value of 0.00456789 became
// 0.0046 and a coordinate 0.33333 became 0.3333 when create and OK were pressed again.
TEST_F(OkKeepsValues, UnitCellGeneratorList) {
  auto generator = [this](const std::function<void(TUC_GEN&)>& act) {
    mt::respond_modal<TUC_GEN>("UC_GEN", [act](TUC_GEN& g) {
      act(g);
      g.Button1->Click();  // create
      ASSERT_TRUE(g.Button2->Enabled());
    }, ui::mrOk);
    ASSERT_TRUE(form->MainMenu1->find_item("Unitcellgen1")->user_click());
  };
  generator([](TUC_GEN& g) {
    for (ui::MaskEdit* e : {g.lat_a, g.lat_b, g.lat_c}) e->SetText("5");
    for (ui::MaskEdit* e : {g.ang_a, g.ang_b, g.ang_c}) e->SetText("90");
    g.atomlist->SetRowDelimited(1, "Si 0.33333 0.125 0.7 1 0.00456789");
  });
  const unitcell_cl& cell = form->crystal_cell;
  ASSERT_GE(cell.asym_atoms.size(), 1u);
  const atom_ first = cell.asym_atoms[0];
  // The typed values, read as doubles.
  EXPECT_DOUBLE_EQ(first.x, 0.33333);
  EXPECT_DOUBLE_EQ(first.dw, 0.00456789);
  generator([](TUC_GEN&) {});
  ASSERT_GE(cell.asym_atoms.size(), 1u);
  EXPECT_EQ(cell.asym_atoms[0].x, first.x);
  EXPECT_EQ(cell.asym_atoms[0].y, first.y);
  EXPECT_EQ(cell.asym_atoms[0].z, first.z);
  EXPECT_EQ(cell.asym_atoms[0].dw, first.dw);
}

// (I-b)/(d-b) offered the selection's extremes as "1.17e+03" and "1.04e+03", so Ok mapped the
// maximum 1170.34 to 0.0356 instead of 0. (v - b) / (d - b): the maximum gives 0, the minimum 1.
TEST_F(OkKeepsValues, NormalizeDefaultsAreTheSelectionsExtremes) {
  put("i", 8, 8, [](int i, int j) { return 1040.17 + 130.17 * ((i + 3 * j) % 9) / 8.0; });
  arg1().set_roi(image_rect{0, 0, 8, 8});
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      lo = std::min(lo, arg1().re[i][j]);
      hi = std::max(hi, arg1().re[i][j]);
    }
  mt::respond_modal<Tquest_form>("quest_form", [hi, lo](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), value_text(hi));
    EXPECT_EQ(q.answer2->Text(), value_text(lo));
  }, ui::mrOk);
  const int before = form->archive.count();
  run({"Tools", "Normalize", "(I-b)/(d-b)"});
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& r = form->archive.get_image(before);
  EXPECT_FLOAT_EQ(r.re[0][0], 1.0f);  // (i + 3j) % 9 = 0: the minimum 1040.17
  EXPECT_EQ(r.re[2][2], 0.0f);        // (i + 3j) % 9 = 8: the maximum 1170.34
  float rmin = 1e9f, rmax = -1e9f;
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      rmin = std::min(rmin, r.re[i][j]);
      rmax = std::max(rmax, r.re[i][j]);
    }
  EXPECT_EQ(rmin, 0.0f);
  EXPECT_FLOAT_EQ(rmax, 1.0f);
}

}  // namespace
