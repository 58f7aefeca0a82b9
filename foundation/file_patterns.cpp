// SPDX-License-Identifier: GPL-3.0-or-later
// File endings without regard to case; numbered file names: runs of a marker character replaced by a number.
#include "foundation/file_patterns.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// Each character goes through unsigned char because std::tolower accepts only values an unsigned
// char can hold (or EOF), and a plain char above 127 may be negative.
std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

// The two long endings are tested first because their last four characters, "tiff" and "jpeg",
// hold no dot: "scan.TIFF" gives ".tif", while "a.GIF" gives ".gif" from its last four characters.
std::string file_ending(const std::string& name) {
  if (ends_with_nocase(name, ".tiff")) return ".tif";
  if (ends_with_nocase(name, ".jpeg")) return ".jpg";
  return name.size() < 4 ? std::string() : lower_case(name.substr(name.size() - 4));
}

bool ending_is(const std::string& ending, const char* wanted) { return lower_case(ending) == lower_case(wanted); }

bool ends_with_nocase(const std::string& name, const std::string& ending) {
  if (name.size() < ending.size()) return false;
  return lower_case(name.substr(name.size() - ending.size())) == lower_case(ending);
}

int mark_differences(char* a, const char* b, char mark) {
  const int la = static_cast<int>(std::strlen(a));
  const int lb = static_cast<int>(std::strlen(b));
  // The last character of the shorter string is never compared, and an empty string makes this -1,
  // so the loop does nothing and 0 is returned. Example: "img001.tif" and "img002.tif" compare
  // positions 0..8 and, with mark '#', a becomes "img00#.tif".
  const int compared = (la < lb ? la : lb) - 1;
  for (int i = 0; i < compared; ++i) {
    if (a[i] != b[i]) a[i] = mark;
  }
  return compared > 0 ? compared : 0;
}

long number_from_marked(const char* pattern, const char* name, char mark) {
  const std::size_t name_len = std::strlen(name);
  std::string digits;
  // Pattern "img###.tif" against name "img042.tif" collects "042", which the loop below reads as
  // 42.
  for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
    if (pattern[i] == mark && i < name_len) digits += name[i];
  }
  // The leading digits of the marked characters, as a whole number (0 when there are none).
  long n = 0;
  for (char c : digits) {
    // Reading stops at the first non-digit, and also once one more digit could pass LONG_MAX, so
    // an over-long run gives its leading digits rather than overflowing.
    if (c < '0' || c > '9' || n > (LONG_MAX - 9) / 10) break;
    n = 10 * n + (c - '0');
  }
  return n;
}

namespace {

// Rewrites each run of mark with the text that number_text gives for the run's length.
template <typename Digits>
std::string rewrite_runs(const std::string& text, char mark, Digits number_text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != mark) {
      out += text[i++];
      continue;
    }
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == mark) ++run;
    // A run is passed on whole, so "a##b#" calls number_text with 2 and then with 1.
    out += number_text(run);
    i += run;
  }
  return out;
}

void copy_back(const std::string& result, char* text, std::size_t capacity) {
  if (capacity == 0) return;
  // At most capacity - 1 characters are kept so that the terminating null always fits; a capacity
  // of 0 leaves the buffer untouched.
  const std::size_t n = result.size() < capacity ? result.size() : capacity - 1;
  std::memcpy(text, result.data(), n);
  text[n] = '\0';
}

}  // namespace

std::string replace_run_by_number(const std::string& text, long n, char mark) {
  const std::string digits = std::to_string(n);
  return rewrite_runs(text, mark, [&](std::size_t) { return digits; });
}

int replace_run_by_number(char* text, std::size_t capacity, long n, char mark) {
  const std::string original(text);
  const std::string result = replace_run_by_number(original, n, mark);
  copy_back(result, text, capacity);
  // Example: "img###" with n = 7 becomes "img7" and 6, the old length, is returned; "a#b" becomes
  // "a7b" and 3, its new length, is returned.
  if (!original.empty() && original.back() == mark) return static_cast<int>(original.size());
  return static_cast<int>(std::strlen(text));
}

std::string fill_number_pattern(const std::string& text, long n, char mark) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  return rewrite_runs(text, mark, [&](std::size_t run) {
    std::string field = n < 0 ? "-" : "";
    // The sign takes one place of the run's width: "###" with -7 gives "-07", while "##" with 1234
    // gives "1234" in full.
    const std::size_t width = run > field.size() ? run - field.size() : 0;
    if (digits.size() < width) field.append(width - digits.size(), '0');
    return field + digits;
  });
}

void fill_number_pattern(char* text, std::size_t capacity, long n, char mark) {
  copy_back(fill_number_pattern(std::string(text), n, mark), text, capacity);
}
