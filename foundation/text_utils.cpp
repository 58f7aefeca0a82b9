// SPDX-License-Identifier: GPL-3.0-or-later
// Text scanning on terminated character buffers.
#include "foundation/text_utils.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/typed_number.h"

namespace {
// Bytes compare as signed, so 128-255 fall below '!' like control characters.
inline signed char sc(char c) { return static_cast<signed char>(c); }
inline bool is_separator(char c) { return c == '\\' || c == '/'; }
}  // namespace

int len_blanks(const char* text) {
  int n = 0;
  while (text[n] == ' ') ++n;
  return n;
}

int len_token(const char* text) {
  int n = 0;
  while (text[n] != ' ' && sc(text[n]) >= '!') ++n;
  return n;
}

int count_tabs(const char* text) {
  int n = 0;
  while (text[n] == '\t') ++n;
  return n;
}

int count_blanks(const char* text) {
  int n = 0;
  while (text[n] == ' ' || text[n] == '\t') ++n;
  return n;
}

int index_of_char(const char* text, char c) {
  int n = 0;
  while (text[n] != '\0' && text[n] != c) ++n;
  return n;
}

int count_char_run(const char* text, char c) {
  int n = 0;
  // A run of '\0' would be counted past the terminator, so it is reported as empty.
  if (c == '\0') return 0;
  while (text[n] == c) ++n;
  return n;
}

int copy_until_char(const char* src, char* dst, char c, std::size_t dst_size) {
  const int n = index_of_char(src, c);
  // With no room even for a terminator, dst is left untouched, but the length is still reported.
  if (dst_size == 0) return n;
  // At most dst_size - 1 characters are copied so the terminator fits. With dst_size 4 and a
  // length of 6, three characters are copied and 6 is returned.
  const std::size_t copied = static_cast<std::size_t>(n) < dst_size ? n : dst_size - 1;
  std::memcpy(dst, src, copied);
  dst[copied] = '\0';
  return n;
}

bool is_number(const char* text) {
  if (text[0] == '\0') return true;
  // The loop starts after the first character, so a leading sign passes: "-12" and "+.5e3" give
  // true.
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (!is_digit(*p) && *p != '.' && *p != 'e') return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool chars_in_order(const char* pattern, const char* text) {
  const std::size_t plen = std::strlen(pattern);
  if (plen < 3) return true;
  const char* from = text;
  // Stopping two short of plen means the last two characters are never searched for. For "ab
  // c\r\n" (plen 6), i runs from 0 to 3, so it looks for 'a', 'b' and then 'c', and skips the
  // blank.
  for (std::size_t i = 0; i + 2 < plen; ++i) {
    if (pattern[i] == ' ') continue;
    const char* found = std::strchr(from, pattern[i]);
    if (found == nullptr) return false;
    // The search resumes after each match, so a character repeated in pattern must occur that many
    // times in text, in order.
    from = found + 1;
  }
  return true;
}

void strip_path(char* path) {
  const std::size_t len = std::strlen(path);
  std::size_t last = len;
  for (std::size_t i = 0; i < len; ++i) {
    if (is_separator(path[i])) last = i;
  }
  if (last == len || last + 1 == len) return;  // no separator, or nothing after it
  // Moving len - last bytes from last + 1 copies the tail and its terminator. For "a/b.txt" (len
  // 7, last 1), 6 bytes move and the result is "b.txt".
  std::memmove(path, path + last + 1, len - last);  // includes the terminator
}

int read_fixed_line(char* buffer, int n, std::FILE* file) {
  if (n <= 0) {
    // n 0 gives an empty text. A negative n writes nothing and is returned as it is.
    if (n == 0) buffer[0] = '\0';
    return n;
  }
  // buffer[n] is written here, so buffer must hold n + 1 characters whatever the line's length.
  std::memset(buffer, 'a', static_cast<std::size_t>(n));
  buffer[n] = '\0';
  int count = 0;
  while (count < n) {
    const int ch = std::fgetc(file);
    if (ch == EOF) {
      // End of file ends the line like a line feed.
      buffer[count] = '\0';
      return n;
    }
    buffer[count++] = static_cast<char>(ch);
    if (ch == 0) {
      // The terminator read ends the text; the bytes after it keep their filler.
      buffer[n] = '\0';
      return n + 1;
    }
    // The line end was stored at count - 1 and is overwritten below. On a "\r\n" pair the loop
    // stops at the '\r', so the '\n' is left for the next call.
    if (ch == '\n' || ch == '\r') break;
  }
  // The last character read (the line end, or the n-th character) becomes the terminator.
  buffer[count - 1] = '\0';
  return n;
}

bool starts_with_decimal_comma(const char* text) {
  const char* p = text + count_blanks(text);
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  // A digit is needed both before the comma and right after it. "1,5" gives true. ",5" and "1,"
  // give false, and so does "1.5,2", since the point ends the run of digits.
  return p > digits && p[0] == ',' && p[1] >= '0' && p[1] <= '9';
}

bool read_finite(const char* text, double& value, const char** end) {
  char* stop = nullptr;
  const double v = std::strtod(text, &stop);
  // stop equals text when strtod read nothing. An infinity, a NaN or an overflowing value is
  // refused the same way.
  if (stop == text || !std::isfinite(v)) {
    if (end != nullptr) *end = text;
    return false;
  }
  value = v;
  if (end != nullptr) *end = stop;
  return true;
}

bool read_finite(const char* text, float& value, const char** end) {
  double v = 0;
  const char* stop = text;
  // The double is checked against FLT_MAX before narrowing, so "1e39" is refused rather than
  // becoming an infinite float.
  if (!read_finite(text, v, &stop) || std::fabs(v) > std::numeric_limits<float>::max()) {
    if (end != nullptr) *end = text;
    return false;
  }
  value = static_cast<float>(v);
  if (end != nullptr) *end = stop;
  return true;
}

namespace {
template <class T>
bool read_finite_text_of(const std::string& text, T& value) {
  const char* end = nullptr;
  T v{};
  if (!read_finite(text.c_str(), v, &end)) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (*end != '\0') return false;
  // value is written only once the whole text has passed, so a refusal leaves it unchanged.
  value = v;
  return true;
}
}  // namespace

bool read_finite_text(const std::string& text, double& value) { return read_finite_text_of(text, value); }
bool read_finite_text(const std::string& text, float& value) { return read_finite_text_of(text, value); }

namespace {
template <class T>
int scan_finite_of(const char* text, T* values, int count, const char** end) {
  const char* p = text;
  int i = 0;
  for (; i < count; ++i) {
    const char* next = p;
    // On the first failure read_finite leaves next at p. Then end points just after the last
    // number read, and i is the count of values stored.
    if (!read_finite(p, values[i], &next)) break;
    p = next;
  }
  if (end != nullptr) *end = p;
  return i;
}
}  // namespace

int scan_finite(const char* text, double* values, int count, const char** end) {
  return scan_finite_of(text, values, count, end);
}
int scan_finite(const char* text, float* values, int count, const char** end) {
  return scan_finite_of(text, values, count, end);
}

bool read_number_token(const std::string& token, double& value) { return parse_decimal(token, value); }

bool read_number_token(const std::string& token, float& value) {
  double v = 0;
  // The range is checked on the double before the cast, so a finite double beyond the float range
  // is refused.
  if (!parse_decimal(token, v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(v);
  return true;
}

bool read_number_token(const std::string& token, int& value) {
  // An integer token is a sign and digits only: "5.0" and "1e3" are refused.
  for (char c : token)
    if (!(c >= '0' && c <= '9') && c != '+' && c != '-' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
      return false;
  double v = 0;
  // The character filter alone would pass "+-" or "1 2"; parse_decimal refuses those. The range is
  // then checked on the double before the cast, so "3000000000" is refused.
  if (!parse_decimal(token, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(v);
  return true;
}

bool starts_with_number(const char* text) {
  char* stop = nullptr;
  // Only whether strtod consumed any characters matters. The value, even an infinity, is
  // discarded.
  std::strtod(text, &stop);
  return stop != text;
}

bool text_tokens::next(std::string& token) {
  int c;
  // Each '\n' among the white space before a token advances line_, so line_ ends up as the line
  // the token starts on.
  while ((c = std::fgetc(file_)) != EOF && std::isspace(c))
    if (c == '\n') line_++;
  if (c == EOF) return false;
  token.clear();
  cut_ = false;
  // Characters past max_length_ are still read and dropped, so the rest of a long token never
  // becomes the next token.
  for (; c != EOF && !std::isspace(c); c = std::fgetc(file_)) {
    if (token.size() < max_length_)
      token.push_back(static_cast<char>(c));
    else
      cut_ = true;
  }
  // The white space that ended the token is pushed back, so a '\n' right after the token is
  // counted by the next call.
  if (c != EOF) std::ungetc(c, file_);
  return true;
}

int text_tokens::lines_left() {
  int lines = 0;
  // Reads to the end of the file. A last line with no '\n' adds nothing to the count.
  for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
    if (c == '\n') lines++;
  return lines;
}

int read_number_tokens(const char* line, double* values, int count) {
  const char* p = line;
  for (int k = 0; k < count; k++) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    while (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') ++end;
    // Each token is read whole, so "1.5x" stops the count at k rather than yielding 1.5. An empty
    // token at the end of the line also stops it, and values from k on are left as they were.
    if (end == p || !read_number_token(std::string(p, end), values[k])) return k;
    p = end;
  }
  return count;
}
