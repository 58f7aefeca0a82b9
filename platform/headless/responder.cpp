// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of dialog answers of a headless run.
#include "platform/headless/responder.h"

#include <cstdio>

namespace headless {

namespace {
// Names a kind for the failure and console messages; "dialog" covers a value outside the enum.
const char* kind_name(Answer::Kind k) {
  switch (k) {
    case Answer::Modal: return "modal form";
    case Answer::Message: return "message box";
    case Answer::OpenFile: return "open dialog";
    case Answer::SaveFile: return "save dialog";
    case Answer::CancelFile: return "file dialog";
    case Answer::Color: return "colour dialog";
  }
  return "dialog";
}

// A CancelFile answer also fits open and save dialogs.
bool fits(Answer::Kind answer, Answer::Kind needed) {
  if (answer == needed) return true;
  return answer == Answer::CancelFile && (needed == Answer::OpenFile || needed == Answer::SaveFile);
}
}  // namespace

std::string Answer::describe() const {
  std::string d = std::string("answer for ") + kind_name(kind);
  switch (kind) {
    case Modal: d += " '" + form_name + "' with result " + std::to_string(result); break;
    case Message:
      d += " with result " + std::to_string(result);
      if (!expect_text.empty()) d += " (text containing '" + expect_text + "')";
      break;
    case OpenFile:
    case SaveFile:
      // An open or save answer with no files reads as a cancel, matching how file_answer treats
      // it.
      d += files.empty() ? std::string(" (cancel)") : " choosing '" + files.front() + "'";
      break;
    case CancelFile: d += " (cancel)"; break;
    case Color: d += accept ? " choosing colour " + std::to_string(color) : std::string(" (cancel)"); break;
  }
  return d;
}

void Responder::fail(const std::string& message) const {
  // Without a handler, the message goes to standard error and is flushed at once.
  if (on_failure) {
    on_failure(message);
  } else {
    std::fprintf(stderr, "headless: %s\n", message.c_str());
    std::fflush(stderr);
  }
}

std::optional<Answer> Responder::take(Answer::Kind kind, const std::string& dialog) {
  if (answers_.empty()) {
    // A fallback's answer is returned as it is, without the kind check applied to queued answers.
    if (fallback) return fallback(kind, dialog);
    if (strict)
      fail("no answer queued for " + std::string(kind_name(kind)) + " " + dialog);
    else
      std::printf("(no answer for %s %s: cancelled)\n", kind_name(kind), dialog.c_str());
    return std::nullopt;
  }
  // The answer is popped before the kind check, so a mismatching answer is dropped and the next
  // dialog sees the answer after it.
  Answer next = std::move(answers_.front());
  answers_.pop_front();
  if (!fits(next.kind, kind)) {
    fail("a " + std::string(kind_name(kind)) + " " + dialog + " came, but the next queued answer is the " +
         next.describe());
    return std::nullopt;
  }
  return next;
}

// One describe() line per queued answer, in queue order.
std::vector<std::string> Responder::pending() const {
  std::vector<std::string> out;
  for (const auto& a : answers_) out.push_back(a.describe());
  return out;
}

}  // namespace headless
