// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/whole_count.h"

#include <algorithm>
#include <climits>
#include <cmath>

int whole_count(double quotient) {
  if (std::isnan(quotient)) return 0;
  const double size = std::fabs(quotient);
  // The slack is the larger of 1e-3 and 1e-6 of the size, so 1.99999994 becomes floor(2.00099994)
  // = 2.
  const double n = std::floor(size + std::max(1e-3, 1e-6 * size));
  // Clamping before the cast keeps infinity and huge quotients at INT_MAX; the sign goes back on
  // afterwards.
  const double clamped = n > INT_MAX ? INT_MAX : n;
  return static_cast<int>(quotient < 0 ? -clamped : clamped);
}

int whole_count(double total, double step) { return step == 0 ? 0 : whole_count(total / step); }
