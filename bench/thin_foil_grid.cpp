// SPDX-License-Identifier: GPL-3.0-or-later
// Thin-foil model into the displacement grid (default geometry, step 0.25, 352 harmonics) against a
// bare loop making the same number of cos, cosh, sin and sinh calls as the per-sample evaluation of
// the written formulas would (one of each per harmonic, sample and series).
#include <benchmark/benchmark.h>

#include <cmath>

#include "strain/evl_object.h"
#include "strain/thin_foil.h"

namespace {

void BM_ThinFoilFillGrid(benchmark::State& state) {
  thin_foil foil;
  evl_object grid;
  if (!foil.database_loaded) {
    state.SkipWithError("the materials database is missing: run with DOZERU at the built suite");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(foil.fill_grid(grid, 0.25, 0));
}

void BM_BareTranscendentalLoop(benchmark::State& state) {
  // 88 x 20 samples, each with both series of 351 harmonics; W's running sum reuses zz values.
  const int samples = 88 * 20, harmonics = 351, series = 2;
  double x = 0.1;
  for (auto _ : state) {
    double sum = 0;
    for (int s = 0; s < samples * series; s++)
      for (int n = 0; n < harmonics; n++) {
        const double a = x + 1e-6 * n;
        sum += std::cos(a) + std::cosh(a) + std::sin(a) + std::sinh(a);
      }
    benchmark::DoNotOptimize(sum);
    x += 1e-3;
  }
}

}  // namespace

BENCHMARK(BM_ThinFoilFillGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTranscendentalLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
