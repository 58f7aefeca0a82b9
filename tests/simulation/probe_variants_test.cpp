// SPDX-License-Identifier: GPL-3.0-or-later
// Probe wave variants against the main builder: defocus sign, vortex charge, mask and phase profile.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "profile/profili.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"

namespace {

Param_cl optics(float defocus, int charge = 0) {
  Param_cl p;
  p.set(54, 32);
  p.set(55, 32);
  p.set(52, 16);
  p.set(53, 16);
  for (int slot : {8, 14, 16, 20, 27, 32, 33, 39, 70, 72, 74, 76, 78, 11, 12, 13, 30, 31}) p.set(slot, 0);
  p.set(1, defocus);
  p.set(105, charge);
  p.set(6, 25);
  p.set(18, 200);
  return p;
}

std::unique_ptr<probe_cl> make(const Param_cl& p) {
  testing::internal::CaptureStdout();
  auto probe = std::make_unique<probe_cl>(p);
  testing::internal::GetCapturedStdout();
  return probe;
}

using wave = std::vector<std::complex<float>>;
wave samples(const probe_cl& p) {
  wave w;
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) w.emplace_back(p.re[i][j], p.im[i][j]);
  return w;
}

double max_diff(const wave& a, const wave& b) {
  double d = 0;
  for (size_t n = 0; n < a.size(); n++) d = std::max(d, double(std::abs(a[n] - b[n])));
  return d;
}

wave conj(wave w) {
  for (auto& v : w) v = std::conj(v);
  return w;
}

}  // namespace

TEST(ProbeVariants, DefocusOnlyAgreesWithMainBuilder) {
  auto p = make(optics(400));
  p->make_probe(0, 0);
  const wave main = samples(*p);
  p->set_size(16, 16);  // every build leaves the extents as samples / width
  ASSERT_EQ(p->make_probe_full(0, 0), 0);
  EXPECT_LT(max_diff(samples(*p), main), 1e-5);
  immagini ones(32, 32, 1);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) ones.re[i][j] = 1.f;
  p->set_size(16, 16);
  ASSERT_EQ(p->make_probe_mask(ones, 0, 0), 0);
  EXPECT_LT(max_diff(samples(*p), main), 1e-5);
  p->set_size(16, 16);
  // One lens convention: the polar and vector builders give the same wave, not its conjugate.
  ASSERT_EQ(p->make_probe_polar(0, 0), 0);
  EXPECT_LT(max_diff(samples(*p), main), 1e-5);
  EXPECT_GT(max_diff(samples(*p), conj(main)), 0.01);  // samples are about 0.036 in modulus
  auto v = make(optics(400));  // fresh aberration vector from the table
  ASSERT_EQ(v->make_probe_vector(0, 0), 0);
  EXPECT_LT(max_diff(samples(*v), main), 1e-5);
  EXPECT_STREQ(v->name, "probe");
  EXPECT_FLOAT_EQ(v->centre[0], 17.5f);
}

// Every builder winds a vortex of charge q as exp(-i q phi), phi = atan2(ky, kx), the sense of
// make_probe (the full builder once wound +1 for charge 1 and ignored other charges).
TEST(ProbeVariants, VortexChargesWindAlikeInEveryBuilder) {
  using builder = int (probe_cl::*)(double, double);
  const builder builders[] = {&probe_cl::make_probe, &probe_cl::make_probe_full, &probe_cl::make_probe_polar};
  for (builder build : builders)
    for (int q : {1, 2, -1}) {
      auto plain = make(optics(0, 0));
      auto vortex = make(optics(0, q));
      ((*plain).*build)(0, 0);
      ((*vortex).*build)(0, 0);
      for (int i : {1, 3, 30})
        for (int j : {2, 29}) {
          const std::complex<double> a(plain->re[i][j], plain->im[i][j]), b(vortex->re[i][j], vortex->im[i][j]);
          const double phi = std::atan2((j <= 16 ? j : j - 32) / 16.0, (i <= 16 ? i : i - 32) / 16.0);
          ASSERT_GT(std::abs(a), 0);
          EXPECT_NEAR(std::arg(b / a * std::polar(1.0, q * phi)), 0.0, 1e-4) << q << " " << i << " " << j;
        }
    }
}

TEST(ProbeVariants, ZeroMaskGivesZeroWaveAndZeroProfileGivesUnitWave) {
  auto p = make(optics(200));
  immagini zero(32, 32, 1);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) zero.re[i][j] = 0.f;
  p->make_probe_mask(zero, 0, 0);
  for (const auto& v : samples(*p)) EXPECT_EQ(std::abs(v), 0.f);

  profili flat;
  flat.init_uniform(50, 0.05, 0.0);
  p->set_size(16, 16);
  ASSERT_EQ(p->make_probe_profile(flat, 0, 0), 0);
  EXPECT_STREQ(p->name, "probe sp");
  const double ko2 = std::pow(0.025 / p->lambda, 2);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) {
      const bool inside = double(p->kx2[i]) + p->ky2[j] <= ko2;
      EXPECT_EQ(p->re[i][j], inside ? 1.f : 0.f);
      EXPECT_EQ(p->im[i][j], 0.f);
    }
}

TEST(ProbeVariants, DefocusSpreadDampsHighFrequencies) {
  Param_cl t = optics(0);
  t.set(20, 40);
  auto p = make(t);
  p->make_probe_full(0, 0);
  // Amplitude ratio between two samples follows exp(-pi^2/2 lambda^2 spread^2 (k1^4 - k2^4)).
  const int i1 = 1, i2 = 6;
  const double k1 = p->kx2[i1], k2 = p->kx2[i2], l = p->lambda;
  const double ratio = std::abs(std::complex<float>(p->re[i2][0], p->im[i2][0])) /
                       std::abs(std::complex<float>(p->re[i1][0], p->im[i1][0]));
  EXPECT_NEAR(ratio, std::exp(-4.934802346346645 * l * l * 1600 * (k2 * k2 - k1 * k1)), 1e-4);
  EXPECT_LT(ratio, 0.999);
}
