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
