// SPDX-License-Identifier: GPL-3.0-or-later
// 3-D power transform of a stack of 64 slices of 256 x 256 real images against a bare FFTW 3-D
// transform of the same data planned with FFTW_MEASURE, in place, on the stack transform's two
// threads. Limit: 1.5 times.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/bare_fftw.h"
#include "bench/quiet_console.h"
#include "image/fft_plans.h"
#include "image/image3D.h"

namespace {

constexpr int kSlices = 64, kRows = 256, kCols = 256;

// The stack's data: random real slices.
const std::vector<float>& stack_values() {
  static const std::vector<float> values = [] {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(kSlices) * kRows * kCols);
    for (float& x : v) x = dist(gen);
    return v;
  }();
  return values;
}

void fill_stack(image3D& stack) {
  const std::vector<float>& v = stack_values();
  for (int s = 0; s < kSlices; s++) {
    immagini slice(kRows, kCols, 1);
    for (int i = 0; i < kRows; i++)
      std::memcpy(slice.re[i], &v[(static_cast<size_t>(s) * kRows + i) * kCols], sizeof(float) * kCols);
    stack.add_image(slice);
  }
  stack.slice_rows = kRows;
  stack.slice_cols = kCols;
}

void BM_StackPowerTransform(benchmark::State& state) {
  image3D source, result;
  fill_stack(source);
  {
    quiet_console quiet;
    result.fft3d_power(source);  // the plan is made (or read from the wisdom) outside the timing
  }
  for (auto _ : state) {
    quiet_console quiet;
    result.fft3d_power(source);
    benchmark::DoNotOptimize(result.get_slice(1).re[0][0]);
  }
}

void BM_BareMeasured3d(benchmark::State& state) {
  fftwf_init_threads();
  fft_plans::load_wisdom();
  const size_t n = static_cast<size_t>(kSlices) * kRows * kCols;
  fftwf_complex* data = fftwf_alloc_complex(n);
  fftwf_plan_with_nthreads(2);
  fftwf_plan plan = fftwf_plan_dft_3d(kSlices, kRows, kCols, data, data, FFTW_FORWARD, FFTW_MEASURE);
  const std::vector<float>& v = stack_values();
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < n; k++) data[k][0] = v[k], data[k][1] = 0.0f;
    state.ResumeTiming();
    fftwf_execute(plan);
    benchmark::DoNotOptimize(data[0][0]);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(data);
}

}  // namespace

BENCHMARK(BM_BareMeasured3d)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StackPowerTransform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_StackPowerTransform", "BM_BareMeasured3d", 1.5);
  return bench::run(argc, argv, reporter);
}
