// SPDX-License-Identifier: GPL-3.0-or-later
// A question dialog prepared in one statement for the synthesis, phase and propagation commands:
// captioned fields with their default texts and preset check boxes; after Ok the numbers and the
// check states are read back.
#pragma once

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

#include "mainwindow/quest_form.h"
#include "mainwindow/question_answers.h"
#include "platform/ui/application.h"

// The defocus the transport-of-intensity retrievals propose, in um: 100 A, a usual step of a
// through-focus series (0 is no series and is refused).
inline constexpr float tie_defocus_proposal_um = 0.01f;

struct beam_field {
  const char* caption;
  const char* default_text = "0";
};

struct beam_check {
  int index;
  const char* caption;
  int state = 0;
};

class beam_question : public question_answers {
 public:
  beam_question(std::initializer_list<beam_field> fields, std::initializer_list<beam_check> checks = {}) {
    quest_form = new Tquest_form(&Application);
    form_ = quest_form;
    ui::Label* labels[4] = {form_->question1, form_->question2, form_->question3, form_->question4};
    ui::MaskEdit* edits[4] = {form_->answer1, form_->answer2, form_->answer3, form_->answer4};
    int k = 0;
    for (const beam_field& f : fields) {
      if (k >= 4) break;
      labels[k]->SetCaption(f.caption);
      captions_[k] = f.caption;
      edits[k]->SetText(f.default_text);
      labels[k]->Show();
      edits[k]->Show();
      k++;
    }
    fields_ = k;
    for (; k < 4; k++) {
      labels[k]->Hide();
      edits[k]->Hide();
    }
    int states[5] = {0, 0, 0, 0, 0};
    for (const beam_check& c : checks) {
      form_->show_check(c.index, c.caption);
      if (c.index >= 0 && c.index < 5) states[c.index] = c.state;
    }
    if (checks.size() > 0) form_->set_checks(states);
  }

  // Runs the dialog; false on Cancel. On Ok the answers are taken and `read` (the command's reading
  // of its fields with their ranges) checks them before the dialog closes: a refusal names the
  // field and keeps the dialog open with every edit as typed.
  bool run(const std::function<bool()>& read = {}) {
    ui::MaskEdit* edits[4] = {form_->answer1, form_->answer2, form_->answer3, form_->answer4};
    return form_->ask([&] {
      for (int k = 0; k < 4; k++) texts_[k] = edits[k]->Text();
      form_->get_checks(checks_);
      return !read || read();
    });
  }

  // As run, and every shown field must hold one finite number (empty, text, nan, an infinity or a
  // value beyond the range of a double is refused with a message naming the field).
  bool run_finite(const std::function<bool()>& read = {}) {
    return run([&] { return fields_finite() && (!read || read()); });
  }

  // After run: true when every shown field holds one finite number; otherwise a message names the
  // first field that does not, and false.
  bool fields_finite() const {
    for (int k = 0; k < fields_; k++) {
      double v = 0.0;
      if (!take_number(texts_[k], real_field(label(k)), v)) return false;
    }
    return true;
  }

  // Check box k: true when checked.
  bool checked(int k) const { return checks_[k] == 1; }

 private:
  Tquest_form* form_;

  int fields_ = 0;
  int checks_[5] = {0, 0, 0, 0, 0};
};
