// SPDX-License-Identifier: GPL-3.0-or-later
// The application object and its message boxes.
#include "platform/ui/application.h"

#include <cstdio>

#include "platform/ui/backend.h"

ui::Application Application;

namespace ui {

int Application::message_box(const std::string& text, const std::string& caption, int buttons) {
  if (backend_) return backend_->message_box(text, caption, buttons);
  // No backend installed (a console program): print the message and take the first button.
  std::printf("[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stdout);
  return buttons == mbYesNo || buttons == mbYesNoCancel ? mrYes : mrOk;
}

void Application::process_messages() {
  if (backend_) backend_->process_messages();
}

}  // namespace ui
