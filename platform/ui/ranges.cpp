// SPDX-License-Identifier: GPL-3.0-or-later
// Range controls: clamping, change events, user steps and scrolls.
#include "platform/ui/ranges.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace ui {

namespace {
int clamp_range(int v, int a, int b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }
}  // namespace

SpinEdit::SpinEdit(Component* owner) : Control(owner) { set_text_silently("0"); }

int SpinEdit::clamp(int v) const { return min_ == max_ ? v : clamp_range(v, min_, max_); }

void SpinEdit::SetValue(int v) {
  v = clamp(v);
  set_text_silently(std::to_string(v));
  if (v == value_) return;
  value_ = v;
  changed(Change::Value);
  fire(OnChange, this);
}

void SpinEdit::SetMinValue(int v) {
  min_ = v;
  changed(Change::Look);
  SetValue(value_);
}

void SpinEdit::SetMaxValue(int v) {
  max_ = v;
  changed(Change::Look);
  SetValue(value_);
}

void SpinEdit::SetText(const std::string& text) {
  // The leading whole number of the text (blanks and a sign allowed), held within the int range; a
  // text without one gives the least value. Typed text is read by its reader, not here.
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) i = text.size();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') {
    SetValue(min_);
    return;
  }
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) v = std::min(v * 10 + (text[i] - '0'), 1LL << 40);
  if (negative) v = -v;
  SetValue(static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)));
}

bool SpinEdit::user_set_text(const std::string& text) {
  if (!accepts_input()) return false;
  SetText(text);
  // The text stays as typed, so that the one who reads it can refuse "2.7" or "1e40" rather than
  // take its leading digits.
  set_text_silently(text);
  return true;
}

bool SpinEdit::user_set_value(int v) {
  if (!accepts_input()) return false;
  SetValue(v);
  return true;
}

bool SpinEdit::user_step(bool up) {
  if (!accepts_input()) return false;
  long next = static_cast<long>(value_) + (up ? increment_ : -increment_);
  SetValue(static_cast<int>(std::clamp<long>(next, INT_MIN, INT_MAX)));
  fire(OnClick, this);
  return true;
}

void UpDown::SetPosition(int p) {
  p = clamp_range(p, min_, max_);
  if (p == position_) return;
  position_ = p;
  changed(Change::Value);
}

bool UpDown::user_click_button(UDBtnType button) {
  if (!accepts_input()) return false;
  bool allow = true;
  fire(OnChanging, this, allow);
  if (allow) {
    int lo = std::min(min_, max_), hi = std::max(min_, max_);
    int next = position_ + (button == btNext ? increment_ : -increment_);
    if (wrap_ && next > hi) next = lo;
    if (wrap_ && next < lo) next = hi;
    SetPosition(next);
  }
  fire(OnClick, this, button);
  return true;
}

void RangeControl::SetMin(int v) { SetRange(v, max_); }
void RangeControl::SetMax(int v) { SetRange(min_, v); }

void RangeControl::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  changed(Change::Look);
  SetPosition(position_);
}

void RangeControl::SetPosition(int p) {
  p = clamp_range(p, min_, max_);
  if (p == position_) return;
  position_ = p;
  changed(Change::Value);
  fire(OnChange, this);
}

bool TrackBar::user_set_position(int p) {
  if (!accepts_input()) return false;
  SetPosition(p);
  return true;
}

bool ScrollBar::user_scroll(ScrollCode code, int position) {
  if (!accepts_input()) return false;
  int proposed = Position();
  switch (code) {
    case scLineUp: proposed -= small_change_; break;
    case scLineDown: proposed += small_change_; break;
    case scPageUp: proposed -= large_change_; break;
    case scPageDown: proposed += large_change_; break;
    case scTop: proposed = Min(); break;
    case scBottom: proposed = Max(); break;
    case scPosition:
    case scTrack: proposed = position; break;
    case scEndScroll: break;
  }
  proposed = clamp_range(proposed, Min(), Max());
  fire(OnScroll, this, code, proposed);
  SetPosition(proposed);
  return true;
}

}  // namespace ui
