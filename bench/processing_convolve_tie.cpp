// SPDX-License-Identifier: GPL-3.0-or-later
// Convolution of two images through the image class against three bare FFTW transforms of the same
// size (measured plans, the same thread counts: one thread for the two positive-exponent transforms,
// two for the negative one), and the spectral transport-of-intensity retrieval against eight.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>

#include "image/fft_plans.h"
#include "image/immagini.h"

namespace {

immagini random_image(int n, unsigned seed, float offset) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  immagini img(n, n, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) img.re[i][j] = offset + dist(gen);
  img.set_size(n, n);
  return img;
}

// Measured in-place plans of an n x n complex array for F+ (1 thread) and F- (2 threads).
struct bare_plans {
  fftwf_complex* a;
  fftwf_complex* b;
  fftwf_plan plus_a, plus_b, minus_a;
  explicit bare_plans(int n) {
    const size_t count = static_cast<size_t>(n) * n;
    a = fftwf_alloc_complex(count);
    b = fftwf_alloc_complex(count);
    fftwf_init_threads();
    fftwf_plan_with_nthreads(1);
    plus_a = fftwf_plan_dft_2d(n, n, a, a, FFTW_BACKWARD, FFTW_MEASURE);
    plus_b = fftwf_plan_dft_2d(n, n, b, b, FFTW_BACKWARD, FFTW_MEASURE);
    fftwf_plan_with_nthreads(2);
    minus_a = fftwf_plan_dft_2d(n, n, a, a, FFTW_FORWARD, FFTW_MEASURE);
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    for (size_t k = 0; k < count; k++) {
      a[k][0] = dist(gen);
      a[k][1] = 0.0f;
      b[k][0] = dist(gen);
      b[k][1] = 0.0f;
    }
  }
  ~bare_plans() {
    fftwf_destroy_plan(plus_a);
    fftwf_destroy_plan(plus_b);
    fftwf_destroy_plan(minus_a);
    fftwf_free(a);
    fftwf_free(b);
  }
};

void BM_BareThreeTransforms(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bare_plans p(n);
  for (auto _ : state) {
    fftwf_execute(p.plus_a);
    fftwf_execute(p.plus_b);
    fftwf_execute(p.minus_a);
    benchmark::DoNotOptimize(p.a[0][0]);
  }
}

void BM_Convolve(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  immagini::set_fftw(1);
  const immagini x = random_image(n, 1, 0.0f), k = random_image(n, 2, 0.0f);
  for (auto _ : state) {
    immagini r = immagini::convolve(x, k);
    benchmark::DoNotOptimize(r.re[0][0]);
  }
}

void BM_BareEightTransforms(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bare_plans p(n);
  for (auto _ : state) {
    for (int k = 0; k < 4; k++) {
      fftwf_execute(p.plus_a);
      fftwf_execute(p.minus_a);
    }
    benchmark::DoNotOptimize(p.a[0][0]);
  }
}

// The same eight transforms through the image class's cached estimate plans (the plans tie_fft runs).
void BM_EightTransformsEstimatePlans(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bare_plans p(n);
  fftwf_plan plus = fft_plans::plan_2d(n, n, FFTW_BACKWARD, true, 1);
  fftwf_plan minus = fft_plans::plan_2d(n, n, FFTW_FORWARD, true, 2);
  for (auto _ : state) {
    for (int k = 0; k < 4; k++) {
      fftwf_execute_dft(plus, p.a, p.a);
      fftwf_execute_dft(minus, p.a, p.a);
    }
    benchmark::DoNotOptimize(p.a[0][0]);
  }
}

void BM_TieFft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  immagini::set_fftw(1);
  const immagini a = random_image(n, 4, 1.0f), b = random_image(n, 5, 1.0f), c = random_image(n, 6, 1.0f);
  immagini r;
  for (auto _ : state) {
    r.tie_fft(a, b, c, 200.0f, 0.04f, 0);
    benchmark::DoNotOptimize(r.re[0][0]);
  }
}

}  // namespace

BENCHMARK(BM_BareThreeTransforms)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convolve)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareEightTransforms)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EightTransformsEstimatePlans)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TieFft)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
