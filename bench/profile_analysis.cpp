// SPDX-License-Identifier: GPL-3.0-or-later
// Profile analysis: an MTF curve of 200 points at the default sizes (nr 200, nk 400) against a bare
// loop making the same J0 calls and complex multiply-adds (limit 1.3), and the MTF of a 256 x 256
// two-dimensional probe against a probe build plus two bare radix-2 transforms of that size
// (limit 1.5). One thread throughout.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "bench/bare_fftw.h"
#include "bench/quiet_console.h"
#include "foundation/fft_radix2.h"
#include "foundation/special_functions.h"
#include "profiletools/profile_analysis.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"

namespace {

// The "mtf" command's record at the default table: Cs 0.5 mm, defocus 400 A, 200 keV, 11.9 mrad.
const double kRecord[6] = {0.5, 400, 200, 11.9, 0, 0};
const int kOptions[3] = {0, 0, 0};

profili curve_points() {
  profili p;
  p.init_uniform(200, 0.005, 1.0);
  return p;
}

// Every curve with new grids: the Bessel table is made again, as for a new aperture or energy.
void BM_MtfCurveNewGrid(benchmark::State& state) {
  alloc_hankel_arrays(200, 400, 4);
  quiet_console quiet;
  profili p = curve_points();
  for (auto _ : state) {
    profile_analysis_state().bessel_cache.clear();
    mtf_curve(p, kRecord, kOptions);
    benchmark::DoNotOptimize(p.get_y(10));
  }
}

// Curves that only change the defocus reuse the Bessel table.
void BM_MtfCurveSameGrid(benchmark::State& state) {
  alloc_hankel_arrays(200, 400, 4);
  quiet_console quiet;
  profili p = curve_points();
  double record[6] = {kRecord[0], kRecord[1], kRecord[2], kRecord[3], 0, 0};
  for (auto _ : state) {
    record[1] += 1.0;
    mtf_curve(p, record, kOptions);
    benchmark::DoNotOptimize(p.get_y(10));
  }
}

// The same sums written plainly: 198 radii x 400 k, then 200 points x 198 radii.
void BM_BareMtfLoop(benchmark::State& state) {
  const int nk = 400, n = 198;
  const double lambda = 12.3986 / std::sqrt(200.0 * 1222.0), kmax = 11.9e-3 / lambda;
  const double rmax = 4 * std::pow(0.5e7 * std::pow(12.386 / std::sqrt(200.0 * 1222.0), 3), 0.25);
  std::vector<double> k(nk), r(n + 1), I(n + 1);
  std::vector<std::complex<double>> w(nk);
  for (int i = 0; i < nk; ++i) {
    k[i] = i * kmax / nk;
    const double chi = k[i] * k[i] * (0.5 * 0.5e7 * lambda * lambda * lambda * k[i] * k[i] - lambda * 400) * 3.1415927;
    w[i] = std::exp(std::complex<double>(0, chi)) * k[i];
  }
  std::vector<double> y(200);
  for (auto _ : state) {
    for (int j = 1; j <= n; ++j) {
      r[j] = j * rmax / n;
      std::complex<double> s = 0;
      for (int i = 0; i < nk; ++i) s += w[i] * bessel_j0(6.2831854 * r[j] * k[i]);
      I[j] = std::norm(s) / (nk * 3.1415927);
    }
    for (int p = 0; p < 200; ++p) {
      double s = 0;
      for (int j = 1; j <= n; ++j) s += bessel_j0(6.2831854 * (p * 0.005) * r[j]) * I[j] * r[j];
      y[p] = std::fabs(s);
    }
    benchmark::DoNotOptimize(y[10]);
  }
}

void probe_table(Param_cl& t) {
  for (int slot : {8, 11, 14, 16, 20, 27, 32, 33, 39}) t.set(slot, 0);
  t.set(1, 100);
  t.set(6, 20);
  t.set(18, 200);
  t.set(54, 256);
  t.set(55, 256);
}

void BM_Probe2dMtf(benchmark::State& state) {
  probe_table(analysis_parameter_table());
  quiet_console quiet;
  for (auto _ : state) benchmark::DoNotOptimize(probe2d_mtf(0.306f));
}

// make_probe_full on a built probe, then two bare own transforms of 256 x 256.
void BM_ProbeAndTwoBareTransforms(benchmark::State& state) {
  Param_cl t;
  probe_table(t);
  t.set(52, 25 / 0.306f);
  t.set(53, 25 / 0.306f);
  quiet_console quiet;
  probe_cl probe(t);
  std::vector<float> re(256 * 256), im(256 * 256);
  std::vector<float*> rr(256), ri(256);
  for (int i = 0; i < 256; ++i) rr[i] = re.data() + 256 * i, ri[i] = im.data() + 256 * i;
  for (auto _ : state) {
    probe.set_size(25 / 0.306, 25 / 0.306);
    probe.make_probe_full(0, 0);
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) rr[i][j] = probe.re[i][j], ri[i][j] = probe.im[i][j];
    fft2D(rr.data(), ri.data(), 256, 256, -1);
    fft2D(rr.data(), ri.data(), 256, 256, 1);
    benchmark::DoNotOptimize(re[5]);
  }
}

}  // namespace

BENCHMARK(BM_BareMtfLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MtfCurveNewGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MtfCurveSameGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProbeAndTwoBareTransforms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Probe2dMtf)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_MtfCurveNewGrid", "BM_BareMtfLoop", 1.3);
  reporter.add_ratio("BM_MtfCurveSameGrid", "BM_BareMtfLoop", 1.3);
  reporter.add_ratio("BM_Probe2dMtf", "BM_ProbeAndTwoBareTransforms", 1.5);
  return bench::run(argc, argv, reporter);
}
