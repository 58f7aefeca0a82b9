// SPDX-License-Identifier: GPL-3.0-or-later
// Reader of the dipole list: line by line, two numbers a line, bounded by the count asked for.
#include "processing/dipole_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/text_utils.h"
#include "platform/ui/application.h"

int parse_dipole_list(const std::string& text, int n, double* V, double* A) {
  // Every pair is looked at before the chain changes, so that a bad one leaves it as it was.
  // Dipole k takes the k-th line that holds two numbers: a header or comment line holds none and
  // takes no dipole's place.
  std::istringstream in(text);
  std::string line;
  std::vector<std::array<double, 2>> pairs;
  int line_number = 0;
  while (static_cast<int>(pairs.size()) < n && std::getline(in, line)) {
    line_number++;
    double xy[2] = {0.0, 0.0};
    // A line without two numbers leading it is passed over; one whose leading fields start like a
    // number but are no plain finite one ("5abc", nan, inf, 1e999) refuses the list.
    if (const int got = read_number_tokens(line.c_str(), xy, 2); got != 2) {
      std::istringstream fields(line);
      std::string field;
      for (int f = 0; f <= got; f++) {
        field.clear();
        fields >> field;
      }
      if (field.empty() || !starts_with_number(field.c_str())) continue;
      ::Application.message_box("dipole list line " + std::to_string(line_number) + " holds '" +
                                    line.substr(0, 60) + "', which is not two finite numbers: nothing was read",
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
