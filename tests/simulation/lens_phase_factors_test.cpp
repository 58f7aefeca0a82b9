// SPDX-License-Identifier: GPL-3.0-or-later
// exp(-i chi) of a row of beam angles from the vectorised polynomial form against cos and sin of the
// phase from the term-by-term path length, with every aberration switched on at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "simulation/lens_aberrations.h"

namespace {

TEST(LensPhaseFactors, MatchThePathLengthForEveryTermAndRowLength) {
  lens_aberrations lens;
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> amplitude(-2e4, 2e4), angle(-3.2, 3.2);
  for (int t = 0; t < lens_term_count; t++) lens.set_from_table(static_cast<lens_term>(t), amplitude(gen), angle(gen));
  lens.set_from_table(C30, 1.2e7, 0.0);   // Cs 1.2 mm
  lens.set_from_table(C50, -3.0e7, 0.0);  // C5 -3 mm
  const double lambda = 0.0251, to_phase = 6.283185307179586 / lambda;
  std::uniform_real_distribution<double> theta(-0.06, 0.06), extra_phase(-40.0, 40.0);
  for (int count : {1, 3, 4, 5, 8, 13, 64}) {
    for (bool with_extra : {false, true}) {
      const double thx = theta(gen);
      std::vector<double> thy(count), extra(count);
      for (int k = 0; k < count; k++) thy[k] = theta(gen), extra[k] = extra_phase(gen);
      thy[0] = 0.0;  // on the axis through the centre
      std::vector<float> c(count), ms(count);
      lens_phase_factors(lens, to_phase, thx, thy.data(), with_extra ? extra.data() : nullptr, count, c.data(),
                         ms.data());
      for (int k = 0; k < count; k++) {
        const double chi = to_phase * lens.path(thx, thy[k]) + (with_extra ? extra[k] : 0.0);
        // The phases reach thousands of radians; what counts is the factor to single precision.
        EXPECT_NEAR(c[k], std::cos(chi), 2e-6) << "count " << count << " sample " << k << " chi " << chi;
        EXPECT_NEAR(ms[k], -std::sin(chi), 2e-6) << "count " << count << " sample " << k << " chi " << chi;
      }
    }
  }
}

TEST(LensPhaseFactors, QuadrantEdgesAndTheCentre) {
  // Defocus df = 1000 alone: chi = -df theta^2 / 2 (to_phase 1) is put at and just beside -k pi/4,
  // where the reduction changes quadrant.
  lens_aberrations lens;
  lens.set_from_table(C10, 1000.0, 0.0);
  const double to_phase = 1.0;
  std::vector<double> thy;
  std::vector<double> want;
  for (int k = 0; k <= 16; k++) {
    const double magnitude = k * 3.14159265358979323846 / 4 + (k % 3 - 1) * 1e-9;
    const double th = std::sqrt(std::max(0.0, 2.0 * magnitude / 1000.0));
    thy.push_back(th);
    want.push_back(to_phase * lens.path(0.0, th));
  }
  std::vector<float> c(thy.size()), ms(thy.size());
  lens_phase_factors(lens, to_phase, 0.0, thy.data(), nullptr, static_cast<int>(thy.size()), c.data(), ms.data());
  for (size_t k = 0; k < thy.size(); k++) {
    EXPECT_NEAR(c[k], std::cos(want[k]), 1e-6) << want[k];
    EXPECT_NEAR(ms[k], -std::sin(want[k]), 1e-6) << want[k];
    EXPECT_NEAR(double(c[k]) * c[k] + double(ms[k]) * ms[k], 1.0, 1e-6);
  }
  EXPECT_FLOAT_EQ(c[0], 1.f);  // theta 0: no phase
}

}  // namespace
