// SPDX-License-Identifier: GPL-3.0-or-later
// The ways a text file can differ from its plain form without changing what it says: byte-order
// mark, line ends, blank and comment lines, tabs, the last line's end. A reader test writes each
// variant of a plain file and expects the reader to read it as the plain one, or to refuse it
// naming the line and changing nothing. Beside them stand the files that say less than the plain
// one: the header alone, a file cut in the middle of a record, and a count that promises more
// records than follow.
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
  // The 1-based line a refusal should name (0: any, but the refusal must say something).
  int bad_line = 0;
  // True for the header alone: the reader either reads it as an empty store (where the format
  // gives that a meaning) or refuses it with a message, changing nothing.
  bool may_be_empty = false;
  // For a count that promises more records: the count as the file writes it. A refusal may name
  // it instead of its line.
  std::string count = std::string();
};

// True when text names "line <n>" (not line n0, n1, ...), or (for a count that promises more) the
// count as a number of its own.
inline bool names_place(const std::string& text, const variant& v) {
  auto names = [&text](const std::string& key, bool number) {
    for (std::size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + 1)) {
      const std::size_t e = p + key.size();
      const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; };
      if ((e >= text.size() || !digit(text[e])) && (!number || p == 0 || !digit(text[p - 1]))) return true;
    }
    return false;
  };
  return names("line " + std::to_string(v.bad_line), false) || (!v.count.empty() && names(v.count, true));
}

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
  // a format where every line is free text. It is tried also after a blank line and after a
  // comment line, so that a reader that counts only the lines it reads names the wrong line.
  std::string malformed;
  // The 0-based place of the malformed line; npos: after line free_from (a format that reads only
  // its first line puts it at 0).
  std::size_t malformed_at = static_cast<std::size_t>(-1);
  // False where the malformed line stands in a fixed block, where no blank or comment line may
  // stand before it.
  bool gaps_before_malformed = true;
  // False where spaces are part of a value (a name field), so tabs do not stand for them.
  bool tabs = true;
  // The lines before the first record (the header, a count line); npos: free_from of them.
  std::size_t header_lines = static_cast<std::size_t>(-1);
  // The 0-based line whose number counts the records; npos: none.
  std::size_t count_line = static_cast<std::size_t>(-1);
  // The 0-based line of the last record (the one that is cut, or dropped under a count); npos:
  // the last line.
  std::size_t last_record = static_cast<std::size_t>(-1);
  // False where a record is a single value, so a cut in its middle leaves a shorter good file.
  bool cut_record = true;
};

constexpr std::size_t none = static_cast<std::size_t>(-1);

// Row helpers: the same options with the header, count line or last record given, with no cut,
// or with the malformed line first.
inline options with_header(options o, std::size_t lines) {
  o.header_lines = lines;
  return o;
}
inline options with_count(options o, std::size_t line) {
  o.count_line = line;
  return o;
}
inline options with_last_record(options o, std::size_t line) {
  o.last_record = line;
  return o;
}
inline options uncut(options o) {
  o.cut_record = false;
  return o;
}
// The malformed line put before the first line (a format that reads only its first line).
inline options malformed_first(options o) {
  o.malformed_at = 0;
  return o;
}

// The leading blanks and first token of a line: a record cut after its first field.
inline std::string first_field(const std::string& line) {
  std::size_t end = line.find_first_not_of(" \t");
  if (end == std::string::npos) return line;
  end = line.find_first_of(" \t", end);
  return end == std::string::npos ? line : line.substr(0, end);
}

// The last field of a line: the count of "3", "NATOM 2", "reflections 27".
inline std::string last_field(const std::string& line) {
  const std::size_t end = line.find_last_not_of(" \t");
  if (end == std::string::npos) return std::string();
  const std::size_t blank = line.find_last_of(" \t", end);
  const std::size_t start = blank == std::string::npos ? 0 : blank + 1;
  return line.substr(start, end - start + 1);
}

// The variants that say less than the plain file: the header alone, the file cut in the middle of
// its last record, and (with a count line) the last record dropped under its count.
inline std::vector<variant> short_variants_of(const std::string& plain, const options& o = {}) {
  const std::vector<std::string> lines = lines_of(plain);
  std::vector<variant> out;
  const std::size_t header = o.header_lines == none ? o.free_from : o.header_lines;
  const std::size_t last = o.last_record == none ? lines.size() - 1 : o.last_record;
  const bool counted = o.count_line != none && o.count_line < lines.size();
  const std::string count = counted ? last_field(lines[o.count_line]) : std::string();
  if (header < lines.size()) {
    const std::vector<std::string> head(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(header));
    variant v{"header only", joined(head, "\n"), counted, counted ? static_cast<int>(o.count_line + 1) : 0};
    v.may_be_empty = !counted;
    if (counted) v.count = count;
    out.push_back(v);
  }
  if (o.cut_record && last < lines.size() && first_field(lines[last]) != lines[last]) {
    std::vector<std::string> cut(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(last));
    cut.push_back(first_field(lines[last]));
    // The file ends inside the record: no line end after the cut.
    out.push_back({"cut in line " + std::to_string(last + 1), joined(cut, "\n", false), true, static_cast<int>(last + 1)});
  }
  if (counted && last < lines.size() && last > o.count_line) {
    std::vector<std::string> fewer = lines;
    fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(last));
    variant v{"count on line " + std::to_string(o.count_line + 1) + " promises one record more", joined(fewer, "\n"),
              true, static_cast<int>(o.count_line + 1)};
    v.count = count;
    out.push_back(v);
  }
  return out;
}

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
    const std::size_t at = std::min(lines.size(), o.malformed_at == none ? o.free_from + 1 : o.malformed_at);
    // The malformed line alone, then after a blank line and after a comment line.
    std::vector<std::string> before;
    if (o.gaps_before_malformed) before.push_back(std::string());
    if (o.gaps_before_malformed && !o.comment.empty()) before.push_back(o.comment + " a comment");
    for (std::size_t k = 0; k <= before.size(); ++k) {
      std::vector<std::string> with = lines;
      with.insert(with.begin() + static_cast<std::ptrdiff_t>(at), o.malformed);
      std::string name = "malformed line " + std::to_string(at + 1);
      if (k > 0) {
        with.insert(with.begin() + static_cast<std::ptrdiff_t>(at), before[k - 1]);
        name = "malformed line " + std::to_string(at + 2) + (k == 1 ? " after a blank line" : " after a comment line");
      }
      out.push_back({name, joined(with, "\n"), true, static_cast<int>(at + 1 + (k > 0 ? 1 : 0))});
    }
  }
  for (variant& v : short_variants_of(plain, o)) out.push_back(std::move(v));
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
