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
#include <string>
#include <utility>
#include <vector>

#include "foundation/text_utils.h"
#include "profile/profili.h"
#include "profile/proflist.h"

namespace {

std::string last_problem;

// Each reader starts with no reason kept.
void clear_problem() { last_problem.clear(); }

struct file_closer {
  std::FILE* f;
  ~file_closer() {
    if (f != nullptr) std::fclose(f);
  }
};

// The rest of the file into text, its room taken once from the file's length when that is known.
void read_whole(std::FILE* f, std::string& text) {
  const long here = std::ftell(f);
  if (here >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > here) text.reserve(static_cast<size_t>(size - here));
    std::fseek(f, here, SEEK_SET);
  }
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, got);
  // A UTF-8 byte-order mark at the file's start is no text of its first line.
  if (here == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
}

// The file name without its folder, for profile names.
std::string file_name_of(const char* path) {
  std::vector<char> buffer(path, path + std::strlen(path) + 1);
  strip_path(buffer.data());
  return buffer.data();
}

// Reads one whole line (without its newline) into line, whose room is kept from call to call;
// false at end of file with nothing read.
bool read_line(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = getc_unlocked(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return c != EOF || !line.empty();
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

// Counts the lines (line-end characters that do not follow another) and the separators of the
// first line, then reads n - 1 + 1 numbers per line. Counting stops after max_lines lines.
struct column_file {
  int separators = 0, lines = 0;
  std::vector<double> xs, ys;
};

// The first number of the text written with a decimal comma ("1,5"), with the line it stands on
// (from 1); empty when there is none. A comma after a number with a decimal point separates values.
std::string first_decimal_comma(const std::string& text, char line_end, int& line) {
  line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == line_end) {
      ++line;
      continue;
    }
    const bool token_start = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t' || text[i - 1] == line_end ||
                             text[i - 1] == '\r';
    if (token_start && starts_with_decimal_comma(text.c_str() + i)) {
      size_t e = i;
      while (e < text.size() && text[e] != ' ' && text[e] != '\t' && text[e] != line_end && text[e] != '\r') ++e;
      return text.substr(i, e - i);
    }
  }
  return std::string();
}

int read_column_file(const char* path, int n, char separator, char line_end, int max_lines, column_file& out) {
  // The file is read once into memory (its own length bounds it) and both passes work on that.
  std::string text;
  {
    file_closer file{std::fopen(path, "rb")};
    if (file.f == nullptr) return profile_file_unreadable;
    read_whole(file.f, text);
  }
  const size_t size = text.size();
  int previous = -1;
  bool line_ended = false, open_line = false;
  std::string first_line;
  size_t scanned = 0;
  for (; scanned < size && out.lines <= max_lines; ++scanned) {
    const int c = static_cast<unsigned char>(text[scanned]);
    if (!line_ended && c == static_cast<unsigned char>(separator)) out.separators++;
    if (c == static_cast<unsigned char>(line_end)) {
      if (previous != c) out.lines++;
      line_ended = true;
      open_line = false;
    } else if (!std::isspace(c)) {
      open_line = true;
    }
    if (!line_ended && first_line.size() < 4096) first_line.push_back(static_cast<char>(c));
    previous = c;
  }
  // A last line without its line end is a line too.
  if (scanned == size && open_line && out.lines <= max_lines) out.lines++;
  if (out.separators != n - 1) {
    // A comma separator that is a decimal comma ("1,5" in one column) is named with its line.
    int line = 0;
    const std::string token = separator == ',' ? first_decimal_comma(first_line, line_end, line) : std::string();
    if (!token.empty()) report_decimal_comma(path, line, token);
    return -out.lines;
  }

  out.xs.assign(static_cast<size_t>(out.lines), 0.0);
  out.ys.assign(static_cast<size_t>(out.lines), 0.0);
  // The values are taken as formatted reads take them: white space (line ends included) before a
  // value is skipped, and a value ends where its number ends. The line of the file a value stands
  // on is counted from 1 with blank lines too.
  const char* const begin = text.c_str();
  const char* const end = begin + size;
  const char* at = begin;
  int line = 1;
  auto skip_space = [&]() {
    for (; at < end && std::isspace(static_cast<unsigned char>(*at)); ++at)
      if (*at == line_end) line++;
  };
  // Reads one whole token (up to white space or the separator) as a number; the token must stand
  // on the line the row started on, so a short row is refused instead of taking the next line's value.
  auto value = [&](double* v, int row_line) {
    skip_space();
    if (line != row_line || at >= end) {
      report_malformed(path, row_line);
      return false;
    }
    // A run of 400 characters is longer than any number a double holds.
    const char* token_end = at;
    while (token_end < end && token_end - at <= 400 && !std::isspace(static_cast<unsigned char>(*token_end)) &&
           *token_end != '\0' && *token_end != separator)
      ++token_end;
    if (token_end - at > 400) {
      report_not_finite(path, line);
      return false;
    }
    if (!strict_number(std::string(at, static_cast<size_t>(token_end - at)), *v, path, line)) return false;
    at = token_end;
    return true;
  };
  for (int i = 0; i < out.lines; i++) {
    double* xv = &out.xs[static_cast<size_t>(i)];
    double* yv = &out.ys[static_cast<size_t>(i)];
    skip_space();
    // A number written with a decimal comma would read as its whole part: the line is looked at
    // first (unless the comma is the separator) and refused with its number.
    if (separator != ',') {
      const char* line_stop = static_cast<const char*>(std::memchr(at, line_end, static_cast<size_t>(end - at)));
      if (line_stop == nullptr) line_stop = end;
      if (line_stop - at > 4096) line_stop = at + 4096;
      const std::string rest(at, static_cast<size_t>(line_stop - at));
      int unused = 0;
      const std::string token = first_decimal_comma(rest, line_end, unused);
      if (!token.empty()) {
        report_decimal_comma(path, line, token);
        return profile_file_malformed;
      }
    }
    const int row_line = line;
    if (n != 1) {
      if (!value(xv, row_line)) return profile_file_malformed;
      // A separator that is not white space stands between the two values: pass it.
      if (!std::isspace(static_cast<unsigned char>(separator))) {
        while (at < end && (*at == ' ' || *at == '\t')) ++at;
        if (at < end && *at == separator) ++at;
      }
    }
    if (!value(yv, row_line)) return profile_file_malformed;
    // Pass the line end when it is not white space that the next read skips anyway.
    if (at < end && *at == line_end) {
      line++;
      ++at;
    }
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
  const int result = read_column_file(path, n, s, '\n', std::numeric_limits<int>::max() - 1, f);
  return take_columns(path, n, result, f.xs, f.ys);
}

int profili::import_ascii_alt(const char* path, int n, char e) {
  clear_problem();
  column_file f;
  const int result = read_column_file(path, n, ' ', e, std::numeric_limits<int>::max() - 1, f);
  return take_columns(path, n, result, f.xs, f.ys);
}

int profili::import_column(const char* path, int n) {
  clear_problem();
  // The file is read once into memory (its own length bounds it); lines are read whole, however
  // long, as views into it.
  std::string text;
  {
    file_closer file{std::fopen(path, "r")};
    if (file.f == nullptr) return -20;
    read_whole(file.f, text);
  }
  if (text.empty()) return -10;
  // A zero byte would end a line's text early and hide the values after it: such a file is refused.
  if (const void* zero = std::memchr(text.data(), '\0', text.size())) {
    const char* z = static_cast<const char*>(zero);
    const int at = 1 + static_cast<int>(std::count(static_cast<const char*>(text.data()), z, '\n'));
    report_profile_file_problem(std::string("profile file ") + path + ": line " + std::to_string(at) +
                                " holds a zero byte");
    return profile_file_malformed;
  }
  // Start and end (without the line end) of every line that is not blank; a blank line adds no
  // point. Lines are numbered from 1 in the file, blank ones included.
  struct text_line {
    size_t start, end;
    int number;
  };
  std::vector<text_line> lines;
  int number = 0;
  for (size_t at = 0; at < text.size();) {
    ++number;
    const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
    const size_t stop = nl == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(nl) - text.data());
    size_t end = stop;
    if (end > at && text[end - 1] == '\r') --end;
    if (!blank_line(text.data() + at, text.data() + end)) lines.push_back({at, end, number});
    at = stop + 1;
  }
  if (lines.empty()) return -10;
  const char* base = text.c_str();
  const std::string first(base + lines[0].start, lines[0].end - lines[0].start);
  const bool header = !reads_as_data(first.c_str());
  if (header) {
    std::vector<std::string> names = tokens_of(first.c_str(), 1000);
    if (static_cast<int>(names.size()) >= n && n >= 1) {
      std::string token = names[static_cast<size_t>(n - 1)].substr(0, 20);
      set_name(token.c_str());
    }
  }
  const size_t first_data = header ? 1 : 0;
  const int count = static_cast<int>(lines.size() - first_data);
  // The tokens of a line: runs between blanks, tabs and commas (a comma after a number with a
  // decimal point separates values; a decimal comma is refused before the split).
  auto split = [&](const text_line& l, std::vector<std::string>& out, int at_most) {
    out.clear();
    size_t i = l.start;
    while (i < l.end && static_cast<int>(out.size()) < at_most) {
      while (i < l.end && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
      if (i >= l.end) break;
      size_t e = i;
      while (e < l.end && text[e] != ' ' && text[e] != '\t' && text[e] != ',') ++e;
      out.emplace_back(text, i, e - i);
      i = e;
    }
  };
  std::vector<std::string> t;
  if (count > 0) split(lines[first_data], t, 1 << 20);
  const int columns = static_cast<int>(t.size());
  if (columns < n || count == 0) return -count;

  std::vector<double> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
  const int wanted = n > 0 ? n : 1;
  for (int i = 0; i < count; i++) {
    const text_line& l = lines[first_data + static_cast<size_t>(i)];
    const std::string whole(text, l.start, l.end - l.start);
    int unused = 0;
    const std::string comma = first_decimal_comma(whole, '\n', unused);
    if (!comma.empty()) {
      report_decimal_comma(path, l.number, comma);
      return profile_file_malformed;
    }
    split(l, t, wanted);
    // A row without the wanted column, or with a token that is no number there, refuses the file.
    const std::string missing;
    const std::string& xt = t.empty() ? missing : t[0];
    const std::string& yt = static_cast<int>(t.size()) >= wanted ? t[static_cast<size_t>(wanted - 1)] : missing;
    double xv = i, yv = 0;
    if (n != 1 && !strict_number(xt, xv, path, l.number)) return profile_file_malformed;
    if (!strict_number(yt, yv, path, l.number)) return profile_file_malformed;
    xs[static_cast<size_t>(i)] = xv;
    ys[static_cast<size_t>(i)] = yv;
  }
  set_data(xs.data(), ys.data(), count);
  if (!header) set_name(file_name_of(path).c_str());
  return columns;
}

int profili::import_row(const char* path) {
  clear_problem();
  file_closer file{std::fopen(path, "r")};
  if (file.f == nullptr) return profile_file_unreadable;
  std::string line;
  read_line(file.f, line);
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // a UTF-8 byte-order mark
  std::vector<double> xs, ys;
  const char* p = line.c_str();
  while (true) {
    p += count_blanks(p);
    if (*p == '\0') break;
    int n = len_token(p);
    if (n == 0) {
      p++;
      continue;
    }
    std::string token(p, static_cast<size_t>(n > 30 ? 30 : n));
    if (starts_with_decimal_comma(token.c_str())) {
      report_decimal_comma(path, 1, token);
      return profile_file_malformed;
    }
    double v = 0.0;
    if (!strict_number(std::string(p, static_cast<size_t>(n)), v, path, 1)) return profile_file_malformed;
    xs.push_back(static_cast<double>(xs.size()));
    ys.push_back(v);
    p += n;
  }
  set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  set_name("rows");
  return static_cast<int>(xs.size());
}

int proflist::import_serie(const char* path) {
  clear_problem();
  file_closer file{std::fopen(path, "rb")};
  if (file.f == nullptr) {
    report_profile_file_problem(std::string("cannot open profile table ") + path);
    return profile_file_unreadable;
  }
  std::string text;
  read_whole(file.f, text);
  // The lines are read in place: "\n", "\r\n" and a lone "\r" end a line, and a last line without
  // its end counts. One line buffer and one list of field places serve the whole file, and the
  // values go into one array per column, handed to the curves at the end: the reading costs no
  // allocation per line or point.
  size_t at = 0;
  int number = 0;
  std::string line;
  auto next_line = [&]() {
    if (at >= text.size()) return false;
    const size_t stop = text.find_first_of("\r\n", at);
    const size_t end = stop == std::string::npos ? text.size() : stop;
    line.assign(text, at, end - at);
    at = end;
    if (at < text.size()) at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    ++number;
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
