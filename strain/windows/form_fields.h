// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the strain tool windows: reading control texts as typed numbers and placing a
// captioned edit.
#pragma once

#include <string>

#include "foundation/typed_number.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"

namespace strain_forms {

// Reads the control's text through the typed reader as one number from least to most (blanks
// around it allowed). An empty field, a non-number, "nan", "inf" or a value out of range is refused
// with a message that names the field by label; value is then left as it was and false returned.
inline bool checked(const ui::Control* c, const char* label, double least, double most, double& value) {
  return take_number(c->Text(), real_field(label, least, most), value);
}
// The same for a whole number ("2.7" is refused, not read as 2).
inline bool checked(const ui::Control* c, const char* label, double least, double most, int& value) {
  return take_number(c->Text(), integer_field(label, least, most), value);
}

// A label at (left, top) and an edit with the given text to its right.
template <class Edit = ui::Edit>
Edit* labelled(ui::Component* owner, ui::WinControl* parent, const std::string& name, const std::string& label,
               const std::string& text, int left, int top, int label_width = 70, int width = 60) {
  auto* l = ui::make<ui::Label>(owner, parent, name + "_label", left, top + 3, label_width, 17);
  l->SetCaption(label);
  auto* e = ui::make<Edit>(owner, parent, name, left + label_width, top, width, 21);
  e->SetText(text);
  return e;
}

inline ui::Button* button(ui::Component* owner, ui::WinControl* parent, const std::string& name,
                          const std::string& caption, int left, int top, int width = 90) {
  auto* b = ui::make<ui::Button>(owner, parent, name, left, top, width, 25);
  b->SetCaption(caption);
  return b;
}

inline ui::CheckBox* check(ui::Component* owner, ui::WinControl* parent, const std::string& name,
                           const std::string& caption, int left, int top, bool on = false, int width = 150) {
  auto* c = ui::make<ui::CheckBox>(owner, parent, name, left, top, width, 17);
  c->SetCaption(caption);
  c->SetChecked(on);
  return c;
}

}  // namespace strain_forms
