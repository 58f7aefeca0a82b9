// SPDX-License-Identifier: GPL-3.0-or-later
// Probe wave build (512 x 512) against one bare single-precision FFTW transform of the same size,
// one thread, planned with FFTW_MEASURE. Limit: 3 times.
// Compares a scan step (same optics, new position), a fresh build (new optics) and the transform.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <string>

#include "bench/bare_fftw.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"

namespace {

constexpr int kN = 512;

// Window width and outer aperture: the default table (a few samples in the aperture), a typical
// STEM probe, and an aperture that reaches past the grid's Nyquist circle (every sample computed).
struct probe_case {
  const char* name;
  float width_A, aperture_mrad;
};
constexpr probe_case kCases[] = {{"default", 4.f, 11.9f}, {"stem_50A_25mrad", 50.f, 25.f},
                                 {"full_grid", 20.f, 600.f}};

Param_cl table_for(const probe_case& c) {
  Param_cl p;
  p.set(52, c.width_A);
  p.set(53, c.width_A);
  p.set(54, kN);
  p.set(55, kN);
  p.set(6, c.aperture_mrad);
  p.set(14, 20.f);  // some astigmatism so the azimuth is computed
  p.set(15, 30.f);
  return p;
}

// Each build leaves the probe's extents in reciprocal space; put back the real-space widths, as the
// transform to real space would, without timing a transform.
void restore_widths(probe_cl& probe, const probe_case& c) { probe.set_size(c.width_A, c.width_A); }

void BM_MakeProbeScanStep(benchmark::State& state) {
  const probe_case& c = kCases[state.range(0)];
  probe_cl probe(table_for(c));
  double x = 0.0;
  for (auto _ : state) {
    restore_widths(probe, c);
    probe.make_probe(x, 0.37 * x);
    x += 0.013;
    benchmark::DoNotOptimize(probe.re[0][0]);
  }
  state.SetLabel(c.name);
}

void BM_MakeProbeNewOptics(benchmark::State& state) {
  const probe_case& c = kCases[state.range(0)];
  probe_cl probe(table_for(c));
  double df = 100.0;
  for (auto _ : state) {
    restore_widths(probe, c);
    probe.set_defocus(df);  // a new defocus: the aperture samples are computed again
    probe.make_probe(1.0, 1.0);
    df += 1.0;
    benchmark::DoNotOptimize(probe.re[0][0]);
  }
  state.SetLabel(c.name);
}

// The transform that follows every probe build in a scan: 512 x 512, one thread, measured plan.
void BM_BareFftw512(benchmark::State& state) {
  bench::bare_transform t(kN, kN, FFTW_BACKWARD, 1);
  for (auto _ : state) {
    // Fresh data each time, outside the timing: repeated unscaled transforms would overflow.
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
    t.execute();
    benchmark::DoNotOptimize(t.data()[0][0]);
  }
}

}  // namespace

BENCHMARK(BM_BareFftw512)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MakeProbeScanStep)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MakeProbeNewOptics)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  for (const char* name : {"BM_MakeProbeScanStep", "BM_MakeProbeNewOptics"})
    for (int c = 0; c < 3; c++)
      reporter.add_ratio(std::string(name) + "/" + std::to_string(c), "BM_BareFftw512", 3.0);
  return bench::run(argc, argv, reporter);
}
