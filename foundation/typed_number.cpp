// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/typed_number.h"

#include <climits>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/text_utils.h"
#include "platform/ui/application.h"
#include "platform/ui/ranges.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text as the message quotes it: at most 40 characters.
std::string quoted(const std::string& text) {
  return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
}

std::string shown(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

// "from A to B", "of at least A", "above 0", "of at most B" or nothing, for the field's range. The
// limits of the number types (the float range, the int range, the smallest positive float) are no
// bound a user chose, so they are not named.
std::string range_words(const number_field& f) {
  const bool above_zero = f.least > 0 && f.least < 1e-30;
  const bool low = f.least > -FLT_MAX * 0.999999 && !(f.integer && f.least <= -2147483647.0) && !above_zero;
  const bool high = f.most < FLT_MAX * 0.999999 && !(f.integer && f.most >= INT_MAX);
  if (above_zero) return high ? " above 0 and at most " + shown(f.most) : " above 0";
  if (low && high) return " from " + shown(f.least) + " to " + shown(f.most);
  if (low) return " of at least " + shown(f.least);
  if (high) return " of at most " + shown(f.most);
  return "";
}

}  // namespace

number_field real_field(const std::string& label, double least, double most, bool single) {
  number_field f;
  f.label = label;
  f.least = least;
  f.most = most;
  f.single = single;
  if (single) {
    if (f.least < -FLT_MAX) f.least = -FLT_MAX;
    if (f.most > FLT_MAX) f.most = FLT_MAX;
  }
  return f;
}

number_field float_field(const std::string& label, double least, double most) {
  return real_field(label, least, most, true);
}

number_field integer_field(const std::string& label, double least, double most) {
  number_field f;
  f.label = label;
  f.integer = true;
  // Every integer up to 2^53 is exact in a double; an int read clips the range to what an int holds.
  f.least = least < -9007199254740992.0 ? -9007199254740992.0 : least;
  f.most = most > 9007199254740992.0 ? 9007199254740992.0 : most;
  return f;
}

bool parse_decimal(const std::string& text, double& value) {
  const char* s = text.c_str();
  const char* p = s;
  while (is_blank(*p)) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (is_digit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (is_digit(*p)) ++p, ++digits;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!is_digit(*p)) return false;
    while (is_digit(*p)) ++p;
  }
  const char* stop = p;
  while (is_blank(*p)) ++p;
  if (*p != '\0' || static_cast<std::size_t>(p - s) != text.size()) return false;
  // The grammar above is a subset of what from_chars reads once a leading '+' is passed over, so
  // it must stop exactly at stop; a value beyond the range of a double is refused.
  const char* first = *start == '+' ? start + 1 : start;
  double v = 0;
  const auto [end, error] = std::from_chars(first, stop, v, std::chars_format::general);
  if (error != std::errc() || end != stop || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool read_number(const std::string& text, const number_field& field, double& value, std::string& why) {
  double v = 0;
  if (!parse_decimal(text, v)) {
    bool only_blanks = true;
    for (char c : text) only_blanks = only_blanks && is_blank(c);
    double loose = 0;
    if (only_blanks)
      why = field.label + ": the field is empty; give a number" + range_words(field);
    else if (starts_with_number(text.c_str()) && !read_finite(text.c_str(), loose))
      why = field.label + ": " + quoted(text) + " is not a finite number";
    else
      why = field.label + ": " + quoted(text) + " is not a number";
    return false;
  }
  if (field.single && std::fabs(v) > FLT_MAX) {
    why = field.label + ": " + quoted(text) + " is beyond single precision (3.4e38)";
    return false;
  }
  if (field.integer && v != std::trunc(v)) {
    why = field.label + ": " + quoted(text) + " must be a whole number" + range_words(field);
    return false;
  }
  // A real field bounded by the float range stores a float: say so rather than name the bound.
  const double bound = v > 0 ? field.most : -field.least;
  if (!field.integer && std::fabs(v) > FLT_MAX && bound >= FLT_MAX * 0.999999 && bound <= FLT_MAX * 1.000001) {
    why = field.label + ": " + quoted(text) + " is beyond single precision (3.4e38)";
    return false;
  }
  if (v < field.least || v > field.most) {
    why = field.label + ": " + quoted(text) + " is out of range; give a " +
          (field.integer ? "whole number" : "number") + range_words(field);
    return false;
  }
  why.clear();
  value = v;
  return true;
}

bool read_number(const std::string& text, const number_field& field, float& value, std::string& why) {
  number_field f = field;
  f.single = true;
  double v = 0;
  if (!read_number(text, f, v, why)) return false;
  value = static_cast<float>(v);
  return true;
}

namespace {
// A whole number held in T: the field's range is clipped to what T holds exactly (an int, or every
// integer up to 2^53 that a double holds exactly, for a long).
template <class T>
bool read_whole(const std::string& text, const number_field& field, T& value, std::string& why, double lowest,
                double highest) {
  number_field f = field;
  f.integer = true;
  if (f.least < lowest) f.least = lowest;
  if (f.most > highest) f.most = highest;
  double v = 0;
  if (!read_number(text, f, v, why)) return false;
  value = static_cast<T>(v);
  return true;
}
}  // namespace

bool read_number(const std::string& text, const number_field& field, int& value, std::string& why) {
  return read_whole(text, field, value, why, INT_MIN, INT_MAX);
}

bool read_number(const std::string& text, const number_field& field, long& value, std::string& why) {
  return read_whole(text, field, value, why, -9007199254740992.0, 9007199254740992.0);
}

void refuse_number(const std::string& why) {
  const std::string message = why + "; nothing was changed";
  Application.message_box(message.c_str(), "guarda", ui::mbOk);
}

namespace {
template <class T>
bool take_number_of(const std::string& text, const number_field& field, T& value) {
  std::string why;
  if (read_number(text, field, value, why)) return true;
  refuse_number(why);
  return false;
}
}  // namespace

bool take_number(const std::string& text, const number_field& field, double& value) {
  return take_number_of(text, field, value);
}
bool take_number(const std::string& text, const number_field& field, float& value) {
  return take_number_of(text, field, value);
}
bool take_number(const std::string& text, const number_field& field, int& value) {
  return take_number_of(text, field, value);
}
bool take_number(const std::string& text, const number_field& field, long& value) {
  return take_number_of(text, field, value);
}

namespace {
// Whole-number boxes read what the user types with this reader, so "2.7" or "5abc" in one is refused
// in the same words as in any other field.
const bool whole_boxes_read_typed_numbers = [] {
  ui::set_whole_text_reader([](const std::string& text, const std::string& label, int least, int most, int& value,
                               std::string& why) {
    return read_number(text, integer_field(label, least, most), value, why);
  });
  return true;
}();
}  // namespace
