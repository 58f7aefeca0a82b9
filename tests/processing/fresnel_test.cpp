// SPDX-License-Identifier: GPL-3.0-or-later
// The band-limited Fresnel step: each frequency of a reciprocal-space wave takes the phase
// -pi lambda dz k^2 of its own k, and frequencies beyond 0.7 of the Nyquist limit are cleared.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "foundation/slice_numerics.h"
#include "image/immagini.h"

TEST(FresnelPropagate, PhasePerFrequencyAndBandLimit) {
  // 64 x 32 samples over 128 x 32 angstrom: reciprocal extents 0.5 and 1 per angstrom.
  immagini w(64, 32, 2);
  w.set_size(0.5, 1.0);
  struct sample {
    int i, j;
    bool kept;
  };
  const sample samples[] = {{0, 0, true}, {3, 5, true}, {61, 27, true}, {10, 0, true},
                            {23, 0, false}, {0, 12, false}, {9, 8, false}};
  for (const sample& s : samples) w.re[s.i][s.j] = 1.0f, w.im[s.i][s.j] = 0.5f;
  const double dz = 2500.0, lambda = wavelength(200.0);
  w.fresnel_propagate(static_cast<float>(dz), 200.0f);
  // The cut-off is 0.7 of the smaller Nyquist frequency, 0.7 x 0.25 per angstrom.
  for (const sample& s : samples) {
    const double kx = (s.i <= 32 ? s.i : s.i - 64) / 128.0, ky = (s.j <= 16 ? s.j : s.j - 32) / 32.0;
    ASSERT_EQ(std::sqrt(kx * kx + ky * ky) <= 0.175, s.kept) << s.i << " " << s.j;
    const std::complex<double> expect =
        s.kept ? std::complex<double>(1.0, 0.5) * std::polar(1.0, -M_PI * lambda * dz * (kx * kx + ky * ky)) : 0.0;
    EXPECT_NEAR(w.re[s.i][s.j], expect.real(), 2e-6) << s.i << " " << s.j;
    EXPECT_NEAR(w.im[s.i][s.j], expect.imag(), 2e-6) << s.i << " " << s.j;
  }
  EXPECT_EQ(w.re[1][1], 0.0f);

  // A real wave gains its imaginary plane.
  immagini r(8, 8, 1);
  r.set_size(1.0, 1.0);
  r.re[1][0] = 1.0f;
  r.fresnel_propagate(1000.0f, 100.0f);
  ASSERT_EQ(r.type, 2);
  EXPECT_NEAR(std::atan2(r.im[1][0], r.re[1][0]), std::remainder(-M_PI * wavelength(100.0) * 1000.0 / 64.0, 2 * M_PI),
              1e-5);
}
