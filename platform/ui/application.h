// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: owns the forms, shows message boxes, runs the event loop.
// What it shows on screen or answers headless is decided by the installed backend.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/component.h"

namespace ui {

// Button sets of a message box.
enum MessageButtons : int { mbOk = 0, mbOkCancel = 1, mbYesNoCancel = 3, mbYesNo = 4 };

// Modal results, also the answers of message boxes.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                         mrYes = 6, mrNo = 7 };

class Backend;
class Form;

class Application : public Component {
 public:
  Application() = default;
  ~Application() override;

  // Shows a modal message box; returns the button pressed (mrOk, mrYes, ...).
  int message_box(const std::string& text, const std::string& caption, int buttons = mbOk);
  // Lets the backend handle pending input and paint (long commands call it).
  void process_messages();

  void set_backend(Backend* backend) { backend_ = backend; }
  Backend* backend() const { return backend_; }

  // The program's main window: its modal run is the event loop; Terminate closes it.
  Form* MainForm() const { return main_form_; }
  void set_main_form(Form* form) { main_form_ = form; }
  void Terminate();

  // The forms that run modally now, outermost first.
  const std::vector<Form*>& modal_forms() const { return modal_forms_; }
  // Frees the forms released since the last call, except those still in a modal run.
  // Backends call it between input events, never from inside a handler.
  void free_released();
  // Frees every form and component the application owns (at exit, or between test cases).
  void release_forms();

 protected:
  void Notification(Component* removed) override;

 private:
  friend class Form;
  void push_modal(Form* form) { modal_forms_.push_back(form); }
  void pop_modal(Form* form);
  void queue_release(Form* form) { released_.push_back(form); }
  void forget(Form* form);

  Backend* backend_ = nullptr;
  Form* main_form_ = nullptr;
  std::vector<Form*> modal_forms_;
  std::vector<Form*> released_;
};

}  // namespace ui

extern ui::Application Application;
