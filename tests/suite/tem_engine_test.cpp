// SPDX-License-Identifier: GPL-3.0-or-later
// The transmission grids of the TEM programs against the in-place transmission of the potential
// and against the closed form of a uniform potential.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "simulation/multislice_kernel.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"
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
