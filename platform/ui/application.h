// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: owns the forms, shows message boxes, runs the event loop.
// What it shows on screen or answers headless is decided by the installed backend.
#pragma once

#include <string>

namespace ui {

// Button sets of a message box (same values as the platform the program was written for).
enum MessageButtons : int { mbOk = 0, mbOkCancel = 1, mbYesNoCancel = 3, mbYesNo = 4 };

// Modal results, also the answers of message boxes.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                         mrYes = 6, mrNo = 7 };

class Backend;

class Application {
 public:
  // Shows a modal message box; returns the button pressed (mrOk, mrYes, ...).
  int message_box(const std::string& text, const std::string& caption, int buttons = mbOk);
  // Lets the backend handle pending input and paint (long commands call it).
  void process_messages();

  void set_backend(Backend* backend) { backend_ = backend; }
  Backend* backend() const { return backend_; }

 private:
  Backend* backend_ = nullptr;
};

}  // namespace ui

extern ui::Application Application;
