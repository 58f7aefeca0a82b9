// SPDX-License-Identifier: GPL-3.0-or-later
// Commands of the main window and of the profile workbench read their fields while the question
// dialog is still open: a number outside what the command can use keeps the dialog open with the
// other edit as typed, and the retry runs the command with both typed values. (Text that is no
// number was already refused before the dialog closed; a range refusal is what used to lose edits.)
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "profiletools/profchooser.h"
#include "tests/profiletools/workbench_fixture.h"

namespace {

namespace mt = marvitel::testing;
using workbench_test::Workbench;

class QuestionRetry : public Workbench {
 protected:
  void SetUp() override {
    Workbench::SetUp();
    w = open();
    Param_cl& t = main->param_table;
    t.set(8, 1.2f);
    t.set(18, 200);
    t.set(6, 10);
    // arg1 of the workbench: y = x^2 on x = 0..9.
    put(workbench_test::curve("parabola", 10, [](int i) { return i; }, [](double x) { return x * x; }));
    w->arg1 = 0;
    // arg1 of the main window: a 16 x 16 image with a smooth pattern.
    immagini image(16, 16, 1);
    for (int i = 0; i < 16; i++)
      for (int j = 0; j < 16; j++) image.re[i][j] = static_cast<float>(1.0 + std::sin(0.4 * i) * std::cos(0.3 * j));
    image.set_name("pattern");
    pattern = main->archive.add_image(image);
  }
  // The newest result: the last curve of the list or the last image of the archive.
  std::vector<double> newest(bool image) {
    std::vector<double> v;
    if (image) {
      immagini& a = main->archive.get_image(main->archive.count() - 1);
      for (int i = 0; i < a.ny; i++)
        for (int j = 0; j < a.nx; j++) v.push_back(a.re[i][j]);
    } else {
      const profili& p = last();
      for (int i = 0; i < p.get_len(); i++) {
        v.push_back(p.get_x(i));
        v.push_back(p.get_y(i));
      }
    }
    return v;
  }
  int results(bool image) { return image ? main->archive.count() : count(); }
  void click(bool on_main, const char* item) {
    ui::MenuItem* m = (on_main ? main->MainMenu1 : w->MainMenu1)->find_item(item);
    ASSERT_NE(m, nullptr) << item;
    // A command may make its result arg1: every run starts from the same operands.
    w->arg1 = 0;
    main->archive.arg_index[0] = pattern;
    main->archive.arg_list[0] = 1;
    ::testing::internal::CaptureStdout();
    m->Click();
    ::testing::internal::GetCapturedStdout();
  }
  Tprofchooser* w = nullptr;
  int pattern = 0;
};

struct retry_case {
  bool on_main;          // a main-window command (its result an image) or a workbench one (a curve)
  const char* item;      // the menu item's name
  std::vector<std::string> typed;  // the good answers, one per field
  int refused;           // the field first given `bad`, then its good answer
  const char* bad;       // a number the command refuses in that field
  const char* message;   // a part of the refusal's text
};

// The dialog's field k (0 to 3).
ui::MaskEdit* field(Tquest_form& q, int k) {
  ui::MaskEdit* edits[4] = {q.answer1, q.answer2, q.answer3, q.answer4};
  return edits[k];
}

// For each command: a run with both answers typed at once gives the reference result; then the kept
// field is typed with a refused number in the other one, the refusal is answered, and the dialog, still open,
// shows the kept edit and takes the good answer. The result is the reference one (the defaults in
// the other fields differ from the typed values, so a lost edit would change it).
TEST_F(QuestionRetry, ARefusedFieldKeepsTheOtherEditAndTheRetryUsesBoth) {
  const retry_case cases[] = {
      {false, "uniform1", {"0.25", "7"}, 1, "0", "n: \"0\""},                      // tools: dx, n
      {false, "halfgaussian1", {"1.5", "3"}, 0, "0", "sig"},                        // tools: sig, A
      {false, "trapetium1", {"2", "4", "1", "0.5"}, 2, "5", "trapetium"},          // tools: h, B, b, offset
      {false, "removepoint1", {"2", "5"}, 1, "99", "\"99\""},                      // operations: indices
      {false, "SDcalib1", {"-0.4", "1.5"}, 1, "0", "contrast"},                     // tds menu: SD, contrast
      {false, "mtfold1", {"-300", "0.6"}, 1, "0", "k max(A-1)"},                    // simulation: defocus, k max
      {true, "filterpolarfreq1", {"3", "1"}, 0, "99", "freq"},                      // polar: freq, delta
      {true, "adddipoles1", {"4", "3"}, 1, "-1", "question1"},                      // phase tools: radius, count
  };

  for (const retry_case& c : cases) {
    SCOPED_TRACE(c.item);
    const std::vector<std::string> typed = c.typed;
    mt::respond_modal<Tquest_form>("", [typed](Tquest_form& q) {
      for (size_t k = 0; k < typed.size(); k++) field(q, static_cast<int>(k))->user_set_text(typed[k]);
    });
    const int before = results(c.on_main);
    click(c.on_main, c.item);
    const int added = results(c.on_main) - before;  // the polar filter adds its polar layout too
    ASSERT_GE(added, 1);
    const std::vector<double> reference = newest(c.on_main);

    mt::respond_modal<Tquest_form>("", [c](Tquest_form& q) {
      for (size_t k = 0; k < c.typed.size(); k++) field(q, static_cast<int>(k))->user_set_text(c.typed[k]);
      field(q, c.refused)->user_set_text(c.bad);
    });
    mt::respond_message(ui::mrOk, c.message);
    mt::respond_modal<Tquest_form>("", [c](Tquest_form& q) {
      for (size_t k = 0; k < c.typed.size(); k++) {
        if (static_cast<int>(k) != c.refused) {
          EXPECT_EQ(field(q, static_cast<int>(k))->Text(), c.typed[k]) << k;
        }
      }
      EXPECT_EQ(field(q, c.refused)->Text(), c.bad);
      field(q, c.refused)->user_set_text(c.typed[c.refused]);
    });
    click(c.on_main, c.item);
    EXPECT_EQ(mt::unused_answers(), "");
    ASSERT_EQ(results(c.on_main), before + 2 * added);
    const std::vector<double> retried = newest(c.on_main);
    ASSERT_EQ(retried.size(), reference.size());
    for (size_t i = 0; i < retried.size(); i++) ASSERT_DOUBLE_EQ(retried[i], reference[i]) << i;
  }
}

// Values from outside the code for two of the retried commands: uniform 0.25, 7 is x = 0, 0.25, ..,
// 1.5; removing points 2 to 4 of x = 0..9 leaves x = 0, 1, 5, .., 9.
TEST_F(QuestionRetry, TheRetriedAnswersAreTheOnesTyped) {
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
    q.answer1->user_set_text("0.25");
    q.answer2->user_set_text("0");
  });
  mt::respond_message(ui::mrOk, "n: \"0\"");
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) { q.answer2->user_set_text("7"); });
  click(false, "uniform1");
  ASSERT_EQ(last().get_len(), 7);
  for (int i = 0; i < 7; i++) EXPECT_DOUBLE_EQ(last().get_x(i), 0.25 * i);

  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
    q.answer1->user_set_text("11");
    q.answer2->user_set_text("5");
  });
  mt::respond_message(ui::mrOk, "\"11\"");
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) { q.answer1->user_set_text("2"); });
  click(false, "removepoint1");
  const std::vector<double> xs = {0, 1, 5, 6, 7, 8, 9};
  ASSERT_EQ(last().get_len(), static_cast<int>(xs.size()));
  for (size_t i = 0; i < xs.size(); i++) EXPECT_DOUBLE_EQ(last().get_x(static_cast<int>(i)), xs[i]);
}

}  // namespace
