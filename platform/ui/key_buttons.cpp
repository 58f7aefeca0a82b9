// SPDX-License-Identifier: GPL-3.0-or-later
// Enter and Escape in a form: which button they press.
#include "platform/ui/key_buttons.h"

#include "platform/ui/buttons.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"

namespace ui {

namespace {

Button* find_marked(const WinControl& w, bool cancel) {
  for (int i = 0; i < w.ControlCount(); ++i) {
    Control* c = w.Controls(i);
    if (auto* b = dynamic_cast<Button*>(c); b && (cancel ? b->Cancel() : b->Default()) && b->accepts_input())
      return b;
    if (auto* inner = dynamic_cast<WinControl*>(c))
      if (Button* b = find_marked(*inner, cancel)) return b;
  }
  return nullptr;
}

}  // namespace

Button* key_button(const Form& form, bool cancel) { return find_marked(form, cancel); }

Button* button_for_key(const Form& form, Control* focused, unsigned short key) {
  if (key != VK_RETURN && key != VK_ESCAPE) return nullptr;
  if (key == VK_RETURN) {
    if (auto* b = dynamic_cast<Button*>(focused)) return b->accepts_input() ? b : nullptr;
    // Enter belongs to a memo's text and to a grid's cell editing.
    if (dynamic_cast<Memo*>(focused) != nullptr || dynamic_cast<StringGrid*>(focused) != nullptr) return nullptr;
  }
  return key_button(form, key == VK_ESCAPE);
}

}  // namespace ui
