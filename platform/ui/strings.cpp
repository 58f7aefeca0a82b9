// SPDX-License-Identifier: GPL-3.0-or-later
// A list of text lines with a change callback.
#include "platform/ui/strings.h"

#include <algorithm>

namespace ui {

std::string Strings::Get(int i) const {
  if (i < 0 || i >= Count()) return {};
  return lines_[static_cast<size_t>(i)];
}

std::vector<std::string> Strings::pieces(const std::string& s) const {
  // Without splitting, or with no '\n', the text is one line even if it holds '\r'.
  if (!split_line_breaks_ || s.find('\n') == std::string::npos) return {s};
  std::vector<std::string> out;
  size_t start = 0;
  // "a\r\nb\n" gives "a" and "b": the loop stops when start reaches the end, so a final break adds
  // no line. "a\n\nb" gives "a", "", "b".
  while (start < s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  if (out.empty()) out.emplace_back();  // a lone line break is one empty line
  return out;
}

void Strings::Set(int i, const std::string& s) {
  if (i < 0 || i >= Count()) return;
  std::vector<std::string> p = pieces(s);
  // The first piece replaces line i and the rest go after it: [x, y] with Set(0, "a\nb") gives [a,
  // b, y].
  lines_[static_cast<size_t>(i)] = p[0];
  lines_.insert(lines_.begin() + i + 1, p.begin() + 1, p.end());
  changed();
}

int Strings::Add(const std::string& s) {
  std::vector<std::string> p = pieces(s);
  lines_.insert(lines_.end(), p.begin(), p.end());
  changed();
  // With splitting, this is the index of the last piece added.
  return Count() - 1;
}

void Strings::Insert(int i, const std::string& s) {
  i = std::clamp(i, 0, Count());
  std::vector<std::string> p = pieces(s);
  lines_.insert(lines_.begin() + i, p.begin(), p.end());
  changed();
}

void Strings::Delete(int i) {
  if (i < 0 || i >= Count()) return;
  lines_.erase(lines_.begin() + i);
  changed();
}

void Strings::Clear() {
  // Clearing an empty list does not call back.
  if (lines_.empty()) return;
  lines_.clear();
  changed();
}

int Strings::IndexOf(const std::string& s) const {
  auto it = std::find(lines_.begin(), lines_.end(), s);
  return it == lines_.end() ? -1 : static_cast<int>(it - lines_.begin());
}

std::string Strings::Text() const {
  std::string out;
  // An empty list gives "", and one empty line gives "\n".
  for (const auto& l : lines_) out += l + "\n";
  return out;
}

void Strings::SetText(const std::string& text) {
  // This splits whatever the split setting is. Empty text leaves no lines. For lines without line
  // breaks, it reads back what Text wrote.
  lines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(line);
    start = end + 1;
  }
  changed();
}

void Strings::Assign(const std::vector<std::string>& lines) {
  lines_ = lines;
  changed();
}

}  // namespace ui
