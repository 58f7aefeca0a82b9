// SPDX-License-Identifier: GPL-3.0-or-later
// Loop variable of the simulation loops.
#include "simulation/loop_cl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/alloc2d.h"
#include "platform/ui/application.h"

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

// The file is opened for appending, so each call adds one block after the earlier ones.
void loop_cl::write(const char* file_name) const {
  std::FILE* f = std::fopen(file_name, "a");
  if (f == nullptr) return;
  std::fprintf(f, "scanning %d\n", kind);
  std::fprintf(f, "from %f to %f step %f\n", from, to, step);
  std::fprintf(f, "\n");
  std::fclose(f);
}

// The checks run in order: non-finite values, then an end below the start, then a step that cannot
// end or too many values.
bool loop_range_ends(float from, float to, float step, const char* which) {
  char text[300];
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step)) {
    std::snprintf(text, sizeof text, "%s: from %g to %g in steps of %g is not a range of numbers: no run", which, from,
                  to, step);
    Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  // Only a positive step is checked here, so a zero or negative step reaches the final message
  // instead.
  if (step > 0 && to < from) {
    std::snprintf(text, sizeof text, "%s: from %g to %g: the end is below the start, no value to run: no run", which,
                  from, to);
    Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  // The spacing of single-precision numbers grows with their size: a step that moves the largest
  // value of the range moves every smaller one.
  const float largest = std::max(std::fabs(from), std::fabs(to));
  // Counted in double precision. Example: 0 to 1e6 step 1 gives 1000001 values, which is refused.
  const double values = (static_cast<double>(to) - from) / step + 1;
  // Example: with the largest value at 1e8, the float 1e8 + 1 rounds back to 1e8, so a step of 1
  // never moves the loop and the range is refused.
  if (step > 0 && static_cast<float>(largest + step) > largest && values <= max_loop_values) return true;
  std::snprintf(text, sizeof text,
                "%s: from %g to %g in steps of %g %s: no run", which, from, to, step,
                step > 0 && values > max_loop_values ? "gives more than a million values"
                                                      : "never ends (the step must be positive and change the value)");
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

int loop_value_count(float from, float to, float step) {
  // Written as negated comparisons so that NaN values also give 0.
  if (!(step > 0) || !(to >= from)) return 0;
  // The last value may pass `to` by the rounding of single-precision numbers of the range's size
  // (a few units in their last place, 1e-6 of the largest), never by more than a tenth of a step.
  const double slack = std::min(1e-6 * std::max(std::fabs(from), std::fabs(to)), 0.1 * static_cast<double>(step));
  const double steps = (static_cast<double>(to) - from + slack) / step;
  // This also refuses NaN, and it keeps the cast to int within range.
  if (!(steps < max_loop_values)) return 0;
  return static_cast<int>(std::floor(steps)) + 1;
}

// NaN fails the whole-number test because NaN never equals itself. Positive infinity passes that
// test and the sign test, then fails the upper bound. Negative infinity fails the sign test.
bool loop_runs_fit(double runs, const char* what) {
  char text[200];
  // Runs are counted whole: a fraction ran one run more than the sums were divided by.
  if (!(runs == std::floor(runs))) {
    std::snprintf(text, sizeof text, "%s is %g: runs are counted in whole numbers: no run", what, runs);
    Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  if (runs < 0) {
    std::snprintf(text, sizeof text, "%s is %g: give 0 or more runs: no run", what, runs);
    Application.message_box(text, "guarda", ui::mbOk);
    return false;
  }
  if (runs <= max_runs_per_value) return true;
  std::snprintf(text, sizeof text, "%s is %g: at most %.0f runs per value: no run", what, runs, max_runs_per_value);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// The checks run in order: the count of values, then the work, then the memory. Only the first one
// that fails is reported.
std::string image_series_refusal(double values, int rows, int columns, const char* what) {
  char text[300];
  // The product is taken in double precision, so large grids do not overflow int.
  const double points = static_cast<double>(rows) * columns;
  if (values > max_image_series_values) {
    std::snprintf(text, sizeof text, "%s: %.0f values, each a run of the image program: at most %.0f: no run", what,
                  values, max_image_series_values);
    return text;
  }
  if (values * points > image_series_work_limit) {
    std::snprintf(text, sizeof text,
                  "%s: %.0f images of %d x %d points is too long a series: at most %.0f of this size: no run", what,
                  values, rows, columns, std::max(1.0, std::floor(image_series_work_limit / points)));
    return text;
  }
  const double bytes = values * points * sizeof(float);
  if (!fits_in_memory(bytes)) {
    std::snprintf(text, sizeof text,
                  "%s: %.0f images of %d x %d points need %.0f MB, more than the memory free for them (%.0f MB): no run",
                  what, values, rows, columns, bytes / 1048576, 0.5 * available_memory() / 1048576);
    return text;
  }
  return {};
}
