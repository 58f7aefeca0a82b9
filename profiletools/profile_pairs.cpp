// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers of a text file paired in reading order, for one-column files read with the line end as
// the column separator.
#include "profiletools/profile_pairs.h"

#include <string>
#include <vector>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"

int read_number_pairs(const char* path, profili& p) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, lines)) return -1;
  // Every token of every line is a number, taken in reading order; a token that is none refuses
  // the file naming its line (taking the numbers before it would pair a shortened list).
  std::vector<double> values;
  size_t last_line = 0;  // the 1-based line of the last number
  for (size_t k = 0; k < lines.size(); ++k)
    for (const std::string& token : line_tokens(lines[k])) {
      double v = 0;
      if (read_number_token(token, v)) {
        values.push_back(v);
        last_line = k + 1;
        continue;
      }
      double unused = 0;
      const bool not_finite = starts_with_number(token.c_str()) && !read_finite(token.c_str(), unused);
      report_profile_file_problem(std::string("profile file ") + path + ": line " + std::to_string(k + 1) +
                                  (not_finite ? " holds a value that is not a finite number"
                                              : " holds \"" + token.substr(0, 40) + "\", which is not a number"));
      return -2;
    }
  // A file without numbers, or one whose last number has no partner (a file cut short), makes no
  // curve of its own: it is refused rather than read as an empty or shortened one.
  if (values.empty()) {
    report_profile_file_problem(std::string("profile file ") + path + " holds no numbers");
    return -2;
  }
  if (values.size() % 2 != 0) {
    report_profile_file_problem(std::string("profile file ") + path + ": line " + std::to_string(last_line) +
                                " ends with a number that has no partner (an odd count of numbers)");
    return -2;
  }
  const int pairs = static_cast<int>(values.size() / 2);
  std::vector<double> xs(static_cast<size_t>(pairs)), ys(static_cast<size_t>(pairs));
  for (int i = 0; i < pairs; ++i) {
    xs[static_cast<size_t>(i)] = values[static_cast<size_t>(2 * i)];
    ys[static_cast<size_t>(i)] = values[static_cast<size_t>(2 * i + 1)];
  }
  p.set_data(xs.data(), ys.data(), pairs);
  return pairs;
}
