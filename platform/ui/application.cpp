// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: message boxes, the forms it owns, deferred release.
#include "platform/ui/application.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/backend.h"
#include "platform/ui/form.h"

ui::Application Application;

namespace ui {

Application::~Application() {
  // At static destruction the backend may already be gone.
  backend_ = nullptr;
  release_forms();
}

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

void Application::Terminate() {
  if (main_form_ && main_form_->Modal() && main_form_->ModalResult() == mrNone)
    main_form_->SetModalResult(mrCancel);
}

void Application::pop_modal(Form* form) {
  auto it = std::find(modal_forms_.begin(), modal_forms_.end(), form);
  if (it != modal_forms_.end()) modal_forms_.erase(it);
}

void Application::forget(Form* form) {
  pop_modal(form);
  released_.erase(std::remove(released_.begin(), released_.end(), form), released_.end());
  if (main_form_ == form) main_form_ = nullptr;
}

void Application::Notification(Component* removed) {
  if (auto* f = dynamic_cast<Form*>(removed)) forget(f);
  if (removed == main_form_) main_form_ = nullptr;
}

void Application::free_released() {
  // One at a time: freeing a form may free others that were released too.
  for (;;) {
    auto it = std::find_if(released_.begin(), released_.end(), [this](Form* f) {
      return std::find(modal_forms_.begin(), modal_forms_.end(), f) == modal_forms_.end();
    });
    if (it == released_.end()) return;
    Form* f = *it;
    released_.erase(it);
    f->Free();
  }
}

void Application::release_forms() {
  modal_forms_.clear();
  released_.clear();
  free_owned();
  main_form_ = nullptr;
}

}  // namespace ui
