// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > deconv with a kernel sampled at another x step than the signal: the kernel is read at
// the signal's positions before the Richardson-Lucy iterations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;

// The kernel at step 1 was read by index against a signal at step 0.5 (taken half as wide).
TEST_F(Workbench, DeconvReadsAKernelOfAnotherStepAtTheSignalsStep) {
  // Signal: exp(-(x - 6)^2 / 2) + 0.6 exp(-(x - 13)^2 / 2) on x = 0, 0.5, .. 19.5; kernel:
  // exp(-x^2 / 2) on x = -4..4 at step 1.
  put(curve("signal", 40, [](int i) { return 0.5 * i; },
            [](double x) { return std::exp(-(x - 6) * (x - 6) / 2) + 0.6 * std::exp(-(x - 13) * (x - 13) / 2); }));
  put(curve("kernel", 9, [](int i) { return i - 4.0; }, [](double x) { return std::exp(-x * x / 2); }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->arg2 = 1;
  answer({"30"}, {1});
  const std::string out = run(w, &Tprofchooser::doconv1Click);
  EXPECT_NE(out.find("deconv: the kernel arg2 (x step 1) is read at the signal's x step 0.5: 17 points"), std::string::npos);
  ASSERT_EQ(count(), 4);
  const profili& estimate = at(2);
  double peak = 0, at_x = -1;
  for (int i = 0; i < estimate.get_len(); ++i)
    if (estimate.get_x(i) < 20 && estimate.get_y(i) > peak) {
      peak = estimate.get_y(i);
      at_x = estimate.get_x(i);
    }
  // numpy: the kernel np.interp(np.arange(-4, 4.01, 0.5), xk, yk), normalised and wrapped to x = 0
  // at index 0 of 64; 30 circular Richardson-Lucy steps e *= corr(y / conv(e, k), k) from e = y
  // (the signal zero-padded to 64): peak 2.700225 at x = 6 (the kernel by index gives 1.154733).
  EXPECT_NEAR(peak, 2.700225, 2e-3 * 2.700225);
  EXPECT_DOUBLE_EQ(at_x, 6.0);
}
