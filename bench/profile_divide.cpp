// SPDX-License-Identifier: GPL-3.0-or-later
// The workbench's "arg1/arg2" on two 100,000-point curves with different x grids (the second
// interpolated at the first one's x) against a bare two-pointer interpolate-and-divide loop on the
// same data. The profile operation should take no more than 3 times the bare loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "profile/profili.h"

namespace {

constexpr int kPoints = 100000;

struct curves {
  profili a, b;
  curves() {
    std::vector<double> xa(kPoints), ya(kPoints), xb(kPoints), yb(kPoints);
    for (int i = 0; i < kPoints; ++i) {
      xa[i] = 0.01 * i;
      ya[i] = 2 + std::sin(0.001 * i);
      xb[i] = 0.005 + 0.0103 * i;
      yb[i] = 1.5 + std::cos(0.0007 * i);
    }
    a.set_data(xa.data(), ya.data(), kPoints);
    b.set_data(xb.data(), yb.data(), kPoints);
  }
};

const curves& data() {
  static const curves c;
  return c;
}

void ProfileDivide(benchmark::State& state) {
  const curves& c = data();
  set_x_interp(1);
  for (auto _ : state) {
    profili r = c.a / c.b;
    benchmark::DoNotOptimize(r.y_data());
  }
}
BENCHMARK(ProfileDivide)->Unit(benchmark::kMicrosecond);

// The same values: b's straight line through the two points that enclose each x of a (as
// numpy.interp), for the points of a inside b's x range.
void BareTwoPointerDivide(benchmark::State& state) {
  const curves& c = data();
  const double* xa = c.a.x_data();
  const double* ya = c.a.y_data();
  const double* xb = c.b.x_data();
  const double* yb = c.b.y_data();
  const int n = kPoints, m = kPoints;
  for (auto _ : state) {
    std::vector<double> x, y;
    x.reserve(n), y.reserve(n);
    int j = 0;
    for (int i = 0; i < n; ++i) {
      const double v = xa[i];
      if (v < xb[0] || v > xb[m - 1]) continue;
      while (j + 2 < m && xb[j + 1] <= v) ++j;
      const double d = yb[j] + (v - xb[j]) / (xb[j + 1] - xb[j]) * (yb[j + 1] - yb[j]);
      x.push_back(v);
      y.push_back(d != 0.0 ? ya[i] / d : 0.0);
    }
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BareTwoPointerDivide)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
