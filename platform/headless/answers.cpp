// SPDX-License-Identifier: GPL-3.0-or-later
// Queuing dialog answers in the headless responder.
#include "platform/headless/answers.h"

#include "platform/headless/headless_backend.h"

namespace marvitel::testing {

using headless::Answer;

// Answers go onto the installed backend's responder; responder() first installs a non-strict
// backend if there is none. Answers are taken in the order they were pushed, one per dialog.
void respond_modal(const std::string& form_name, std::function<void(ui::Form&)> fill, int result) {
  Answer a;
  a.kind = Answer::Modal;
  a.form_name = form_name;
  a.fill = std::move(fill);
  a.result = result;
  headless::responder().push(std::move(a));
}

void respond_message(int result, const std::string& expect_text) {
  Answer a;
  a.kind = Answer::Message;
  a.result = result;
  a.expect_text = expect_text;
  headless::responder().push(std::move(a));
}

// A single path is queued as a one-element list.
void respond_open_file(const std::string& path) { respond_open_files({path}); }

void respond_open_files(const std::vector<std::string>& paths) {
  Answer a;
  a.kind = Answer::OpenFile;
  a.files = paths;
  headless::responder().push(std::move(a));
}

void respond_save_file(const std::string& path, int filter_index) {
  Answer a;
  a.kind = Answer::SaveFile;
  a.files = {path};
  a.filter_index = filter_index;
  headless::responder().push(std::move(a));
}

// Responder::take accepts a CancelFile answer for both open and save dialogs; it carries no files.
void respond_cancel_file() {
  Answer a;
  a.kind = Answer::CancelFile;
  headless::responder().push(std::move(a));
}

void respond_color(int color) {
  Answer a;
  a.kind = Answer::Color;
  a.color = color;
  headless::responder().push(std::move(a));
}

void respond_cancel_color() {
  Answer a;
  a.kind = Answer::Color;
  // A Color answer with accept false makes color_dialog return false; its colour value is ignored.
  a.accept = false;
  headless::responder().push(std::move(a));
}

// One describe() line for each answer still queued, or an empty string when the queue is empty.
std::string unused_answers() {
  std::string out;
  for (const auto& line : headless::responder().pending()) out += line + "\n";
  return out;
}

void report_failure(const std::string& message) { headless::responder().fail(message); }

void clear_answers() { headless::responder().clear(); }

}  // namespace marvitel::testing
