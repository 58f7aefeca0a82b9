// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/sweep/open_dialogs.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"

namespace sweep::open_dialogs {

namespace {

// A fixture, for the dialogs whose filter holds `filter_part`.
struct fixture {
  // The matched substring of the dialog label. One label can hold the parts of several fixtures,
  // so one dialog may be tried with several files.
  const char* filter_part;
  const char* file;
};

// The list is built once. Its positions are the fixture indices that every public function takes,
// so reordering it renumbers the fixtures.
const std::vector<fixture>& fixtures() {
  static const std::vector<fixture> list = {
      // The profile workbench's imports: columns under a header, and rows of numbers alone.
      {"dat file|*.dat", "profile.dat"},
      {"txt file|*.txt|digital", "rows.txt"},
      {"parameter file|*.par", "params.par"},
      {"MS krk-cohordidates|*.krk", "sample.krk"},
      {"MS xyz-cohordinates|*.xyz", "sample.xyz"},
  };
  return list;
}

std::string fixture_text(int f) {
  // A file that cannot be opened reads as empty text, which variant_text then rejects for having
  // fewer than three rows.
  std::ifstream in(std::string(MARVITEL_FIXTURES_DIR) + "/open_dialogs/" + fixtures()[f].file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool numeric(const std::string& token) {
  double v = 0;
  // Only whether the token parses matters; the parsed value in v is discarded.
  return read_number_token(token, v);
}

// A line holding a number: a row of the table.
bool data_line(const std::string& line) {
  for (const std::string& t : line_tokens(line))
    if (numeric(t)) return true;
  return false;
}

std::vector<size_t> data_lines(const std::vector<std::string>& lines) {
  std::vector<size_t> out;
  for (size_t k = 0; k < lines.size(); k++)
    if (data_line(lines[k])) out.push_back(k);
  return out;
}

// The line without its last token (its blanks before it too).
std::string without_last_token(const std::string& line) {
  // Example: "1 2 3  " gives end at '3', start at the blank before it, and the result "1 2". A
  // line of one token gives "", and a blank line comes back unchanged.
  size_t end = line.find_last_not_of(" \t");
  if (end == std::string::npos) return line;
  size_t start = line.find_last_of(" \t", end);
  if (start == std::string::npos) return "";
  return line.substr(0, line.find_last_not_of(" \t", start) + 1);
}

// The line with its last numeric token replaced by `by` (returns false when none).
bool replace_last_number(std::string& line, const std::string& by, bool comma) {
  // Walks tokens from the right, moving end to each token's start, until one qualifies. With comma
  // set, `by` is ignored and the token itself is kept with its first '.' turned into ','. For
  // example, "0.5 1.25" becomes "0.5 1,25".
  size_t end = line.size();
  while (end > 0) {
    size_t e = line.find_last_not_of(" \t", end - 1);
    if (e == std::string::npos) return false;
    size_t s = line.find_last_of(" \t", e);
    s = s == std::string::npos ? 0 : s + 1;
    const std::string token = line.substr(s, e - s + 1);
    if (numeric(token) && (!comma || token.find('.') != std::string::npos)) {
      std::string repl = by;
      if (comma) {
        repl = token;
        repl[repl.find('.')] = ',';
      }
      line.replace(s, e - s + 1, repl);
      return true;
    }
    // When the token began at 0, end becomes 0 and the loop stops with no token found.
    end = s;
  }
  return false;
}

std::string joined(const std::vector<std::string>& lines, bool final_end = true) {
  std::string out;
  // With final_end false, the last line gets no newline, so the file ends mid-row.
  for (size_t k = 0; k < lines.size(); k++) out += lines[k] + (k + 1 < lines.size() || final_end ? "\n" : "");
  return out;
}

// The variant's text, or false when it cannot be made of the fixture.
bool variant_text(int f, int v, std::string& out) {
  const std::string text = fixture_text(f);
  std::vector<std::string> lines = split_lines(text);
  while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos) lines.pop_back();
  const std::vector<size_t> rows = data_lines(lines);
  // With fewer than three data rows, the middle row could coincide with the first or last.
  if (rows.size() < 3) return false;
  const size_t middle = rows[rows.size() / 2];
  switch (v) {
    case well_formed: out = text; return true;
    case other_width: lines[middle] = without_last_token(lines[middle]); break;
    case not_a_number:
      if (!replace_last_number(lines[middle], "abc", false)) return false;
      break;
    case decimal_comma:
      if (!replace_last_number(lines[middle], "", true)) return false;
      break;
    case truncated_last_line:
      lines[rows.back()] = without_last_token(lines[rows.back()]);
      // Lines after the last data row are dropped and that row loses its last token.
      lines.resize(rows.back() + 1);
      out = joined(lines, false);
      return true;
    case empty_file: out.clear(); return true;
    case header_only:
      // A header needs at least one line before the first data row; only those lines are kept.
      if (rows.front() == 0) return false;
      lines.resize(rows.front());
      break;
    default: return false;
  }
  out = joined(lines);
  return true;
}

// The message names a line: "line" followed (after blanks) by a number.
bool names_line(const std::string& m) {
  for (size_t at = m.find("line"); at != std::string::npos; at = m.find("line", at + 4)) {
    size_t k = at + 4;
    if (k < m.size() && m[k] == 's') k++;
    while (k < m.size() && m[k] == ' ') k++;
    if (k < m.size() && std::isdigit(static_cast<unsigned char>(m[k]))) return true;
  }
  return false;
}

}  // namespace

const char* variant_name(int v) {
  static const char* const names[] = {"well-formed",          "a row of another width", "a token that is not a number",
                                      "a decimal comma",      "a truncated last line",  "an empty file",
                                      "a header only"};
  // An index outside 0..n_variants-1 gives the empty name.
  return v >= 0 && v < n_variants ? names[v] : "";
}

std::vector<int> fixtures_for(const std::string& dialog) {
  std::vector<int> out;
  for (size_t k = 0; k < fixtures().size(); k++)
    if (dialog.find(fixtures()[k].filter_part) != std::string::npos) out.push_back(static_cast<int>(k));
  return out;
}

int filter_index(const std::string& dialog, int f) {
  const size_t at = dialog.find(fixtures()[f].filter_part);
  // Counts '|' between the filter's opening quote and the match; each entry is text|pattern, so
  // two bars per entry. Example: (filter "all|*.*|dat file|*.dat") has 2 bars before "dat file",
  // giving 2/2+1 = 2. It returns 0 when the part or the filter is absent.
  const size_t start = dialog.find("(filter \"");
  if (at == std::string::npos || start == std::string::npos || at < start) return 0;
  int bars = 0;
  for (size_t k = start; k < at; k++) bars += dialog[k] == '|';
  return bars / 2 + 1;
}

const char* fixture_name(int f) { return fixtures()[f].file; }

bool applies(int f, int v) {
  std::string text;
  return variant_text(f, v, text);
}

std::string write_variant(int f, int v) {
  std::string text;
  variant_text(f, v, text);
  // Writes into the current folder under the bare name, replacing any file there, and returns that
  // relative name.
  std::ofstream(fixtures()[f].file, std::ios::binary) << text;
  return fixtures()[f].file;
}

std::vector<std::string> faults(int v, const outcome& well, const outcome& got) {
  std::vector<std::string> out;
  // Only the first message is quoted in a fault.
  const std::string said = got.messages.empty() ? std::string() : " (" + got.messages.front() + ")";
  const bool did = got.added || got.changed;
  if (v == well_formed) {
    if (!did) out.push_back(got.told ? "refused the well-formed file" + said : "read nothing from the well-formed file, without a word");
    return out;
  }
  // Read right: what the well-formed file gives, nothing else.
  if (did && well.added == got.added && well.changed == got.changed && got.digest == well.digest) return out;
  if (did) {
    out.push_back(std::string("read the file with ") + variant_name(v) + " into another result than the well-formed file's" +
                  (got.told ? said : ", without a word"));
    return out;
  }
  if (!got.told) {
    out.push_back(std::string("read nothing from the file with ") + variant_name(v) + " and said nothing");
    return out;
  }
  // A refusal of a row names its line; an empty file or a header alone has none to name.
  if (v != empty_file && v != header_only) {
    bool named = false;
    for (const std::string& m : got.messages) named = named || names_line(m);
    if (!named) out.push_back(std::string("refused the file with ") + variant_name(v) + " without naming the line" + said);
  }
  return out;
}

}  // namespace sweep::open_dialogs
