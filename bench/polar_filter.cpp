// SPDX-License-Identifier: GPL-3.0-or-later
// "filter polar freq" on 512 x 512: the angular band filter of every row of the polar image
// (transform along the angle, band kept, transform back) against one bare 2-D FFTW transform of
// the polar image with the same thread count (two); also the whole command's engine path (polar
// layout, filter, Cartesian rebuild of twice the size) for reference.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>

#include "bench/bare_fftw.h"
#include "bench/quiet_console.h"
#include "image/immagini.h"
#include "processing/polar_filter.h"

namespace {

constexpr int size = 512;

immagini sixfold(int n) {
  immagini img(n, n, 1);
  const double c = n / 2.0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const double r = std::hypot(i - c, j - c);
      img.re[i][j] = r > 20 && r < 200 ? static_cast<float>(1 + std::cos(6 * std::atan2(j - c, i - c))) : 0.0f;
    }
  img.set_roi(image_rect{0, 0, n, n});
  return img;
}

void BM_BarePolarTransform(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bench::bare_transform t(n, n, FFTW_BACKWARD, 2);
  for (auto _ : state) {
    t.execute();
    benchmark::DoNotOptimize(t.data()[0][0]);
  }
}

// The polar image is made once; each run filters a fresh copy of it.
void BM_FilterPolarRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  immagini source = sixfold(n);
  immagini polar;
  {
    quiet_console quiet;
    polar.make_unpolar_scaled(source, 1, 2, 1);
  }
  immagini work(polar);
  filter_polar_rows(work, 6, 0);  // plans made outside the timing
  for (auto _ : state) {
    state.PauseTiming();
    work.assign(polar);
    state.ResumeTiming();
    filter_polar_rows(work, 6, 0);
    benchmark::DoNotOptimize(work.re[0][0]);
  }
}

void BM_FilterPolarCommandPath(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  immagini source = sixfold(n);
  quiet_console quiet;
  for (auto _ : state) {
    immagini P;
    P.make_unpolar_scaled(source, 1, 2, 1);
    filter_polar_rows(P, 6, 0);
    P.set_pixel_units();
    immagini Q;
    Q.make_polar(P, 2, 0);
    benchmark::DoNotOptimize(Q.re[0][0]);
  }
}

}  // namespace

BENCHMARK(BM_BarePolarTransform)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterPolarRows)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterPolarCommandPath)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_FilterPolarRows/512", "BM_BarePolarTransform/512", 3.0);
  reporter.add_ratio("BM_FilterPolarCommandPath/512", "BM_BarePolarTransform/512", 0);
  return bench::run(argc, argv, reporter);
}
