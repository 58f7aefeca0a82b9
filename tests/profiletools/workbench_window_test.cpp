// SPDX-License-Identifier: GPL-3.0-or-later
// The workbench window through the main window's Windows menu: built once, brought to the front,
// built anew after a close; operands drawn into the main window's six series; operand checks.
#include <string>

#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {
profili ramp(const char* name, int n) {
  return curve(name, n, [](int i) { return static_cast<double>(i); }, [](double x) { return 2 * x + 1; });
}
}  // namespace

TEST_F(Workbench, WindowsMenuBuildsOnceBringsToFrontAndRebuildsAfterClose) {
  put(ramp("first", 5));
  put(ramp("second", 6));
  Tprofchooser* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(main->closed_profiles, 0);
  ASSERT_EQ(w->elenco->Count(), 2);
  EXPECT_EQ(w->elenco->Items()[1], "second");
  EXPECT_EQ(w->arg1, 0);
  EXPECT_EQ(w->arg2, -1);
  EXPECT_EQ(w->searg1->Text(), "//");

  put(ramp("third", 7));
  EXPECT_EQ(open(), w);  // only brought to the front: the list is as it was
  EXPECT_EQ(w->elenco->Count(), 2);

  w->Close();
  EXPECT_FALSE(w->Visible());
  EXPECT_EQ(main->closed_profiles, 1);
  Tprofchooser* again = open();
  ASSERT_NE(again, w);
  ASSERT_EQ(again->elenco->Count(), 3);
  EXPECT_EQ(again->elenco->Items()[2], "third");
  EXPECT_EQ(main->closed_profiles, 0);
}

TEST_F(Workbench, HandedOverCurveIsListedAndDrawnInRedAndTwoWindowsShareTheSeries) {
  put(ramp("old", 4));
  const int index = hand_profile_to_workbench(ramp("handed", 5));
  Tprofchooser* w = profchooser;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(w->arg1, 1);
  EXPECT_EQ(w->searg1->Text(), "handed");
  EXPECT_EQ(w->elenco->Items()[1], "handed");
  chart::Series* red = get_profile_chart_series().line[0];
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->ParentChart(), w->chart.get());
  ASSERT_EQ(red->Count(), 5);
  EXPECT_EQ(red->ValueColor(0), 255);
  EXPECT_DOUBLE_EQ(red->YValues[4], 9.0);
  EXPECT_EQ(w->chart->SeriesAt(0), w->Series1.get());  // the markers stay first

  // An extra workbench (as "show list" builds) draws into the same six series.
  auto* extra = new Tprofchooser(&::Application);
  extra->refresh_list();
  extra->arg1 = 0;
  extra->replot();
  EXPECT_EQ(red->ParentChart(), extra->chart.get());
  EXPECT_EQ(red->Count(), 4);
  EXPECT_EQ(w->chart->SeriesIndex(red), -1);
  extra->Free();
}

TEST_F(Workbench, OperandNamesDrawWhateverTheirText) {
  put(ramp("same", 3));
  put(curve("same", 8, [](int i) { return i; }, [](double) { return 7.0; }));
  put(ramp("blue", 4));
  Tprofchooser* w = open();
  w->elenco->SetItemIndex(0);
  w->setarg1Click(nullptr);
  chart::Series* red = get_profile_chart_series().line[0];
  EXPECT_EQ(red->Count(), 3);
  w->elenco->SetItemIndex(1);
  w->setasarg11Click(nullptr);  // same name: drawn all the same (it showed the old curve)
  EXPECT_EQ(w->arg1, 1);
  EXPECT_EQ(red->Count(), 8);

  w->elenco->SetItemIndex(2);
  w->setasarg21Click(nullptr);
  chart::Series* blue = get_profile_chart_series().line[1];
  EXPECT_EQ(w->searg2->Text(), "blue");
  ASSERT_EQ(blue->Count(), 4);
  EXPECT_EQ(blue->ValueColor(0), 0xFF0000);
  EXPECT_EQ(red->Count(), 8);  // the redraw of both draws arg1 as it is now

  w->elenco->SetItemIndex(0);
  EXPECT_EQ(run(w, &Tprofchooser::elencoDblClick), "X \n");
  EXPECT_EQ(w->arg1, 0);
  EXPECT_EQ(red->Count(), 3);
}

TEST_F(Workbench, OperandThatNamesNoProfileOrAnEmptyOneGivesAMessageAndNothingIsRead) {
  put(ramp("a", 5));
  put(ramp("b", 5));
  Tprofchooser* w = open();
  struct Case {
    int arg1, arg2;
    const char* text;
  };
  for (const Case& c : {Case{-1, 0, "arg1 names no profile"}, Case{0, 7, "arg2 names no profile"},
                        Case{5, 0, "arg1 names no profile"}}) {
    w->arg1 = c.arg1;
    w->arg2 = c.arg2;
    mt::respond_message(ui::mrOk, c.text);
    run(w, &Tprofchooser::arg1arg21Click);
    EXPECT_EQ(count(), 2);
  }
  // An import that read nothing does not enter the list.
  mt::respond_message(ui::mrOk, "the profile has no point");
  put(profili());
  EXPECT_EQ(count(), 2);
}

TEST_F(Workbench, ClosingAnyWayMarksTheWindowClosed) {
  Tprofchooser* w = open();
  main->closed_profiles = 0;
  bool can = true;
  w->FormCloseQuery(nullptr, can);
  EXPECT_TRUE(can);
  EXPECT_EQ(main->closed_profiles, 1);
  main->closed_profiles = 0;
  w->Free();
  EXPECT_EQ(main->closed_profiles, 1);
  EXPECT_EQ(profchooser, nullptr);
}
