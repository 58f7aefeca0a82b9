// SPDX-License-Identifier: GPL-3.0-or-later
// Forward transform of a 1024 x 1024 complex image through the image class against a bare
// execution of the same cached FFTW plan on the same data.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>

#include "image/fft_plans.h"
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
  for (auto _ : state) {
    result.fft_forward(source);
    benchmark::DoNotOptimize(result.re[0][0]);
  }
}

void BM_BareCachedPlan(benchmark::State& state) {
  immagini source = random_complex_image();
  const size_t n = static_cast<size_t>(kSize) * kSize;
  fftwf_complex* pristine = fftwf_alloc_complex(n);
  fftwf_complex* data = fftwf_alloc_complex(n);
  for (int i = 0; i < kSize; i++)
    for (int j = 0; j < kSize; j++) {
      pristine[static_cast<size_t>(i) * kSize + j][0] = source.re[i][j];
      pristine[static_cast<size_t>(i) * kSize + j][1] = source.im[i][j];
    }
  fftwf_plan plan = fft_plans::plan_2d(kSize, kSize, FFTW_FORWARD, true, 2);
  for (auto _ : state) {
    // The unscaled transform grows the values; each run starts from the same data.
    state.PauseTiming();
    std::memcpy(data, pristine, sizeof(fftwf_complex) * n);
    state.ResumeTiming();
    fftwf_execute_dft(plan, data, data);
    benchmark::DoNotOptimize(data[0][0]);
  }
  fftwf_free(pristine);
  fftwf_free(data);
}

}  // namespace

BENCHMARK(BM_BareCachedPlan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImageForwardTransform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_MAIN();
