// SPDX-License-Identifier: GPL-3.0-or-later
// A question dialog prepared in one statement for the synthesis, phase and propagation commands:
// captioned fields with their default texts and preset check boxes; after Ok the numbers and the
// check states are read back.
#pragma once

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "foundation/text_utils.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"

struct beam_field {
  const char* caption;
  const char* default_text = "0";
};

struct beam_check {
  int index;
  const char* caption;
  int state = 0;
};

class beam_question {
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

  // Runs the dialog; false on Cancel. The answers are read only after Ok.
  bool run() {
    if (form_->ShowModal() != ui::mrOk) return false;
    ui::MaskEdit* edits[4] = {form_->answer1, form_->answer2, form_->answer3, form_->answer4};
    for (int k = 0; k < 4; k++) text_[k] = edits[k]->Text();
    form_->get_checks(checks_);
    return true;
  }

  // As run, and false (with a message naming the field) when a shown field holds no finite
  // number: empty, text, nan, an infinity or a value beyond the range of a double. The numbers
  // are then read by the one finite reader.
  bool run_finite() { return run() && fields_finite(); }

  // After run: true when every shown field holds one finite number; otherwise a message names the
  // first field that does not, and false.
  bool fields_finite() const {
    ui::Label* labels[4] = {form_->question1, form_->question2, form_->question3, form_->question4};
    for (int k = 0; k < fields_; k++) {
      double v = 0.0;
      if (!read_finite_text(text_[k], v)) {
        const std::string message = "\"" + labels[k]->Caption() + "\" must be a finite number";
        Application.message_box(message.c_str(), "guarda", ui::mbOk);
        return false;
      }
    }
    return true;
  }

  // Field k (0-based) as a real or an integer: text that is not a number reads as 0, and "nan" or
  // "inf" as such, so that a caller of the plain run can still tell them (run_finite refuses them
  // before). An integer is the real truncated toward 0 and held within the range of a long, so
  // that "1e9" reads as 1000000000 for the caller's bound, not as 1; a non-number reads as 0.
  double number(int k) const { return std::strtod(text_[k].c_str(), nullptr); }
  long integer(int k) const {
    const double v = std::trunc(number(k));
    if (!(v == v)) return 0;
    return v >= 9.2e18 ? 9200000000000000000L : v <= -9.2e18 ? -9200000000000000000L : static_cast<long>(v);
  }
  // Check box k: true when checked.
  bool checked(int k) const { return checks_[k] == 1; }

 private:
  Tquest_form* form_;
  int fields_ = 0;
  std::string text_[4];
  int checks_[5] = {0, 0, 0, 0, 0};
};
