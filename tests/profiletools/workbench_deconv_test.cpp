// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis > deconv with a kernel sampled at another x step than the signal: the kernel is read at
// the signal's positions before the Richardson-Lucy iterations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// x of the two highest local maxima of a curve, in rising order.
std::vector<double> two_peaks(const profili& p) {
  std::vector<int> m;
  for (int i = 1; i + 1 < p.get_len(); ++i)
    if (p.get_y(i) > p.get_y(i - 1) && p.get_y(i) >= p.get_y(i + 1)) m.push_back(i);
  std::sort(m.begin(), m.end(), [&](int a, int b) { return p.get_y(a) > p.get_y(b); });
  std::vector<double> x;
  for (size_t k = 0; k < 2 && k < m.size(); ++k) x.push_back(p.get_x(m[k]));
  std::sort(x.begin(), x.end());
  return x;
}

}  // namespace

// Spikes of 1 at x = 20 and 2 at x = 30 blurred by a kernel standing off its origin,
// exp(-(x - 2)^2) (summed directly here: the signal peaks at 22 and 32), plus 0.01. Richardson-Lucy
// puts them back at 20 and 30 whether the signal's or the kernel's x rises or falls. The kernel
// was applied mirrored (peaks at 24 and 34), a falling signal came back at 21 and 31 on x running
// from 41.5 down, and the swapped copy kept the estimate's x (its peaks 64 steps away).
TEST_F(Workbench, DeconvPutsSpikesBackWhicheverWayXRuns) {
  auto kernel = [](double x) { return std::exp(-(x - 2) * (x - 2)); };
  auto blurred = [&](double x) { return kernel(x - 20) + 2 * kernel(x - 30) + 0.01; };
  const struct {
    bool signal_falls, kernel_falls;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  Tprofchooser* w = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal_falls) + std::to_string(c.kernel_falls));
    const int first = count();
    w->arg1 = put(curve("signal", 64, [&](int i) { return c.signal_falls ? 63.0 - i : 1.0 * i; }, blurred));
    w->arg2 = put(curve("kernel", 17, [&](int i) { return c.kernel_falls ? 10.0 - i : i - 6.0; }, kernel));
    answer({"200"}, {1});
    run(w, &Tprofchooser::doconv1Click);
    ASSERT_EQ(count(), first + 4);
    const profili& estimate = at(first + 2);
    const profili& swapped = at(first + 3);
    // In the signal's own order: the first point is the signal's first x.
    EXPECT_EQ(estimate.get_x(1) < estimate.get_x(0), c.signal_falls);
    for (const profili* p : {&estimate, &swapped}) {
      const std::vector<double> x = two_peaks(*p);
      ASSERT_EQ(x.size(), 2u);
      EXPECT_NEAR(x[0], 20.0, 1e-9);
      EXPECT_NEAR(x[1], 30.0, 1e-9);
    }
  }
}

// The columns are one even step apart: x = 10 + 0.5 i + 0.01 i^2 (spikes at 24 and 46 came back
// at 32.6 and 55.2) and an unsorted x are refused with nothing added.
TEST_F(Workbench, DeconvRefusesASignalNotEvenlySpaced) {
  Tprofchooser* w = open();
  w->arg2 = put(curve("kernel", 9, [](int i) { return i - 4.0; }, [](double x) { return std::exp(-x * x); }));
  const std::vector<std::pair<std::function<double(int)>, const char*>> signals = {
      {[](int i) { return 10 + 0.5 * i + 0.01 * i * i; }, "not evenly spaced"},
      {[](int i) { return i == 5 ? 7.0 : 1.0 * i; }, "does not run one way"}};
  for (const auto& [x, why] : signals) {
    w->arg1 = put(curve("signal", 64, x, [](double v) { return 1 + std::sin(v); }));
    const int before = count();
    marvitel::testing::respond_message(ui::mrOk, why);
    run(w, &Tprofchooser::doconv1Click);
    EXPECT_EQ(count(), before) << why;
  }
}
