// SPDX-License-Identifier: GPL-3.0-or-later
// Forms: showing, modal runs, closing, release.
#include "platform/ui/form.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/process.h"
#include "platform/ui/backend.h"
#include "platform/ui/menus.h"

namespace ui {

// A form is a top-level window even when its owner is another form.
Form::Form(Component* owner) : WinControl(owner, true) {
  Control::SetVisible(false);
  SetBounds(0, 0, 400 + 2 * kFrameWidth, 300 + kTitleHeight + kFrameWidth);
}

Form::~Form() {
  free_owned();
  ::Application.forget(this);
}

void Form::BeforeDestruction() {
  if (destroy_fired_) return;
  destroy_fired_ = true;
  fire(OnDestroy, this);
}

void Form::Notification(Component* removed) {
  Control::Notification(removed);
  if (removed == active_control_) active_control_ = nullptr;
  if (removed == menu_) {
    menu_ = nullptr;
    changed(Change::Menu);
  }
}

int Form::ClientWidth() const { return std::max(0, Width() - 2 * kFrameWidth); }
int Form::ClientHeight() const { return std::max(0, Height() - kTitleHeight - kFrameWidth); }
void Form::SetClientWidth(int w) { SetWidth(std::max(w, 0) + 2 * kFrameWidth); }
void Form::SetClientHeight(int h) { SetHeight(std::max(h, 0) + kTitleHeight + kFrameWidth); }

void Form::SetVisible(bool visible) {
  if (visible == Visible()) return;
  Control::SetVisible(visible);
  if (visible)
    fire(OnShow, this);
  else
    fire(OnHide, this);
}

void Form::Show() {
  SetVisible(true);
  BringToFront();
}

void Form::BringToFront() { changed(Change::ZOrder); }

int Form::ShowModal() {
  if (modal_) {
    std::printf("form %s is already running modally\n", Name().c_str());
    return mrCancel;
  }
  modal_result_ = mrNone;
  modal_ = true;
  ::Application.push_modal(this);
  // Ends the modal state however the run ends (an exception from a handler included).
  struct EndRun {
    Form* form;
    ~EndRun() {
      form->modal_ = false;
      ::Application.pop_modal(form);
      form->SetVisible(false);
    }
  } end_run{this};
  SetVisible(true);
  if (Backend* b = ::Application.backend()) b->run_modal(*this);
  // With no backend (or a run that gave up) the dialog counts as cancelled.
  if (modal_result_ == mrNone) modal_result_ = mrCancel;
  return modal_result_;
}

bool Form::close_query() {
  bool can_close = true;
  fire(OnCloseQuery, this, can_close);
  return can_close;
}

bool Form::modal_done() {
  if (modal_result_ == mrNone) return false;
  if (!close_query()) {
    modal_result_ = mrNone;
    return false;
  }
  CloseAction action = caHide;
  fire(OnClose, this, action);
  if (action == caNone) {
    modal_result_ = mrNone;
    return false;
  }
  if (action == caFree) Release();
  return true;
}

void Form::Close() {
  // Closing the main window would end the session under the command that waits for a program and
  // whose results are still to come: the window stays, and says why.
  if (::Application.MainForm() == this && !os::running_program().empty()) {
    ::Application.message_box(os::running_program() + " is still running: close the window once it has ended",
                              "guarda", mbOk);
    return;
  }
  if (modal_) {
    if (modal_result_ == mrNone) modal_result_ = mrCancel;
    return;
  }
  if (!close_query()) return;
  CloseAction action = caHide;
  fire(OnClose, this, action);
  if (action == caHide || action == caMinimize)
    Hide();
  else if (action == caFree)
    Release();
  // Closing the main window ends the program's run.
  if (action != caNone && ::Application.MainForm() == this) ::Application.Terminate();
}

void Form::Release() {
  if (released_) return;
  released_ = true;
  ::Application.queue_release(this);
}

void Form::SetActiveControl(Control* control) {
  if (control == active_control_) return;
  if (control && control->ParentForm() != this) return;
  Control* previous = active_control_;
  active_control_ = control;
  changed(Change::Focus);
  // The control left behind hears of it first; a handler may move the focus again.
  if (previous != nullptr) fire(previous->OnExit, previous);
  if (control != nullptr && active_control_ == control) fire(control->OnEnter, control);
}

void Form::SetMenu(MainMenu* menu) {
  if (menu_) RemoveFreeNotification(menu_);
  menu_ = menu;
  if (menu_) FreeNotification(menu_);
  changed(Change::Menu);
}

}  // namespace ui
