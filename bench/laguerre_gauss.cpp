// SPDX-License-Identifier: GPL-3.0-or-later
// The Laguerre-Gauss mode of radial order 1 and charge 2 on a 1024 x 1024 grid through the image
// class, against a bare loop that evaluates the same per-pixel exp, atan2 and sincos into two float
// planes of the same size (one thread each).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/quiet_console.h"
#include "image/immagini.h"

namespace {

constexpr int kSize = 1024;
constexpr double kWaist = 80.0, kCharge = 2.0, kOrder = 1.0;

void BM_LaguerreGaussN(benchmark::State& state) {
  immagini grid(kSize, kSize, 1);
  grid.set_size(kSize, kSize);
  immagini mode;
  quiet_console quiet;
  for (auto _ : state) {
    mode.laguerre_gauss_n(grid, kWaist, kCharge, kOrder, 1.0);
    benchmark::DoNotOptimize(mode.re[kSize / 2][kSize / 3]);
  }
}
BENCHMARK(BM_LaguerreGaussN)->Unit(benchmark::kMillisecond);

// exp(-I), atan2 and sincos per pixel into two plain float planes.
void BM_BareExpAtan2Sincos(benchmark::State& state) {
  std::vector<float> re(static_cast<size_t>(kSize) * kSize), im(re.size());
  for (auto _ : state) {
    for (int i = 0; i < kSize; i++) {
      const double x = i - kSize / 2.0;
      for (int j = 0; j < kSize; j++) {
        const double y = j - kSize / 2.0;
        const double a = std::exp(-(x * x + y * y) / (kWaist * kWaist));
        const double t = kCharge * std::atan2(y, x);
        double s, c;
        sincos(t, &s, &c);
        re[static_cast<size_t>(i) * kSize + j] = static_cast<float>(a * c);
        im[static_cast<size_t>(i) * kSize + j] = static_cast<float>(a * s);
      }
    }
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  }
}
BENCHMARK(BM_BareExpAtan2Sincos)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
