// SPDX-License-Identifier: GPL-3.0-or-later
// Own radix-2 2-D FFT of 256 x 256 against a bare execution of a cached FFTW plan of 1024 x 1024.
// The own transform should take no more than 4 times the FFTW execution.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>

#include "foundation/alloc2d.h"
#include "foundation/fft_radix2.h"

namespace {

void fill(float** re, float** im, int nx, int ny) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      re[i][j] = u(gen);
      im[i][j] = u(gen);
    }
}

void OwnFFT2D(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float** re = float2D(n, n, "re");
  float** im = float2D(n, n, "im");
  fill(re, im, n, n);
  int direction = 1;
  for (auto _ : state) {
    fft2D(re, im, n, n, direction);  // alternate so the data stay bounded
    direction = -direction;
    benchmark::ClobberMemory();
  }
  free2D<float>(n, re);
  free2D<float>(n, im);
}
BENCHMARK(OwnFFT2D)->Arg(256)->Unit(benchmark::kMillisecond);

void FFTWExecute2D(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  fftwf_complex* buf = fftwf_alloc_complex(static_cast<size_t>(n) * n);
  fftwf_complex* source = fftwf_alloc_complex(static_cast<size_t>(n) * n);
  fftwf_plan plan = fftwf_plan_dft_2d(n, n, buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int k = 0; k < n * n; k++) {
    source[k][0] = u(gen);
    source[k][1] = u(gen);
  }
  for (auto _ : state) {
    // fresh data each time, outside the timing: repeated unscaled transforms would overflow
    state.PauseTiming();
    std::memcpy(buf, source, sizeof(fftwf_complex) * n * n);
    state.ResumeTiming();
    fftwf_execute(plan);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(source);
  fftwf_free(buf);
}
BENCHMARK(FFTWExecute2D)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
