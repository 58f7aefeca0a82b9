// SPDX-License-Identifier: GPL-3.0-or-later
// Phase retrieval on 512 x 512: one iteration (within a run, and as a run of one) against its two bare
// transforms, a backward and a forward cached FFTW plan on two threads as the engine uses.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

#include "bench/bare_fftw.h"
#include "image/immagini.h"
#include "processing/phase_retrieval.h"

namespace {

constexpr int kSize = 512;

struct planes {
  immagini phi{kSize, kSize, 1}, U{kSize, kSize, 1}, V{kSize, kSize, 2};
  planes() {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    for (int i = 0; i < kSize; i++)
      for (int j = 0; j < kSize; j++) {
        phi.re[i][j] = 1.0f;
        U.re[i][j] = dist(gen);
        V.re[i][j] = dist(gen);
        V.im[i][j] = 0.001f * dist(gen);
      }
  }
};

void BM_OneIterationCall(benchmark::State& state) {
  planes p;
  for (auto _ : state) {
    gerchberg_saxton(p.phi, p.U, p.V, 1);
    benchmark::DoNotOptimize(p.phi.re[0][0]);
  }
}

// One iteration within a run: the time of eleven iterations less that of one, over ten (the start
// and end conversions between phase and field happen once per run).
void BM_IterationWithinRun(benchmark::State& state) {
  planes p;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = clock::now();
    gerchberg_saxton(p.phi, p.U, p.V, 1);
    const auto t1 = clock::now();
    gerchberg_saxton(p.phi, p.U, p.V, 11);
    const auto t2 = clock::now();
    const double one = std::chrono::duration<double>(t1 - t0).count(), eleven = std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime((eleven - one) / 10);
    benchmark::DoNotOptimize(p.phi.re[0][0]);
  }
}

void BM_BareTwoTransforms(benchmark::State& state) {
  bench::bare_transform backward(kSize, kSize, FFTW_BACKWARD, 2), forward(kSize, kSize, FFTW_FORWARD, 2);
  for (auto _ : state) {
    state.PauseTiming();
    backward.reset();
    state.ResumeTiming();
    backward.execute();
    forward.execute_on(backward.data());
    benchmark::DoNotOptimize(backward.data()[0][0]);
  }
}

}  // namespace

BENCHMARK(BM_BareTwoTransforms)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneIterationCall)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_IterationWithinRun)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_IterationWithinRun", "BM_BareTwoTransforms", 2.0);
  reporter.add_ratio("BM_OneIterationCall", "BM_BareTwoTransforms", 2.0);
  return bench::run(argc, argv, reporter);
}
