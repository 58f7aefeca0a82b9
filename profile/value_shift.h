// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a constant added to a curve's x or y keeps its points apart in double precision.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

// True when adding `shift` to each of the n values keeps their spread: the last digit of the
// shifted values must stay below a millionth of the span between the lowest and highest value. A
// shift of 1e40 added to values of order 1 makes them all one number (a flat curve).
inline bool shift_keeps_detail(double shift, const double* v, int n) {
  if (!std::isfinite(shift)) return false;
  double lo = 0, hi = 0;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) continue;
    lo = any ? std::min(lo, v[i]) : v[i];
    hi = any ? std::max(hi, v[i]) : v[i];
    any = true;
  }
  if (!any || !(hi > lo)) return true;  // nothing to keep apart
  const double largest = std::fabs(shift) + std::max(std::fabs(lo), std::fabs(hi));
  return largest * DBL_EPSILON < 1e-6 * (hi - lo);
}
