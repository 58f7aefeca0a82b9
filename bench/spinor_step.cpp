// SPDX-License-Identifier: GPL-3.0-or-later
// One spinor step on a 1024 x 1024 wave (two components to reciprocal space, the Fresnel factor,
// back, and the per-pixel 2 x 2 operator of a plate with a transverse field) against the four bare
// FFTW transforms it needs, planned with FFTW_MEASURE on one thread; prints the ratio. Limit: 1.5.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

#include "bench/bare_fftw.h"
#include "suite/common/spinor_stepper.h"

namespace {

constexpr int kSize = 1024;

void BM_SpinorStep(benchmark::State& state) {
  suite::spinor_stepper s(kSize, 1e4, 100.0, 1);
  const size_t count = static_cast<size_t>(kSize) * kSize;
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(-1.f, 1.f);
  for (int k = 0; k < 2; k++)
    for (size_t p = 0; p < count; p++) s.component(k)[p][0] = dist(gen) * 1e-3f, s.component(k)[p][1] = dist(gen) * 1e-3f;
  std::vector<float> phase(count), bx(count), by(count);
  for (size_t p = 0; p < count; p++) phase[p] = dist(gen), bx[p] = dist(gen), by[p] = dist(gen);
  s.set_fresnel(2500.0);
  s.set_operator(phase.data(), bx.data(), by.data(), nullptr, 1e-3);
  s.step();  // plans made (or read from the wisdom) outside the timing
  for (auto _ : state) {
    s.step();
    benchmark::DoNotOptimize(s.component(0)[0][0]);
  }
}

void BM_BareFourTransforms(benchmark::State& state) {
  bench::bare_transform in(kSize, kSize, FFTW_BACKWARD, 1), out(kSize, kSize, FFTW_FORWARD, 1);
  fftwf_complex* second = fftwf_alloc_complex(static_cast<size_t>(kSize) * kSize);
  for (size_t p = 0; p < static_cast<size_t>(kSize) * kSize; p++) second[p][0] = in.data()[p][0], second[p][1] = 0.f;
  for (auto _ : state) {
    in.execute_on(in.data());
    in.execute_on(second);
    out.execute_on(in.data());
    out.execute_on(second);
    benchmark::DoNotOptimize(second[0][0]);
  }
  fftwf_free(second);
}

}  // namespace

BENCHMARK(BM_SpinorStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareFourTransforms)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_SpinorStep", "BM_BareFourTransforms", 1.5);
  return bench::run(argc, argv, reporter);
}
