// SPDX-License-Identifier: GPL-3.0-or-later
// One thermal-diffuse cross section of gold (800 x 800 reciprocal grid) against a bare loop of
// 640,000 scattering-factor calls on the same grid. The cross section should take no more than
// 1.3 times the bare loop. Run from the build folder (it reads suite/fparams.dat).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/quiet_console.h"
#include "foundation/scattering.h"
#include "profiletools/tds.h"

namespace {

void load_table() {
  setenv("DOZERU", "suite", 0);
  ReadfeTable();
}

void TdsCrossSection(benchmark::State& state) {
  load_table();
  const double det[3] = {0.0, 50.0, 200.0};
  quiet_console quiet;
  for (auto _ : state) {
    double sa = 0, st = 0;
    tds_cross_section(79, sa, st, det);
    benchmark::DoNotOptimize(sa);
  }
}
BENCHMARK(TdsCrossSection)->Unit(benchmark::kMillisecond);

void BareScatteringFactorLoop(benchmark::State& state) {
  load_table();
  for (auto _ : state) {
    double total = 0.0;
    for (int h = 0; h < 800; ++h)
      for (int f = 0; f < 800; ++f) total += fe_of_q2(79, (double(f) * f + double(h) * h) * 1e-4);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BareScatteringFactorLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
