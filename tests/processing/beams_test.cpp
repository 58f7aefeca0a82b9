// SPDX-License-Identifier: GPL-3.0-or-later
// Vortex and mode beams against closed forms: Laguerre-Gauss normalisation, orthogonality, orbital
// angular momentum and ring radius; Bessel zeros and maxima; the conical phase's ring; the Airy
// beam's parabolic drift under propagation; Hermite-Gauss, C-shaped and annular vortex plates.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "foundation/slice_numerics.h"
#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "processing/beams.h"
#include "tests/processing/image_fixtures.h"

using fixtures::real_image;

namespace {

immagini grid(int n, double extent) {
  immagini g = real_image(n, n, [](int, int) { return 0.0; });
  g.set_size(extent, extent);
  g.size_x.set_length(extent);  // a calibrated extent, even one of exactly 1
  g.size_y.set_length(extent);
  return g;
}

std::complex<double> at(const immagini& a, int i, int j) { return {a.re[i][j], a.im[i][j]}; }

double intensity_sum(const immagini& a) {
  double s = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) s += std::norm(at(a, i, j));
  return s;
}

std::complex<double> overlap(const immagini& a, const immagini& b) {
  std::complex<double> s = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) s += std::conj(at(a, i, j)) * at(b, i, j);
  return s;
}

immagini lg(int l, int p, double w = 20.0) {
  immagini m;
  ::testing::internal::CaptureStdout();
  m.laguerre_gauss_n(grid(256, 256.0), w, l, p, 1.0);
  ::testing::internal::GetCapturedStdout();
  return m;
}

// Radius (pixels, along the second axis from the centre row) of the largest |value|^2.
double ring_radius(const immagini& a) {
  const int c = a.nx / 2;
  int best = 0;
  double v = -1;
  for (int j = a.ny / 2; j < a.ny; j++) {
    const double q = a.im ? std::norm(at(a, c, j)) : a.re[c][j] * a.re[c][j];
    if (q > v) {
      v = q;
      best = j;
    }
  }
  // Parabolic refinement around the sampled maximum.
  auto q = [&](int j) { return a.im ? std::norm(at(a, c, j)) : double(a.re[c][j]) * a.re[c][j]; };
  const double y0 = q(best - 1), y1 = q(best), y2 = q(best + 1);
  return best - a.ny / 2 + 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
}

}  // namespace

TEST(Polynomials, MatchClosedForms) {
  for (double x : {-1.3, 0.0, 0.7, 2.5}) {
    EXPECT_NEAR(laguerre_poly(2, 1.0, x), (x * x - 6 * x + 6) / 2.0, 1e-12);
    EXPECT_NEAR(laguerre_poly(3, 0.0, x), (-x * x * x + 9 * x * x - 18 * x + 6) / 6.0, 1e-12);
    EXPECT_NEAR(hermite_poly(3, x), 8 * x * x * x - 12 * x, 1e-12);
    EXPECT_NEAR(hermite_poly(4, x), 16 * std::pow(x, 4) - 48 * x * x + 12, 1e-10);
  }
  EXPECT_EQ(laguerre_poly(0, 3.0, 9.0), 1.0);
  EXPECT_EQ(hermite_poly(1, 1.5), 3.0);
}

TEST(LaguerreGauss, ModesAreNormalisedOrthogonalAndCarryTheirCharge) {
  const double norm = M_PI * 20.0 * 20.0 / 2.0;
  std::vector<immagini> modes;
  std::vector<std::pair<int, int>> lp;
  for (int p : {0, 1})
    for (int l = -2; l <= 3; l++) {
      modes.push_back(lg(l, p));
      lp.emplace_back(l, p);
    }
  for (size_t k = 0; k < modes.size(); k++) {
    const auto [l, p] = lp[k];
    SCOPED_TRACE("l=" + std::to_string(l) + " p=" + std::to_string(p));
    EXPECT_EQ(std::string(modes[k].name), "LG l=" + std::to_string(l) + " n=" + std::to_string(p));
    if (l != 0) {
      EXPECT_NEAR(intensity_sum(modes[k]) / norm, 1.0, 1e-4);
      EXPECT_EQ(at(modes[k], 128, 128), std::complex<double>(0.0));
    }
    immagini d;
    ::testing::internal::CaptureStdout();
    const double L = d.angular_momentum(modes[k], 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_NEAR(L, l, 0.005 * std::max(1, std::abs(l)));
    for (size_t m = 0; m < k; m++) EXPECT_LT(std::abs(overlap(modes[m], modes[k])) / norm, 1e-4) << m;
  }
}

TEST(LaguerreGauss, RingRadiusConjugateAndCentre) {
  for (int l : {1, 2, 3}) {
    immagini a;
    a.laguerre_gauss(grid(256, 256.0), 20.0, l);
    EXPECT_NEAR(ring_radius(a), 20.0 * std::sqrt(l / 2.0), 1.0) << l;
  }
  immagini plus, minus, zero;
  plus.laguerre_gauss(grid(64, 64.0), 6.0, 1);
  minus.laguerre_gauss(grid(64, 64.0), 6.0, -1);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) ASSERT_EQ(at(minus, i, j), std::conj(at(plus, i, j)));
  // l = 0: a Gaussian, its peak at the centre pixel included.
  zero.laguerre_gauss(grid(64, 64.0), 6.0, 0);
  EXPECT_FLOAT_EQ(zero.re[32][32], 1.0f);
  EXPECT_NEAR(zero.re[35][30], std::exp(-(9.0 + 4.0) / 36.0), 1e-6);
  EXPECT_NEAR(zero.im[35][30], 0.0, 1e-7);
}

TEST(LaguerreGauss, ExplicitAndRecurrenceAgreeAndOrderIsLimited) {
  immagini a, b;
  ::testing::internal::CaptureStdout();
  a.laguerre_gauss_n(grid(64, 32.0), 5.0, -2, 3, 2.0);
  b.laguerre_gauss_rec(grid(64, 32.0), 5.0, -2, 3, 2.0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("c[3]="), std::string::npos);
  EXPECT_EQ(out.find("c[4]="), std::string::npos);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) ASSERT_LT(std::abs(at(a, i, j) - at(b, i, j)), 1e-5) << i << " " << j;
  // The name holds the truncated orders.
  ::testing::internal::CaptureStdout();
  a.laguerre_gauss_n(grid(16, 16.0), 3.0, -2.5, 1.0, 1.0);
  b.laguerre_gauss_rec(grid(16, 16.0), 3.0, -2.5, 1.0, 1.0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_STREQ(a.name, "LG l=-2 n=1");
  EXPECT_STREQ(b.name, "LG l=-2 n=1");

  immagini c = grid(8, 8.0);
  marvitel::testing::respond_message(ui::mrOk, "radial order");
  EXPECT_EQ(c.laguerre_gauss_n(grid(16, 16.0), 3.0, 1, 300, 1), -1);
  marvitel::testing::respond_message(ui::mrOk, "radial order");
  EXPECT_EQ(c.laguerre_gauss_rec(grid(16, 16.0), 3.0, 1, 400, 1), -1);
  EXPECT_EQ(c.nx, 8);
  EXPECT_EQ(c.type, 1);
  // w = 0 leaves the image as it was.
  EXPECT_EQ(c.laguerre_gauss_n(grid(16, 16.0), 0.0, 1, 1, 1), 0);
  EXPECT_EQ(c.nx, 8);
}

TEST(LaguerreGauss, ShiftedVortexMovesCentreAndAddsLinearPhase) {
  immagini plain, shifted;
  plain.laguerre_gauss(grid(64, 64.0), 6.0, 1);
  shifted.shifted_vortex_beam(grid(64, 64.0), 6.0, 0.3, 1, 4.0f);
  EXPECT_EQ(at(shifted, 36, 32), std::complex<double>(0.0));
  for (int i = 4; i < 64; i += 7)
    for (int j = 0; j < 64; j += 5) {
      const std::complex<double> expect = at(plain, i - 4, j) * std::polar(1.0, 0.3 * (i - 36));
      ASSERT_LT(std::abs(at(shifted, i, j) - expect), 1e-5) << i << " " << j;
    }
}

TEST(HermiteGauss, LowestModesAndName) {
  immagini a;
  a.hermite_gauss(grid(32, 16.0), 4.0, 0, 0);  // w = 8 pixels
  EXPECT_STREQ(a.name, "HG n1=0 n2=0");
  EXPECT_FLOAT_EQ(a.re[16][16], 1.0f);
  EXPECT_NEAR(a.re[20][13], std::exp(-(16.0 + 9.0) / 64.0), 1e-6);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) ASSERT_EQ(a.im[i][j], 0.0f);
  immagini b;
  b.hermite_gauss(grid(32, 16.0), 4.0, 1, 2);
  const double x = 4.0 / 8.0, y = -3.0 / 8.0;
  const double h1 = 2 * M_SQRT2 * x, h2 = 4 * (M_SQRT2 * y) * (M_SQRT2 * y) - 2;
  EXPECT_NEAR(b.re[20][13], std::exp(-x * x - y * y) * h1 / std::sqrt(2.0) * h2 / std::sqrt(8.0), 1e-6);
  EXPECT_STREQ(b.name, "HG n1=1 n2=2");
}

TEST(ModeBeams, HighOrdersMatchClosedFormsAndStayFinite) {
  // Hermite-Gauss order 180 along the rows (2^n n! alone overflows a double): the closed form with
  // std::hermite and the normalisation taken in logarithms.
  immagini h;
  h.hermite_gauss(grid(512, 512.0), 30.0, 180, 0);  // w = 30 pixels
  EXPECT_STREQ(h.name, "HG n1=180 n2=0");
  double peak = 0;
  for (int i = 0; i < 512; i += 3) {
    const double u = M_SQRT2 * (i - 256) / 30.0;
    const double expect = std::exp(-0.5 * u * u) * std::hermite(180, u) * std::exp(-0.5 * (180 * M_LN2 + std::lgamma(181.0)));
    ASSERT_NEAR(h.re[i][256], expect, 1e-4 * 0.3 + 1e-4 * std::fabs(expect)) << i;
    peak = std::max(peak, std::fabs(expect));
  }
  EXPECT_GT(peak, 0.1);  // the mode is there, not a floor
  // Laguerre-Gauss radial orders 40 and 150 through the explicit-coefficient entry: std::assoc_laguerre
  // of the closed form, sqrt(2^l n!/(n+l)!) (r/w)^l L_n^l(2 r^2/w^2) exp(-r^2/w^2).
  for (int n : {40, 150}) {
    immagini m;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(m.laguerre_gauss_n(grid(256, 256.0), 60.0, 1, n, 1.0), 0);
    ::testing::internal::GetCapturedStdout();
    double worst = 0;
    for (int j = 128; j < 256; j += 2) {
      const double r = j - 128.0, I = r * r / 3600.0;
      const double expect = std::exp(0.5 * (M_LN2 + std::lgamma(n + 1.0) - std::lgamma(n + 2.0))) * std::sqrt(I) *
                            std::assoc_laguerre(n, 1, 2 * I) * std::exp(-I);
      worst = std::max(worst, std::fabs(std::abs(at(m, 128, j)) - std::fabs(expect)));
    }
    EXPECT_LT(worst, 1e-5) << n;
  }
}

TEST(ModeBeams, OblongPixelsKeepTheModeRoundAndItsPhaseTheAzimuth) {
  // l = 3 vortex, w = 8 A, on 0.5 x 0.25 A pixels: the closed form in lengths,
  // sqrt(2^3 / 3!) (r/w)^3 exp(-r^2/w^2) exp(3 i theta), theta the azimuth of the offset in A.
  immagini g = real_image(64, 128, [](int, int) { return 0.0; });
  g.set_size(32.0, 32.0);
  immagini v;
  v.laguerre_gauss(g, 8.0, 3);
  double worst = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 128; j++) {
      const double x = (i - 32) * 0.5, y = (j - 64) * 0.25, r = std::hypot(x, y);
      const std::complex<double> expect =
          std::sqrt(8.0 / 6.0) * std::pow(r / 8.0, 3) * std::exp(-r * r / 64.0) * std::polar(1.0, 3 * std::atan2(y, x));
      worst = std::max(worst, std::abs(at(v, i, j) - expect));
    }
  EXPECT_LT(worst, 1e-5);
  // The Bessel mode's azimuth likewise: the phase at 30 degrees is 30 q.
  immagini b;
  b.bessel_mode(g, 4.0, 1);
  const int i = 32 + 8, j = 64 + static_cast<int>(std::lround(4.0 * std::tan(M_PI / 6) / 0.25));
  EXPECT_NEAR(std::arg(at(b, i, j)), std::atan2((j - 64) * 0.25, 4.0), 1e-5);
}

TEST(BesselMode, ZerosMaximaAndOrders) {
  immagini j0, j1;
  j0.bessel_mode(grid(256, 256.0), 10.0, 0);
  EXPECT_EQ(j0.type, 1);
  int zero = 0;
  for (int j = 129; j < 256; j++)
    if (j0.re[128][j] * j0.re[128][j - 1] <= 0) {
      zero = j;
      break;
    }
  const double z = zero - 1 + j0.re[128][zero - 1] / (j0.re[128][zero - 1] - j0.re[128][zero]) - 128;
  EXPECT_NEAR(z, 24.048, 1.0);
  j1.bessel_mode(grid(256, 256.0), 10.0, 1);
  EXPECT_NEAR(ring_radius(j1), 18.412, 1.0);
  // q = 2.7 uses J2 with the phase 2.7 theta; q = 0.5 uses J0.
  immagini j2, jh;
  j2.bessel_mode(grid(64, 64.0), 4.0, 2.7);
  jh.bessel_mode(grid(64, 64.0), 4.0, 0.5);
  const double t = std::hypot(5.0, 7.0) / 4.0, th = std::atan2(7.0, 5.0);
  EXPECT_LT(std::abs(at(j2, 37, 39) - std::polar(std::cyl_bessel_j(2.0, t), 2.7 * th)), 1e-5);
  EXPECT_LT(std::abs(at(jh, 37, 39) - std::polar(std::cyl_bessel_j(0.0, t), 0.5 * th)), 1e-5);
}

TEST(ConicalPhase, TransformsToRingOfRadiusAOver2Pi) {
  immagini cone, wave, ft, centred;
  ::testing::internal::CaptureStdout();
  cone.bessel_beam(grid(256, 256.0), 40 * M_PI, 0, 0);
  ::testing::internal::GetCapturedStdout();
  wave.transmission(cone, 1, 0);
  ft.fft_forward(wave);
  centred.swap_quadrants(ft);
  // Azimuthal mean of the power about the centre, by integer radius.
  std::vector<double> sum(128, 0.0), count(128, 0.0);
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) {
      const int r = static_cast<int>(std::lround(std::hypot(i - 128.0, j - 128.0)));
      if (r < 128) {
        sum[r] += std::norm(at(centred, i, j));
        count[r] += 1;
      }
    }
  int best = 1;
  for (int r = 1; r < 128; r++)
    if (sum[r] / count[r] > sum[best] / count[best]) best = r;
  EXPECT_NEAR(best, 20, 1);
}

// The transform of the swapped cubic phase is an Airy beam; propagated by z its main lobe drifts
// toward smaller rows by pi lambda^2 z^2 n^3 / (6 a L^3), for either sign of z.
TEST(AiryBeam, MainLobeDriftsParabolically) {
  const int n = 256;
  const double L = 256.0, a = 4000.0, kev = 200.0;
  immagini cubic, swapped;
  cubic.airy_phase(grid(n, 1.0), a, 0.0);
  for (int i = 0; i < n; i += 37) EXPECT_NEAR(std::abs(at(cubic, i, 5)), 1.0, 1e-6);
  swapped.swap_quadrants(cubic);
  swapped.fft_inplace_minus();  // real space, extents 256 A
  ASSERT_NEAR(swapped.size_x, L, 1e-9);
  // Row sums of the intensity (b = 0: the beam varies along the rows only).
  auto row_sums = [&](const immagini& w) {
    std::vector<double> r(n, 0.0);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) r[i] += std::norm(at(w, i, j));
    return r;
  };
  const std::vector<double> r0 = row_sums(swapped);
  int lobe = 0;
  for (int i = 0; i < n; i++)
    if (r0[i] > r0[lobe]) lobe = i;
  // The shift toward smaller rows that best matches the nine rows about the main lobe (the tails
  // wrap around the grid and change with z), refined by a parabola.
  auto lobe_shift = [&](const std::vector<double>& r) {
    std::vector<double> cc(81);
    int best = 0;
    for (int s = -40; s <= 40; s++) {
      double t = 0;
      for (int k = -4; k <= 4; k++) t += r0[(lobe + k + n) % n] * r[(lobe + k - s + 2 * n) % n];
      cc[s + 40] = t;
      if (t > cc[best + 40]) best = s;
    }
    const double y0 = cc[best + 39], y1 = cc[best + 40], y2 = cc[best + 41];
    return best + 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
  };
  for (double z : {1e4, 2e4, -1e4, -2e4}) {
    immagini w(swapped);
    w.fft_inplace_plus();
    w.propagate(static_cast<float>(z), static_cast<float>(kev), 0.0, 0.0);
    w.fft_inplace_minus();
    const double lambda = wavelength(kev);
    const double shift = M_PI * lambda * lambda * z * z * n * n * n / (6 * a * L * L * L);
    SCOPED_TRACE(z);
    EXPECT_NEAR(lobe_shift(row_sums(w)), shift, std::max(1.0, 0.05 * shift));
  }
}

TEST(VortexPlates, BinaryFlatVortexRowAndFields) {
  immagini f;
  f.flat_vortex(grid(32, 32.0), 10.0, 2.0, 1.0, 0);
  // Phase 3.0 where cos(theta) > 0 (rows below the centre), 1 on the other half, 0 off the annulus.
  EXPECT_LT(std::abs(at(f, 20, 16) - std::polar(1.0, 3.0)), 1e-6);
  EXPECT_LT(std::abs(at(f, 12, 16) - 1.0), 1e-6);
  EXPECT_EQ(at(f, 16, 16), std::complex<double>(0.0));
  EXPECT_EQ(at(f, 16, 17), std::complex<double>(0.0));  // inside Rmin
  EXPECT_EQ(at(f, 30, 16), std::complex<double>(0.0));  // beyond R
  immagini g;
  g.flat_vortex(grid(32, 32.0), 0.0, 5.0, 2.0, 1);  // R = 0: the whole plane but the centre
  EXPECT_LT(std::abs(at(g, 17, 16) - 1.0), 1e-6);
  EXPECT_LT(std::abs(at(g, 16, 20) - std::polar(1.0, M_PI)), 1e-6);

  // s c <= 0 (or a spacing below 1): no vortex, phase 0.
  for (auto [s, c] : {std::pair{0, 3}, {4, 0}, {-2, -3}}) {
    immagini r;
    r.vortex_row(grid(16, 16.0), s, c);
    EXPECT_EQ(at(r, 3, 5), std::complex<double>(1.0)) << s << " " << c;
  }
  immagini two;
  two.vortex_row(grid(16, 16.0), 4, 1);  // vortices at rows 4 and 8
  const double phi = std::atan2(3.0, 12.0 - 4) + std::atan2(3.0, 12.0 - 8);
  EXPECT_LT(std::abs(at(two, 12, 11) - std::polar(1.0, phi)), 1e-5);

  immagini fr, rot, cb;
  fr.fringing_field(grid(8, 8.0));
  rot.rotation_field(grid(8, 8.0));
  EXPECT_EQ(at(fr, 6, 1), std::complex<double>(2.0 * 2.0 * -3.0, 2.0 * 9.0));
  EXPECT_EQ(at(rot, 6, 1), std::complex<double>(3.0, 2.0));
  // The C beam halves the ring along the positive first axis.
  cb.c_beam(grid(64, 64.0), 8.0, 1);
  EXPECT_NEAR(std::abs(at(cb, 40, 32)) / std::abs(at(cb, 24, 32)), 0.5 / (1 - 0.5 * std::exp(-2 * M_PI * M_PI)), 1e-5);
}
