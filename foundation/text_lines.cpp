// SPDX-License-Identifier: GPL-3.0-or-later
// Lines and tokens of text files.
#include "foundation/text_lines.h"

#include <fstream>
#include <iterator>

std::vector<std::string_view> split_line_views(std::string_view text) {
  std::vector<std::string_view> lines;
  // A leading UTF-8 byte-order mark moves both i and start past it, so the first line and every
  // view begin after those three bytes.
  std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  std::size_t start = i;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // A "\r\n" pair is one line end. Skipping its '\n' here keeps it from ending a second, empty
    // line, so "a\r\nb" gives "a" and "b", not "a", "", "b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line with no end still counts, but text that ends in a line end adds no empty line:
  // "a\n" gives one line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> split_lines(const std::string& text) {
  const std::vector<std::string_view> views = split_line_views(text);
  // Each view is copied into a string of its own, so the result does not depend on text staying
  // alive.
  return std::vector<std::string>(views.begin(), views.end());
}

bool blank_or_comment(const std::string& line, char comment) {
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f') continue;
    return c == comment;
  }
  // An empty line, or one of blanks only, counts as blank.
  return true;
}

std::vector<std::string> line_tokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    // Only non-empty runs are kept, so leading or trailing blanks add no empty token.
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

bool read_text_lines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // bad() is checked after the whole read, so a read error partway through gives false rather than
  // partial lines. lines was cleared above and stays empty.
  if (f.bad()) return false;
  lines = split_lines(text);
  return true;
}
