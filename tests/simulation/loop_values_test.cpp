// SPDX-License-Identifier: GPL-3.0-or-later
// The count of values of a loop range: from, from + step, ... up to `to`, allowing only the
// rounding of single-precision numbers at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "simulation/loop_cl.h"

// Expected: floor((to - from) / step) + 1 on the decimal values typed (numpy on the float32 ranges
// agrees, up to the last unit of the quotient). Once the slack of 1e-6 of the values let the count
// run past `to` when the step is below about 1e-6 of them (7 and 13 values).
TEST(LoopValues, CountStopsAtTheEndOfTheRange) {
  struct Case {
    float from, to, step;
    int count;
  } cases[] = {{1000.f, 1000.002f, 0.0005f, 5}, {1e5f, 1e5f + 0.0234f, 0.01f, 3}, {1000.f, 1000.0005f, 0.0005f, 2},
               {0.f, 1.f, 0.1f, 11},           {0.1f, 0.7f, 0.2f, 4},            {0.f, 20.f, 10.f, 3},
               {-3.f, -3.f, 1.f, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(loop_value_count(c.from, c.to, c.step), c.count) << c.from << " " << c.to << " " << c.step;
    EXPECT_LE(loop_value(c.from, c.step, c.count - 1), c.to + 1e-6f * std::max(std::fabs(c.from), std::fabs(c.to)))
        << c.from << " " << c.to << " " << c.step;
  }
}
