// SPDX-License-Identifier: GPL-3.0-or-later
// One lens, one phase: each aberration alone, read from the parameter table, through every builder
// (main, full, mask, polar, vector, contrast transfer, joint phase, aber_chi) against its closed form;
// and the coherence envelopes of the contrast transfer function against theirs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>

#include "simulation/aber_vector.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
using cplx = std::complex<double>;

// Relativistic wavelength at 200 kV, angstrom.
const double kLambda = 12.3984244 / std::sqrt(200.0 * (200.0 + 2 * 510.99906));

constexpr int kN = 32;
constexpr double kWidth = 16.0;  // frequency step 1/16 per angstrom, Nyquist 1 per angstrom

// Signed frequency index of sample i of n.
int signed_index(int i, int n) { return i <= n / 2 ? i : i - n; }

// W (angstrom) at beam angle theta and azimuth phi.
using path_form = std::function<double(double theta, double phi)>;

struct aberration_case {
  const char* name;
  int amplitude_slot;
  float amplitude;  // angstrom (mm for Cs and C5)
  int angle_slot;   // -1: none
  float angle_deg;
  path_form W;
};

// Each term written out as the lens convention states it; amplitudes chosen so that W reaches a
// few wavelengths at the 25 mrad aperture edge.
const aberration_case kCases[] = {
    {"defocus", 1, 240.f, -1, 0.f, [](double t, double) { return -240.0 * t * t / 2; }},
    {"two-fold", 14, 200.f, 15, 30.f,
     [](double t, double p) { return 200.0 * t * t / 2 * std::sin(2 * (p - 30 * kDeg)); }},
    {"coma", 27, 9000.f, 28, 60.f, [](double t, double p) { return 9000.0 * std::pow(t, 3) / 2 * std::cos(p - 60 * kDeg); }},
    {"three-fold", 16, 14000.f, 17, -25.f,
     [](double t, double p) { return 14000.0 * std::pow(t, 3) / 3 * std::sin(3 * (p + 25 * kDeg)); }},
    {"Cs", 8, 0.08f, -1, 0.f, [](double t, double) { return 0.08e7 * std::pow(t, 4) / 4; }},
    {"star", 70, 7e5f, 71, 40.f, [](double t, double p) { return 7e5 * std::pow(t, 4) / 4 * std::cos(2 * (p - 40 * kDeg)); }},
    {"four-fold", 72, 7e5f, 73, 10.f,
     [](double t, double p) { return 7e5 * std::pow(t, 4) / 4 * std::cos(4 * (p - 10 * kDeg)); }},
    {"fourth-order coma", 74, 4e7f, 75, 100.f,
     [](double t, double p) { return 4e7 * std::pow(t, 5) / 5 * std::cos(p - 100 * kDeg); }},
    {"three-lobe", 76, 4e7f, 77, 15.f,
     [](double t, double p) { return 4e7 * std::pow(t, 5) / 5 * std::cos(3 * (p - 15 * kDeg)); }},
    {"five-fold", 78, 4e7f, 79, -50.f,
     [](double t, double p) { return 4e7 * std::pow(t, 5) / 5 * std::cos(5 * (p + 50 * kDeg)); }},
    // C5 stays in mm like Cs: 180 mm is 1.8e9 angstrom.
    {"C5", 39, 180.f, -1, 0.f, [](double t, double) { return 1.8e9 * std::pow(t, 6) / 6; }},
    {"C52", 80, 1.8e9f, 81, 20.f, [](double t, double p) { return 1.8e9 * std::pow(t, 6) / 6 * std::cos(2 * (p - 20 * kDeg)); }},
    {"C54", 82, 1.8e9f, 83, 70.f, [](double t, double p) { return 1.8e9 * std::pow(t, 6) / 6 * std::cos(4 * (p - 70 * kDeg)); }},
    {"C56", 84, 1.8e9f, 85, 5.f, [](double t, double p) { return 1.8e9 * std::pow(t, 6) / 6 * std::cos(6 * (p - 5 * kDeg)); }},
};

// A table with no aberration, no spread, no vortex and no shift; apertures 25 mrad.
Param_cl clean_table() {
  Param_cl p;
  p.set(54, kN);
  p.set(55, kN);
  p.set(52, float(kWidth));
  p.set(53, float(kWidth));
  for (int e = 0; e < aber_order_entries; e++) p.set(aber_slot_order[e].slot, 0.f);
  for (int slot : {11, 12, 13, 20, 30, 31, 32, 33, 105}) p.set(slot, 0.f);
  p.set(6, 25.f);
  p.set(22, 25.f);
  p.set(18, 200.f);
  return p;
}

std::unique_ptr<probe_cl> quiet_probe(const Param_cl& p) {
  testing::internal::CaptureStdout();
  auto probe = std::make_unique<probe_cl>(p);
  testing::internal::GetCapturedStdout();
  return probe;
}

double phase(const aberration_case& c, double kx, double ky) {
  const double t = kLambda * std::hypot(kx, ky);
  return 2 * kPi / kLambda * c.W(t, std::atan2(ky, kx));
}

// Largest deviation of a built wave (probe at (0, 0)) from exp(i (ramp - chi)), with the ramp of the
// window centre pi (a + b); counts the samples compared.
double wave_deviation(const probe_cl& p, const aberration_case& c, int& compared) {
  double worst = 0;
  compared = 0;
  for (int i = 0; i < kN; i++)
    for (int j = 0; j < kN; j++) {
      const cplx v(p.re[i][j], p.im[i][j]);
      if (std::abs(v) == 0) continue;
      const int a = signed_index(i, kN), b = signed_index(j, kN);
      const double expected = kPi * (a + b) - phase(c, a / kWidth, b / kWidth);
      worst = std::max(worst, std::abs(std::arg(v * std::polar(1.0, -expected))));
      compared++;
    }
  return worst;
}

}  // namespace

TEST(LensConvention, EachAberrationGivesItsClosedFormInEveryBuilder) {
  for (const aberration_case& c : kCases) {
    SCOPED_TRACE(c.name);
    Param_cl table = clean_table();
    table.set(c.amplitude_slot, c.amplitude);
    if (c.angle_slot >= 0) table.set(c.angle_slot, c.angle_deg);
    auto p = quiet_probe(table);

    immagini everywhere(kN, kN, 1);
    for (int i = 0; i < kN; i++)
      for (int j = 0; j < kN; j++) everywhere.re[i][j] = 1.f;
    const std::pair<const char*, std::function<void()>> builders[] = {
        {"main", [&] { p->make_probe(0, 0); }},
        {"full", [&] { p->make_probe_full(0, 0); }},
        {"mask", [&] { p->make_probe_mask(everywhere, 0, 0); }},
        {"polar", [&] { p->make_probe_polar(0, 0); }},
        {"vector", [&] { p->make_probe_vector(0, 0); }},
    };
    for (const auto& [name, build] : builders) {
      p->set_size(kWidth, kWidth);
      build();
      int compared = 0;
      EXPECT_LT(wave_deviation(*p, c, compared), 2e-3) << name;
      EXPECT_GT(compared, 600) << name;
    }

    // aber_chi of the probe's vector is W itself.
    for (double phi : {0.3, 2.0, -2.6}) {
      const double t = 0.02;
      EXPECT_NEAR(aber_chi(p->aber_vector, t * std::cos(phi), t * std::sin(phi)), c.W(t, phi),
                  1e-5 * std::abs(c.W(t, phi)) + 1e-9);
    }

    // Joint phase of k and k - g, both inside the aperture: cos(chi(k) - chi(k - g)).
    p->set_size(kWidth, kWidth);
    const double g = 0.25, g_dir = 35 * kDeg;
    p->make_joint_chi(g, 35);
    int joint = 0;
    for (int i = 0; i < kN; i++)
      for (int j = 0; j < kN; j++) {
        const double kx = signed_index(i, kN) / kWidth, ky = signed_index(j, kN) / kWidth;
        const double kmax = 0.025 / kLambda;
        if (std::hypot(kx, ky) > 0.99 * kmax || std::hypot(kx - g * std::cos(g_dir), ky - g * std::sin(g_dir)) > 0.99 * kmax)
          continue;
        const double want = std::cos(phase(c, kx, ky) - phase(c, kx - g * std::cos(g_dir), ky - g * std::sin(g_dir)));
        EXPECT_NEAR(p->re[i][j], want, 2e-3) << i << " " << j;
        joint++;
      }
    EXPECT_GT(joint, 400);

    // The contrast transfer image with any other mode holds the phase itself on half-step axes; its
    // reference sample (the Nyquist corner) lies outside the objective aperture, so it is 0.
    auto ctf = quiet_probe(table);
    ctf->make_ctf(0.f, -1, 0);
    int inside = 0;
    for (int i = 0; i < kN; i++)
      for (int j = 0; j < kN; j++) {
        const double kx = (signed_index(i, kN) - 0.5) / kWidth, ky = (signed_index(j, kN) - 0.5) / kWidth;
        if (std::hypot(kx, ky) > 0.99 * 0.025 / kLambda) continue;
        EXPECT_NEAR(ctf->re[i][j], phase(c, kx, ky), 2e-3 + 2e-6 * std::abs(phase(c, kx, ky))) << i << " " << j;
        inside++;
      }
    EXPECT_GT(inside, 600);
  }
}

TEST(LensConvention, VectorHoldsTheCoefficientsAsTheHeaderNumbersThem) {
  Param_cl table = clean_table();
  table.set(1, 400.f);
  table.set(8, 0.5f);
  table.set(39, 2.f);  // C5 in mm, like Cs
  float v[aber_vector_size];
  table.fill_aber_vector(v, 0);
  EXPECT_FLOAT_EQ(v[11], 400.f);
  EXPECT_FLOAT_EQ(v[18], 5e6f);
  EXPECT_FLOAT_EQ(v[35], 2e7f);
  // The answer files of the outside programs keep C5 in mm.
  EXPECT_EQ(table.aber_polar(17, 1.f), 2.f);
  EXPECT_EQ(table.aber_cartesian(17), 2.f);
}

// Coherence envelopes: the ratio of the damped to the undamped transfer function at every sample is
// Et Es, Et = exp(-(pi^2 / 2) lambda^2 spread^2 k^4), Es = exp(-(pi alpha / lambda)^2 |grad W|^2).
TEST(LensConvention, CtfEnvelopesFollowTheGradientOfTheSamePhase) {
  // The closed forms used below, checked against numbers worked out by hand: 200 kV, Cs 1.3 mm,
  // defocus 700 A, alpha 0.5 mrad; spread 50 A.
  auto Es_round = [](double k, double Cs, double df, double alpha) {
    return std::exp(-std::pow(kPi * alpha * (Cs * kLambda * kLambda * k * k * k - df * k), 2));
  };
  auto Et = [](double k, double spread) {
    return std::exp(-0.5 * kPi * kPi * kLambda * kLambda * spread * spread * std::pow(k, 4));
  };
  EXPECT_NEAR(Es_round(0.29259, 1.3e7, 700, 5e-4), 1.0, 1e-6);
  EXPECT_NEAR(Es_round(0.5, 1.3e7, 700, 5e-4), 0.3281, 0.003);
  EXPECT_NEAR(Et(0.5, 50), 0.6157, 0.0006);

  struct envelope_case {
    const char* name;
    float df, Cs_mm, astig2, alpha_mrad, spread;
    std::function<double(double kx, double ky)> envelope;
  } cases[] = {
      {"defocus and Cs", 700.f, 1.3f, 0.f, 0.5f, 0.f,
       [&](double kx, double ky) { return Es_round(std::hypot(kx, ky), 1.3e7, 700, 5e-4); }},
      {"with spread", 700.f, 1.3f, 0.f, 0.5f, 50.f,
       [&](double kx, double ky) { return Es_round(std::hypot(kx, ky), 1.3e7, 700, 5e-4) * Et(std::hypot(kx, ky), 50); }},
      // Two-fold astigmatism alone: |grad W| = A theta in every direction.
      {"two-fold", 0.f, 0.f, 300.f, 1.f, 0.f,
       [&](double kx, double ky) { return std::exp(-std::pow(kPi * 1e-3 * 300 * std::hypot(kx, ky), 2)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Param_cl table = clean_table();
    table.set(54, 64);
    table.set(55, 64);
    table.set(52, 32);
    table.set(53, 32);
    table.set(1, c.df);
    table.set(8, c.Cs_mm);
    table.set(14, c.astig2);
    table.set(15, 20.f);
    table.set(6, c.alpha_mrad);
    table.set(20, c.spread);
    table.set(22, 40.f);
    auto plain = quiet_probe(table), damped = quiet_probe(table);
    plain->make_ctf(0.f, 0, 0);
    damped->make_ctf(0.f, 1, 0);
    int compared = 0;
    for (int i = 0; i < 64; i++)
      for (int j = 0; j < 64; j++) {
        if (std::abs(plain->re[i][j]) < 0.2) continue;
        const double kx = (signed_index(i, 64) - 0.5) / 32, ky = (signed_index(j, 64) - 0.5) / 32;
        EXPECT_NEAR(damped->re[i][j] / plain->re[i][j], c.envelope(kx, ky), 2e-3) << i << " " << j;
        compared++;
      }
    EXPECT_GT(compared, 500);
  }
}
