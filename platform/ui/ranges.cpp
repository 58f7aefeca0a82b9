// SPDX-License-Identifier: GPL-3.0-or-later
// Range controls: clamping, change events, user steps and scrolls.
#include "platform/ui/ranges.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/ui/edits.h"

namespace ui {

namespace {
// The bounds may come in either order, because std::clamp needs low ≤ high. clamp_range(15, 10, 0)
// gives 10.
int clamp_range(int v, int a, int b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

// Until the program installs its reader: blanks, a sign and digits, nothing else, within the range.
bool plain_whole(const std::string& text, const std::string& label, int least, int most, int& value,
                 std::string& why) {
  // The text is trimmed of blanks and tabs, then allows one sign. Empty text or a lone sign fails.
  // At most 18 digits are allowed, so stoll cannot overflow. " -42 " within -100..100 gives -42,
  // and "2.7" fails on the '.'. The message quotes the untrimmed text.
  const std::size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
  std::string t = a == std::string::npos ? "" : text.substr(a, b - a + 1);
  std::size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
  bool digits = i < t.size() && t.size() - i <= 18;
  for (std::size_t k = i; k < t.size(); k++) digits = digits && t[k] >= '0' && t[k] <= '9';
  const long long v = digits ? std::stoll(t) : 0;
  if (!digits || v < least || v > most) {
    why = label + ": \"" + text + "\" must be a whole number from " + std::to_string(least) + " to " +
          std::to_string(most);
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

// A function-local static, so the default reader is in place on first use.
whole_text_reader& reader() {
  static whole_text_reader r = plain_whole;
  return r;
}
}  // namespace

// Passing an empty reader restores the plain decimal reader.
void set_whole_text_reader(whole_text_reader r) { reader() = r ? std::move(r) : whole_text_reader(plain_whole); }

SpinEdit::SpinEdit(Component* owner) : Control(owner) { set_text_silently("0"); }

// Equal limits mean no limit at all, for 5/5 as well as 0/0.
int SpinEdit::clamp(int v) const { return min_ == max_ ? v : clamp_range(v, min_, max_); }

// Any set clears a refusal, even one that keeps the same value. The text is always rewritten, so a
// refused typed text gives way to the value's digits. OnChange fires only on a real change.
void SpinEdit::SetValue(int v) {
  refused_.clear();
  v = clamp(v);
  set_text_silently(std::to_string(v));
  if (v == value_) return;
  value_ = v;
  changed(Change::Value);
  fire(OnChange, this);
}

// Re-clamping goes through SetValue, which also clears a refusal and rewrites the text.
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
  // Each step caps the number at 2^40, so the long long never overflows before the clamp to int. "
  // -12abc" gives -12, "99999999999" gives INT_MAX, and SetValue then clamps both to the range.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) v = std::min(v * 10 + (text[i] - '0'), 1LL << 40);
  if (negative) v = -v;
  SetValue(static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)));
}

bool SpinEdit::user_set_text(const std::string& text) {
  if (!accepts_input()) return false;
  // With no limit (min equal to max) the reader gets the whole int range. `v` starts as the
  // current value.
  const int least = min_ == max_ ? INT_MIN : std::min(min_, max_), most = min_ == max_ ? INT_MAX : std::max(min_, max_);
  int v = value_;
  std::string why;
  if (reader()(text, field_label(), least, most, v, why))
    SetValue(v);
  // The text stays as typed, so that a reader of the text refuses it by its own label too; a
  // refused text leaves the value as it was.
  set_text_silently(text);
  refused_ = why;
  return true;
}

std::string SpinEdit::field_label() const {
  if (!field_label_.empty()) return field_label_;
  // The label on the same line to the left (nearest first), else the one just above.
  const Label* best = nullptr;
  int best_gap = 0;
  bool beside = false;
  if (const WinControl* p = Parent()) {
    for (int i = 0; i < p->ControlCount(); i++) {
      const auto* l = dynamic_cast<const Label*>(p->Controls(i));
      if (l == nullptr || l->Caption().empty() || !l->Visible()) continue;
      // Same line: the label overlaps this control vertically and ends no more than 8 past its
      // left edge. Above: the label ends at most 2 below the top, less than 24 above it, and
      // overlaps horizontally.
      const bool same_line = l->Top() < Top() + Height() && l->Top() + l->Height() > Top() &&
                             l->Left() + l->Width() <= Left() + 8;
      const bool above = l->Top() + l->Height() <= Top() + 2 && Top() - (l->Top() + l->Height()) < 24 &&
                         l->Left() < Left() + Width() && l->Left() + l->Width() > Left();
      if (!same_line && !(above && !beside)) continue;
      const int gap = same_line ? Left() - (l->Left() + l->Width()) : Top() - (l->Top() + l->Height());
      // The first label found on the same line beats any label above, and after that labels above
      // are skipped. Within a kind, the smaller gap wins.
      if (best == nullptr || (same_line && !beside) || gap < best_gap) {
        best = l;
        best_gap = gap;
        beside = same_line;
      }
    }
  }
  if (best == nullptr) return Name();
  std::string c = best->Caption();
  // Leading blanks and trailing blanks and colons are dropped: "Width: " gives "Width".
  const std::size_t a = c.find_first_not_of(" "), b = c.find_last_not_of(" :");
  return a == std::string::npos || b < a ? Name() : c.substr(a, b - a + 1);
}

bool SpinEdit::user_set_value(int v) {
  if (!accepts_input()) return false;
  SetValue(v);
  return true;
}

bool SpinEdit::user_step(bool up) {
  if (!accepts_input()) return false;
  // The sum is held to the int range before SetValue clamps it to the limits. OnClick fires even
  // when the value is already at a limit and does not move.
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
  // A handler that sets `allow` false stops the step, but OnClick still fires.
  fire(OnChanging, this, allow);
  if (allow) {
    int lo = std::min(min_, max_), hi = std::max(min_, max_);
    int next = position_ + (button == btNext ? increment_ : -increment_);
    // Wrapping jumps to the opposite end rather than carrying the remainder. With 0..10, position
    // 9 and increment 5, the step gives 14, then 0.
    if (wrap_ && next > hi) next = lo;
    if (wrap_ && next < lo) next = hi;
    SetPosition(next);
  }
  fire(OnClick, this, button);
  return true;
}

void RangeControl::SetMin(int v) { SetRange(v, max_); }
void RangeControl::SetMax(int v) { SetRange(min_, v); }

// A narrower range pulls the position in: with position 50, SetMax(20) moves it to 20 and fires
// OnChange.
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
  // The position is clamped before OnScroll, so the handler sees an in-range value. SetPosition
  // clamps again whatever the handler leaves. Only scPosition and scTrack use `position`.
  proposed = clamp_range(proposed, Min(), Max());
  fire(OnScroll, this, code, proposed);
  SetPosition(proposed);
  return true;
}

}  // namespace ui
