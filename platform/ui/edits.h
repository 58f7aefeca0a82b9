// SPDX-License-Identifier: GPL-3.0-or-later
// Text controls: Label, Edit and MaskEdit.
#pragma once

#include "platform/ui/control.h"
#include "platform/ui/strings.h"

namespace ui {

enum TextAlignment : int { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

class Label : public Control {
 public:
  explicit Label(Component* owner) : Control(owner) {}
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on) { transparent_ = on; changed(Change::Look); }
  int Alignment() const { return alignment_; }
  void SetAlignment(int a) { alignment_ = a; changed(Change::Look); }

 private:
  bool transparent_ = false;
  int alignment_ = taLeftJustify;
};

class Edit : public Control {
 public:
  explicit Edit(Component* owner) : Control(owner) {}
  // Fires OnChange when the text changes (from code or from the user).
  void SetText(const std::string& text) override;
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on; changed(Change::Look); }
  // Longest text the user may type; 0 means no limit. Texts set from code are not cut.
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int n) { max_length_ = n < 0 ? 0 : n; changed(Change::Look); }
  // Ignored when read-only; cut to MaxLength.
  bool user_set_text(const std::string& text) override;

  NotifyEvent OnChange;

 private:
  bool read_only_ = false;
  int max_length_ = 0;
};

// An edit with an input mask. Texts set from code are kept as they are; what the user types goes
// through the mask's character part (before the first ';'): '>' turns the letters that follow to
// upper case, '<' to lower case, "<>" ends the conversion; 'L' takes a letter, 'l' takes a letter
// or nothing, 'A'/'a' a letter or digit, '0'/'9' a digit, 'C'/'c' any character; '\\' quotes the
// next character, and other mask characters stand for themselves. Characters the mask does not
// take are dropped and the text is cut to the mask's length. An empty mask takes the text as is.
class MaskEdit : public Edit {
 public:
  explicit MaskEdit(Component* owner) : Edit(owner) {}
  const std::string& EditMask() const { return edit_mask_; }
  void SetEditMask(const std::string& mask) { edit_mask_ = mask; changed(Change::Look); }
  bool user_set_text(const std::string& text) override;
  // The text as the mask lets it through (see above).
  static std::string apply_mask(const std::string& mask, const std::string& text);

 private:
  std::string edit_mask_;
};

enum ScrollStyle : int { ssNone = 0, ssHorizontal = 1, ssVertical = 2, ssBoth = 3 };

// A text box of several lines. Lines holds the text; Text is the lines joined, each ended by "\n".
// A text with line breaks added to Lines becomes several lines.
class Memo : public Control {
 public:
  explicit Memo(Component* owner);
  Strings& Lines() { return lines_; }
  const Strings& Lines() const { return lines_; }
  // Replaces the lines by those of the text.
  void SetText(const std::string& text) override;
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on; changed(Change::Look); }
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool on) { word_wrap_ = on; changed(Change::Look); }
  int ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(int s) { scroll_bars_ = s; changed(Change::Look); }
  // The user edited the text; ignored when read-only. Fires OnChange as every change of Lines does.
  bool user_set_text(const std::string& text) override;

  NotifyEvent OnChange;

 private:
  void lines_changed();
  Strings lines_;
  bool read_only_ = false;
  bool word_wrap_ = true;
  int scroll_bars_ = ssNone;
};

}  // namespace ui
