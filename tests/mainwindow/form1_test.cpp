// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start: console lines, defaults, bound archive,
// painting and the dropped-files message, the Extra > Options entry.
#include <gtest/gtest.h>

#include <string>

#include "mainwindow/form1.h"
#include "mainwindow/optionmask.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/headless/answers.h"
#include "profiletools/hankel.h"

namespace {

// Builds the main window with the given command line, capturing what it prints.
TForm1* start(std::string& console, int argc = 1, const std::string& argument = "") {
  // The command-line record is filled before the window is built, so the build runs with this argc
  // and argument; the defaults, argc 1 and no argument, stand for a start with the program name
  // alone.
  cmdline_image().argc = argc;
  cmdline_image().first_argument = argument;
  // Capture wraps only the construction, so the returned console text is exactly what the window
  // printed while being built.
  testing::internal::CaptureStdout();
  // The global Form1 is set as well as returned, so code reaching the window through Form1 sees
  // this instance.
  Form1 = new TForm1(&::Application);
  console = testing::internal::GetCapturedStdout();
  return Form1;
}

// Each test calls this at its end, so the next test's start builds its own window.
void finish(TForm1* form) { form->Free(); }

}  // namespace

TEST(MainWindow, StartWithoutArgumentsSetsDefaults) {
  std::string console;
  TForm1* form = start(console);
  EXPECT_NE(console.find("prova1\n"), std::string::npos);
  // The check value 1 must be printed on the line directly after the "initialize check" line.
  EXPECT_NE(console.find("initialize check\n1\n"), std::string::npos) << console;
  // The materials database comes from the suite folder when the working folder has none.
  EXPECT_EQ(console.find("errore file \"materials\" missing"), std::string::npos);
  EXPECT_GT(form->foil.materials.total(), 0);

  EXPECT_EQ(form->Caption(), "Marvitel");
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->archive.count(), 1);  // the hidden first image only
  EXPECT_FALSE(form->archive.has_arg(1));
  EXPECT_EQ(form->immago1->Width(), 360);
  EXPECT_EQ(form->immago2->Height(), 360);
  // The bevel is 25 pixels wider than the 360-pixel image views.
  EXPECT_EQ(form->Bevel1->Width() - 25, 360);
  EXPECT_EQ(form->view_max.x, 360);
  EXPECT_EQ(form->pick_mode, -1);
  EXPECT_EQ(form->link_mode, -1);
  EXPECT_EQ(form->sweep_results, nullptr);
  // A fresh window holds the default options unchanged; the repaint test relies on verb starting
  // at its default.
  EXPECT_TRUE(form->options() == default_options);
  EXPECT_EQ(form->closed_profiles, 1);
  EXPECT_EQ(form->closed_bloch, 1);

  EXPECT_EQ(hankel_nr(), 200);
  EXPECT_EQ(hankel_nk(), 400);
  EXPECT_EQ(hankel_area(), 4);
  // Both arrays hold two more entries than their counts: 200 + 2 = 202 values and 400 + 2 = 402
  // waves.
  EXPECT_EQ(hankel_arrays().value.size(), 202u);
  EXPECT_EQ(hankel_arrays().wave.size(), 402u);

  EXPECT_EQ(get_colour_scale_option(0), 2);
  EXPECT_EQ(get_colour_scale_option(3), 5);
  EXPECT_EQ(get_colour_scale_option(4), 8);
  EXPECT_EQ(get_x_interp(), 1);

  // Each row is loop index, kind, then the range from, to and step; loop 2 runs from 33 to 200 in
  // steps of 5.82.
  struct LoopCase { int i, kind; float from, to, step; } loops[] = {
      {0, 0, 300, 301, 10}, {1, 0, 1, 1, 100}, {2, 0, 33, 200, 5.82f}, {3, 1, 1, 1, 1}};
  for (const LoopCase& c : loops) {
    float from, to, step;
    form->loops[c.i].get_range(from, to, step);
    EXPECT_EQ(form->loops[c.i].get_kind(), c.kind) << c.i;
    EXPECT_FLOAT_EQ(from, c.from) << c.i;
    EXPECT_FLOAT_EQ(to, c.to) << c.i;
    EXPECT_FLOAT_EQ(step, c.step) << c.i;
  }

  // Six series for the profile drawings: two of each kind.
  const profile_chart_series& series = get_profile_chart_series();
  // Only the line series are checked for null; the bar and point series are used directly.
  for (int k = 0; k < 2; ++k) {
    ASSERT_NE(series.line[k], nullptr);
    EXPECT_EQ(series.line[k]->Kind(), chart::SeriesKind::Line);
    EXPECT_EQ(series.bar[k]->Kind(), chart::SeriesKind::Bar);
    EXPECT_EQ(series.point[k]->Kind(), chart::SeriesKind::Point);
  }
  finish(form);
}

TEST(MainWindow, NamedControlsAndMenusExist) {
  std::string console;
  TForm1* form = start(console);
  for (const char* name : {"immago1", "immago2", "arc1", "arc6", "farc1", "farc6", "off_set", "off_set2",
                           "fuocored", "fuocoblu", "fuocogia", "scrollax", "scrollay", "scrollax2", "scrollay2",
                           "StatusBar1", "ToolBar1", "selzoom", "eq_graf", "Lon", "brig", "UpDown1", "await",
                           "attesa1", "Bevel1", "Button7", "menuarc", "Popup_units", "topo1"})
    EXPECT_NE(form->FindComponent(name), nullptr) << name;
  EXPECT_EQ(form->Menu(), form->MainMenu1);
  ASSERT_NE(form->MainMenu1->find_item("Options2"), nullptr);
  EXPECT_EQ(form->MainMenu1->find_item("Options2")->Caption(), "Options");
  EXPECT_EQ(form->MainMenu1->find_item("Options1")->Caption(), "Extra");
  EXPECT_EQ(form->selzoom->Count(), 8);
  EXPECT_EQ(form->StatusBar1->PanelCount(), 6);
  EXPECT_EQ(form->eq_chart->SeriesCount(), 2);
  finish(form);
}

TEST(MainWindow, RepaintPrintsOnlyWhenVerbose) {
  std::string console;
  TForm1* form = start(console);
  // The first paint runs with verb at its default and prints nothing, the second prints
  // "repaint\n", the dropped-files message prints "dragged!!!" and message 15 prints nothing,
  // which gives the exact expected text.
  testing::internal::CaptureStdout();
  form->user_paint();
  form->edit_options().verb = 1;
  form->user_paint();
  form->Dispatch(wm_dropfiles);
  form->Dispatch(15);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "repaint\ndragged!!!");
  EXPECT_EQ(form->archive.count(), 1);  // the hidden first image only
  EXPECT_FALSE(form->archive.has_arg(1));
  finish(form);
}

TEST(MainWindow, ExtraOptionsRunsDialogOnTheWindowsRecord) {
  std::string console;
  TForm1* form = start(console);
  // The handler runs when the optionmask dialog is shown modally: it checks the caption and nine
  // pages opening on "simulations", then edits two fields whose values must reach the window's
  // options.
  marvitel::testing::respond_modal("optionmask", [](ui::Form& f) {
    EXPECT_EQ(f.Caption(), "Options");
    auto* pages = f.Find<ui::PageControl>("pages");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->PageCount(), 9);
    EXPECT_EQ(pages->ActivePage()->Caption(), "simulations");
    f.Find<ui::SpinEdit>("his_bin")->SetValue(256);
    f.Find<ui::CheckBox>("verb")->SetChecked(true);
  });
  // Clicking the menu item is what shows the dialog and so runs the handler above.
  form->MainMenu1->find_item("Options2")->user_click();
  EXPECT_EQ(form->options().his_bin, 256);
  EXPECT_EQ(form->options().verb, 1);
  EXPECT_EQ(optionmask->Name(), "optionmask");
  finish(form);
}

// File > Exit ends the main window's run (main then returns 0), as the close box does.
TEST(MainWindow, FileExitEndsTheMainWindowsRun) {
  std::string console;
  TForm1* form = start(console);
  ::Application.set_main_form(form);
  // While ShowModal runs, the handler clicks File > Exit; the handler's own result is mrNone, and
  // the run ends with mrCancel as the close box would.
  marvitel::testing::respond_modal(
      "", [form](ui::Form&) { form->MainMenu1->find_item("Exit1")->user_click(); }, ui::mrNone);
  EXPECT_EQ(form->ShowModal(), ui::mrCancel);
  ::Application.set_main_form(nullptr);
  finish(form);
}
