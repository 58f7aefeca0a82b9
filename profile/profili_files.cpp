// SPDX-License-Identifier: GPL-3.0-or-later
// Profile text files: the "%g %g" writer and the column, table, row and series readers.
// Readers fill temporaries and change the profile only once the whole file has been read.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "profile/profili.h"
#include "profile/proflist.h"

namespace {

std::string last_problem;

// Each reader starts with no reason kept.
void clear_problem() { last_problem.clear(); }

// The file name without its folder, for profile names.
std::string file_name_of(const char* path) {
  std::vector<char> buffer(path, path + std::strlen(path) + 1);
  strip_path(buffer.data());
  return buffer.data();
}

// Tokens of a line: blanks are skipped before each; a blank before the line end gives one more,
// empty token. At most max_tokens are returned.
std::vector<std::string> tokens_of(const char* line, int max_tokens) {
  std::vector<std::string> tokens;
  const char* p = line;
  while (static_cast<int>(tokens.size()) < max_tokens) {
    p += count_blanks(p);
    int n = len_token(p);
    tokens.emplace_back(p, static_cast<size_t>(n));
    p += n;
    if (*p == '\0' || *p == '\n' || *p == '\r') break;
    if (*p != ' ' && *p != '\t') p++;  // another control character ends the token
  }
  return tokens;
}

// True for a line that holds only white space: such lines are skipped, never read as a point.
bool blank_line(const char* begin, const char* end) {
  for (; begin < end; ++begin)
    if (!std::isspace(static_cast<unsigned char>(*begin))) return false;
  return true;
}

// A first line is data when its first token reads wholly as a number ("-10", " 1.5", "+2e3") or
// is a number written with a decimal comma (reported as such later); anything else is a header.
bool reads_as_data(const char* line) {
  const std::vector<std::string> t = tokens_of(line, 1);
  if (t.empty() || t[0].empty()) return false;
  if (starts_with_decimal_comma(t[0].c_str())) return true;
  // A number that is not finite ("nan", "inf", "1e999") is data too, refused as such later.
  double v = 0;
  return read_number_token(t[0], v) || (starts_with_number(t[0].c_str()) && !read_finite(t[0].c_str(), v));
}

void report_malformed(const char* path, int line) {
  report_profile_file_problem(std::string("profile file ") + path + ": line " + std::to_string(line) +
                              " does not hold the expected numbers");
}

void report_not_finite(const char* path, int line) {
  report_profile_file_problem(std::string("profile file ") + path + ": line " + std::to_string(line) +
                              " holds a value that is not a finite number");
}

// Reads a whole token as one number; a token that is none refuses the file, naming the line:
// "nan", "inf" or "1e999" as not finite, anything else ("abc", "5abc", a missing column) as malformed.
bool strict_number(const std::string& token, double& value, const char* path, int line) {
  if (read_number_token(token, value)) return true;
  double unused = 0;
  if (starts_with_number(token.c_str()) && !read_finite(token.c_str(), unused))
    report_not_finite(path, line);
  else
    report_malformed(path, line);
  return false;
}

void report_decimal_comma(const char* path, int line, const std::string& token) {
  report_profile_file_problem(std::string("profile file ") + path + ": line " + std::to_string(line) +
                              " has the number \"" + token + "\" with a decimal comma; write a decimal point");
}

}  // namespace

const std::string& profile_file_problem() { return last_problem; }

void report_profile_file_problem(const std::string& text) {
  std::printf("%s\n", text.c_str());
  last_problem = text;
}

namespace {

// The value in the general format with the fewest significant digits (at least six, as "%g"
// writes) that read back as the same double, so that a saved curve reloads unchanged.
void exact_text(double v, char (&text)[32]) {
  std::snprintf(text, sizeof text, "%g", v);
  if (!std::isfinite(v)) return;
  double back = 0;
  for (int digits = 7; digits <= 17 && !(read_number_token(text, back) && back == v); ++digits)
    std::snprintf(text, sizeof text, "%.*g", digits, v);
}

}  // namespace

void profili::save_as(const char* path) const {
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) {
    std::printf("cannot write profile file %s\n", path);
    return;
  }
  for (int i = 0; i < len; i++) {
    char xs[32], ys[32];
    exact_text(x[i], xs);
    exact_text(y[i], ys);
    std::fprintf(f, "%s %s\n", xs, ys);
  }
  std::fclose(f);
}

void profili::save() const { save_as(name); }

namespace {

// The data rows of a column file and the separators of its first one.
struct column_file {
  int separators = 0, lines = 0;
  std::vector<double> xs, ys;
};

// The first number of the text written with a decimal comma ("1,5"); empty when there is none. A
// comma after a number with a decimal point separates values.
std::string first_decimal_comma(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const bool token_start = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t';
    if (token_start && starts_with_decimal_comma(text.c_str() + i)) {
      size_t e = i;
      while (e < text.size() && text[e] != ' ' && text[e] != '\t') ++e;
      return text.substr(i, e - i);
    }
  }
  return std::string();
}

// The fields of a row: with a blank or tab separator the runs between blanks and tabs; with
// another separator the pieces between separators, blanks around them trimmed.
std::vector<std::string> row_fields(const std::string& line, char separator) {
  if (separator == ' ' || separator == '\t') return line_tokens(line);
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t stop = line.find(separator, start);
    std::string field = line.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    const size_t first = field.find_first_not_of(" \t");
    const size_t last = field.find_last_not_of(" \t");
    fields.push_back(first == std::string::npos ? std::string() : field.substr(first, last - first + 1));
    if (stop == std::string::npos) break;
    start = stop + 1;
  }
  return fields;
}

// Reads n values a row (x and y, or y alone). Blank lines are no rows; lines are numbered from 1
// in the file, blank ones included. The first row's separators decide: with other than n - 1 the
// result is minus the count of rows (the caller may then read one column). A row that holds
// other than n values, or a value that is no number, refuses the file naming its line.
int read_column_file(const char* path, int n, char separator, char line_end, column_file& out) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) return profile_file_unreadable;
  if (line_end != '\n' && line_end != '\r') {
    // Another character ends the rows: it splits the lines once more.
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    std::replace(text.begin(), text.end(), line_end, '\n');
    lines = split_lines(text);
  }
  std::vector<size_t> rows;
  for (size_t k = 0; k < lines.size(); ++k)
    if (!blank_line(lines[k].data(), lines[k].data() + lines[k].size())) rows.push_back(k);
  out.lines = static_cast<int>(rows.size());
  if (rows.empty()) {
    report_profile_file_problem(std::string("profile file ") + path + " holds no data lines");
    return profile_file_malformed;
  }
  const std::string& first = lines[rows[0]];
  const bool blank_separated = separator == ' ' || separator == '\t';
  out.separators = blank_separated ? static_cast<int>(line_tokens(first).size()) - 1
                                   : static_cast<int>(std::count(first.begin(), first.end(), separator));
  if (out.separators != n - 1) {
    // A comma separator that is a decimal comma ("1,5" in one column) is named with its line.
    const std::string token = separator == ',' ? first_decimal_comma(first) : std::string();
    if (!token.empty()) report_decimal_comma(path, static_cast<int>(rows[0]) + 1, token);
    return -out.lines;
  }
  out.xs.assign(rows.size(), 0.0);
  out.ys.assign(rows.size(), 0.0);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& line = lines[rows[i]];
    const int number = static_cast<int>(rows[i]) + 1;
    // A number written with a decimal comma would read as its whole part: it is refused with its
    // number (unless the comma is the separator).
    if (separator != ',') {
      const std::string token = first_decimal_comma(line);
      if (!token.empty()) {
        report_decimal_comma(path, number, token);
        return profile_file_malformed;
      }
    }
    const std::vector<std::string> fields = row_fields(line, separator);
    if (static_cast<int>(fields.size()) != n) {
      report_malformed(path, number);
      return profile_file_malformed;
    }
    if (n != 1 && !strict_number(fields[0], out.xs[i], path, number)) return profile_file_malformed;
    if (!strict_number(fields[static_cast<size_t>(n - 1)], out.ys[i], path, number)) return profile_file_malformed;
  }
  return out.separators;
}

}  // namespace

// Keeps the points read; with one column only y is read and x keeps the caller's values
// (points beyond them get their index).
int profili::take_columns(const char* path, int n, int result, std::vector<double>& xs, const std::vector<double>& ys) {
  if (result < 0) return result;
  const int lines = static_cast<int>(ys.size());
  if (n == 1)
    for (int i = 0; i < lines; i++) xs[static_cast<size_t>(i)] = i < len ? x[i] : i;
  set_data(xs.data(), ys.data(), lines);
  set_name(file_name_of(path).c_str());
  return result;
}

int profili::import_ascii(const char* path, int n, char s) {
  clear_problem();
  column_file f;
  const int result = read_column_file(path, n, s, '\n', f);
  return take_columns(path, n, result, f.xs, f.ys);
}

int profili::import_ascii_alt(const char* path, int n, char e) {
  clear_problem();
  column_file f;
  const int result = read_column_file(path, n, ' ', e, f);
  return take_columns(path, n, result, f.xs, f.ys);
}

int profili::import_column(const char* path, int n) {
  clear_problem();
  std::vector<std::string> text;
  if (!read_text_lines(path, text)) return -20;
  // The lines that are not blank, with their number in the file (from 1, blank ones included); a
  // blank line adds no point. A zero byte would end a line's text early and hide the values after
  // it: such a file is refused.
  struct text_line {
    const std::string* text;
    int number;
  };
  std::vector<text_line> lines;
  for (size_t k = 0; k < text.size(); ++k) {
    const std::string& l = text[k];
    if (l.find('\0') != std::string::npos) {
      report_profile_file_problem(std::string("profile file ") + path + ": line " + std::to_string(k + 1) +
                                  " holds a zero byte");
      return profile_file_malformed;
    }
    if (!blank_line(l.data(), l.data() + l.size())) lines.push_back({&l, static_cast<int>(k + 1)});
  }
  const bool header = !lines.empty() && !reads_as_data(lines[0].text->c_str());
  // An empty file, or a header with no row under it, holds no curve: refused, the curve kept.
  if (lines.size() == (header ? 1u : 0u)) {
    report_profile_file_problem(std::string("profile file ") + path + " holds no data lines" +
                                (header ? " under its header (line " + std::to_string(lines[0].number) + ")" : ""));
    return profile_file_malformed;
  }
  const std::string& first = *lines[0].text;
  std::string header_name;
  if (header) {
    std::vector<std::string> names = tokens_of(first.c_str(), 1000);
    if (static_cast<int>(names.size()) >= n && n >= 1) header_name = names[static_cast<size_t>(n - 1)].substr(0, 20);
  }
  const size_t first_data = header ? 1 : 0;
  const int count = static_cast<int>(lines.size() - first_data);
  // The tokens of a line: runs between blanks, tabs and commas (a comma after a number with a
  // decimal point separates values; a decimal comma is refused before the split).
  auto split = [](const std::string& l, std::vector<std::string>& out, int at_most) {
    out.clear();
    size_t i = 0;
    while (i < l.size() && static_cast<int>(out.size()) < at_most) {
      while (i < l.size() && (l[i] == ' ' || l[i] == '\t' || l[i] == ',')) ++i;
      if (i >= l.size()) break;
      size_t e = i;
      while (e < l.size() && l[e] != ' ' && l[e] != '\t' && l[e] != ',') ++e;
      out.emplace_back(l, i, e - i);
      i = e;
    }
  };
  std::vector<std::string> t;
  split(*lines[first_data].text, t, 1 << 20);
  const int columns = static_cast<int>(t.size());
  if (columns < n) return -count;

  std::vector<double> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
  const int wanted = n > 0 ? n : 1;
  for (int i = 0; i < count; i++) {
    const text_line& l = lines[first_data + static_cast<size_t>(i)];
    const std::string comma = first_decimal_comma(*l.text);
    if (!comma.empty()) {
      report_decimal_comma(path, l.number, comma);
      return profile_file_malformed;
    }
    split(*l.text, t, 1 << 20);
    // A row of another width than the first data row would put its values in other columns.
    if (static_cast<int>(t.size()) != columns) {
      report_malformed(path, l.number);
      return profile_file_malformed;
    }
    // A token that is no number in the wanted columns refuses the file.
    const std::string missing;
    const std::string& xt = t.empty() ? missing : t[0];
    const std::string& yt = static_cast<int>(t.size()) >= wanted ? t[static_cast<size_t>(wanted - 1)] : missing;
    double xv = i, yv = 0;
    if (n != 1 && !strict_number(xt, xv, path, l.number)) return profile_file_malformed;
    if (!strict_number(yt, yv, path, l.number)) return profile_file_malformed;
    xs[static_cast<size_t>(i)] = xv;
    ys[static_cast<size_t>(i)] = yv;
  }
  // The curve changes only once every row has been read.
  set_data(xs.data(), ys.data(), count);
  if (!header)
    set_name(file_name_of(path).c_str());
  else if (!header_name.empty())
    set_name(header_name.c_str());
  return columns;
}

int profili::import_row(const char* path) {
  clear_problem();
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) return profile_file_unreadable;
  // The row is the first line that is not blank.
  size_t k = 0;
  while (k < lines.size() && blank_line(lines[k].data(), lines[k].data() + lines[k].size())) ++k;
  std::vector<double> xs, ys;
  if (k == lines.size()) {
    report_profile_file_problem(std::string("profile file ") + path + " holds no row");
    return profile_file_malformed;
  }
  {
    const int number = static_cast<int>(k) + 1;
    for (const std::string& token : line_tokens(lines[k])) {
      if (starts_with_decimal_comma(token.c_str())) {
        report_decimal_comma(path, number, token.substr(0, 30));
        return profile_file_malformed;
      }
      double v = 0.0;
      if (!strict_number(token, v, path, number)) return profile_file_malformed;
      xs.push_back(static_cast<double>(xs.size()));
      ys.push_back(v);
    }
  }
  set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  set_name("rows");
  return static_cast<int>(xs.size());
}

int proflist::import_serie(const char* path) {
  clear_problem();
  std::string text;
  {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      report_profile_file_problem(std::string("cannot open profile table ") + path);
      return profile_file_unreadable;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // A table may hold hundreds of thousands of rows: its lines are views into the text, one line
  // buffer and one list of field places serve the whole file, and the values go into one array
  // per column, handed to the curves at the end. The reading costs no allocation per line or point.
  const std::vector<std::string_view> lines = split_line_views(text);
  size_t at = 0;
  int number = 0;
  std::string line;
  auto next_line = [&]() {
    if (at >= lines.size()) return false;
    line.assign(lines[at++]);
    number = static_cast<int>(at);
    return true;
  };
  // The fields of the line, split at blanks and tabs (another control character ends a token too):
  // their start and length.
  std::vector<std::pair<size_t, size_t>> fields;
  auto split = [&]() {
    fields.clear();
    const char* base = line.c_str();
    const char* p = base;
    for (;;) {
      p += count_blanks(p);
      if (*p == '\0') break;
      const int n = len_token(p);
      if (n > 0) fields.emplace_back(static_cast<size_t>(p - base), static_cast<size_t>(n));
      p += n > 0 ? n : 1;
    }
  };
  auto blank = [&]() { return blank_line(line.data(), line.data() + line.size()); };
  bool more = next_line();
  while (more && blank()) more = next_line();
  if (!more) {
    report_profile_file_problem(std::string("profile table ") + path + " is empty");
    return profile_file_malformed;
  }
  // A header is a first line whose first token does not read wholly as a number ("x", "pos"); a
  // number with a signed exponent ("1.5e-01") is data. It names nothing and fixes no count.
  if (!reads_as_data(line.c_str())) {
    more = next_line();
    while (more && blank()) more = next_line();
  }
  if (!more) {
    report_profile_file_problem(std::string("profile table ") + path + " holds no data lines");
    return profile_file_malformed;
  }
  // The first data line fixes the number of columns: x, then one curve per column.
  split();
  const size_t width = fields.size();
  const int profiles = static_cast<int>(width) - 1;
  if (profiles <= 0) {
    report_profile_file_problem(std::string("profile table ") + path + ": line " + std::to_string(number) +
                                " has too few columns (x and at least one curve are needed)");
    return profile_file_malformed;
  }
  std::vector<std::vector<double>> columns(width);
  std::string token;
  for (; more; more = next_line()) {
    if (blank()) continue;
    split();
    // A row with another number of values than the first data row is refused, naming its line.
    if (fields.size() != width) {
      report_profile_file_problem(std::string("profile table ") + path + ": line " + std::to_string(number) +
                                  " has " + std::to_string(fields.size()) + " values where the first data line has " +
                                  std::to_string(width));
      return profile_file_malformed;
    }
    for (size_t k = 0; k < width; ++k) {
      double v = 0;
      token.assign(line, fields[k].first, fields[k].second);
      if (!strict_number(token, v, path, number)) return profile_file_malformed;
      columns[k].push_back(v);
    }
  }
  const int points = static_cast<int>(columns[0].size());
  // Each curve is named by the file's name (without its folder) and its column, so that the
  // curves of one table differ by name however long the path.
  const std::string base = file_name_of(path).substr(0, 100);
  for (int k = 0; k < profiles; k++) {
    profili p;
    char name[160];
    std::snprintf(name, sizeof name, "%s_%d", base.c_str(), k);
    p.set_name(name);
    p.set_data(columns[0].data(), columns[static_cast<size_t>(k) + 1].data(), points);
    add(p);
  }
  return 0;
}
