// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh main window for each test with the console captured (atoms of small samples come
// from make_atom).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"
#include "../sample/test_helpers.h"

namespace testforms {

// The menu item reached from `root` by its captions ("Sample", "simple_gen"); null when one is missing.
inline ui::MenuItem* menu_item_at(ui::MenuItem* root, const std::vector<std::string>& path) {
  ui::MenuItem* m = root;
  for (const std::string& caption : path) {
    ui::MenuItem* next = nullptr;
    for (int i = 0; m && i < m->Count(); i++)
      if (m->Items(i)->Caption() == caption) next = m->Items(i);
    m = next;
  }
  return m;
}

// The window is Form1 while the test runs and its console goes to `output`. On a failure the
// console is shown: its last 4000 characters, or, with failures_in_console, the text around each
// failure reported while it was captured. With check_answers, answers queued for dialogs and not
// taken fail the test.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    testing::internal::CaptureStdout();
    form = new TForm1(&::Application);
    Form1 = form;
  }
  void TearDown() override {
    output = testing::internal::GetCapturedStdout();
    if (HasFailure()) {
      if (failures_in_console)
        for (size_t p = output.find("Failure"); p != std::string::npos; p = output.find("Failure", p + 1))
          std::printf("%s\n", output.substr(p > 200 ? p - 200 : 0, 600).c_str());
      else
        std::printf("%s\n", output.substr(output.size() > 4000 ? output.size() - 4000 : 0).c_str());
    }
    if (check_answers) {
      EXPECT_EQ(marvitel::testing::unused_answers(), "");
      marvitel::testing::clear_answers();
    }
    form->Free();
    Form1 = nullptr;
  }
  // Console output since the last call (the capture goes on).
  std::string console() {
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return out;
  }
  bool failures_in_console = false;
  bool check_answers = false;
  TForm1* form = nullptr;
  std::string output;
};

}  // namespace testforms
