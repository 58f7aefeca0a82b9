// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers of a text file paired in reading order, for one-column files read with the line end as
// the column separator.
#include "profiletools/profile_pairs.h"

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/text_utils.h"

int read_number_pairs(const char* path, profili& p) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1;
  std::vector<double> values;
  // The numbers are read as a formatted read takes them: the first text that does not start with a
  // number ends the list, and a number followed by other text is the last one read.
  text_tokens tokens(f, 400);
  std::string token;
  while (tokens.next(token)) {
    double v = 0;
    const char* end = nullptr;
    if (tokens.cut() || !read_finite(token.c_str(), v, &end)) {
      if (!tokens.cut() && !starts_with_number(token.c_str())) break;
      // nan, infinity or a value beyond the double range: nothing is taken.
      report_profile_file_problem(std::string("profile file ") + path + ": line " + std::to_string(tokens.line()) +
                                  " holds a value that is not a finite number");
      std::fclose(f);
      return -2;
    }
    values.push_back(v);
    if (*end != '\0') break;
  }
  std::fclose(f);
  const int pairs = static_cast<int>(values.size() / 2);
  std::vector<double> xs(static_cast<size_t>(pairs)), ys(static_cast<size_t>(pairs));
  for (int i = 0; i < pairs; ++i) {
    xs[static_cast<size_t>(i)] = values[static_cast<size_t>(2 * i)];
    ys[static_cast<size_t>(i)] = values[static_cast<size_t>(2 * i + 1)];
  }
  p.set_data(xs.data(), ys.data(), pairs);
  return pairs;
}
