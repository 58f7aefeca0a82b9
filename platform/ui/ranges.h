// SPDX-License-Identifier: GPL-3.0-or-later
// Controls holding a number in a range: SpinEdit, UpDown, TrackBar, ScrollBar, ProgressBar.
// Values set from code are clamped to the range; a change event fires only when the value changes.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/control.h"

namespace ui {

// Reads a text typed into a whole-number box as the field `label` from least to most: true with
// value set, else false with why holding the sentence that refuses it. The program installs its one
// number reader here at start; until then a plain decimal integer within the range is taken.
using whole_text_reader = std::function<bool(const std::string& text, const std::string& label, int least,
                                             int most, int& value, std::string& why)>;
void set_whole_text_reader(whole_text_reader reader);

class SpinEdit : public Control {
 public:
  explicit SpinEdit(Component* owner);
  int Value() const { return value_; }
  // Clamped to MinValue .. MaxValue unless they are equal (0/0: no limit); fires OnChange on change.
  void SetValue(int v);
  int Increment() const { return increment_; }
  void SetIncrement(int n) { increment_ = n; }
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  void SetMinValue(int v);
  void SetMaxValue(int v);
  // Setting the text sets the value from its leading integer (MinValue when there is none).
  void SetText(const std::string& text) override;
  // Typed by the user: a whole number within the range becomes the value; any other text (empty,
  // "2.7", "1e40", "abc", out of range) leaves the value as it was and is held as refused until a
  // value is set again. Text() keeps the text as typed either way.
  bool user_set_text(const std::string& text) override;
  // Why the text typed last was refused ("" when it was taken). A button of the form that would
  // use the values (any but Cancel) shows this and does nothing while it is not empty.
  const std::string& refused_text() const { return refused_; }
  // The field's name in messages: set by the window, else the caption of the label beside it (or
  // above it), else the control's name.
  void SetFieldLabel(const std::string& label) { field_label_ = label; }
  std::string field_label() const;
  bool user_set_value(int v);
  // The user pressed the up (+Increment) or down (-Increment) arrow: OnChange when the value
  // changed, then OnClick as for every arrow press.
  bool user_step(bool up);

  NotifyEvent OnChange;

 private:
  int clamp(int v) const;
  std::string refused_, field_label_;
  int value_ = 0;
  int increment_ = 1;
  int min_ = 0, max_ = 0;
};

enum UDBtnType : int { btNext = 0, btPrev = 1 };

class UpDown : public Control {
 public:
  explicit UpDown(Component* owner) : Control(owner) {}
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetMin(int v) { min_ = v; SetPosition(position_); }
  void SetMax(int v) { max_ = v; SetPosition(position_); }
  int Position() const { return position_; }
  // Clamped to Min .. Max; fires no event.
  void SetPosition(int p);
  int Increment() const { return increment_; }
  void SetIncrement(int n) { increment_ = n; }
  bool Wrap() const { return wrap_; }
  void SetWrap(bool on) { wrap_ = on; }
  // The user pressed an arrow: OnChanging may refuse the step; then the position moves by
  // Increment (clamped, or wrapped) and OnClick tells which arrow.
  bool user_click_button(UDBtnType button);

  std::function<void(Component* Sender, bool& AllowChange)> OnChanging;
  std::function<void(Component* Sender, UDBtnType Button)> OnClick;

 private:
  int min_ = 0, max_ = 100, position_ = 0, increment_ = 1;
  bool wrap_ = false;
};

enum TrackBarOrientation : int { trHorizontal = 0, trVertical = 1 };

// Shared range behaviour of track bars, scroll bars and progress bars.
class RangeControl : public Control {
 public:
  explicit RangeControl(Component* owner, int max) : Control(owner), max_(max) {}
  int Min() const { return min_; }
  int Max() const { return max_; }
  // Changing a limit pulls the position into the range (with OnChange when it moves).
  void SetMin(int v);
  void SetMax(int v);
  void SetRange(int min, int max);
  int Position() const { return position_; }
  // Clamped to Min .. Max; fires OnChange when the position changes.
  void SetPosition(int p);

  NotifyEvent OnChange;

 private:
  int min_ = 0, max_, position_ = 0;
};

class TrackBar : public RangeControl {
 public:
  explicit TrackBar(Component* owner) : RangeControl(owner, 10) {}
  int Orientation() const { return orientation_; }
  void SetOrientation(int o) { orientation_ = o; changed(Change::Look); }
  int Frequency() const { return frequency_; }
  void SetFrequency(int f) { frequency_ = f; changed(Change::Look); }
  bool user_set_position(int p);

 private:
  int orientation_ = trHorizontal;
  int frequency_ = 1;
};

enum ScrollBarKind : int { sbHorizontal = 0, sbVertical = 1 };
enum ScrollCode : int { scLineUp = 0, scLineDown = 1, scPageUp = 2, scPageDown = 3, scPosition = 4,
                        scTrack = 5, scTop = 6, scBottom = 7, scEndScroll = 8 };

class ScrollBar : public RangeControl {
 public:
  explicit ScrollBar(Component* owner) : RangeControl(owner, 100) {}
  int Kind() const { return kind_; }
  void SetKind(int k) { kind_ = k; changed(Change::Look); }
  int SmallChange() const { return small_change_; }
  void SetSmallChange(int n) { small_change_ = n; }
  int LargeChange() const { return large_change_; }
  void SetLargeChange(int n) { large_change_ = n; }
  // The user scrolled: OnScroll sees the code and the proposed position and may change it,
  // then the position is set (OnChange when it moved). For scLineUp/Down and scPageUp/Down the
  // proposed position is the current one moved by SmallChange or LargeChange.
  bool user_scroll(ScrollCode code, int position = 0);

  std::function<void(Component* Sender, ScrollCode Code, int& ScrollPos)> OnScroll;

 private:
  int kind_ = sbHorizontal;
  int small_change_ = 1, large_change_ = 1;
};

class ProgressBar : public RangeControl {
 public:
  explicit ProgressBar(Component* owner) : RangeControl(owner, 100) {}
  int Step() const { return step_; }
  void SetStep(int n) { step_ = n; }
  void StepIt() { SetPosition(Position() + step_); }
  void StepBy(int n) { SetPosition(Position() + n); }

 private:
  int step_ = 10;
};

}  // namespace ui
