// SPDX-License-Identifier: GPL-3.0-or-later
// Probe wave build (512 x 512) against one bare single-precision FFTW transform of the same size.
// Compares a scan step (same optics, new position), a fresh build (new optics) and the transform.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "foundation/alloc2d.h"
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

void BM_BareFftw512(benchmark::State& state) {
  fftwf_complex* data = fftwf_alloc_complex(kN * kN);
  fftwf_plan forward = fftwf_plan_dft_2d(kN, kN, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
  fftwf_plan backward = fftwf_plan_dft_2d(kN, kN, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int i = 0; i < kN * kN; i++) {
    data[i][0] = std::sin(0.001f * i);
    data[i][1] = std::cos(0.002f * i);
  }
  // Forward and backward in turn with a scaling outside the timing keep the values finite.
  bool backward_next = false;
  for (auto _ : state) {
    fftwf_execute(backward_next ? backward : forward);
    benchmark::DoNotOptimize(data[0][0]);
    if (backward_next) {
      state.PauseTiming();
      const float scale = 1.f / (kN * kN);
      for (int i = 0; i < kN * kN; i++) data[i][0] *= scale, data[i][1] *= scale;
      state.ResumeTiming();
    }
    backward_next = !backward_next;
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(data);
}

}  // namespace

BENCHMARK(BM_BareFftw512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeProbeScanStep)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeProbeNewOptics)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
