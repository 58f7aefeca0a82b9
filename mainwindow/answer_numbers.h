// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers of the answer files that the suite's programs read ("stem_th", "stem_th2", "tem_ms",
// "probe.ans", "ima.ans"): each value with every digit it holds, so that a program works on the
// value of the table (a Cs of 0.0015 mm is no "0.002", a C5 of 0.0004 mm no "0.000"), and always
// with a decimal point, so that a reader that tells a pair of values from a line of counts by the
// point does so whatever the value.
#pragma once

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "foundation/value_text.h"

namespace answer_numbers {

inline std::string with_point(std::string t, bool finite) {
  if (finite && t.find('.') == std::string::npos) {
    const size_t e = t.find_first_of("eE");
    t.insert(e == std::string::npos ? t.size() : e, ".0");
  }
  return t;
}

}  // namespace answer_numbers

// The shortest text that reads back to exactly v, with a decimal point ("0.0015", "-12.25", "1.0",
// "1.0e-07"): the value of a float for the float overload, of a double for the double one.
inline std::string answer_number(float v) { return answer_numbers::with_point(value_text(v), std::isfinite(v)); }
inline std::string answer_number(double v) { return answer_numbers::with_point(value_text(v), std::isfinite(v)); }

// A line of values, each as answer_number writes it, separated by one blank, with its line end.
inline std::string values_text(std::initializer_list<float> values) {
  std::string line;
  for (float v : values) line += (line.empty() ? "" : " ") + answer_number(v);
  return line + "\n";
}
// The same line written to a file.
inline void values_line(std::FILE* f, std::initializer_list<float> values) {
  std::fputs(values_text(values).c_str(), f);
}
