// SPDX-License-Identifier: GPL-3.0-or-later
// The questions of the workbench commands: a new question dialog per question, owned by the
// application object, with captions, default texts and check boxes; the answers read back as
// numbers once run() has checked that every captioned field holds one.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/text_utils.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"

class workbench_question {
 public:
  workbench_question() : q(new Tquest_form(&::Application)) { quest_form = q; }

  // Row 1 to 4: caption and, when given, the default text; rows 3 and 4 are shown when asked for.
  workbench_question& row(int r, const char* caption, const char* default_text = nullptr) {
    ui::Label* label = r == 1 ? q->question1 : r == 2 ? q->question2 : r == 3 ? q->question3 : q->question4;
    ui::MaskEdit* edit = r == 1 ? q->answer1 : r == 2 ? q->answer2 : r == 3 ? q->answer3 : q->answer4;
    label->SetCaption(caption);
    if (default_text) edit->SetText(default_text);
    label->Show();
    edit->Show();
    return *this;
  }
  workbench_question& row(int r, const char* caption, const std::string& default_text) {
    return row(r, caption, default_text.c_str());
  }
  // Shows check box i with the caption and the state (1 checked).
  workbench_question& check(int i, const char* caption, int state) {
    q->show_check(i, caption);
    int states[5];
    q->get_checks(states);
    states[i] = state;
    q->set_checks(states);
    return *this;
  }
  // Runs the dialog modally; true for Ok. A shown field whose number is not finite ("nan", "inf",
  // 1e999) is refused with a message, as a Cancel: no command can compute with it. So is a shown,
  // captioned field that holds no number at all ("abc", empty), which would otherwise read as 0.
  bool run() {
    if (q->ShowModal() != ui::mrOk) return false;
    for (int r = 1; r <= 4; ++r) {
      if (!edit(r)->Visible()) continue;
      const std::string t = text(r);
      if (starts_with_number(t.c_str()) && !std::isfinite(number(r))) {
        const std::string message = label(r)->Caption() + ": \"" + t + "\" is not a finite number";
        ::Application.message_box(message.c_str(), "guarda", ui::mbOk);
        return false;
      }
      double v = 0;
      if (!label(r)->Caption().empty() && !read_finite_text(t, v)) {
        const std::string message = label(r)->Caption() + ": \"" + t + "\" is not a number";
        ::Application.message_box(message.c_str(), "guarda", ui::mbOk);
        return false;
      }
    }
    return true;
  }
  // The same for a dialog whose fields are names, not numbers.
  bool run_for_text() { return q->ShowModal() == ui::mrOk; }

  // Field r as a number from lo to hi: a text that is no number, or a number outside the range, is
  // refused with a message naming the field, and value is left as it was.
  bool number_in(int r, double lo, double hi, double& value) const {
    double v = 0;
    const std::string t = text(r);
    if (read_finite_text(t, v) && v >= lo && v <= hi) {
      value = v;
      return true;
    }
    char range[120];
    std::snprintf(range, sizeof range, "give a number from %g to %g", lo, hi);
    const std::string message = label(r)->Caption() + ": \"" + t + "\" refused, " + range;
    ::Application.message_box(message.c_str(), "guarda", ui::mbOk);
    return false;
  }

  std::string text(int r) const { return edit(r)->Text(); }
  double number(int r) const { return std::atof(text(r).c_str()); }
  int integer(int r) const { return std::atoi(text(r).c_str()); }
  int checked(int i) const {
    int states[5];
    q->get_checks(states);
    return states[i] == 1;
  }

  Tquest_form* q;

 private:
  const ui::Label* label(int r) const {
    return r == 1 ? q->question1 : r == 2 ? q->question2 : r == 3 ? q->question3 : q->question4;
  }
  ui::MaskEdit* edit(int r) const { return r == 1 ? q->answer1 : r == 2 ? q->answer2 : r == 3 ? q->answer3 : q->answer4; }
};
