// SPDX-License-Identifier: GPL-3.0-or-later
// Forward transform of a 1024 x 1024 complex image through the image class against a bare FFTW
// transform of the same size planned with FFTW_MEASURE, in place, on the image class's two threads.
// Limit: 1.3 times.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

#include "bench/bare_fftw.h"
#include "image/immagini.h"

namespace {

constexpr int kSize = 1024;

immagini random_complex_image() {
  std::mt19937 gen(42);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  immagini img(kSize, kSize, 2);
  for (int i = 0; i < kSize; i++)
    for (int j = 0; j < kSize; j++) {
      img.re[i][j] = dist(gen);
      img.im[i][j] = dist(gen);
    }
  return img;
}

void BM_ImageForwardTransform(benchmark::State& state) {
  immagini source = random_complex_image();
  immagini result;
  result.fft_fftw(source);  // the plan is made (or read from the wisdom) outside the timing
  for (auto _ : state) {
    result.fft_fftw(source);
    benchmark::DoNotOptimize(result.re[0][0]);
  }
}

void BM_BareMeasuredPlan(benchmark::State& state) {
  bench::bare_transform t(kSize, kSize, FFTW_FORWARD, 2);
  for (auto _ : state) {
    // The unscaled transform grows the values; each run starts from the same data.
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
    t.execute();
    benchmark::DoNotOptimize(t.data()[0][0]);
  }
}

}  // namespace

BENCHMARK(BM_BareMeasuredPlan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImageForwardTransform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_ImageForwardTransform", "BM_BareMeasuredPlan", 1.3);
  return bench::run(argc, argv, reporter);
}
