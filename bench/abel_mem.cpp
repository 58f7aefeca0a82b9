// SPDX-License-Identifier: GPL-3.0-or-later
// The iterative Abel inversion of a 256-point projection (1100 rounds) against 1100 bare 256 x 256
// matrix-vector products on the same matrix size. The inversion should take no more than 1.5 times
// the bare products.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/quiet_console.h"
#include "profiletools/abel.h"

namespace {

constexpr int kPoints = 256;
constexpr int kRounds = 1100;

void AbelMem(benchmark::State& state) {
  profili f;
  for (int i = 0; i < kPoints; ++i) {
    const double x = double(i) / kPoints;
    f.add_point(x, 2.0 * std::sqrt(1.0 - x * x) + 0.1);
  }
  quiet_console quiet;
  for (auto _ : state) {
    profili r;
    abel_mem(r, f);
    benchmark::DoNotOptimize(r.get_y(0));
  }
}
BENCHMARK(AbelMem)->Unit(benchmark::kMillisecond);

void BareMatrixVector(benchmark::State& state) {
  std::vector<std::vector<double>> m(kPoints, std::vector<double>(kPoints));
  for (int p = 0; p < kPoints; ++p)
    for (int i = 0; i < kPoints; ++i) m[p][i] = 1.0 / (1 + p + i);
  std::vector<double> v(kPoints, 1.0), w(kPoints);
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (int p = 0; p < kPoints; ++p) {
        const double* row = m[p].data();
        double s = 0.0;
        for (int i = 0; i < kPoints; ++i) s += row[i] * v[i];
        w[p] = s;
      }
      // Feed the product back so the rounds cannot be folded together.
      const double scale = 1.0 / w[0];
      for (int p = 0; p < kPoints; ++p) v[p] = w[p] * scale;
    }
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BareMatrixVector)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
