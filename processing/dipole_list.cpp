// SPDX-License-Identifier: GPL-3.0-or-later
// Reader of the dipole list: line by line, two numbers a line, bounded by the count asked for.
#include "processing/dipole_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <vector>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "platform/ui/application.h"

int parse_dipole_list(const std::string& text, int n, double* V, double* A) {
  // Every pair is looked at before the chain changes, so that a bad one leaves it as it was.
  // Dipole k takes the k-th line that holds two numbers: a blank, header or comment line (one that
  // does not start with a number) holds none and takes no dipole's place. A line that starts with
  // a number but does not hold two plain finite ones ("2", "2 x", "5abc", nan, 1e999) refuses the
  // list: skipping it would move every later dipole up one place.
  const std::vector<std::string> lines = split_lines(text);
  std::vector<std::array<double, 2>> pairs;
  for (size_t k = 0; k < lines.size() && static_cast<int>(pairs.size()) < n; k++) {
    const std::string& line = lines[k];
    if (blank_or_comment(line)) continue;
    double xy[2] = {0.0, 0.0};
    if (read_number_tokens(line.c_str(), xy, 2) != 2) {
      const std::vector<std::string> fields = line_tokens(line);
      if (fields.empty() || !starts_with_number(fields[0].c_str())) continue;
      ::Application.message_box("dipole list line " + std::to_string(k + 1) + " holds '" + line.substr(0, 60) +
                                    "', which is not two finite numbers: nothing was read",
                                "guarda", ui::mbOk);
      return dipole_list_not_finite;
    }
    pairs.push_back({xy[0], xy[1]});
  }
  // Dipoles past the last pair keep it; with no pair at all the chain is left as it was.
  const int read = static_cast<int>(pairs.size());
  for (int k = 0; k < n && read > 0; k++) {
    const auto& p = pairs[static_cast<size_t>(std::min(k, read - 1))];
    V[k] = p[0];
    A[k] = p[1];
  }
  for (int k = 0; k < n; k++) std::printf("%f %f\n", V[k], A[k]);
  return read;
}

int read_dipole_list(const char* path, int n, double* V, double* A) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return -1;
  // The list holds a few dozen short lines; anything past 1 MiB is no dipole list.
  std::string text;
  char buffer[4096];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
    if (text.size() > (1u << 20)) break;
  }
  return parse_dipole_list(text, n, V, A);
}
