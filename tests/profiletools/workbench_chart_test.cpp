// SPDX-License-Identifier: GPL-3.0-or-later
// Chart and list commands of the workbench: markers and their answer file, "clear all", hiding,
// translation, point moves, scales, equal aspect, list deletion, incremental plot and names.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/gfx/bitmap.h"
#include "platform/ui/clipboard.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

// Each point i sits at x = 0.5·i with y = 3x, so point i has y = 1.5·i; for example, point 5 is at
// (2.5, 7.5), the value the marker tests look for.
profili line(const char* name, int n) {
  return curve(name, n, [](int i) { return 0.5 * i; }, [](double x) { return 3 * x; });
}

// The file is read in binary, so line ends come back exactly as written; if it cannot be opened,
// nothing is inserted and the result is an empty string.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Markers at x = 1.5, 2.5 and 4.0 fall on points 3, 5 and 8 of the line, whose y values are 4.5,
// 7.5 and 12.
TEST_F(Workbench, MarkersArePrintedAndWrittenAsNumberedPairs) {
  put(line("l", 20));
  Tprofchooser* w = open();
  w->replot();
  for (double x : {1.5, 2.5, 4.0}) {
    w->mouse_x = x;
    w->Add1Click(nullptr);
  }
  EXPECT_EQ(w->marker_count, 3);
  ASSERT_EQ(w->Series1->Count(), 3);
  EXPECT_DOUBLE_EQ(w->Series1->YValues[1], 7.5);  // y of arg1 at the point below x
  EXPECT_EQ(w->Series1->ValueColor(0), 1);

  // The console text and the csi.inp contents are compared in full, so any change to number
  // formatting or the order of the fields breaks both checks.
  const std::string console = run(w, &Tprofchooser::Print2Click);
  EXPECT_EQ(console, "[0] point at 1.500000 4.500000\n[1] point at 2.500000 7.500000\n[2] point at 4.000000 12.000000\n");
  EXPECT_EQ(read_file("csi.inp"), "1\n1\n200,10\n1,0,1.500000\n1,1,2.500000\n2,0,4.000000\n*\n*\n");

  w->Deletelast1Click(nullptr);
  EXPECT_EQ(w->Series1->Count(), 2);
  EXPECT_EQ(w->marker_count, 2);
  w->clearall1Click(nullptr);
  EXPECT_EQ(w->Series1->Count(), 0);
  EXPECT_EQ(w->marker_count, 0);
  // A second Deletelast with no markers left must keep the count at zero rather than go negative.
  w->Deletelast1Click(nullptr);  // no marker: nothing
  EXPECT_EQ(w->marker_count, 0);
}

// A directory named csi.inp makes the file impossible to create, so Print2Click must show a
// message mentioning csi.inp; the queued Ok answer closes it.
TEST_F(Workbench, MarkerFileThatCannotBeCreatedGivesAMessage) {
  put(line("l", 5));
  Tprofchooser* w = open();
  std::filesystem::create_directory("csi.inp");  // a folder stands where the file should go
  mt::respond_message(ui::mrOk, "csi.inp");
  run(w, &Tprofchooser::Print2Click);
}

// With arg1 and arg2 both set, the chart holds three series: the marker series at index 0 followed
// by one series for each operand's curve.
TEST_F(Workbench, ClearAllOnOkEmptiesListAndChartAndCancelChangesNothing) {
  put(line("a", 5));
  put(line("b", 5));
  Tprofchooser* w = open();
  w->arg2 = 1;
  w->replot();
  ASSERT_EQ(w->chart->SeriesAt(0), w->Series1.get());
  ASSERT_EQ(w->chart->SeriesCount(), 3);
  w->mouse_x = 2.0;
  w->Add1Click(nullptr);

  // Cancel changes nothing: list, chart, marker and operands stay.
  mt::respond_message(ui::mrCancel, "remove all profiles. Continue anyway?");
  w->Button3Click(nullptr);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(w->chart->SeriesCount(), 3);
  EXPECT_EQ(w->marker_count, 1);
  EXPECT_EQ(w->arg2, 1);

  // Ok empties the list; only the marker series stays, emptied.
  mt::respond_message(ui::mrOk);
  // On Ok, both operands go back to -1 and the marker count to 0, besides emptying the list.
  w->Button3Click(nullptr);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(w->elenco->Count(), 0);
  ASSERT_EQ(w->chart->SeriesCount(), 1);
  EXPECT_EQ(w->chart->SeriesAt(0), w->Series1.get());
  EXPECT_EQ(w->Series1->Count(), 0);
  EXPECT_EQ(w->marker_count, 0);
  EXPECT_EQ(w->arg1, -1);
  EXPECT_EQ(w->arg2, -1);

  // Markers added after it are markers, not points of the curve drawn next.
  put(line("c", 5));
  w->arg1 = 0;
  w->replot();
  // The series for the first operand's curve is taken after the redraw, so the checks below can
  // show that a new marker was not added to it.
  chart::Series* red = get_profile_chart_series().line[0];
  w->mouse_x = 1.0;
  w->Add1Click(nullptr);
  EXPECT_EQ(red->Count(), 5);
  ASSERT_EQ(w->Series1->Count(), 1);
  EXPECT_EQ(run(w, &Tprofchooser::Print2Click), "[0] point at 1.000000 3.000000\n");
}

TEST_F(Workbench, HideThisAndXRemoveArg2AndHideAllKeepsTheMarkers) {
  put(line("a", 5));
  put(line("b", 6));
  Tprofchooser* w = open();
  w->arg2 = 1;
  w->replot();
  chart::Series* red = get_profile_chart_series().line[0];
  chart::Series* blue = get_profile_chart_series().line[1];

  // hide_choice is still unset here, so the chart keeps all three series.
  w->this2Click(nullptr);  // no series clicked yet: nothing removed
  EXPECT_EQ(w->chart->SeriesCount(), 3);
  w->graf1ClickSeries(blue, 0);
  EXPECT_EQ(w->hide_choice, 2);
  w->this2Click(nullptr);
  EXPECT_EQ(w->arg2, -1);
  // Series 1 (arg1's, drawn first) went; the redraw put arg1 back behind arg2's series.
  EXPECT_EQ(w->chart->SeriesCount(), 3);
  EXPECT_EQ(w->chart->SeriesAt(1), blue);
  EXPECT_EQ(w->chart->SeriesAt(2), red);

  w->arg2 = 1;
  w->searg2->SetText("b");
  // Hiding through Button4Click resets the text box to "//" and arg2 to -1, and empties the curve
  // series of the second operand.
  w->Button4Click(nullptr);
  EXPECT_EQ(w->searg2->Text(), "//");
  EXPECT_EQ(w->arg2, -1);
  EXPECT_EQ(blue->Count(), 0);  // arg2's curve is gone; arg1's stays
  EXPECT_EQ(red->Count(), 5);

  // An extra plot slot is filled so the check can show that this1Click clears the slots too,
  // leaving only the marker series.
  w->extra_plots[2] = 1;
  w->this1Click(nullptr);
  EXPECT_EQ(w->arg1, -1);
  EXPECT_EQ(w->extra_plots[2], -1);
  EXPECT_EQ(w->chart->SeriesCount(), 1);
  EXPECT_EQ(w->chart->SeriesAt(0), w->Series1.get());
}

TEST_F(Workbench, TranslationFromToAndToZeroAppendTheShiftedCurve) {
  put(line("arg", 10));
  Tprofchooser* w = open();
  // Starting at x = 2 and ending at x = 5 gives a shift of 3, so each command appends a copy whose
  // first x is 0 + 3 and whose y values are unchanged; two runs plus the original make three
  // profiles.
  for (handler_fn to : {&Tprofchooser::To1Click, &Tprofchooser::to01Click}) {
    w->mouse_x = 2;
    w->Start1Click(nullptr);
    w->mouse_x = 5;
    (w->*to)(nullptr);
    const profili& r = last();
    EXPECT_STREQ(r.name_text(), "arg+  3(x)");
    EXPECT_DOUBLE_EQ(r.get_x(0), 3.0);
    EXPECT_DOUBLE_EQ(r.get_y(4), at(0).get_y(4));
  }
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(w->elenco->Count(), 3);
}

TEST_F(Workbench, MoveAppendsAMovedCopyAndTheArmedDoubleClickMovesArg1) {
  put(line("arg", 10));
  Tprofchooser* w = open();
  w->mouse_x = 1.2;  // below it stands point 2 (x = 1.0)
  w->mouse_y = -4;
  // Move1Click changes a copy: the appended profile has point 2 at y = -4, while the original
  // keeps 3.0.
  w->Move1Click(nullptr);
  EXPECT_EQ(count(), 2);
  EXPECT_DOUBLE_EQ(last().get_y(2), -4);
  EXPECT_DOUBLE_EQ(at(0).get_y(2), 3.0);

  w->graf1DblClick();  // not armed: nothing moves
  EXPECT_DOUBLE_EQ(at(0).get_y(2), 3.0);
  ui::MenuItem* arm = w->MainMenu1->find_item("movepoint1");
  ASSERT_NE(arm, nullptr);
  // Clicking the movepoint1 menu item arms the move; the next double-click then changes arg1's own
  // point and disarms it again.
  arm->Click();
  EXPECT_EQ(w->move_flag, 1);
  w->graf1DblClick();
  EXPECT_DOUBLE_EQ(at(0).get_y(2), -4);
  EXPECT_EQ(w->move_flag, 0);
}

TEST_F(Workbench, APointerLeftOfTheCurveNamesItsFirstPoint) {
  // y = x^2 on x = 1 .. 11: a pointer at x = 0.5 or 0.2 lies left of the first point (1, 1); the
  // last point (11, 121) stays as it is whichever command acts there.
  put(curve("sq", 11, [](int i) { return 1.0 + i; }, [](double x) { return x * x; }));
  Tprofchooser* w = open();
  w->replot();
  w->mouse_x = 0.2;
  w->mouse_y = -99;
  // The pointer is left of every point, so the move lands on point 0 of the copy, and point 10
  // keeps y = 121.
  w->Move1Click(nullptr);
  ASSERT_EQ(count(), 2);
  EXPECT_DOUBLE_EQ(last().get_y(0), -99);
  EXPECT_DOUBLE_EQ(last().get_y(10), 121);

  w->mouse_x = 0.5;
  w->Add1Click(nullptr);
  ASSERT_EQ(w->Series1->Count(), 1);
  // The marker takes the first point's y, 1.0, because no point lies below x = 0.5.
  EXPECT_DOUBLE_EQ(w->Series1->YValues[0], 1.0);

  w->MainMenu1->find_item("movepoint1")->Click();
  w->graf1DblClick();
  EXPECT_DOUBLE_EQ(at(0).get_y(0), -99);
  EXPECT_DOUBLE_EQ(at(0).get_x(10), 11);
  EXPECT_DOUBLE_EQ(at(0).get_y(10), 121);
}

TEST_F(Workbench, ScalesFreezeAndFreeTheAxesAndCancelStillRedraws) {
  put(line("arg", 10));
  Tprofchooser* w = open();
  w->replot();
  chart::Chart& c = *w->chart;
  // The two answers become the bottom axis range 0 to 10; setting it turns off automatic scaling
  // on both axes and sets autoscale to 0.
  answer({"0", "10"});
  w->setx1Click(nullptr);
  EXPECT_FALSE(c.BottomAxis.Automatic());
  EXPECT_FALSE(c.LeftAxis.Automatic());
  EXPECT_DOUBLE_EQ(c.BottomAxis.Minimum, 0);
  EXPECT_DOUBLE_EQ(c.BottomAxis.Maximum, 10);
  EXPECT_EQ(w->autoscale, 0);

  // The first answer goes to the bottom axis step and the second to the left axis step.
  answer({"0.5", "2"});
  w->setdy1Click(nullptr);
  EXPECT_DOUBLE_EQ(c.BottomAxis.Increment, 0.5);
  EXPECT_DOUBLE_EQ(c.LeftAxis.Increment, 2);

  w->autoscale1Click(nullptr);
  EXPECT_TRUE(c.BottomAxis.Automatic());
  EXPECT_TRUE(c.LeftAxis.Automatic());
  EXPECT_EQ(w->autoscale, 1);

  chart::Series* red = get_profile_chart_series().line[0];
  // Each command is cancelled after its series was cleared; finding 10 points again shows that the
  // chart is redrawn even on cancel and that the axes stay automatic.
  for (handler_fn h : {&Tprofchooser::sety1Click, &Tprofchooser::setx1Click, &Tprofchooser::setdy1Click}) {
    red->Clear();
    cancel();
    (w->*h)(nullptr);
    EXPECT_TRUE(c.LeftAxis.Automatic());
    EXPECT_EQ(red->Count(), 10);  // drawn again
  }
}

TEST_F(Workbench, EqualAspectGivesBothAxesOneScaleAfterAZoom) {
  put(line("arg", 10));
  Tprofchooser* w = open();
  w->replot();
  chart::Chart& c = *w->chart;
  // The chart is painted first so that its axes have ranges and pixel positions before the left
  // step is set to 4, which equal aspect copies to the bottom axis.
  c.Paint();
  c.LeftAxis.Increment = 4;
  w->ae->user_click();
  EXPECT_EQ(w->equal_aspect, 1);
  EXPECT_TRUE(w->ae->Down());
  EXPECT_DOUBLE_EQ(c.BottomAxis.Increment, 4);
  c.ZoomRect(gfx::TRect{200, 60, 400, 200});
  c.Paint();
  // One unit takes as many pixels across as up on the drawn chart (it took 18 across and 16 up when
  // the scale came from the chart's size instead of its plot area).
  chart::Series* s = c.SeriesAt(0);
  const double across = s->CalcXPosValue(c.BottomAxis.Minimum + 1) - s->CalcXPosValue(c.BottomAxis.Minimum);
  const double up = s->CalcYPosValue(c.LeftAxis.Minimum) - s->CalcYPosValue(c.LeftAxis.Minimum + 1);
  // Requiring more than 5 pixels per unit stops the equality below from passing when both scales
  // collapse to nearly nothing.
  EXPECT_GT(up, 5);
  EXPECT_NEAR(across, up, 1.0);
  w->ae->user_click();
  EXPECT_EQ(w->equal_aspect, 0);
  EXPECT_FALSE(w->ae->Down());
  EXPECT_TRUE(c.BottomAxis.Automatic());
}

TEST_F(Workbench, MouseMoveShowsValuesAndTheNearestPointIndex) {
  put(line("arg", 10));
  Tprofchooser* w = open();
  w->replot();
  w->chart->Paint();
  chart::Series* first = w->chart->SeriesAt(0);
  // The pixel positions are cut to integers, so the values read back are compared with a
  // tolerance, and either of two nearest-point indices is accepted.
  const int px = first->CalcXPosValue(2.0), py = first->CalcYPosValue(6.0);
  w->graf1MouseMove(0, px, py);
  EXPECT_NEAR(w->mouse_x, 2.0, 0.05);
  EXPECT_NEAR(w->mouse_y, 6.0, 0.2);
  EXPECT_EQ(w->StatusBar1->PanelText(0).rfind("x=", 0), 0u);
  EXPECT_TRUE(w->StatusBar1->PanelText(1) == "n=3" || w->StatusBar1->PanelText(1) == "n=4");
}

TEST_F(Workbench, DeleteRemovesTheSelectedProfilesAndIncrementalPlotRecordsSlots) {
  for (const char* n : {"p0", "p1", "p2", "p3", "p4", "p5", "p6"}) put(line(n, 3));
  Tprofchooser* w = open();
  // Deleting items 2 and 5 of p0..p6 leaves p0, p1, p3, p4, p6, so p3 moves to index 2 and p6 to
  // index 4.
  select(w, {2, 5});
  w->delete2Click(nullptr);
  ASSERT_EQ(w->elenco->Count(), 5);
  EXPECT_EQ(w->elenco->Items()[2], "p3");
  EXPECT_EQ(w->elenco->Items()[4], "p6");

  for (const char* n : {"q0", "q1", "q2", "q3"}) put(line(n, 3));
  // After four more names the list is p0, p1, p3, p4, p6, q0..q3; the first selected index, 1,
  // becomes arg2, and the checked slots show index 3 in extra slot 1 and index 7 in slot 4, with
  // slot 0 left at -1.
  select(w, {1, 3, 4, 6, 7, 8});
  w->incrementalplot1Click(nullptr);
  EXPECT_EQ(w->arg2, 1);
  EXPECT_EQ(w->searg2->Text(), "p1");
  EXPECT_EQ(w->extra_plots[1], 3);
  EXPECT_EQ(w->extra_plots[4], 7);
  EXPECT_EQ(w->extra_plots[0], -1);

  w->elenco->SetItemIndex(2);
  // With item 2 selected, index 2 goes into extra slot 2 and its name, p3, into searg1.
  w->plot51Click(nullptr);
  EXPECT_EQ(w->extra_plots[2], 2);
  EXPECT_EQ(w->searg1->Text(), "p3");
  EXPECT_EQ(w->arg1, 0);

  w->selectall1Click(nullptr);
  EXPECT_EQ(w->elenco->SelCount(), count());
}

TEST_F(Workbench, RenameAndAxisNamesAreCutAndCancelKeepsThem) {
  put(line("arg", 3));
  Tprofchooser* w = open();
  // A 130-character name is cut to 119 characters, both in the profile and in the list.
  answer({std::string(130, 'n')});
  w->rename1Click(nullptr);
  EXPECT_EQ(std::string(at(0).name_text()), std::string(119, 'n'));
  EXPECT_EQ(w->elenco->Items()[0], std::string(119, 'n'));

  // The dialog opens with the current labels X and Y; the 25-letter x label is stored cut to its
  // first 19 letters.
  marvitel::testing::respond_modal<Tquest_form>("", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "X");
    EXPECT_EQ(q.answer2->Text(), "Y");
    q.answer1->SetText("abcdefghijklmnopqrstuvwxy");
    q.answer2->SetText("counts");
  });
  w->AxisName1Click(nullptr);
  EXPECT_STREQ(at(0).get_x_label(), "abcdefghijklmnopqrs");
  EXPECT_STREQ(at(0).get_y_label(), "counts");
  cancel();
  w->AxisName1Click(nullptr);
  EXPECT_STREQ(at(0).get_y_label(), "counts");
}

TEST_F(Workbench, PlotStyleLineWidthLogAndLegendCommands) {
  put(line("a", 4));
  put(line("b", 4));
  Tprofchooser* w = open();
  w->arg2 = 1;
  // The style, width and log commands change profile 0; bar style 2 draws its 4 points into the
  // first bar series.
  w->bars1Click(nullptr);
  EXPECT_EQ(at(0).get_plot_style(), 2);
  EXPECT_EQ(get_profile_chart_series().bar[0]->Count(), 4);
  w->size51Click(nullptr);
  EXPECT_EQ(at(0).get_line_width(), 5);
  w->logy1Click(nullptr);
  EXPECT_TRUE(at(0).get_log_y());

  w->Edit1Click(nullptr);
  EXPECT_TRUE(w->chart->Legend.Visible);
  std::string text;
  for (int i : {0, 1, 2}) {
    text = "title";
    w->graf1GetLegendText(i, text);
    // The third legend entry, which has no profile name, reads "-" followed by a newline.
    EXPECT_EQ(text, i == 0 ? "a" : i == 1 ? "b" : "-\n");
  }
  w->ScientificY1Click(nullptr);
  EXPECT_EQ(w->chart->LeftAxis.LabelFormat, "#.####E+");
}

TEST_F(Workbench, EditMenuCopiesTheChartAsBitmapAndAsSvgOfTwiceItsSize) {
  put(line("arg", 10));
  Tprofchooser* w = open();
  w->replot();
  w->MainMenu1->find_item("Copy1")->Click();
  gfx::Bitmap copied;
  ASSERT_TRUE(ui::clipboard().GetBitmap(copied));
  EXPECT_EQ(copied.Width(), w->chart->Width);
  w->MainMenu1->find_item("Copymetafile1")->Click();
  const std::optional<std::string> svg = ui::clipboard().GetData("image/svg+xml");
  ASSERT_TRUE(svg.has_value());
  EXPECT_NE(svg->find("<svg"), std::string::npos);
  // The SVG copy is checked for twice the chart width appearing somewhere in its text, while the
  // bitmap copy keeps the chart's own width.
  EXPECT_NE(svg->find(std::to_string(2 * w->chart->Width)), std::string::npos);
}
