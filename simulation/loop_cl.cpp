// SPDX-License-Identifier: GPL-3.0-or-later
// Loop variable of the simulation loops.
#include "simulation/loop_cl.h"

#include <cstdio>

void loop_cl::set(int kind_in, float from_in, float to_in, float step_in) {
  kind = kind_in;
  from = from_in;
  to = to_in;
  step = step_in;
}

void loop_cl::get_range(float& from_out, float& to_out, float& step_out) const {
  from_out = from;
  to_out = to;
  step_out = step;
}

void loop_cl::write(const char* file_name) const {
  std::FILE* f = std::fopen(file_name, "a");
  if (f == nullptr) return;
  std::fprintf(f, "scanning %d\n", kind);
  std::fprintf(f, "from %f to %f step %f\n", from, to, step);
  std::fprintf(f, "\n");
  std::fclose(f);
}
