// SPDX-License-Identifier: GPL-3.0-or-later
// Buttons and toggles: modal results, three-state check boxes, exclusive radio buttons.
#include "platform/ui/buttons.h"

#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace ui {

void Button::Click() {
  if (modal_result_ != mrNone)
    if (Form* f = ParentForm()) f->SetModalResult(modal_result_);
  Control::Click();
}

void CheckBox::SetState(int state) {
  if (state < cbUnchecked || state > cbGrayed || state == state_) return;
  state_ = static_cast<CheckBoxState>(state);
  changed(Change::Value);
  fire(OnClick, this);
}

bool CheckBox::user_click() {
  if (!accepts_input()) return false;
  switch (state_) {
    case cbUnchecked: SetState(cbChecked); break;
    case cbChecked: SetState(allow_grayed_ ? cbGrayed : cbUnchecked); break;
    case cbGrayed: SetState(cbUnchecked); break;
  }
  return true;
}

void RadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  changed(Change::Value);
  if (!checked) return;
  if (WinControl* p = Parent()) {
    for (int i = 0; i < p->ControlCount(); ++i) {
      auto* other = dynamic_cast<RadioButton*>(p->Controls(i));
      if (other && other != this && other->checked_) {
        other->checked_ = false;
        other->changed(Change::Value);
      }
    }
  }
  fire(OnClick, this);
}

bool RadioButton::user_click() {
  if (!accepts_input()) return false;
  SetChecked(true);
  return true;
}

}  // namespace ui
