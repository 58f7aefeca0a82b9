// SPDX-License-Identifier: GPL-3.0-or-later
// Aberration accessors, the aberration vector and its phase against the textbook defocus-Cs formula.
#include "simulation/aber_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulation/param_cl.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Param_cl no_aberrations() {
  Param_cl p;
  for (int e = 0; e < aber_order_entries; e++) p.set(aber_slot_order[e].slot, 0.f);
  return p;
}

TEST(AberVector, DefaultTableGivesDefocusAndCsOnly) {
  const Param_cl p;  // defocus 400, Cs 0.5 mm, C5 50 mm, every directional aberration 0
  float v[aber_vector_size];
  testing::internal::CaptureStdout();
  p.fill_aber_vector(v, 1);
  const std::string listing = testing::internal::GetCapturedStdout();
  // Numbered like the image header: 11 the defocus, 18 Cs and 35 C5 (held in mm) in angstrom.
  EXPECT_NEAR(v[11], 400.f, 1e-3f);
  EXPECT_NEAR(v[18], 5e6f, 1.f);
  EXPECT_NEAR(v[35], 5e8f, 100.f);
  for (int i = 0; i < aber_vector_size; i++) {
    if (i != 11 && i != 18 && i != 35) {
      EXPECT_EQ(v[i], 0.f) << "index " << i;
    }
  }
  EXPECT_EQ(listing.rfind("[0] 11 4.000000e+02\n", 0), 0u) << listing;
  EXPECT_NE(listing.find("[24] 56 "), std::string::npos);
}

TEST(AberVector, AccessorsFollowTheSlotOrder) {
  Param_cl p = no_aberrations();
  p.set(14, 10.f);  // C12 amplitude
  p.set(15, 90.f);  // C12 angle
  EXPECT_NEAR(p.aber_polar(0, 1.f), 1e-6f, 1e-12f);      // 10 cos(90 - 90) 1e-7
  EXPECT_NEAR(p.aber_polar(1, 1.f), 0.f, 1e-12f);        // 10 sin(0) 1e-7
  EXPECT_NEAR(p.aber_cartesian(0), 0.f, 1e-12f);         // 10 cos 90 1e-7
  EXPECT_NEAR(p.aber_cartesian(1), 1e-6f, 1e-12f);       // 10 sin 90 1e-7
  EXPECT_EQ(p.aber_slot_value(2), 90.f);

  p.set(84, 20.f);
  p.set(85, 30.f);
  EXPECT_NEAR(p.aber_cartesian(23), 20 * 0.5 * 1e-7, 1e-12);  // C56b: slot 84 sin(slot 85)
  EXPECT_NEAR(p.aber_cartesian(22), 20 * std::cos(kPi / 6) * 1e-7, 1e-12);

  p.set(27, 4.f);  // coma: factor 3, offset +135
  p.set(28, 10.f);
  EXPECT_NEAR(p.aber_polar(2, -1.f), -3 * 4 * std::cos(145 * kPi / 180) * 1e-7, 1e-12);
  p.set(78, 2.f);  // C45: factor -1, offset +132
  p.set(79, 8.f);
  EXPECT_NEAR(p.aber_polar(16, 1.f), -2 * std::sin(140 * kPi / 180) * 1e-7, 1e-12);

  p.set(1, 250.f);
  p.set(8, 1.3f);
  p.set(39, 7.f);
  EXPECT_NEAR(p.aber_polar(-1, 1.f), 2.5e-5f, 1e-11f);
  EXPECT_EQ(p.aber_polar(6, -1.f), -1.3f);  // C30 in mm, no scaling
  EXPECT_EQ(p.aber_cartesian(6), 1.3f);
  EXPECT_EQ(p.aber_polar(17, 1.f), 7.f);  // C50 in mm like C30
  EXPECT_EQ(p.aber_cartesian(17), 7.f);
  EXPECT_EQ(p.aber_polar(24, 1.f), 0.f);
  EXPECT_EQ(p.aber_polar(-2, 1.f), 0.f);
  EXPECT_EQ(p.aber_cartesian(24), 0.f);
  EXPECT_EQ(p.aber_slot_value(25), 0.f);
  EXPECT_STREQ(aber_names[6], "C30");
  EXPECT_STREQ(aber_names[23], "C56b");
}

TEST(AberChi, VanishesOnAxis) {
  Param_cl p;
  for (int e = 0; e < aber_order_entries; e++) p.set(aber_slot_order[e].slot, 100.f + e);
  float v[aber_vector_size];
  p.fill_aber_vector(v, 0);
  EXPECT_EQ(aber_chi(v, 0.0, 0.0), 0.0);
}

// sin of the phase vanishes where the textbook defocus-Cs phase pi lambda k^2 (Cs lambda^2 k^2 / 2 - df)
// is a multiple of pi; at 200 kV, Cs 1.3 mm and defocus 700 A the first are known.
TEST(AberChi, DefocusAndCsMatchTheTextbookZeros) {
  Param_cl p = no_aberrations();
  p.set(18, 200.f);
  p.set(8, 1.3f);
  p.set(1, 700.f);
  float v[aber_vector_size];
  p.fill_aber_vector(v, 0);
  const double lambda = 12.3984244 / std::sqrt(200.0 * (200.0 + 1021.99812));
  auto phase = [&](double k, double azimuth) {
    return 2 * kPi / lambda * aber_chi(v, lambda * k * std::cos(azimuth), lambda * k * std::sin(azimuth));
  };
  for (double k : {0.1, 0.3, 0.5}) {
    const double textbook = kPi * lambda * k * k * (0.5 * 1.3e7 * lambda * lambda * k * k - 700.0);
    EXPECT_NEAR(phase(k, 0.7), textbook, 1e-3 * std::abs(textbook)) << "k " << k;
  }
  // Zeros of sin(phase) by bisection in brackets around each expected crossing.
  for (double expected : {0.41379, 0.46509, 0.49942, 0.52620}) {
    double lo = expected - 0.004, hi = expected + 0.004;
    const double s_lo = std::sin(phase(lo, 0.0));
    ASSERT_LT(s_lo * std::sin(phase(hi, 0.0)), 0.0) << expected;
    for (int it = 0; it < 60; it++) {
      const double mid = 0.5 * (lo + hi);
      (std::sin(phase(mid, 0.0)) * s_lo > 0 ? lo : hi) = mid;
    }
    EXPECT_NEAR(lo, expected, 1e-4);
  }
}

// A single directional coefficient of azimuthal order m gives a phase with m-fold symmetry:
// invariant under a turn by 2 pi / m and not under the half of it.
TEST(AberChi, SingleCoefficientHasTheSymmetryOfItsOrder) {
  struct {
    int index;
    int order;
  } cases[] = {{12, 2}, {13, 2}, {36, 1}, {38, 3}, {39, 3}, {40, 2}, {42, 4}, {43, 4}, {44, 1},
               {46, 3}, {48, 5}, {49, 5}, {51, 2}, {53, 4}, {55, 6}, {56, 6}};
  const double th = 0.02;
  for (const auto& c : cases) {
    std::vector<float> v(aber_vector_size, 0.f);
    v[c.index] = 1e4f;
    const double turn = 2 * kPi / c.order;
    double peak = 0;
    for (int a = 0; a < 24; a++) {
      const double phi = 0.13 + a * kPi / 12;
      const double here = aber_chi(v.data(), th * std::cos(phi), th * std::sin(phi));
      const double turned = aber_chi(v.data(), th * std::cos(phi + turn), th * std::sin(phi + turn));
      EXPECT_NEAR(turned, here, 1e-9 * std::max(1.0, std::abs(here))) << "index " << c.index;
      peak = std::max(peak, std::abs(here));
    }
    EXPECT_GT(peak, 0.0);
    // Odd orders change sign under half a turn, even orders m change sign under a turn by pi / m.
    const double phi = 0.4;
    const double a = aber_chi(v.data(), th * std::cos(phi), th * std::sin(phi));
    const double b = aber_chi(v.data(), th * std::cos(phi + turn / 2), th * std::sin(phi + turn / 2));
    EXPECT_NEAR(a, -b, 1e-9 * std::abs(a)) << "index " << c.index;
    EXPECT_GT(std::abs(a), 1e-3 * peak) << "index " << c.index;
  }
  // Round coefficients (defocus, C30, C50) do not depend on the azimuth.
  for (int index : {11, 18, 35}) {
    std::vector<float> v(aber_vector_size, 0.f);
    v[index] = 1e5f;
    EXPECT_NEAR(aber_chi(v.data(), th, 0.0), aber_chi(v.data(), th * std::cos(1.1), th * std::sin(1.1)), 1e-9);
  }
}

}  // namespace
