// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend: no window; modal forms, message boxes and file dialogs are answered by
// the responder, and message boxes are printed on the console with their caption.
#pragma once

#include <functional>

#include "platform/headless/responder.h"
#include "platform/ui/backend.h"

namespace headless {

class HeadlessBackend : public ui::Backend {
 public:
  Responder& responder() { return responder_; }

  int message_box(const std::string& text, const std::string& caption, int buttons) override;
  // A turn of the event loop: there is no input to handle, only the watcher to call.
  void process_messages() override;
  void run_modal(ui::Form& form) override;
  void repaint(ui::Control& control) override;
  bool open_dialog(ui::OpenDialog& dialog) override;
  bool save_dialog(ui::SaveDialog& dialog) override;
  bool color_dialog(ui::ColorDialog& dialog) override;
  int messages_shown() const { return messages_shown_; }

 private:
  bool file_answer(ui::OpenDialog& dialog, bool saving);
  Responder responder_;
  int messages_shown_ = 0;  // message boxes shown so far (a modal form that stays open said why)
};

// Installs the one headless backend in the application object and returns it.
// Strict (tests): a dialog that nothing answers is a failure.
HeadlessBackend& install(bool strict);
// The installed backend's responder.
Responder& responder();
// Message boxes the installed backend has shown so far.
int messages_shown();

// Called at every turn of the headless event loop (Application.process_messages, also while a
// command waits for a program): tests count the turns and act as a user would between events.
// An empty watcher removes it.
void set_turn_watcher(std::function<void()> watcher);

// Clicks the visible, enabled button of the form with that modal result; when there is none,
// sets the form's modal result directly. Returns whether a button was clicked.
bool press(ui::Form& form, int modal_result);

}  // namespace headless
