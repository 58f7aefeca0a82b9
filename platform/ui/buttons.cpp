// SPDX-License-Identifier: GPL-3.0-or-later
// Buttons and toggles: modal results, three-state check boxes, exclusive radio buttons.
#include "platform/ui/buttons.h"

#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/ranges.h"

namespace ui {

namespace {
// The first whole-number box among c's components (at any depth) that the user can reach and that
// holds a refused text.
const SpinEdit* refused_box(const Component& c) {
  // Searches in pre-order. Each child is tested before its own subtree, and that whole subtree is
  // searched before the next child.
  for (int i = 0; i < c.ComponentCount(); ++i) {
    const Component* sub = c.Components(i);
    if (const auto* s = dynamic_cast<const SpinEdit*>(sub); s && !s->refused_text().empty() && s->accepts_input())
      return s;
    if (const SpinEdit* s = refused_box(*sub)) return s;
  }
  return nullptr;
}
}  // namespace

bool Button::user_click() {
  // Only mrNone, mrOk and mrYes take the check for refused text. Any other modal result skips it.
  const bool uses_values = modal_result_ == mrNone || modal_result_ == mrOk || modal_result_ == mrYes;
  if (uses_values && accepts_input())
    if (const Form* f = ParentForm())
      if (const SpinEdit* s = refused_box(*f)) {
        ::Application.message_box(s->refused_text() + "; nothing was changed", "guarda", mbOk);
        // The click counts as handled, but Click never runs: no modal result is set and OnClick
        // does not fire.
        return true;
      }
  return Control::user_click();
}

void Button::Click() {
  // The form's modal result is already set by the time OnClick runs.
  if (modal_result_ != mrNone)
    if (Form* f = ParentForm()) f->SetModalResult(modal_result_);
  Control::Click();
}

void CheckBox::SetState(int state) {
  // Values out of range and the current state are ignored. A real change fires OnClick even when
  // code, not the user, makes it.
  if (state < cbUnchecked || state > cbGrayed || state == state_) return;
  state_ = static_cast<CheckBoxState>(state);
  changed(Change::Value);
  fire(OnClick, this);
}

bool CheckBox::user_click() {
  if (!accepts_input()) return false;
  switch (state_) {
    case cbUnchecked: SetState(cbChecked); break;
    // With AllowGrayed, checked goes to grey; without it, checked goes straight back to unchecked.
    case cbChecked: SetState(allow_grayed_ ? cbGrayed : cbUnchecked); break;
    case cbGrayed: SetState(cbUnchecked); break;
  }
  return true;
}

void RadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  changed(Change::Value);
  // Unchecking stops here, with no pass over siblings and no OnClick.
  if (!checked) return;
  if (WinControl* p = Parent()) {
    for (int i = 0; i < p->ControlCount(); ++i) {
      auto* other = dynamic_cast<RadioButton*>(p->Controls(i));
      // Every other RadioButton on the same parent is lowered directly, which fires nothing on
      // those buttons.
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
  // Clicking a button that is already checked changes nothing and fires no OnClick, yet the click
  // is still reported as handled.
  SetChecked(true);
  return true;
}

}  // namespace ui
