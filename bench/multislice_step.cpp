// SPDX-License-Identifier: GPL-3.0-or-later
// One multislice step on a 512 x 512 wave (transmission, forward transform, propagator, backward
// transform) against two bare executions of cached FFTW plans of that size; prints the ratio.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <cstring>
#include <random>

#include "image/fft_plans.h"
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

// Keeps the real time per iteration of each run so that the ratio can be printed at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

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
  for (auto _ : state) {
    potenziale::transmit(s.pot, s.probe);
    s.probe.fft_inplace_plus();
    s.prop.apply(s.probe);
    s.probe.fft_inplace_minus();
    benchmark::DoNotOptimize(s.probe.re[0][0]);
  }
  immagini::set_fftw(0);
}

void BM_TwoBareTransforms(benchmark::State& state) {
  const size_t n = static_cast<size_t>(kSize) * kSize;
  fftwf_complex* pristine = fftwf_alloc_complex(n);
  fftwf_complex* data = fftwf_alloc_complex(n);
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(-1.f, 1.f);
  for (size_t k = 0; k < n; k++) pristine[k][0] = dist(gen), pristine[k][1] = dist(gen);
  // Single-threaded, as the inverse of the image class runs: the stricter reference.
  fftwf_plan forward = fft_plans::plan_2d(kSize, kSize, FFTW_FORWARD, true, 1);
  fftwf_plan backward = fft_plans::plan_2d(kSize, kSize, FFTW_BACKWARD, true, 1);
  for (auto _ : state) {
    // The unscaled pair multiplies the values by n; each run starts from the same data.
    state.PauseTiming();
    std::memcpy(data, pristine, sizeof(fftwf_complex) * n);
    state.ResumeTiming();
    fftwf_execute_dft(forward, data, data);
    fftwf_execute_dft(backward, data, data);
    benchmark::DoNotOptimize(data[0][0]);
  }
  fftwf_free(data);
  fftwf_free(pristine);
}

void BM_MultisliceStepFftw(benchmark::State& state) { run_steps(state, 1); }
void BM_MultisliceStepOwn(benchmark::State& state) { run_steps(state, 0); }

}  // namespace

BENCHMARK(BM_TwoBareTransforms)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MultisliceStepFftw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MultisliceStepOwn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.times["BM_TwoBareTransforms"];
  if (bare > 0)
    for (const char* name : {"BM_MultisliceStepOwn", "BM_MultisliceStepFftw"})
      if (reporter.times.count(name) != 0)
        std::printf("%s / BM_TwoBareTransforms = %.2f (limit 1.5)\n", name, reporter.times[name] / bare);
  benchmark::Shutdown();
  return 0;
}
