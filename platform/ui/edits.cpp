// SPDX-License-Identifier: GPL-3.0-or-later
// Text controls: change events of edits, user typing with read-only and length limits.
#include "platform/ui/edits.h"

namespace ui {

void Edit::SetText(const std::string& text) {
  if (text == Text()) return;
  Control::SetText(text);
  fire(OnChange, this);
}

bool Edit::user_set_text(const std::string& text) {
  if (!accepts_input() || read_only_) return false;
  if (max_length_ > 0 && static_cast<int>(text.size()) > max_length_)
    SetText(text.substr(0, static_cast<size_t>(max_length_)));
  else
    SetText(text);
  return true;
}

}  // namespace ui
