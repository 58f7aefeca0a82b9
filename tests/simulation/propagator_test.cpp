// SPDX-License-Identifier: GPL-3.0-or-later
// The slice propagator: identity at zero thickness, strict band limit, factor lengths, unit modulus.
#include "simulation/propagatore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/random.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"

namespace {

// Builds a parameter table with only the grid slots set; the first test shows that slots 54 and 55
// become the propagator's nx and ny.
Param_cl grid_table(int rows, int columns, float width_x, float width_y) {
  Param_cl p;
  p.set(54, rows);
  p.set(55, columns);
  p.set(52, width_x);
  p.set(53, width_y);
  return p;
}

// The seed is taken by value and advanced through its pointer, so the same seed always gives the
// same wave, with real and imaginary parts drawn in turn.
void fill_random(probe_cl& p, unsigned seed) {
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) {
      p.re[i][j] = static_cast<float>(rand_gauss(&seed));
      p.im[i][j] = static_cast<float>(rand_gauss(&seed));
    }
}

// Sums |psi|^2 in double over the samples strictly inside k2max only, so a wave whose outside
// samples were cleared compares like with like.
double intensity_inside(const probe_cl& p) {
  double s = 0;
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++)
      if (p.kx2[i] + p.ky2[j] < p.k2max) s += double(p.re[i][j]) * p.re[i][j] + double(p.im[i][j]) * p.im[i][j];
  return s;
}

}  // namespace

TEST(Propagator, ZeroThicknessKeepsWaveInsideBandAndClearsOutside) {
  testing::internal::CaptureStdout();
  probe_cl p(grid_table(32, 16, 20.f, 12.f));
  testing::internal::GetCapturedStdout();
  fill_random(p, 7);
  // A copy is kept because apply changes the wave in place.
  const immagini before(p);
  propagatore prop(p, 0.0);
  ASSERT_EQ(prop.nx, 32);
  ASSERT_EQ(prop.ny, 16);
  // Every test calls make on the wave before apply.
  prop.make(p);
  prop.apply(p);
  int inside = 0, outside = 0;
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) {
      if (p.kx2[i] + p.ky2[j] < p.k2max) {
        inside++;
        EXPECT_FLOAT_EQ(p.re[i][j], before.re[i][j]);
        EXPECT_FLOAT_EQ(p.im[i][j], before.im[i][j]);
      } else {
        outside++;
        EXPECT_EQ(p.re[i][j], 0.f);
        EXPECT_EQ(p.im[i][j], 0.f);
      }
    }
  // Both counts must be non-zero, or one branch of the check would pass without testing anything.
  EXPECT_GT(inside, 0);
  EXPECT_GT(outside, 0);
}

TEST(Propagator, BandLimitIsStrict) {
  testing::internal::CaptureStdout();
  probe_cl p(grid_table(16, 16, 16.f, 16.f));
  testing::internal::GetCapturedStdout();
  // Put the limit exactly on the sample (1, 0): it must be cleared, (0, 0) kept.
  p.k2max = p.kx2[1] + p.ky2[0];
  // Every sample is set to 1, so a kept sample reads exactly 1 and a cleared one reads 0.
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) p.re[i][j] = 1.f, p.im[i][j] = 0.f;
  propagatore prop(p, 0.0);
  prop.make(p);
  prop.apply(p);
  EXPECT_EQ(p.re[1][0], 0.f);
  // The grid is square with equal widths, so (0, 1) has the same k^2 as (1, 0) and is cleared too.
  EXPECT_EQ(p.re[0][1], 0.f);
  EXPECT_FLOAT_EQ(p.re[0][0], 1.f);
}

TEST(Propagator, ConservesIntensityAndMatchesFresnelPhase) {
  struct Case {
    double dz, tilt_x_mrad, tilt_y_mrad;
  };
  // Two pure defocus steps and one with a tilt, which is given in mrad through slots 30 and 31.
  for (const Case c : {Case{2.0, 0, 0}, Case{15.5, 0, 0}, Case{7.0, 3.0, -2.0}}) {
    Param_cl t = grid_table(64, 32, 40.f, 25.f);
    t.set(30, static_cast<float>(c.tilt_x_mrad));
    t.set(31, static_cast<float>(c.tilt_y_mrad));
    testing::internal::CaptureStdout();
    probe_cl p(t);
    testing::internal::GetCapturedStdout();
    fill_random(p, 11);
    const immagini before(p);
    // Inside the band the step only turns the phase, so the intensity there should not change.
    const double i0 = intensity_inside(p);
    propagatore prop(p, c.dz);
    prop.make(p);
    prop.apply(p);
    EXPECT_NEAR(intensity_inside(p) / i0, 1.0, 1e-5) << "dz " << c.dz;
    // One sample against exp(-i pi dz (lambda k^2 - 2 k . tan(tilt))).
    const int i = 3, j = p.ny - 2;
    // The chosen sample must lie inside the band, or the expected value would be zero.
    ASSERT_LT(p.kx2[i] + p.ky2[j], p.k2max);
    const double angle = 3.14159265 * c.dz *
                         (p.lambda * (p.kx2[i] + p.ky2[j]) - 2 * std::tan(c.tilt_x_mrad * 1e-3) * p.kx[i] -
                          2 * std::tan(c.tilt_y_mrad * 1e-3) * p.ky[j]);
    // Multiplying by exp(-i angle): (re + i im)(cos - i sin) gives re cos + im sin and im cos - re
    // sin.
    const double er = before.re[i][j] * std::cos(angle) + before.im[i][j] * std::sin(angle);
    const double ei = before.im[i][j] * std::cos(angle) - before.re[i][j] * std::sin(angle);
    EXPECT_NEAR(p.re[i][j], er, 1e-4);
    EXPECT_NEAR(p.im[i][j], ei, 1e-4);
  }
}

// A wave large enough for the step to run on the transforms' threads: every sample still takes
// exp(-i pi dz lambda k^2) inside the band and zero outside, whichever rows a thread takes.
TEST(Propagator, LargeWaveOnThreadsTakesTheFresnelPhaseEverywhere) {
  ASSERT_EQ(immagini::get_fftw(), 1);
  testing::internal::CaptureStdout();
  probe_cl p(grid_table(384, 256, 60.f, 40.f));
  testing::internal::GetCapturedStdout();
  fill_random(p, 5);
  const immagini before(p);
  const double dz = 3.0;
  propagatore prop(p, dz);
  prop.make(p);
  prop.apply(p);
  double worst = 0;
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) {
      double er = 0, ei = 0;
      // Outside the band the expected value stays 0.
      if (p.kx2[i] + p.ky2[j] < p.k2max) {
        const double angle = 3.14159265 * dz * p.lambda * (p.kx2[i] + p.ky2[j]);
        er = before.re[i][j] * std::cos(angle) + before.im[i][j] * std::sin(angle);
        ei = before.im[i][j] * std::cos(angle) - before.re[i][j] * std::sin(angle);
      }
      // The worst error is taken over every sample, so a single wrong row from any thread fails
      // the test.
      worst = std::max({worst, std::fabs(p.re[i][j] - er), std::fabs(p.im[i][j] - ei)});
    }
  EXPECT_LT(worst, 1e-4);
}
