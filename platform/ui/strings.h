// SPDX-License-Identifier: GPL-3.0-or-later
// A list of text lines (the items of list controls, the lines of text boxes).
// Reads and writes out of range are harmless: a read gives "", a write or delete is ignored.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

class Strings {
 public:
  Strings() = default;
  Strings(std::initializer_list<std::string> lines) : lines_(lines) {}

  int Count() const { return static_cast<int>(lines_.size()); }
  std::string operator[](int i) const { return Get(i); }
  std::string Get(int i) const;
  void Set(int i, const std::string& s);
  // Appends a line; returns its index.
  int Add(const std::string& s);
  void Insert(int i, const std::string& s);
  void Delete(int i);
  void Clear();
  // Index of the first line equal to s, -1 when none.
  int IndexOf(const std::string& s) const;
  // All lines joined, each followed by "\n"; SetText splits on "\n" (a "\r" before it is dropped).
  std::string Text() const;
  void SetText(const std::string& text);
  void Assign(const std::vector<std::string>& lines);
  const std::vector<std::string>& lines() const { return lines_; }

  // Called after every change (the owning control mirrors it and keeps its index in range).
  void set_on_change(std::function<void()> f) { on_change_ = std::move(f); }
  // When on, a text with line breaks given to Add, Insert or Set becomes several lines (a final
  // line break ends the last of them and adds no empty line), as the lines of a text box do.
  void set_split_line_breaks(bool on) { split_line_breaks_ = on; }

 private:
  void changed() { if (on_change_) on_change_(); }
  // The lines a text stands for: itself, or its pieces between line breaks when splitting.
  std::vector<std::string> pieces(const std::string& s) const;
  std::vector<std::string> lines_;
  std::function<void()> on_change_;
  bool split_line_breaks_ = false;
};

}  // namespace ui
