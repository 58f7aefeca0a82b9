// SPDX-License-Identifier: GPL-3.0-or-later
// The answers queued for the dialogs of a headless run, taken in order, one per dialog.
// A dialog that finds no fitting answer is reported through the failure handler.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui { class Form; }

namespace headless {

struct Answer {
  enum Kind { Modal, Message, OpenFile, SaveFile, CancelFile, Color };  // CancelFile: open or save
  Kind kind = Modal;
  // Modal: the form's Name that is expected ("" takes any form) and what the user does on it.
  std::string form_name;
  std::function<void(ui::Form&)> fill;
  // Modal: the modal result to press (a button with that result is clicked) or mrNone when
  // `fill` closes the form itself. Message: the button pressed.
  int result = 0;
  // Message: a text the message must contain ("" takes any message).
  std::string expect_text;
  // OpenFile/SaveFile: the chosen files; none means the dialog is cancelled.
  std::vector<std::string> files;
  // OpenFile/SaveFile: the filter entry the user picks (1-based); 0 keeps the dialog's.
  int filter_index = 0;
  // Color: the chosen colour; accept false cancels.
  int color = 0;
  bool accept = true;

  // One line saying what the answer is for (used in failure messages).
  std::string describe() const;
};

class Responder {
 public:
  void push(Answer answer) { answers_.push_back(std::move(answer)); }
  // Takes the next answer when it is of the kind the dialog needs; otherwise reports the mismatch
  // (the answer is dropped) or the missing answer, and gives nothing.
  std::optional<Answer> take(Answer::Kind kind, const std::string& dialog);
  bool empty() const { return answers_.empty(); }
  // The next queued answer is a modal answer for the form named form_name (or for any form).
  bool next_is_modal_for(const std::string& form_name) const {
    return !answers_.empty() && answers_.front().kind == Answer::Modal &&
           (answers_.front().form_name.empty() || answers_.front().form_name == form_name);
  }
  std::vector<std::string> pending() const;
  void clear() { answers_.clear(); }

  // Strict: an unanswered dialog is a failure. Otherwise it is printed and cancelled.
  bool strict = false;
  // When set, a dialog that finds the queue empty is answered by this (a batch run or a sweep over
  // every command answering whatever comes); nothing is then reported as missing.
  std::function<std::optional<Answer>(Answer::Kind kind, const std::string& dialog)> fallback;
  // Reports a failure; set by the test main. Without one the message goes to standard error.
  std::function<void(const std::string&)> on_failure;
  void fail(const std::string& message) const;

 private:
  std::deque<Answer> answers_;
};

}  // namespace headless
