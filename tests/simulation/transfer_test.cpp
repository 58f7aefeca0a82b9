// SPDX-License-Identifier: GPL-3.0-or-later
// Transfer images, sample-tilt ramp and detector rings of the probe.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>

#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"

namespace {

// A clean optics table: only what a test sets enters.
Param_cl optics(int n, float width) {
  Param_cl p;
  p.set(54, n);
  p.set(55, n);
  p.set(52, width);
  p.set(53, width);
  for (int slot : {1, 8, 14, 16, 20, 27, 32, 33, 39, 70, 72, 74, 76, 78, 105, 12, 13, 30, 31}) p.set(slot, 0);
  p.set(11, 0);   // inner aperture, mrad
  p.set(6, 20);   // outer aperture, mrad
  p.set(22, 20);  // objective aperture, mrad
  p.set(18, 200);
  return p;
}

std::unique_ptr<probe_cl> make(const Param_cl& p) {
  testing::internal::CaptureStdout();
  auto probe = std::make_unique<probe_cl>(p);
  testing::internal::GetCapturedStdout();
  return probe;
}

}  // namespace

TEST(Transfer, CtfShiftsAxesByHalfStepEachTime) {
  auto p = make(optics(32, 16));
  const float step = p->kxf[2] - p->kxf[1];
  const float k5 = p->kxf[5];
  p->make_ctf(0.f, 0, 0);
  for (int i = 0; i < 32; i++) {
    EXPECT_NE(p->kxf[i], 0.f);
    EXPECT_NE(p->kyf[i], 0.f);
    EXPECT_FLOAT_EQ(p->kx2[i], p->kx[i] * p->kx[i]);
  }
  EXPECT_FLOAT_EQ(p->kxf[5], k5 - step / 2);
  double w, h;
  p->get_size(w, h);
  EXPECT_DOUBLE_EQ(w, 32 / 16.0);
  EXPECT_STREQ(p->name, "CTF");
  p->set_size(16, 16);
  p->make_ctf(0.f, 0, 0);
  EXPECT_FLOAT_EQ(p->kxf[5], k5 - step);
}

TEST(Transfer, CtfOfDefocusIsSineOfPhaseRelativeToZeroFrequency) {
  Param_cl t = optics(32, 16);
  t.set(1, 500);
  auto p = make(t);
  p->make_ctf(0.f, 0, 0);
  // Worked out apart from the probe: relativistic wavelength at 200 kV and the half-step axes
  // (a - 1/2) / width with a the signed sample index.
  const double l = 12.3984244 / std::sqrt(200.0 * (200.0 + 2 * 510.99906));
  auto k2_of = [](int i, int j) {
    const double a = (i <= 16 ? i : i - 32) - 0.5, b = (j <= 16 ? j : j - 32) - 0.5;
    return (a * a + b * b) / (16.0 * 16.0);
  };
  auto chi = [&](int i, int j) { return M_PI * l * k2_of(i, j) * -500.0; };
  const double kobj2 = std::pow(0.020 / l, 2);
  // The reference sample (16, 16) is the Nyquist corner, outside the aperture: reference 0.
  ASSERT_GT(k2_of(16, 16), kobj2);
  int inside = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) {
      const double k2 = k2_of(i, j);
      if (k2 < 0.999 * kobj2) {
        inside++;
        EXPECT_NEAR(p->re[i][j], std::sin(chi(i, j)), 2e-4) << i << " " << j;
      } else if (k2 > 1.001 * kobj2) {
        EXPECT_EQ(p->re[i][j], 0.f);
      }
    }
  EXPECT_GT(inside, 10);
  // Envelopes only damp; squaring gives the square.
  auto q = make(t);
  q->make_ctf(0.f, 1, 1);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) EXPECT_LE(q->re[i][j], p->re[i][j] * p->re[i][j] + 1e-6);
  // An aperture over the Nyquist corner changes nothing inside: the phase stays referred to the
  // zero frequency, not to the corner sample.
  t.set(22, 40);
  auto wide = make(t);
  wide->make_ctf(0.f, 0, 0);
  EXPECT_NEAR(wide->re[16][16], std::sin(chi(16, 16)), 2e-4);
  EXPECT_NEAR(wide->re[3][5], std::sin(chi(3, 5)), 2e-4);
}

TEST(Transfer, JointChiOfZeroOffsetIsOneInsideAperture) {
  Param_cl t = optics(32, 16);
  t.set(1, 300);
  t.set(8, 1.2f);
  auto p = make(t);
  ASSERT_EQ(p->make_joint_chi(0, 30), 0);
  const double ko2 = std::pow(0.020 / p->lambda, 2);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) {
      const double k2 = double(p->kx2[i]) + p->ky2[j];
      EXPECT_FLOAT_EQ(p->re[i][j], k2 <= ko2 ? 1.f : 0.f);
      EXPECT_EQ(p->im[i][j], 0.f);
    }
  EXPECT_STREQ(p->name, "joint chi");
}

TEST(Transfer, DetectCollectsRingFractionAndChecksUnitarity) {
  Param_cl t = optics(64, 20);
  t.set(4, 0);   // ring inner, mrad
  t.set(5, 10);  // ring outer, mrad
  auto p = make(t);
  p->make_probe(0, 0);
  const double ko2 = std::pow(0.020 / p->lambda, 2), kr2 = std::pow(0.010 / p->lambda, 2);
  int in_aperture = 0, in_ring = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      const double k2 = double(p->kx2[i]) + p->ky2[j];
      in_aperture += k2 <= ko2;
      in_ring += k2 <= kr2;
    }
  EXPECT_EQ(p->detect(), 0);
  EXPECT_NEAR(p->get_signal(0), double(in_ring) / in_aperture, 1e-5);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) p->re[i][j] *= 0.9f, p->im[i][j] *= 0.9f;
  EXPECT_EQ(p->detect(), -1);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) p->re[i][j] *= 1.3f, p->im[i][j] *= 1.3f;
  EXPECT_EQ(p->detect(), 1);
}

TEST(Transfer, TiltRampMultipliesByPhaseOfPosition) {
  Param_cl t = optics(16, 8);
  t.set(12, 4);
  t.set(13, -2);
  auto p = make(t);
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) p->re[i][j] = 1.f, p->im[i][j] = 0.5f;
  p->tilt_ramp();
  const double tx = 4e-3 / p->lambda, ty = -2e-3 / p->lambda;
  for (int i : {0, 3, 15})
    for (int j : {0, 7, 12}) {
      const std::complex<double> want =
          std::complex<double>(1, 0.5) * std::polar(1.0, 6.2831854 * (tx * i * 0.5 + ty * j * 0.5));
      EXPECT_NEAR(p->re[i][j], want.real(), 1e-5);
      EXPECT_NEAR(p->im[i][j], want.imag(), 1e-5);
    }
}
