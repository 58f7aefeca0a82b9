// SPDX-License-Identifier: GPL-3.0-or-later
// The buttons that Enter and Escape press in a form: its default button (Button::Default) and its
// cancel button (Button::Cancel). Both backends follow these rules.
#pragma once

namespace ui {

class Button;
class Control;
class Form;

// The first button of the form, in control order and inside containers too, marked Default (or
// Cancel when `cancel`) that can take input; null when none.
Button* key_button(const Form& form, bool cancel);
// The button that Enter or Escape (without Shift, Ctrl or Alt), pressed over `focused` and left
// alone by the key handlers, presses: a focused button takes Enter itself; a memo or a grid keeps
// Enter for its text; otherwise the form's default (Enter) or cancel (Escape) button. Null for
// other keys or when there is none.
Button* button_for_key(const Form& form, Control* focused, unsigned short key);

}  // namespace ui
