// SPDX-License-Identifier: GPL-3.0-or-later
// Text scanning on terminated character buffers: blanks, tokens, numbers, path stripping, fixed lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Number of leading blanks (the blank character only).
int len_blanks(const char* text);
// Length of the leading token: counted up to a blank or any character below '!'
// (control characters, the terminator, and bytes 128-255, which compare as negative).
int len_token(const char* text);
// Number of leading tab characters.
int count_tabs(const char* text);
// Number of leading blanks and tabs.
int count_blanks(const char* text);
// Position of the first c in text, or the text's length when c does not occur.
int index_of_char(const char* text, char c);
// Length of the leading run of c.
int count_char_run(const char* text, char c);
// Copies src up to (not including) the first c into dst, terminated, and returns that length.
// At most dst_size - 1 characters are copied; the returned length is the one found in src.
int copy_until_char(const char* src, char* dst, char c, std::size_t dst_size);
template <std::size_t N>
int copy_until_char(const char* src, char (&dst)[N], char c) {
  return copy_until_char(src, dst, c, N);
}
// True when every character after the first is a digit, '.' or 'e'; the first is not
// tested (so a sign passes), and an empty or one-character text counts as a number.
bool is_number(const char* text);
// True for '0' to '9'.
bool is_digit(char c);
// True when the non-blank characters of pattern, less its last two (its line end), occur
// in text in the same order (a subsequence test). Patterns shorter than 3 give true.
bool chars_in_order(const char* pattern, const char* text);
// In place: keeps the part after the last separator ('\\' or '/') when that part is not
// empty; otherwise the path is unchanged.
void strip_path(char* path);
// Reads one line of at most n characters into buffer (which holds n + 1): stops after n
// characters or at a terminator byte, a line feed, a carriage return or the end of the file.
// The line end is replaced by the terminator. Returns n + 1 when a terminator byte ended the
// line, else n.
int read_fixed_line(char* buffer, int n, std::FILE* file);

// True when the text (after blanks) starts with a number written with a decimal comma, such as
// "1,5" or "-0,25e3": a whole number without point or exponent followed by a comma and a digit.
// Readers refuse such numbers instead of reading the part before the comma.
bool starts_with_decimal_comma(const char* text);

// Reads a number at text as strtod does (leading white space skipped) and keeps it only when it is
// a finite double: "nan", "inf" and values beyond the double range ("1e999", a megabyte of digits)
// give false and leave value unchanged. end, when given, is set after the characters read (to
// text on false). A value too small for a double reads as zero or a subnormal, as strtod gives it.
bool read_finite(const char* text, double& value, const char** end = nullptr);
// The same for a float: a value beyond the float range gives false as well.
bool read_finite(const char* text, float& value, const char** end = nullptr);
// A field a user typed: true when the whole text is one finite number (blanks around it allowed),
// as read_finite reads it. An empty field, a non-number, trailing text ("5abc"), "nan" or an
// infinity give false and leave value unchanged. The one reader of the dialogs' number fields.
bool read_finite_text(const std::string& text, double& value);
bool read_finite_text(const std::string& text, float& value);
// Reads up to count numbers separated by white space, as sscanf with "%lf %lf ..." would, and
// returns how many were read before the first field that is no finite number. end, when given, is
// set after the last number read (to text when none was).
int scan_finite(const char* text, double* values, int count, const char** end = nullptr);
int scan_finite(const char* text, float* values, int count, const char** end = nullptr);

// The one reader of a number token of a file: true when the whole token (blanks around it allowed)
// is one plain decimal number (sign, digits, point, exponent, as the typed reader's parse_decimal
// reads it) that is finite, and for a float within the float range. "5abc", "1.5.2", "7e", "0x10",
// "nan", "inf", "1e999" and an empty token give false and leave value unchanged: the reader then
// refuses the file naming the line.
bool read_number_token(const std::string& token, double& value);
bool read_number_token(const std::string& token, float& value);
// An integer token: a sign and digits only, within the int range.
bool read_number_token(const std::string& token, int& value);
// Reads count blank-separated numbers at the start of line, each token read whole by
// read_number_token; returns how many were read before the first that is none.
int read_number_tokens(const char* line, double* values, int count);

// True when the text (after white space) starts with something strtod reads as a number, finite or
// not. With read_finite it tells a field holding no number from one holding "nan", "inf" or "1e999".
bool starts_with_number(const char* text);

// The white-space separated tokens of a text file, read one by one with the line each starts on
// (lines end at '\n'). A token longer than max_length keeps only its start and cut() says so, so a
// long run is never split into several tokens. The file stays the caller's.
class text_tokens {
 public:
  text_tokens(std::FILE* file, std::size_t max_length) : file_(file), max_length_(max_length) {}
  // The next token; false at the end of the file.
  bool next(std::string& token);
  // The line the last token starts on, from 1.
  int line() const { return line_; }
  // True when the last token was longer than max_length.
  bool cut() const { return cut_; }
  // The line ends from here to the end of the file (the text is consumed).
  int lines_left();

 private:
  std::FILE* file_;
  std::size_t max_length_;
  int line_ = 1;
  bool cut_ = false;
};
