// SPDX-License-Identifier: GPL-3.0-or-later
// Buttons and toggles: Button, BitBtn, CheckBox (three states), RadioButton.
#pragma once

#include "platform/ui/control.h"

namespace ui {

class Button : public Control {
 public:
  explicit Button(Component* owner) : Control(owner) {}
  // A result other than mrNone is passed to the form when the button is clicked (before OnClick).
  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }
  // The button pressed by Enter (Default) or Escape (Cancel) in its form.
  bool Default() const { return default_; }
  void SetDefault(bool on) { default_ = on; changed(Change::Look); }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool on) { cancel_ = on; changed(Change::Look); }
  void Click() override;
  // A click by the user. A button that would use the window's values (any but Cancel, No, Abort)
  // does nothing but say why while a whole-number box of its window holds a refused text.
  bool user_click() override;

 private:
  int modal_result_ = 0;
  bool default_ = false;
  bool cancel_ = false;
};

// A button with a glyph: the glyph is the backend's business, the behaviour is a Button's.
class BitBtn : public Button {
 public:
  explicit BitBtn(Component* owner) : Button(owner) {}
};

enum CheckBoxState : int { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

class CheckBox : public Control {
 public:
  explicit CheckBox(Component* owner) : Control(owner) {}
  bool Checked() const { return state_ == cbChecked; }
  // Fires OnClick when the state changes.
  void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
  CheckBoxState State() const { return state_; }
  // Fires OnClick when the state changes; a value outside the three states is ignored.
  void SetState(int state);
  // Whether a user click cycles through grey as well.
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool on) { allow_grayed_ = on; }
  // Toggles unchecked -> checked -> (grey when allowed) -> unchecked.
  bool user_click() override;

 private:
  CheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
};

// Radio buttons on the same parent exclude each other.
class RadioButton : public Control {
 public:
  explicit RadioButton(Component* owner) : Control(owner) {}
  bool Checked() const { return checked_; }
  // Checking unchecks the other radio buttons of the parent and fires OnClick; unchecking is silent.
  void SetChecked(bool checked);
  bool user_click() override;

 private:
  bool checked_ = false;
};

}  // namespace ui
