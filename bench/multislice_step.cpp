// SPDX-License-Identifier: GPL-3.0-or-later
// One multislice step on a 512 x 512 wave (transmission, forward transform, propagator, backward
// transform) against a bare forward and backward FFTW transform of that size planned with
// FFTW_MEASURE on the same number of threads; prints the ratios. Limit: 1.5 times.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "bench/bare_fftw.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"

namespace {

constexpr int kSize = 512;

// The probe and potential print their set-up lines; keep them out of the benchmark table.
int saved_stdout = -1;
void testing_quiet_start() {
  std::fflush(stdout);
  saved_stdout = dup(1);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  close(null_fd);
}
void testing_quiet_end() {
  std::fflush(stdout);
  dup2(saved_stdout, 1);
  close(saved_stdout);
}

Param_cl step_table() {
  Param_cl p;
  p.set(54, kSize);
  p.set(55, kSize);
  p.set(52, 40);
  p.set(53, 40);
  p.set(56, kSize);
  p.set(50, 1);
  p.set(51, 1);
  return p;
}

// A probe holding a normalised wave, a transmission function of a random weak phase and the propagator.
struct step_setup {
  Param_cl table = step_table();
  probe_cl probe{table};
  potenziale pot{table};
  propagatore prop{probe, 2.0};
  step_setup() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(0.f, 1.f);
    pot.set_size(40, 40);
    for (int i = 0; i < kSize; i++)
      for (int j = 0; j < kSize; j++) pot.re[i][j] = dist(gen), pot.im[i][j] = 0.f;
    pot.transmission(probe, 1);
    probe.set_size(40, 40);
    probe.make_probe(20, 20);
    prop.make(probe);
  }
};

void run_steps(benchmark::State& state, int use_fftw) {
  testing_quiet_start();
  step_setup s;
  testing_quiet_end();
  immagini::set_fftw(use_fftw);
  // One step outside the timing makes the plans (or reads them from the wisdom).
  s.probe.fft_inplace_plus();
  s.probe.fft_inplace_minus();
  for (auto _ : state) {
    potenziale::transmit(s.pot, s.probe);
    s.probe.fft_inplace_plus();
    s.prop.apply(s.probe);
    s.probe.fft_inplace_minus();
    benchmark::DoNotOptimize(s.probe.re[0][0]);
  }
  immagini::set_fftw(0);
}

// Forward and backward bare transforms of the step's size, planned with FFTW_MEASURE on the given
// number of threads: the image class's FFTW path runs both directions on two threads, the own
// radix-2 transform on one.
void BM_TwoBareTransforms(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  bench::bare_transform forward(kSize, kSize, FFTW_FORWARD, threads);
  bench::bare_transform backward(kSize, kSize, FFTW_BACKWARD, threads);
  fftwf_complex* data = forward.data();
  for (auto _ : state) {
    // The unscaled pair multiplies the values by n; each run starts from the same data.
    state.PauseTiming();
    forward.reset();
    state.ResumeTiming();
    forward.execute();
    backward.execute_on(data);
    benchmark::DoNotOptimize(data[0][0]);
  }
}

void BM_MultisliceStepFftw(benchmark::State& state) { run_steps(state, 1); }
void BM_MultisliceStepOwn(benchmark::State& state) { run_steps(state, 0); }

}  // namespace

BENCHMARK(BM_TwoBareTransforms)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MultisliceStepFftw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MultisliceStepOwn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_MultisliceStepFftw", "BM_TwoBareTransforms/2", 1.5);
  reporter.add_ratio("BM_MultisliceStepOwn", "BM_TwoBareTransforms/1", 1.5);
  return bench::run(argc, argv, reporter);
}
