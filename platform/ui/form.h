// SPDX-License-Identifier: GPL-3.0-or-later
// Forms: top-level windows, shown modeless or run modally (modal runs nest), closed, hidden or freed.
#pragma once

#include "platform/ui/application.h"
#include "platform/ui/control.h"

namespace ui {

class MainMenu;

class Form : public WinControl {
 public:
  // A form starts hidden; the owner (usually &Application) frees it at the latest at exit.
  explicit Form(Component* owner);
  ~Form() override;

  // The client area is the outer size less a frame of kFrameWidth on each side and the title bar.
  static constexpr int kFrameWidth = 8;
  static constexpr int kTitleHeight = 31;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int w);
  void SetClientHeight(int h);

  // Shows the form modeless and brings it to the front.
  void Show() override;
  // Shows the form modally and returns when it is closed or a modal result is set;
  // gives that result (mrCancel when closed otherwise). The controls keep their values.
  int ShowModal();
  // Closes the form: a modal form ends its run with mrCancel; otherwise OnCloseQuery may refuse,
  // then OnClose chooses the action (hide by default, free, or nothing).
  void Close();
  // Frees the form at the next safe point (never while one of its handlers runs or it is modal).
  void Release();
  void BringToFront() override;
  void SetVisible(bool visible) override;

  int ModalResult() const { return modal_result_; }
  // In a modal run a result other than mrNone ends the run.
  void SetModalResult(int result) { modal_result_ = result; }
  bool Modal() const { return modal_; }
  bool Released() const { return released_; }

  Control* ActiveControl() const { return active_control_; }
  void SetActiveControl(Control* control);

  MainMenu* Menu() const { return menu_; }
  void SetMenu(MainMenu* menu);
  // Key events of the controls go first to the form.
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool on) { key_preview_ = on; }

  NotifyEvent OnShow;
  NotifyEvent OnHide;
  CloseEvent OnClose;
  CloseQueryEvent OnCloseQuery;
  // Fires when the form is freed by Free(), by a release, or by its owner (not by a bare delete).
  NotifyEvent OnDestroy;
  NotifyEvent OnPaint;
  NotifyEvent OnResize;

  // For the backend. modal_done is asked after each input event of a modal run; it is true once
  // a modal result is set and the close is allowed (then the run ends).
  bool modal_done();
  // The user asked to close the window (title-bar button).
  void user_close() { Close(); }
  // The user resized the window to this outer size.
  void user_resize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  // The window needs painting: runs OnPaint.
  void user_paint() { fire(OnPaint, this); }

 protected:
  void BeforeDestruction() override;
  void Notification(Component* removed) override;
  void resized() override { fire(OnResize, this); }

 private:
  bool close_query();
  int modal_result_ = mrNone;
  bool modal_ = false;
  bool released_ = false;
  bool destroy_fired_ = false;
  bool key_preview_ = false;
  Control* active_control_ = nullptr;
  MainMenu* menu_ = nullptr;
};

}  // namespace ui
