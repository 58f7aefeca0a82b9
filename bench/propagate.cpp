// SPDX-License-Identifier: GPL-3.0-or-later
// Fresnel propagation of a 512 x 512 wave through the image class (transform with positive
// exponent, propagator, transform back with negative exponent) against two bare executions of the
// same cached FFTW plans (two threads, as the image transforms use) on the same data.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>

#include "image/fft_plans.h"
#include "image/immagini.h"

namespace {

constexpr int kSize = 512;

immagini random_wave() {
  std::mt19937 gen(42);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  immagini img(kSize, kSize, 2);
  img.set_size(128.0, 128.0);
  for (int i = 0; i < kSize; i++)
    for (int j = 0; j < kSize; j++) {
      img.re[i][j] = dist(gen);
      img.im[i][j] = dist(gen);
    }
  return img;
}

void BM_ImagePropagate(benchmark::State& state) {
  immagini wave = random_wave();
  for (auto _ : state) {
    wave.fft_inplace_plus();
    wave.propagate(100.0f, 200.0f, 0.0, 0.0);
    wave.fft_inplace_minus();
    benchmark::DoNotOptimize(wave.re[0][0]);
  }
}

// The parts: the two image transforms alone, and the propagator alone.
void BM_ImageTransformsOnly(benchmark::State& state) {
  immagini wave = random_wave();
  for (auto _ : state) {
    wave.fft_inplace_plus();
    wave.fft_inplace_minus();
    benchmark::DoNotOptimize(wave.re[0][0]);
  }
}

void BM_PropagatorOnly(benchmark::State& state) {
  immagini wave = random_wave();
  wave.fft_inplace_plus();
  for (auto _ : state) {
    wave.propagate(100.0f, 200.0f, 0.0, 0.0);
    benchmark::DoNotOptimize(wave.re[0][0]);
  }
}

void BM_BareTwoTransforms(benchmark::State& state) {
  const immagini source = random_wave();
  const size_t n = static_cast<size_t>(kSize) * kSize;
  fftwf_complex* data = fftwf_alloc_complex(n);
  for (int i = 0; i < kSize; i++)
    for (int j = 0; j < kSize; j++) {
      data[static_cast<size_t>(i) * kSize + j][0] = source.re[i][j];
      data[static_cast<size_t>(i) * kSize + j][1] = source.im[i][j];
    }
  fftwf_plan backward = fft_plans::plan_2d(kSize, kSize, FFTW_BACKWARD, true, 2);
  fftwf_plan forward = fft_plans::plan_2d(kSize, kSize, FFTW_FORWARD, true, 2);
  const float scale = 1.0f / static_cast<float>(n);
  for (auto _ : state) {
    fftwf_execute_dft(backward, data, data);
    fftwf_execute_dft(forward, data, data);
    // Keep the values bounded between runs (outside the timing would need pauses, which cost more).
    state.PauseTiming();
    for (size_t k = 0; k < n; k++) {
      data[k][0] *= scale;
      data[k][1] *= scale;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(data[0][0]);
  }
  fftwf_free(data);
}

}  // namespace

BENCHMARK(BM_BareTwoTransforms)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImagePropagate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImageTransformsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PropagatorOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_MAIN();
