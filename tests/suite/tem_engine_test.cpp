// SPDX-License-Identifier: GPL-3.0-or-later
// The transmission grids of the TEM programs against the in-place transmission of the potential
// and against the closed form of a uniform potential; the plane-wave stepper against full steps and
// its real-space wave against the reciprocal one.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "simulation/multislice_kernel.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"
#include "suite/common/tem_engine.h"

namespace {

constexpr int kGrid = 64;
constexpr double kExtent = 12.0;  // angstrom

Param_cl optics() {
  Param_cl P = suite::cleared_table();
  P.set(18, 200);
  P.set(54, kGrid);
  P.set(55, kGrid);
  P.set(52, static_cast<float>(kExtent));
  P.set(53, static_cast<float>(kExtent));
  P.set(56, kGrid);
  return P;
}

// A real potential of the grid, filled by fill(i, j).
template <class Fill>
std::unique_ptr<potenziale> potential(Fill fill) {
  Param_cl P = optics();
  auto p = std::make_unique<potenziale>(P);
  p->set_size(kExtent, kExtent);
  for (int i = 0; i < kGrid; i++)
    for (int j = 0; j < kGrid; j++) p->re[i][j] = fill(i, j), p->im[i][j] = 0.f;
  return p;
}

}  // namespace

TEST(TemEngine, TransmissionGridsEqualTheInPlaceTransmission) {
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> v(0.f, 40.f);
  std::vector<std::unique_ptr<potenziale>> pots;
  pots.push_back(potential([&](int, int) { return v(gen); }));
  testing::internal::CaptureStdout();
  const std::vector<multislice::grid> grids = suite::transmission_grids(optics(), pots);
  probe_cl probe(optics());
  ASSERT_EQ(pots[0]->transmission(probe, 1), 0);
  testing::internal::GetCapturedStdout();
  const multislice::grid expected = multislice::grid::from(*pots[0]);
  ASSERT_EQ(grids.size(), 1u);
  ASSERT_EQ(grids[0].data.size(), expected.data.size());
  double worst = 0, largest = 0;
  for (size_t k = 0; k < expected.data.size(); k++) {
    worst = std::max(worst, std::fabs(double(grids[0].data[k]) - expected.data[k]));
    largest = std::max(largest, std::fabs(double(expected.data[k])));
  }
  EXPECT_GT(largest, 0.5);
  EXPECT_LT(worst, 2e-6);
}

TEST(TemEngine, UniformPotentialTransmitsItsPhaseEverywhere) {
  // phase = lambda gamma V: 200 kV gives lambda 0.0250793 A and gamma 1 + 200 / 510.999.
  const double V = 25.0, phase = 0.0250793 * (1 + 200 / 510.999) * V;
  std::vector<std::unique_ptr<potenziale>> pots;
  pots.push_back(potential([&](int, int) { return static_cast<float>(V); }));
  testing::internal::CaptureStdout();
  const std::vector<multislice::grid> grids = suite::transmission_grids(optics(), pots);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(grids[0].rows, kGrid);
  EXPECT_EQ(grids[0].cols, kGrid);
  for (size_t k = 0; k < grids[0].data.size(); k += 2) {
    ASSERT_NEAR(grids[0].data[k], std::cos(phase), 2e-5) << k / 2;
    ASSERT_NEAR(grids[0].data[k + 1], std::sin(phase), 2e-5) << k / 2;
  }
  // The potential itself is left as it was.
  EXPECT_FLOAT_EQ(pots[0]->re[5][7], static_cast<float>(V));
}

TEST(TemEngine, RunEqualsFullStepsFromAWaveOutsideTheBand) {
  // A loaded wave has content outside the band, so the first step must transform every row; the
  // later ones may skip the rows the band leaves empty without changing a value.
  const Param_cl P = optics();
  const double dz = 2.0;
  std::mt19937 gen(9);
  std::uniform_real_distribution<float> v(-1.f, 1.f);
  immagini start(kGrid, kGrid, 2);
  for (int i = 0; i < kGrid; i++)
    for (int j = 0; j < kGrid; j++) start.re[i][j] = v(gen), start.im[i][j] = v(gen);
  std::vector<std::unique_ptr<potenziale>> pots;
  pots.push_back(potential([&](int, int) { return 20.f + 20.f * v(gen); }));
  pots.push_back(potential([&](int i, int j) { return 10.f * static_cast<float>(std::cos(0.3 * i + 0.7 * j)); }));
  testing::internal::CaptureStdout();
  const std::vector<multislice::grid> t = suite::transmission_grids(P, pots);
  suite::tem_multislice ms(P, dz);
  probe_cl probe(P);
  propagatore prop(probe, dz);
  prop.make(probe);
  const multislice::kernel k(probe, prop);
  testing::internal::GetCapturedStdout();
  ms.load_real(start);
  multislice::wave w(k.size());
  std::memcpy(w.data(), ms.wave(), sizeof(fftwf_complex) * k.size());
  const std::vector<int> slices{0, 1, 1, 0};
  ms.run(t, slices);
  for (int s : slices) k.step(w.data(), t[static_cast<size_t>(s)], 0, 0, false);
  // The two paths transform with different plans, whose rounding depends on the vector code the
  // CPU offers: they agree within single-precision rounding of the largest value, not bit for bit.
  // Outside the band both are exactly zero (the band sets them, no transform rounds them).
  size_t outside = 0, stray = 0;
  double total = 0, largest = 0, worst = 0;
  for (size_t q = 0; q < k.size(); q++) {
    for (int c = 0; c < 2; c++) {
      largest = std::max(largest, std::fabs(double(w.data()[q][c])));
      worst = std::max(worst, std::fabs(double(ms.wave()[q][c]) - w.data()[q][c]));
    }
    const bool empty = w.data()[q][0] == 0.f && w.data()[q][1] == 0.f;
    outside += empty;
    stray += empty && (ms.wave()[q][0] != 0.f || ms.wave()[q][1] != 0.f);
    total += double(w.data()[q][0]) * w.data()[q][0] + double(w.data()[q][1]) * w.data()[q][1];
  }
  EXPECT_LT(worst, 1e-5 * largest) << "largest " << largest;
  EXPECT_EQ(stray, 0u);
  EXPECT_GT(outside, k.size() / 4);  // the band (2/3 of the Nyquist frequency) leaves rows empty
  EXPECT_GT(total, 0.01);

  // The real-space wave, kept or transformed in place, holds N^2 times the reciprocal power
  // (the negative-exponent transform is unscaled).
  immagini kept(kGrid, kGrid, 2), moved(kGrid, kGrid, 2);
  ms.real_wave(kept);
  ms.real_wave(moved, false);
  // Kept and in place are two plans (out of place and in place): equal within rounding.
  double power = 0, peak = 0, apart = 0;
  for (int i = 0; i < kGrid; i++)
    for (int j = 0; j < kGrid; j++) {
      power += double(kept.re[i][j]) * kept.re[i][j] + double(kept.im[i][j]) * kept.im[i][j];
      peak = std::max({peak, std::fabs(double(kept.re[i][j])), std::fabs(double(kept.im[i][j]))});
      apart = std::max({apart, std::fabs(double(kept.re[i][j]) - moved.re[i][j]),
                        std::fabs(double(kept.im[i][j]) - moved.im[i][j])});
    }
  EXPECT_GT(peak, 0);
  EXPECT_LT(apart, 1e-5 * peak) << "largest " << peak;
  EXPECT_NEAR(power / (total * kGrid * kGrid), 1.0, 1e-5);
}

// A weak pure-phase wave (8 x 5 A, 64 x 64) through a 20 mrad objective aperture under a disc of
// illumination of semi-angle theta: the unscattered beam of a tilt passes when the tilt lies in
// the aperture, so the image mean is the share of the disc inside it, min(1, (20 / theta)^2)
// (closed form; the scattered beams add 1e-3). Equal-weight rings once put 39 % of the weight on
// the rim: 0.86 at 20.0 mrad and 0.61 at 20.1.
TEST(TemEngine, PartialCoherenceWeighsTheIlluminationDiscByArea) {
  constexpr int n = 64;
  immagini wave(n, n, 2);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const double phase = 0.05 * std::cos(2 * M_PI * i / n);
      wave.re[i][j] = static_cast<float>(std::cos(phase));
      wave.im[i][j] = static_cast<float>(std::sin(phase));
    }
  suite::tem_imager imager(n, n, 8, 5, 200);
  imager.load_real(wave);
  suite::tem_lens lens;
  lens.aperture_mrad = 20;
  for (double theta : {19.9, 20.0, 20.1, 25.0, 40.0}) {
    suite::tem_coherence c;
    c.illumination_mrad = theta;
    const std::vector<float> image = imager.image(lens, c);
    double mean = 0;
    for (float v : image) mean += v;
    mean /= image.size();
    EXPECT_NEAR(mean, std::min(1.0, (20 / theta) * (20 / theta)), 0.012) << theta;
  }
}
