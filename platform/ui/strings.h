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

 private:
  void changed() { if (on_change_) on_change_(); }
  std::vector<std::string> lines_;
  std::function<void()> on_change_;
};

}  // namespace ui
