// SPDX-License-Identifier: GPL-3.0-or-later
// The questions of the workbench commands: a new question dialog per question, owned by the
// application object, with captions, default texts and check boxes; the answers read back as
// numbers with their kind and range through the one typed reader.
#pragma once

#include <functional>
#include <string>

#include "foundation/typed_number.h"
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
  // Runs the dialog modally; true for Ok. On Ok, before the dialog closes, a shown, captioned field
  // that holds no plain finite number ("abc", "5abc", "0x10", "nan", empty) is refused with a
  // message naming it, then `read` reads each field with its kind and range (real, single, whole);
  // a refusal keeps the dialog open with every edit as typed.
  bool run(const std::function<bool()>& read = {}) {
    return q->ask([&] {
      for (int r = 1; r <= 4; ++r) {
        if (!edit(r)->Visible() || label(r)->Caption().empty()) continue;
        double v = 0;
        if (!take_number(text(r), real_field(label(r)->Caption()), v)) return false;
      }
      return !read || read();
    });
  }
  // The same for a dialog whose fields are names, not numbers.
  bool run_for_text(const std::function<bool()>& read = {}) { return q->ask(read); }

  // Field r read with its kind and inclusive range, through the one typed reader: a text that is no
  // number, a real where a whole number is asked, or a value outside the range is refused with a
  // message naming the field (by its caption unless a label is given), and v is left as it was.
  bool real(int r, double least, double most, double& v, const std::string& name = "") const {
    return take_number(text(r), real_field(field_label(r, name), least, most), v);
  }
  // A real stored in single precision: beyond the float range is refused as well.
  bool single(int r, double least, double most, float& v, const std::string& name = "") const {
    return take_number(text(r), float_field(field_label(r, name), least, most), v);
  }
  bool whole(int r, int least, int most, int& v, const std::string& name = "") const {
    return take_number(text(r), integer_field(field_label(r, name), least, most), v);
  }

  std::string text(int r) const { return edit(r)->Text(); }
  int checked(int i) const {
    int states[5];
    q->get_checks(states);
    return states[i] == 1;
  }

  Tquest_form* q;

 private:
  std::string field_label(int r, const std::string& name) const {
    return name.empty() ? label(r)->Caption() : name;
  }
  const ui::Label* label(int r) const {
    return r == 1 ? q->question1 : r == 2 ? q->question2 : r == 3 ? q->question3 : q->question4;
  }
  ui::MaskEdit* edit(int r) const { return r == 1 ? q->answer1 : r == 2 ? q->answer2 : r == 3 ? q->answer3 : q->answer4; }
};
