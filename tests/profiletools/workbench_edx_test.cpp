// SPDX-License-Identifier: GPL-3.0-or-later
// X-ray line table, the EDX line picker and the EDX quantification through the workbench's tool
// buttons, on a synthetic spectrum whose peak areas give the composition in closed form.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "profiletools/atomform.h"
#include "profiletools/edx.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

std::vector<std::string> lines_of(const ui::CheckListBox& box) { return box.Items().lines(); }

std::string click(ui::Button* b) {
  ::testing::internal::CaptureStdout();
  b->Click();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(EdxLines, LookupsByElementAndEnergy) {
  const EDXlist t;
  EXPECT_EQ(t.count, 18);
  EXPECT_EQ(t.count_lines(49), 4);
  EXPECT_EQ(t.count_lines(29), 3);
  EXPECT_EQ(t.count_lines(92), 0);
  EXPECT_EQ(t.get_line(49, 3).row, 16);
  EXPECT_EQ(t.get_line(49, 3).sub_line, 'b');
  EXPECT_EQ(t.get_line(49, 4).row, 0);  // none: the placeholder
  // 600 eV is 75 eV from O K (525) and 157 eV from In M (443).
  EXPECT_EQ(t.nearest_line(600).atomic_number, 8);
  EXPECT_EQ(t.nearest_line(8040 + 299).row, 1);
  EXPECT_EQ(t.nearest_line(30000).row, 0);  // 2289 eV from Cd K: too far
  EXPECT_NEAR(t.pk[4].cs(), 114.82 / 3.703, 1e-12);
  EXPECT_DOUBLE_EQ(t.pk[5].cs(), 1e4);  // no factor
}

// The check marks of a check-list box stay with their lines.
TEST(CheckListBox, MarksFollowTheirLines) {
  ui::CheckListBox box(nullptr);
  box.Items().Assign({"a", "b", "c", "d"});
  box.SetChecked(1, true);
  box.SetChecked(3, true);
  box.DeleteItem(0);
  EXPECT_EQ(lines_of(box), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_TRUE(box.Checked(0));
  EXPECT_FALSE(box.Checked(1));
  EXPECT_TRUE(box.Checked(2));
  box.Items().Insert(1, "x");
  EXPECT_TRUE(box.Checked(0));
  EXPECT_FALSE(box.Checked(1));
  EXPECT_TRUE(box.Checked(3));
  box.Items().Add("e");
  EXPECT_FALSE(box.Checked(4));
  int clicks = 0;
  box.OnClickCheck = [&](ui::Component*) { ++clicks; };
  box.SetChecked(4, true);  // from code: no event
  EXPECT_TRUE(box.user_toggle_check(4));
  EXPECT_FALSE(box.Checked(4));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(box.Checked(99));
  box.SetChecked(99, true);  // ignored
  box.Items().Clear();
  box.Items().Add("z");
  EXPECT_FALSE(box.Checked(0));
}

class Edx : public Workbench {
 protected:
  // 0.5 x exp(-x/440) + In L (3286 eV, area 100 * 60 sqrt(pi)) + Cu K (8040 eV, 200 * 80 sqrt(pi)),
  // x = 0 .. 10230 eV step 10.
  Tprofchooser* spectrum_on_workbench() {
    put(curve("edx", 1024, [](int i) { return 10.0 * i; }, [](double x) {
      return 0.5 * x * std::exp(-x / 440) + 100 * std::exp(-std::pow((x - 3286) / 60, 2)) +
             200 * std::exp(-std::pow((x - 8040) / 80, 2));
    }));
    Tprofchooser* w = open();
    w->arg1 = 0;
    return w;
  }
  TAtomform* picker(Tprofchooser* w) {
    w->EDX2->Click();
    return w->atom_picker;
  }
  void add(TAtomform* p, const char* symbol) {
    p->atomp->SetText(symbol);
    click(p->BitBtn1);
  }
  void del(TAtomform* p, int line) {
    p->lista1->SetItemIndex(line);
    click(p->Button2);
  }
};

TEST_F(Edx, PickerListsAnElementsLines) {
  Tprofchooser* w = spectrum_on_workbench();
  TAtomform* p = picker(w);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Caption(), "Atomlist");
  p->atomp->SetText("In");
  EXPECT_EQ(click(p->BitBtn1), "In K 0\nIn L 1\nIn M 2\nIn L 3\n");
  EXPECT_EQ(lines_of(*p->lista1), (std::vector<std::string>{"In K (3 27200.0)", "In L (4 3286.0)", "In M (5 443.0)",
                                                           "In L (16 3487.0)"}));
  // Every click opens one more picker.
  picker(w);
  EXPECT_NE(w->atom_picker, p);
  EXPECT_EQ(w->atom_picker->lista1->Count(), 0);

  // "Select" records every check mark but places markers only for enabled lines (In K is not).
  p->lista1->SetChecked(0, true);
  p->lista1->SetChecked(1, true);
  const std::string out = click(p->Select);
  EXPECT_NE(out.find("peak 0 27200 1\n"), std::string::npos);
  EXPECT_EQ(w->edx_lines.pk[3].selected, 1);
  EXPECT_EQ(w->edx_lines.pk[4].selected, 1);
  EXPECT_EQ(w->edx_lines.pk[5].selected, 0);
  chart::Series* markers = w->chart->SeriesAt(0);
  ASSERT_EQ(markers->Count(), 3);
  EXPECT_DOUBLE_EQ(markers->XValues[0], 3286);
  EXPECT_DOUBLE_EQ(markers->XValues[1], 443);
  EXPECT_DOUBLE_EQ(markers->XValues[2], 3487);
  EXPECT_NEAR(markers->YValues[0], at(0).get_y(at(0).find_index(3286)), 1e-4);

  // "Clear" empties the lines, the map and the markers.
  click(p->Clear);
  EXPECT_EQ(p->lista1->Count(), 0);
  EXPECT_EQ(markers->Count(), 0);
  EXPECT_EQ(w->edx_lines.mapped_row(1), 0);
}

// In, then "cu", then Cu: the second Cu listed Cu K twice, and the unchecked copy below the checked
// one left Cu K out of the composition. A line already listed is not added again.
TEST_F(Edx, ALineIsListedOnce) {
  Tprofchooser* w = spectrum_on_workbench();
  TAtomform* p = picker(w);
  add(p, "In");
  add(p, "cu");
  mt::respond_message(ui::mrOk, "already listed, not added again: Cu K (1 8040.0)");
  add(p, "Cu");
  const std::vector<std::string> listed = lines_of(*p->lista1);
  ASSERT_EQ(listed.size(), 7u);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Cu K (1 8040.0)"), 1);
  for (int i = 0; i < 7; ++i) p->lista1->SetChecked(i, listed[static_cast<size_t>(i)] == "Cu K (1 8040.0)");
  click(p->Select);
  EXPECT_EQ(w->edx_lines.pk[1].selected, 1);
}

// The whole quantification: pick In and Cu, delete all lines but In L and Cu K (so the row map must
// follow the deletions), check both, place the markers and fit.
TEST_F(Edx, FitGivesTheCompositionOfTheSelectedLines) {
  Tprofchooser* w = spectrum_on_workbench();
  TAtomform* p = picker(w);
  add(p, "In");
  add(p, "Cu");
  for (int line : {0, 1, 1, 2, 2}) del(p, line);
  ASSERT_EQ(lines_of(*p->lista1), (std::vector<std::string>{"In L (4 3286.0)", "Cu K (1 8040.0)"}));
  p->lista1->SetChecked(0, true);
  p->lista1->SetChecked(1, true);
  click(p->Select);
  EXPECT_EQ(w->chart->SeriesAt(0)->Count(), 2);

  // Peaks of width 0 would be 0/0 at their centres, and a negative width gave negative areas in
  // the report: refused, here and at "multigauss @ mark".
  for (const char* width : {"0", "-50"}) {
    answer({"0", width});
    marvitel::testing::respond_message(ui::mrOk, "width");
    w->EDX1->Click();
  }
  answer({"0", "0"});
  marvitel::testing::respond_message(ui::mrOk, "the width must not be 0");
  w->MainMenu1->find_item("Mgaussianatmarker1")->Click();
  ASSERT_EQ(count(), 1);

  answer({"0", "50"});
  ::testing::internal::CaptureStdout();
  w->EDX1->Click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("cs=31.0073 \n"), std::string::npos);
  EXPECT_NE(out.find("cs=31.4293 \n"), std::string::npos);
  EXPECT_NE(out.find("CHECKpeak 0 In 1\n"), std::string::npos);
  ASSERT_EQ(count(), 3);
  EXPECT_STREQ(at(1).name_text(), "fit 2 gauss +back");
  EXPECT_STREQ(at(2).name_text(), "fit 2 gauss +back");
  // The fitted model reproduces the spectrum.
  for (int i = 0; i < 1024; i += 50) EXPECT_NEAR(at(2).get_y(i), at(0).get_y(i), 1e-3) << i;

  std::FILE* f = std::fopen("report.txt", "r");
  ASSERT_NE(f, nullptr);
  double e[2], area[2], comp[2];
  char symbol[2][4], shell[2];
  for (int k = 0; k < 2; ++k)
    ASSERT_EQ(std::fscanf(f, " Energy= %lf KeV (%3s %c) Area=%lf Comp=%lf", &e[k], symbol[k], &shell[k], &area[k], &comp[k]), 5);
  std::fclose(f);
  EXPECT_STREQ(symbol[0], "In");
  EXPECT_EQ(shell[0], 'L');
  EXPECT_STREQ(symbol[1], "Cu");
  EXPECT_EQ(shell[1], 'K');
  EXPECT_NEAR(e[0], 3.286, 1e-5);
  EXPECT_NEAR(e[1], 8.04, 1e-5);
  EXPECT_NEAR(area[0], 100 * 60 * std::sqrt(M_PI), 0.1);  // printed with 6 digits
  EXPECT_NEAR(comp[0], 0.27542, 1e-5);
  EXPECT_NEAR(comp[1], 0.72458, 1e-5);
  EXPECT_NEAR(comp[0] + comp[1], 1, 1e-12);
}

// Without a chart marker there is no peak: the fit was of a constant background alone, appended
// as two flat curves with an empty report.txt. Both marker fits refuse, adding nothing.
TEST_F(Edx, FitWithoutMarkersIsRefused) {
  Tprofchooser* w = spectrum_on_workbench();
  std::remove("report.txt");
  const int before = count();
  answer({"0", "50"});
  marvitel::testing::respond_message(ui::mrOk, "EDX fit: no chart markers");
  w->EDX1->Click();
  answer({"0", "50"});
  marvitel::testing::respond_message(ui::mrOk, "multigauss @ mark: no chart markers");
  w->MainMenu1->find_item("Mgaussianatmarker1")->Click();
  EXPECT_EQ(count(), before);
  EXPECT_FALSE(std::ifstream("report.txt").good());
}
