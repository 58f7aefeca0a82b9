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

Memo::Memo(Component* owner) : Control(owner) {
  lines_.set_split_line_breaks(true);
  lines_.set_on_change([this] { lines_changed(); });
}

void Memo::lines_changed() {
  const std::string text = lines_.Text();
  if (text == Text()) return;
  set_text_silently(text);
  fire(OnChange, this);
}

void Memo::SetText(const std::string& text) { lines_.SetText(text); }

bool Memo::user_set_text(const std::string& text) {
  if (!accepts_input() || read_only_) return false;
  SetText(text);
  return true;
}

}  // namespace ui
