// SPDX-License-Identifier: GPL-3.0-or-later
// Own radix-2 2-D FFT of 256 x 256 against a bare single-threaded FFTW transform of the same size
// planned with FFTW_MEASURE (the own transform runs on one thread). Limit: 4 times.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

#include "bench/bare_fftw.h"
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
BENCHMARK(OwnFFT2D)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void FFTWMeasured2D(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bench::bare_transform t(n, n, FFTW_FORWARD, 1);
  for (auto _ : state) {
    // fresh data each time, outside the timing: repeated unscaled transforms would overflow
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
    t.execute();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FFTWMeasured2D)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("OwnFFT2D/256", "FFTWMeasured2D/256", 4.0);
  return bench::run(argc, argv, reporter);
}
