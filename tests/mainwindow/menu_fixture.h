// SPDX-License-Identifier: GPL-3.0-or-later
// A main window for headless command tests: images put into the archive, operands set, menu items
// clicked by their caption path with the console captured.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"

namespace menu_testing {

class MenuFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
    form = Form1;
  }
  void TearDown() override {
    EXPECT_EQ(marvitel::testing::unused_answers(), "");
    marvitel::testing::clear_answers();
    form->Free();
  }

  int put(const char* name, int rows, int columns, const std::function<double(int, int)>& re,
          const std::function<double(int, int)>& im = nullptr, double extent_x = 0, double extent_y = 0) {
    immagini image(rows, columns, im ? 2 : 1);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) {
        image.re[i][j] = static_cast<float>(re(i, j));
        if (im) image.im[i][j] = static_cast<float>(im(i, j));
      }
    image.set_name(name);
    // Extents given are a calibration, also of exactly 1 (a new image is in pixel units).
    if (extent_x > 0) {
      image.size_x.set_length(extent_x);
      image.size_y.set_length(extent_y > 0 ? extent_y : extent_x);
    }
    return form->archive.add_image(image);
  }
  // Operand k (2 or 3) names archive entry index.
  void set_arg(int k, int index) {
    form->archive.arg_index[k - 1] = index;
    form->archive.arg_list[k - 1] = 1;
  }
  static ui::MenuItem* find(ui::MenuItem* root, const std::vector<std::string>& path, size_t depth = 0) {
    for (int i = 0; i < root->Count(); i++) {
      ui::MenuItem* m = root->Items(i);
      if (m->Caption() != path[depth]) continue;
      if (depth + 1 == path.size()) return m;
      if (ui::MenuItem* found = find(m, path, depth + 1)) return found;
    }
    return nullptr;
  }
  std::string run(const std::vector<std::string>& path) {
    ui::MenuItem* item = find(form->MainMenu1->Items(), path);
    EXPECT_NE(item, nullptr) << path.back();
    ::testing::internal::CaptureStdout();
    if (item) item->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  // Answers the next question dialog with these field texts (empty: keep the default) and check
  // states (-1: keep the preset).
  static void answer(std::vector<std::string> fields, std::vector<int> checks = {}, int result = ui::mrOk) {
    marvitel::testing::respond_modal<Tquest_form>(
        "quest_form",
        [fields, checks](Tquest_form& q) {
          ui::MaskEdit* edits[4] = {q.answer1, q.answer2, q.answer3, q.answer4};
          for (size_t k = 0; k < fields.size() && k < 4; k++)
            if (!fields[k].empty()) edits[k]->user_set_text(fields[k]);
          for (size_t k = 0; k < checks.size() && k < 5; k++)
            if (checks[k] >= 0) q.checks[k]->SetChecked(checks[k] == 1);
        },
        result);
  }
  immagini& arg1() { return form->archive.get_arg(1); }

  TForm1* form = nullptr;
};

// The menu path of a command under Tools > Spec_curves.
inline std::vector<std::string> spec_curves(std::initializer_list<std::string> rest) {
  std::vector<std::string> p = {"Tools", "Spec_curves"};
  p.insert(p.end(), rest);
  return p;
}

}  // namespace menu_testing
