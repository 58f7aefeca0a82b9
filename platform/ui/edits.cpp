// SPDX-License-Identifier: GPL-3.0-or-later
// Text controls: change events of edits, user typing with read-only and length limits.
#include "platform/ui/edits.h"

#include <cctype>

namespace ui {

// Setting the same text returns early, so OnChange fires only on a real change.
void Edit::SetText(const std::string& text) {
  if (text == Text()) return;
  Control::SetText(text);
  fire(OnChange, this);
}

bool Edit::user_set_text(const std::string& text) {
  // Refused input changes nothing and returns false. MaxLength cuts the typed text: with 5,
  // "abcdefg" becomes "abcde".
  if (!accepts_input() || read_only_) return false;
  if (max_length_ > 0 && static_cast<int>(text.size()) > max_length_)
    SetText(text.substr(0, static_cast<size_t>(max_length_)));
  else
    SetText(text);
  return true;
}

// `m` walks the mask and `t` the typed text. For example, mask ">LL-00" with "ab12": '>' sets
// upper case, the two L positions take "AB", and '-' is written though the text holds '1' there.
// The zeros then take "12", giving "AB-12".
std::string MaskEdit::apply_mask(const std::string& mask, const std::string& text) {
  const std::string chars = mask.substr(0, mask.find(';'));
  if (chars.empty()) return text;
  std::string out;
  int case_mode = 0;  // 1 upper, -1 lower
  size_t t = 0;
  for (size_t m = 0; m < chars.size(); m++) {
    const char c = chars[m];
    if (c == '>' || c == '<') {
      if (c == '<' && m + 1 < chars.size() && chars[m + 1] == '>') {
        case_mode = 0;
        m++;
      } else {
        case_mode = c == '>' ? 1 : -1;
      }
      continue;
    }
    auto convert = [case_mode](char ch) {
      const unsigned char u = static_cast<unsigned char>(ch);
      return case_mode > 0 ? static_cast<char>(std::toupper(u)) : case_mode < 0 ? static_cast<char>(std::tolower(u)) : ch;
    };
    bool (*takes)(unsigned char) = nullptr;
    bool optional = false;
    switch (c) {
      case 'L': case 'l': takes = [](unsigned char u) { return std::isalpha(u) != 0; }; optional = c == 'l'; break;
      case 'A': case 'a': takes = [](unsigned char u) { return std::isalnum(u) != 0; }; optional = c == 'a'; break;
      case '0': case '9': takes = [](unsigned char u) { return std::isdigit(u) != 0; }; optional = c == '9'; break;
      case 'C': case 'c': takes = [](unsigned char) { return true; }; optional = c == 'c'; break;
      default: break;
    }
    if (takes == nullptr) {  // a literal (or a quoted character) stands for itself
      // Literals are written only while typed text remains, so the output never runs past the
      // input with trailing literals.
      if (t >= text.size()) break;
      const char literal = c == '\\' && m + 1 < chars.size() ? chars[++m] : c;
      // A typed character equal to the literal is consumed rather than offered to the next
      // position.
      if (t < text.size() && text[t] == literal) t++;
      out += literal;
      continue;
    }
    // Characters the position does not take are dropped.
    while (t < text.size() && !takes(static_cast<unsigned char>(text[t]))) t++;
    // When the text is used up, an optional position writes nothing and the mask walk goes on, but
    // a required one ends the output.
    if (t < text.size()) {
      out += convert(text[t++]);
    } else if (!optional) {
      break;
    }
  }
  return out;
}

// The mask is applied first; Edit then applies its read-only and MaxLength rules to the masked
// text.
bool MaskEdit::user_set_text(const std::string& text) {
  return Edit::user_set_text(apply_mask(edit_mask_, text));
}

// Every change of the lines goes through lines_changed, which keeps Text equal to the joined
// lines.
Memo::Memo(Component* owner) : Control(owner) {
  lines_.set_split_line_breaks(true);
  lines_.set_on_change([this] { lines_changed(); });
}

// Uses set_text_silently so Control's Text change event is not sent. OnChange fires only when the
// joined text actually differs.
void Memo::lines_changed() {
  const std::string text = lines_.Text();
  if (text == Text()) return;
  set_text_silently(text);
  fire(OnChange, this);
}

// The text is not stored directly; the Strings change callback set in the constructor updates Text
// and fires OnChange.
void Memo::SetText(const std::string& text) { lines_.SetText(text); }

// Unlike Edit, no length limit applies; only hidden, disabled or read-only memos refuse.
bool Memo::user_set_text(const std::string& text) {
  if (!accepts_input() || read_only_) return false;
  SetText(text);
  return true;
}

}  // namespace ui
