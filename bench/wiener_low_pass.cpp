// SPDX-License-Identifier: GPL-3.0-or-later
// The filtering of "wien + low pass" on 1024 x 1024 (transform, power spectrum, noise level,
// Wiener weights, transform back, real part; nothing appended or drawn) against two bare cached
// FFTW transforms of that size with the same thread count (two).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

#include "bench/bare_fftw.h"
#include "bench/quiet_console.h"
#include "image/immagini.h"
#include "mainwindow/operations_support.h"

namespace {

constexpr int size = 1024;

immagini noisy_image(int n) {
  std::mt19937 gen(5);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  immagini img(n, n, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) img.re[i][j] = 1.0f + 0.5f * ((i / 16 + j / 16) % 2) + noise(gen);
  img.set_size(n, n);
  return img;
}

void BM_BareTwoTransforms(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bench::bare_transform plus(n, n, FFTW_BACKWARD, 2), minus(n, n, FFTW_FORWARD, 2);
  for (auto _ : state) {
    plus.execute_on(plus.data());
    minus.execute_on(plus.data());
    benchmark::DoNotOptimize(plus.data()[0][0]);
  }
}

void BM_WienLowPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  immagini::set_fftw(1);
  const immagini x = noisy_image(n);
  quiet_console quiet;  // the filter prints its noise level
  for (auto _ : state) {
    immagini r;
    operations::wien_low_pass(x, r);
    benchmark::DoNotOptimize(r.re[0][0]);
  }
}

}  // namespace

BENCHMARK(BM_BareTwoTransforms)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WienLowPass)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_WienLowPass/1024", "BM_BareTwoTransforms/1024", 3.0);
  return bench::run(argc, argv, reporter);
}
