// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers of a text file paired in reading order, for one-column files read with the line end as
// the column separator.
#include "profiletools/profile_pairs.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

int read_number_pairs(const char* path, profili& p) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1;
  std::vector<double> values;
  double v;
  int line = 1;
  for (;;) {
    int c;
    while ((c = std::fgetc(f)) != EOF && std::isspace(c))
      if (c == '\n') line++;
    if (c == EOF) break;
    std::ungetc(c, f);
    if (std::fscanf(f, "%lf", &v) != 1) break;
    if (!std::isfinite(v)) {
      // nan, infinity or a value beyond the double range: nothing is taken.
      std::printf("profile file %s: line %d holds a value that is not a finite number\n", path, line);
      std::fclose(f);
      return -2;
    }
    values.push_back(v);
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
