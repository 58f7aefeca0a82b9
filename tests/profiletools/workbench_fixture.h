// SPDX-License-Identifier: GPL-3.0-or-later
// A main window with a workbench opened through Windows > profiles, and helpers to fill the shared
// profile list, choose the operands and run a workbench command with its console captured.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "profiletools/profchooser.h"

namespace workbench_test {

using handler_fn = void (Tprofchooser::*)(ui::Component*);

inline profili curve(const char* name, int n, const std::function<double(int)>& x,
                     const std::function<double(double)>& f) {
  profili p;
  for (int i = 0; i < n; ++i) p.add_point(x(i), f(x(i)));
  p.set_name(name);
  return p;
}

class Workbench : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
    main = Form1;
  }
  void TearDown() override {
    EXPECT_EQ(marvitel::testing::unused_answers(), "");
    main->Free();
  }
  // Opens the workbench through the Windows menu.
  Tprofchooser* open() {
    ui::MenuItem* item = main->MainMenu1->find_item("profiles1");
    EXPECT_NE(item, nullptr);
    if (item) item->Click();
    return profchooser;
  }
  // Appends a curve to the shared list and returns its index.
  int put(const profili& p) { return main->profiles.add(p) - 1; }
  proflist& list() { return main->profiles; }
  profili& at(int i) { return main->profiles.get_item(i); }
  const profili& last() { return main->profiles.get_item(main->profiles.get_count() - 1); }
  int count() { return main->profiles.get_count(); }
  // Selects exactly these lines of the workbench list (after a refresh).
  void select(Tprofchooser* w, const std::vector<int>& lines) {
    w->refresh_list();
    for (int i = 0; i < w->elenco->Count(); ++i) w->elenco->SetSelected(i, false);
    for (int i : lines) w->elenco->SetSelected(i, true);
  }
  std::string run(Tprofchooser* w, handler_fn h) {
    ::testing::internal::CaptureStdout();
    (w->*h)(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
  // Answers the next question dialog with these texts in answer1.. and presses Ok.
  static void answer(std::vector<std::string> texts, std::vector<int> checks = {}) {
    marvitel::testing::respond_modal<Tquest_form>("", [texts, checks](Tquest_form& q) {
      ui::MaskEdit* edits[4] = {q.answer1, q.answer2, q.answer3, q.answer4};
      for (size_t i = 0; i < texts.size() && i < 4; ++i) edits[i]->SetText(texts[i]);
      if (!checks.empty()) {
        int states[5];
        q.get_checks(states);
        for (size_t i = 0; i < checks.size() && i < 5; ++i)
          if (checks[i] >= 0) states[i] = checks[i];
        q.set_checks(states);
      }
    });
  }
  static void cancel() {
    marvitel::testing::respond_modal<Tquest_form>("", [](Tquest_form&) {}, ui::mrCancel);
  }
  TForm1* main = nullptr;
};

// The menu item reached through these captions, from the top of the menu.
inline ui::MenuItem* item_by_captions(const ui::Menu& menu, const std::vector<std::string>& captions) {
  ui::MenuItem* item = menu.Items();
  for (const std::string& caption : captions) {
    ui::MenuItem* next = nullptr;
    for (int i = 0; item && i < item->Count() && !next; ++i)
      if (item->Items(i)->Caption() == caption) next = item->Items(i);
    item = next;
  }
  return item;
}

}  // namespace workbench_test
