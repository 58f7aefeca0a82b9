// SPDX-License-Identifier: GPL-3.0-or-later
// The partially coherent TEM image at 256 x 256 (the image program's mode 1): a defocus spread
// sampled at 25 defocus values and a disc of 7 illumination tilts, 175 transforms in all, against
// a bare FFTW loop of the same 175 transforms planned with FFTW_MEASURE on one thread. Prints the
// ratio image / bare (limit 1 / 0.7 = 1.43).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <random>

#include "bench/bare_fftw.h"
#include "image/immagini.h"
#include "simulation/param_cl.h"
#include "suite/common/tem_engine.h"

namespace {

constexpr int kSize = 256;
constexpr double kPixel = 0.2;  // angstrom
constexpr double kSpread = 40, kIllumination = 0.6;  // angstrom, mrad

suite::tem_coherence coherence() {
  suite::tem_coherence c;
  c.spread = kSpread;
  c.illumination_mrad = kIllumination;
  return c;
}

int transform_count() {
  std::vector<double> offsets, weights;
  suite::defocus_samples(coherence(), offsets, weights);
  const double lambda = 0.025079;  // 200 kV
  const auto tilts = suite::illumination_tilts(kIllumination * 1e-3 / lambda, 1.0 / (kSize * kPixel));
  return static_cast<int>(offsets.size() * tilts.size());
}

void BM_BareFftwImageLoop(benchmark::State& state) {
  const int n = transform_count();
  bench::bare_transform forward(kSize, kSize, FFTW_FORWARD, 1);
  fftwf_complex* data = forward.data();
  for (auto _ : state) {
    for (int t = 0; t < n; t++) forward.execute_on(data);
    benchmark::DoNotOptimize(data[0][0]);
  }
  state.counters["transforms"] = n;
}

void BM_TemImageMode1(benchmark::State& state) {
  immagini wave(kSize, kSize, 2);
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> phase(-0.1f, 0.1f);
  for (int i = 0; i < kSize; i++)
    for (int j = 0; j < kSize; j++) {
      const float p = phase(gen);
      wave.re[i][j] = std::cos(p), wave.im[i][j] = std::sin(p);
    }
  suite::tem_imager imager(kSize, kSize, kSize * kPixel, kSize * kPixel, 200, 1);
  imager.load_real(wave);
  Param_cl P = suite::cleared_table();
  P.set(8, 1.2f);
  P.set(1, 600);
  suite::tem_lens lens;
  lens.lens = lens_from_table(P);
  lens.aperture_mrad = 25;
  const suite::tem_coherence c = coherence();
  for (auto _ : state) {
    auto image = imager.image(lens, c);
    benchmark::DoNotOptimize(image.data());
  }
  state.counters["transforms"] = transform_count();
}

}  // namespace

BENCHMARK(BM_BareFftwImageLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TemImageMode1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_TemImageMode1", "BM_BareFftwImageLoop", 1 / 0.7);
  return bench::run(argc, argv, reporter);
}
