// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the workbench's fitting commands: formatted memo lines, starting values taken
// from a curve's moments, and the note a fit leaves when it stopped before its convergence test.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "profiletools/profchooser.h"

namespace workbench_fit {

// printf-style text.
inline std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// Adds one text (which may hold several lines) to the window's memo.
inline void memo(Tprofchooser& w, const std::string& text) { w.notem->Lines().Add(text); }

// Tells in the memo that a fit ended on its step limit (or stalled) rather than on its test.
inline void note_unconverged(Tprofchooser& w, const char* family, int steps) {
  if (steps > 0)
    memo(w, format("%s fit stopped after %d iterations before its convergence test held\n", family, steps));
}

// False (after a message) when a fit left a parameter that is not a finite number: a diverged fit
// is not shown as a result. p[1..na] as the drivers use them.
inline bool finite_fit(Tprofchooser& w, const double* p, int na) {
  for (int i = 1; i <= na; ++i)
    if (!std::isfinite(p[i])) {
      w.warn(format("the fit diverged: parameter %d is %g; nothing is shown", i, p[i]).c_str());
      return false;
    }
  return true;
}

// False (after a message) when a fitted curve is not finite or stays further from the data than ten
// times the data's own root mean square: such a fit diverged and is not shown as a result.
inline bool fit_approaches(Tprofchooser& w, const profili& data, const profili& fitted) {
  const int n = data.get_len() < fitted.get_len() ? data.get_len() : fitted.get_len();
  double residual = 0, level = 0;
  for (int i = 0; i < n; ++i) {
    const double f = fitted.get_y(i), d = data.get_y(i);
    if (!std::isfinite(f)) {
      w.warn(format("the fit diverged: its curve is %g at x=%g; nothing is shown", f, data.get_x(i)).c_str());
      return false;
    }
    residual += (d - f) * (d - f);
    level += d * d;
  }
  if (n > 0 && residual > 0 && residual > 100 * level) {
    w.warn(format("the fit diverged: its curve stays %g from the data, whose values are about %g; nothing is shown",
                  std::sqrt(residual / n), std::sqrt(level / n))
               .c_str());
    return false;
  }
  return true;
}

// A fit of n free parameters needs at least n points; false (after a message) when arg1 has fewer.
inline bool enough_points(Tprofchooser& w, const profili& a, int n, const char* model) {
  if (a.get_len() >= n) return true;
  w.warn(format("arg1 has %d points: a %s fit of %d parameters needs at least %d", a.get_len(), model, n, n).c_str());
  return false;
}

// False (after a message) when a fitted centre or step lies far outside the data's x range (beyond
// it by more than the range's own span): the fit found no peak or step in the data.
inline bool centre_within(Tprofchooser& w, const profili& data, double centre, const char* fit) {
  const int n = data.get_len();
  if (n < 1) return false;
  double lo = data.get_x(0), hi = lo;
  for (int i = 1; i < n; ++i) {
    lo = data.get_x(i) < lo ? data.get_x(i) : lo;
    hi = data.get_x(i) > hi ? data.get_x(i) : hi;
  }
  const double span = hi - lo;
  if (centre >= lo - span && centre <= hi + span) return true;
  w.warn(format("%s: the fitted centre %g lies far outside arg1's x range %g to %g: no fit; nothing added", fit, centre,
                lo, hi)
             .c_str());
  return false;
}

// Centroid and half the rms width of |y - c|, as the gaussian families start from; false (after a
// message) when y - c is 0 everywhere.
inline bool centroid_and_half_width(Tprofchooser& w, const profili& p, double c, double& centroid, double& half) {
  profili lifted;
  lifted.add_const(p, -c);
  double width = 0, sum = 0, mean = 0, deviation = 0;
  lifted.moments(width, centroid, sum, mean, deviation);
  if (sum == 0.0) {
    w.warn("arg1 is flat: there is no peak to fit");
    return false;
  }
  half = width / 2;
  return true;
}

}  // namespace workbench_fit
