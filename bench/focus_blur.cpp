// SPDX-License-Identifier: GPL-3.0-or-later
// The Gaussian blur of Tools > Trasform on 1024 x 1024 against the three bare FFTW transforms a
// convolution needs (measured plans; one thread for the two positive-exponent transforms, two for
// the negative one, as the convolution runs them), limit 1.5; and one step of the blur entropy scan
// on 512 x 512 (kernel, regularised deconvolution, entropy) against the two bare single-thread
// transforms it performs, limit 2.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

#include "bench/bare_fftw.h"
#include "image/immagini.h"
#include "processing/focus_scan.h"

namespace {

immagini random_image(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  immagini img(n, n, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) img.re[i][j] = dist(gen);
  img.set_size(n, n);
  return img;
}

void BM_BareBlurTransforms(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bench::bare_transform a(n, n, FFTW_BACKWARD, 1), b(n, n, FFTW_BACKWARD, 1), c(n, n, FFTW_FORWARD, 2);
  for (auto _ : state) {
    // fresh data outside the timing: repeated unscaled transforms would overflow
    state.PauseTiming();
    a.reset();
    b.reset();
    state.ResumeTiming();
    a.execute();
    b.execute();
    c.execute_on(a.data());
    benchmark::DoNotOptimize(a.data()[0][0]);
  }
}

void BM_GaussianBlur(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  immagini::set_fftw(1);
  const immagini a = random_image(n, 1);
  {
    immagini r;  // plans made (and measured) once, outside the timing
    gaussian_blur(a, 4.0, 0, r, nullptr);
  }
  for (auto _ : state) {
    immagini r;
    gaussian_blur(a, 4.0, 0, r, nullptr);
    benchmark::DoNotOptimize(r.re[0][0]);
  }
}

void BM_BareScanTransforms(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bench::bare_transform plus(n, n, FFTW_BACKWARD, 1), minus(n, n, FFTW_FORWARD, 1);
  for (auto _ : state) {
    state.PauseTiming();
    plus.reset();
    state.ResumeTiming();
    plus.execute();
    minus.execute_on(plus.data());
    benchmark::DoNotOptimize(plus.data()[0][0]);
  }
}

void BM_BlurEntropyStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const immagini a = random_image(n, 2);
  deconvolution_scorer scorer(a);
  double v = 1.0;
  for (auto _ : state) {
    const double e = scorer.score_gaussian(v, 0.0, 1e-3, nullptr);
    benchmark::DoNotOptimize(e);
    v += 0.05;
  }
}

}  // namespace

BENCHMARK(BM_BareBlurTransforms)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlur)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareScanTransforms)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurEntropyStep)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_GaussianBlur/1024", "BM_BareBlurTransforms/1024", 1.5);
  reporter.add_ratio("BM_BlurEntropyStep/512", "BM_BareScanTransforms/512", 2.0);
  return bench::run(argc, argv, reporter);
}
