// SPDX-License-Identifier: GPL-3.0-or-later
// A question dialog for the Tools, Image and Extra commands, prepared in one statement: captioned
// fields with their default texts (a null caption keeps the dialog's own) and preset check boxes.
// On Ok every shown field must hold a number, and each is read by the typed reader with its kind
// and the range the command can use (real, whole) before the dialog closes: a refusal names the
// field by its caption and the dialog stays open.
#pragma once

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

#include "mainwindow/quest_form.h"
#include "mainwindow/question_answers.h"
#include "platform/ui/application.h"

struct question_field {
  const char* caption;  // null: the dialog's own caption
  std::string default_text = "0";
};

struct question_check {
  int index;
  const char* caption;
  int state = 0;
};

class tool_question : public question_answers {
 public:
  tool_question(std::initializer_list<question_field> fields, std::initializer_list<question_check> checks = {}) {
    quest_form = new Tquest_form(&::Application);
    form_ = quest_form;
    ui::Label* labels[4] = {form_->question1, form_->question2, form_->question3, form_->question4};
    ui::MaskEdit* edits[4] = {form_->answer1, form_->answer2, form_->answer3, form_->answer4};
    for (const question_field& f : fields) {
      if (shown_ >= 4) break;
      if (f.caption != nullptr) labels[shown_]->SetCaption(f.caption);
      captions_[shown_] = f.caption != nullptr ? f.caption : labels[shown_]->Caption();
      if (captions_[shown_].empty()) captions_[shown_] = "field " + std::to_string(shown_ + 1);
      edits[shown_]->SetText(f.default_text);
      labels[shown_]->Show();
      edits[shown_]->Show();
      shown_++;
    }
    for (int k = shown_; k < 4; k++) {
      labels[k]->Hide();
      edits[k]->Hide();
    }
    int states[5] = {0, 0, 0, 0, 0};
    for (const question_check& c : checks) {
      form_->show_check(c.index, c.caption);
      if (c.index >= 0 && c.index < 5) states[c.index] = c.state;
    }
    if (checks.size() > 0) form_->set_checks(states);
  }

  // Runs the dialog. On Ok every shown field must hold a number, then `read` (the command's reading
  // of its fields with the ranges it can use) takes them; a refusal names the field and keeps the
  // dialog open with every edit as typed. False on Cancel.
  bool run(const std::function<bool()>& read = {}) {
    ui::MaskEdit* edits[4] = {form_->answer1, form_->answer2, form_->answer3, form_->answer4};
    return form_->ask([&] {
      form_->get_checks(checks_);
      for (int k = 0; k < shown_; k++) {
        texts_[k] = edits[k]->Text();
        double v = 0;
        if (!take_number(texts_[k], real_field(label(k)), v)) return false;
      }
      return !read || read();
    });
  }

  bool checked(int k) const { return checks_[k] == 1; }
  Tquest_form* dialog() const { return form_; }

 private:
  Tquest_form* form_;
  int shown_ = 0;

  int checks_[5] = {0, 0, 0, 0, 0};
};
