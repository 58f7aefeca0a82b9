// SPDX-License-Identifier: GPL-3.0-or-later
// The ways a text file can differ from its plain form without changing what it says: byte-order
// mark, line ends, blank and comment lines, tabs, the last line's end. A reader test writes each
// variant of a plain file and expects the reader to read it as the plain one, or to refuse it
// naming the line and changing nothing.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace textvariants {

struct variant {
  std::string name;
  std::string text;
  // True for variants whose content differs from the plain file's (a malformed line): the reader
  // must refuse them, naming the line, and leave its state as it was.
  bool must_refuse = false;
  // The 1-based line a refusal should name (0: any).
  int bad_line = 0;
};

// The lines of a plain file written with "\n" ends (the last one ends too).
inline std::vector<std::string> lines_of(const std::string& plain) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : plain) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::string joined(const std::vector<std::string>& lines, const std::string& end, bool final_end = true) {
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    text += lines[k];
    if (k + 1 < lines.size() || final_end) text += end;
  }
  return text;
}

// Spaces between fields become tabs (leading and inner runs alike); quoted text is left alone.
inline std::string tabbed(const std::string& line) {
  std::string out;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"' || c == '\'') quoted = !quoted;
    out.push_back(c == ' ' && !quoted ? '\t' : c);
  }
  return out;
}

struct options {
  // Lines before this index are a header where a blank or comment line may not stand (a fixed
  // layout); blank and comment lines are tried from here on.
  std::size_t free_from = 0;
  // The format's comment mark; empty when it has none.
  std::string comment = "#";
  // A line that is wrong for the format, put among the good ones after line free_from; empty for
  // a format where every line is free text.
  std::string malformed;
  // False where spaces are part of a value (a name field), so tabs do not stand for them.
  bool tabs = true;
};

// Every variant of plain (written with "\n" ends). Blank and comment lines are tried at every free
// place: before the first free line, between free lines, and at the end.
inline std::vector<variant> variants_of(const std::string& plain, const options& o = {}) {
  const std::vector<std::string> lines = lines_of(plain);
  std::vector<variant> out;
  out.push_back({"plain", plain});
  out.push_back({"UTF-8 byte-order mark", "\xEF\xBB\xBF" + plain});
  out.push_back({"CRLF line ends", joined(lines, "\r\n")});
  out.push_back({"lone CR line ends", joined(lines, "\r")});
  out.push_back({"no final newline", joined(lines, "\n", false)});
  out.push_back({"trailing blank line", plain + "\n"});
  for (std::size_t at = o.free_from; at <= lines.size(); ++at) {
    std::vector<std::string> with = lines;
    with.insert(with.begin() + static_cast<std::ptrdiff_t>(at), "");
    out.push_back({"blank line before line " + std::to_string(at + 1), joined(with, "\n")});
    if (!o.comment.empty()) {
      with[at] = o.comment + " a comment";
      out.push_back({"comment line before line " + std::to_string(at + 1), joined(with, "\n")});
    }
  }
  if (o.tabs) {
    std::vector<std::string> t;
    std::transform(lines.begin(), lines.end(), std::back_inserter(t), tabbed);
    out.push_back({"tabs", joined(t, "\n")});
  }
  if (!o.malformed.empty() && lines.size() > o.free_from) {
    std::vector<std::string> with = lines;
    const std::size_t at = std::min(lines.size(), o.free_from + 1);
    with.insert(with.begin() + static_cast<std::ptrdiff_t>(at), o.malformed);
    variant v{"malformed line " + std::to_string(at + 1), joined(with, "\n"), true, static_cast<int>(at + 1)};
    out.push_back(v);
  }
  return out;
}

// The name with its extension in upper case ("cell.txt" -> "cell.TXT").
inline std::string upper_extension(std::string name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  for (std::size_t i = dot; i < name.size(); ++i) name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  return name;
}

}  // namespace textvariants
