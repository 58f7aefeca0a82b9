// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the strain tool windows: reading control texts as numbers (a text that is not
// a number reads as 0) and placing a captioned edit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/text_utils.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"

namespace strain_forms {

inline double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
inline double number(const ui::Control* c) { return number(c->Text()); }
// The integer part of the text's number.
inline int whole(const ui::Control* c) { return static_cast<int>(number(c)); }

// Reads the control's text as one finite number from least to most (blanks around it allowed).
// An empty field, a non-number, "nan", "inf" or a value out of range is refused with a message that
// names the field; value is then left as it was and false returned.
inline bool checked(const ui::Control* c, const char* label, double least, double most, double& value) {
  const std::string text = c->Text();
  double v = 0;
  if (read_finite_text(text, v) && v >= least && v <= most) {
    value = v;
    return true;
  }
  char message[300];
  std::snprintf(message, sizeof message, "%s: \"%.40s\" is not a number from %g to %g; nothing was changed", label,
                text.c_str(), least, most);
  Application.message_box(message, "guarda", ui::mbOk);
  return false;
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
