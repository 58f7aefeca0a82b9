// SPDX-License-Identifier: GPL-3.0-or-later
// Probe construction and the probe wave: optics, aperture, normalisation, header, position, vortex.
#include "simulation/probe_cl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "simulation/param_cl.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
using cplx = std::complex<double>;

// A small probe: rows x columns samples over width_x x width_y angstrom at 200 kV.
Param_cl small_table(int rows, int columns, float width_x, float width_y) {
  Param_cl p;
  p.set(54, rows);
  p.set(55, columns);
  p.set(52, width_x);
  p.set(53, width_y);
  return p;
}

// Builds a probe quietly (the constructor prints its optics summary).
struct quiet_probe {
  explicit quiet_probe(const Param_cl& p) : probe((testing::internal::CaptureStdout(), p)) {
    console = testing::internal::GetCapturedStdout();
  }
  probe_cl probe;
  std::string console;
};

double sum_squared(const probe_cl& p) {
  double s = 0;
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) s += double(p.re[i][j]) * p.re[i][j] + double(p.im[i][j]) * p.im[i][j];
  return s;
}

// Position of a symmetric intensity on a periodic axis from the phase of its first Fourier
// coefficient: exact for a band-limited symmetric probe at any sub-pixel shift.
double periodic_centroid(const std::vector<double>& profile) {
  const int n = static_cast<int>(profile.size());
  cplx c = 0;
  for (int i = 0; i < n; i++) c += profile[i] * std::exp(cplx(0, -2 * kPi * i / n));
  double pos = -std::arg(c) * n / (2 * kPi);
  return pos < 0 ? pos + n : pos;
}

// Real-space intensity centroid (rows, columns) in window pixels after the transform to real space,
// which also gives the extents back their real-space widths for the next build.
std::pair<double, double> real_space_centre(probe_cl& p) {
  EXPECT_EQ(p.fft_own_inplace_minus(), 0);
  std::vector<double> rows(p.nx, 0.0), cols(p.ny, 0.0);
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) {
      const double v = double(p.re[i][j]) * p.re[i][j] + double(p.im[i][j]) * p.im[i][j];
      rows[i] += v;
      cols[j] += v;
    }
  return {periodic_centroid(rows), periodic_centroid(cols)};
}

TEST(ProbeConstruction, ReadsTheOpticsFromTheTable) {
  Param_cl p = small_table(64, 32, 40.f, 24.f);
  p.set(8, 1.3f);
  p.set(15, 90.f);
  p.set(14, 12.f);
  p.set(30, 2.f);
  p.set(70, 3.f);
  p.set(71, 180.f);
  p.set(105, 2.f);
  const quiet_probe qp(p);
  const probe_cl& probe = qp.probe;
  EXPECT_EQ(probe.nx, 64);
  EXPECT_EQ(probe.ny, 32);
  EXPECT_EQ(probe.type, 2);
  EXPECT_EQ(probe.nfx, 64);
  EXPECT_EQ(probe.npy, 32);
  EXPECT_NEAR(probe.lambda, 0.0250793, 1e-7);
  EXPECT_NEAR(probe.gamma, 1 + 200.0 / 511, 1e-12);
  EXPECT_EQ(probe.Cs, 1.3f);
  EXPECT_EQ(probe.defocus, 400.0);
  EXPECT_NEAR(probe.astig2_angle, kPi / 2, 1e-6);
  EXPECT_NEAR(probe.beam_tilt_x, 0.002f, 1e-9);
  EXPECT_NEAR(probe.star_a, -3.f, 1e-5);
  EXPECT_NEAR(probe.star_b, 0.f, 1e-5);
  EXPECT_EQ(probe.q, 2);
  EXPECT_STREQ(probe.name, "probe");
  EXPECT_STREQ(probe.unit_x, "A");
  // Axes: i / L up to n/2, (i - n) / L above.
  EXPECT_FLOAT_EQ(probe.kx[1], 1.f / 40);
  EXPECT_FLOAT_EQ(probe.kx[32], 32.f / 40);
  EXPECT_FLOAT_EQ(probe.kx[33], -31.f / 40);
  EXPECT_FLOAT_EQ(probe.ky[17], -15.f / 24);
  EXPECT_FLOAT_EQ(probe.ky2f[17], (15.f / 24) * (15.f / 24));
  // Band limit from the smaller Nyquist frequency: min(64 / 80, 32 / 48) = 2/3.
  EXPECT_NEAR(probe.k2max, std::pow(0.6666667 * 2.0 / 3.0, 2), 1e-9);
  // Detector ring and aberration vector.
  EXPECT_NEAR(probe.ring_k2_outer[0], std::pow(0.220 / probe.lambda, 2), 1e-6);
  EXPECT_NEAR(probe.ring_k2_inner[0], std::pow(0.084 / probe.lambda, 2), 1e-6);
  EXPECT_NEAR(probe.aber_vector[11], 400.f, 1e-3);
  EXPECT_NEAR(probe.aber_vector[18], 1.3e7f, 2.f);
  EXPECT_EQ(probe.get_signal(0), 0.0);
  EXPECT_EQ(probe.get_signal(1), 0.0);
  EXPECT_EQ(qp.console.rfind("c3=", 0), 0u);
  EXPECT_NE(qp.console.find("\npolar\ns3=    3 s3t=  3.1 a3=    0  a3t=    0 \n"), std::string::npos) << qp.console;

  // Square window of equal widths: equal Nyquist frequencies.
  const quiet_probe square(small_table(64, 64, 20.f, 20.f));
  EXPECT_NEAR(square.probe.k2max, std::pow(0.6666667 * 64 / 40.0, 2), 1e-9);
}

TEST(ProbeWave, IsNormalisedAndZeroOutsideTheAperture) {
  // 200 kV, outer aperture 11.9 mrad: k up to 0.4745 1/A; inner 4 mrad: k from 0.1595.
  Param_cl p = small_table(64, 64, 40.f, 40.f);
  p.set(11, 4.f);
  p.set(14, 30.f);
  p.set(16, 50.f);
  quiet_probe qp(p);
  probe_cl& probe = qp.probe;
  ASSERT_EQ(probe.make_probe(3.1, -2.2), 0);
  EXPECT_NEAR(sum_squared(probe), 1.0, 1e-5);
  int inside = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      const double k = std::sqrt(double(probe.kx2[i]) + probe.ky2[j]);
      const double mod2 = double(probe.re[i][j]) * probe.re[i][j] + double(probe.im[i][j]) * probe.im[i][j];
      if (k > 0.4746 || k < 0.1594) {
        EXPECT_EQ(mod2, 0.0) << i << "," << j;
      } else if (k < 0.4744 && k > 0.1596) {
        EXPECT_GT(mod2, 0.0) << i << "," << j;
        inside++;
      }
    }
  // Every aperture sample has the same modulus.
  EXPECT_GT(inside, 100);
  EXPECT_NEAR(std::norm(cplx(probe.re[0][10], probe.im[0][10])), 1.0 / inside, 1e-3 / inside);
}

TEST(ProbeWave, HeaderExtremesAndExtents) {
  Param_cl p = small_table(32, 64, 16.f, 30.f);
  p.set(6, 25.f);
  p.set(11, 2.f);
  p.set(1, -120.f);
  quiet_probe qp(p);
  probe_cl& probe = qp.probe;
  probe.set_param(5.f, 40);  // cleared by the build
  probe.set_param(7.f, 100); // beyond the cleared words
  probe.make_probe(1.25, 2.5);
  float max_re = probe.re[0][0], min_re = max_re, max_im = probe.im[0][0], min_im = max_im;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 64; j++) {
      max_re = std::max(max_re, probe.re[i][j]), min_re = std::min(min_re, probe.re[i][j]);
      max_im = std::max(max_im, probe.im[i][j]), min_im = std::min(min_im, probe.im[i][j]);
    }
  EXPECT_EQ(probe.get_param(1), max_re);
  EXPECT_EQ(probe.get_param(2), max_im);
  EXPECT_EQ(probe.get_param(3), min_re);
  EXPECT_EQ(probe.get_param(4), min_im);
  EXPECT_EQ(probe.get_param(11), -120.f);
  EXPECT_FLOAT_EQ(probe.get_param(14), 0.5f);
  EXPECT_FLOAT_EQ(probe.get_param(15), 30.f / 64);
  EXPECT_EQ(probe.get_param(16), 200.f);
  EXPECT_EQ(probe.get_param(18), 0.5f);
  EXPECT_FLOAT_EQ(probe.get_param(19), 0.002f);  // inner semi-angle in radian
  EXPECT_FLOAT_EQ(probe.get_param(27), 1.25f);
  EXPECT_FLOAT_EQ(probe.get_param(28), 2.5f);
  EXPECT_EQ(probe.get_param(40), 0.f);
  EXPECT_EQ(probe.get_param(100), 7.f);
  EXPECT_DOUBLE_EQ(probe.size_x, 32 / 16.0);
  EXPECT_DOUBLE_EQ(probe.size_y, 64 / 30.0);
  EXPECT_FLOAT_EQ(probe.centre[0], 32.5f);  // x (column), then y (row)
  EXPECT_FLOAT_EQ(probe.centre[1], 16.5f);

  // Square window of equal widths: equal pixel sizes in the header.
  quiet_probe sq(small_table(64, 64, 10.f, 10.f));
  sq.probe.make_probe(0, 0);
  EXPECT_EQ(sq.probe.get_param(14), sq.probe.get_param(15));
}

// The probe position x0 lies at window pixel x0 / pixel - ix0; transformed to real space the
// intensity stands there, in both directions, for whole and fractional pixel moves.
TEST(ProbeWave, RealSpaceIntensityStandsAtTheProbePosition) {
  const int rows = 64, cols = 32;
  const double width_x = 32.0, width_y = 20.0;  // pixels of 0.5 and 0.625 angstrom
  const double px = width_x / rows, py = width_y / cols;
  Param_cl p = small_table(rows, cols, float(width_x), float(width_y));
  p.set(1, 0.f);  // no aberration: a symmetric probe
  p.set(8, 0.f);
  p.set(6, 15.f);  // k up to 0.6 1/A, inside both Nyquist frequencies
  quiet_probe qp(p);
  probe_cl& probe = qp.probe;

  struct {
    double x0_pixels, y0_pixels;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {5, -3}, {0.5, 0.25}, {7.3, 2.6}, {-4.75, 11.5}};
  for (const auto& c : cases) {
    probe.make_probe(c.x0_pixels * px, c.y0_pixels * py);
    EXPECT_EQ(probe.ix0, int(std::floor(c.x0_pixels + 1e-9)) - rows / 2);
    EXPECT_EQ(probe.iy0, int(std::floor(c.y0_pixels + 1e-9)) - cols / 2);
    const auto [r, col] = real_space_centre(probe);
    EXPECT_NEAR(probe.ix0 + r, c.x0_pixels, 1e-3) << c.x0_pixels << ", " << c.y0_pixels;
    EXPECT_NEAR(probe.iy0 + col, c.y0_pixels, 1e-3) << c.x0_pixels << ", " << c.y0_pixels;
    EXPECT_NEAR(probe.size_x, width_x, 1e-9);
    EXPECT_NEAR(probe.size_y, width_y, 1e-9);
  }
  // At (0, 0) the probe stands at the window centre.
  probe.make_probe(0, 0);
  const auto [r, col] = real_space_centre(probe);
  EXPECT_NEAR(r, rows / 2, 1e-3);
  EXPECT_NEAR(col, cols / 2, 1e-3);
}

// The wave against the formula written out sample by sample, for astigmatism of two and three
// folds, a shifted aperture and a fractional position; also after the defocus was changed and for
// a second position, which reuse what the first build kept.
TEST(ProbeWave, SamplesFollowTheAberrationFormula) {
  const int n = 32;
  const double width = 16.0;
  Param_cl p = small_table(n, n, float(width), float(width));
  p.set(6, 40.f);
  p.set(11, 5.f);
  p.set(1, 350.f);
  p.set(8, 1.1f);
  p.set(14, 40.f);
  p.set(15, 30.f);
  p.set(16, 300.f);
  p.set(17, -20.f);
  p.set(32, 0.1f);
  p.set(33, -0.05f);
  p.set(39, 0.f);  // no C5 (the default table has 50 mm)
  quiet_probe qp(p);
  probe_cl& probe = qp.probe;

  // Worked out apart from the probe: relativistic wavelength, axes a / width with a the signed
  // sample index, the table's (single-precision) values with angles turned into radian here.
  auto expected = [&](double df, double x0, double y0) {
    const double lambda = 12.3984244 / std::sqrt(200.0 * (200.0 + 2 * 510.99906)), pix = width / n;
    const int ix0 = int(std::floor(x0 / pix)) - n / 2, iy0 = int(std::floor(y0 / pix)) - n / 2;
    const double dx = x0 - ix0 * pix, dy = y0 - iy0 * pix;
    const double kin = 0.005 / lambda, kout = 0.040 / lambda, t = 0.5 * double(1.1f) * 1e7 * lambda * lambda;
    const double shx = 0.1, shy = -0.05, phi2 = 30 * kPi / 180, phi3 = -20 * kPi / 180;
    std::vector<cplx> w(n * n, 0.0);
    double sum = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double kx = (i <= n / 2 ? i : i - n) / width, ky = (j <= n / 2 ? j : j - n) / width;
        const double k2 = kx * kx + ky * ky;
        const double s = k2 + shx * shx + shy * shy - 2 * kx * shx - 2 * ky * shy;
        if (s < kin * kin || s > kout * kout) continue;
        const double phi = (kx == 0 && ky == 0) ? 0 : std::atan2(ky, kx), k = std::sqrt(k2);
        const double chi = kPi * lambda * k2 *
                           (40 * std::sin(2 * (phi - phi2)) + t * k2 - df +
                            2.0 / 3.0 * 300 * lambda * k * std::sin(3 * (phi - phi3)));
        const double ramp = 2 * kPi * (dx * kx + dy * ky);
        w[i * n + j] = std::exp(cplx(0, ramp - chi));
        sum += 1;
      }
    for (auto& v : w) v /= std::sqrt(sum);
    return w;
  };
  auto compare = [&](double df, double x0, double y0) {
    probe.set_size(width, width);
    probe.set_defocus(df);
    probe.make_probe(x0, y0);
    const auto w = expected(df, x0, y0);
    double worst = 0, peak = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double d = std::abs(cplx(probe.re[i][j], probe.im[i][j]) - w[i * n + j]);
        worst = std::max(worst, d);
        peak = std::max(peak, std::abs(w[i * n + j]));
      }
    EXPECT_GT(peak, 0.0);
    EXPECT_LT(worst, 1e-4 * peak) << "df " << df << " at " << x0 << ", " << y0;
  };
  compare(350, 0.37, -1.9);
  compare(350, 2.0, 5.55);
  compare(-800, 2.0, 5.55);
  compare(350, 0.37, -1.9);
}

TEST(ProbeWave, VortexChargeAddsMultiplesOfTheAzimuth) {
  Param_cl p = small_table(32, 32, 16.f, 16.f);
  p.set(6, 40.f);
  p.set(14, 25.f);
  auto wave = [&](int q) {
    p.set(105, float(q));
    quiet_probe qp(p);
    qp.probe.make_probe(0.8, 0.3);
    std::vector<cplx> w;
    for (int i = 0; i < 32; i++)
      for (int j = 0; j < 32; j++) w.emplace_back(qp.probe.re[i][j], qp.probe.im[i][j]);
    return std::make_pair(w, std::vector<float>(qp.probe.kx, qp.probe.kx + 32));
  };
  const auto [w0, kx] = wave(0);
  for (int q : {2, -1}) {
    const auto w = wave(q).first;
    int checked = 0;
    for (int i = 0; i < 32; i++)
      for (int j = 0; j < 32; j++) {
        if (std::abs(w0[i * 32 + j]) == 0) {
          EXPECT_EQ(std::abs(w[i * 32 + j]), 0.0);
          continue;
        }
        const double phi = (i == 0 && j == 0) ? 0 : std::atan2(double(kx[j]), double(kx[i]));
        // The sample is exp(i (ramp - chi - q phi)): the ratio to the q = 0 wave is exp(-i q phi).
        const cplx ratio = w[i * 32 + j] / w0[i * 32 + j];
        EXPECT_NEAR(std::abs(ratio - std::exp(cplx(0, -q * phi))), 0.0, 1e-4) << q << " at " << i << "," << j;
        checked++;
      }
    EXPECT_GT(checked, 50);
  }
}

TEST(ProbeWave, InnerApertureLargerThanOuterGivesAZeroWave) {
  Param_cl p = small_table(16, 16, 8.f, 8.f);
  p.set(11, 20.f);
  p.set(6, 10.f);
  quiet_probe qp(p);
  EXPECT_NE(qp.console.find("Bad probe aperture specification.\n"), std::string::npos);
  qp.probe.make_probe(1, 1);
  EXPECT_EQ(sum_squared(qp.probe), 0.0);
  for (int w : {1, 2, 3, 4}) EXPECT_EQ(qp.probe.get_param(w), 0.f);
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) ASSERT_FALSE(std::isnan(qp.probe.re[i][j]));
}

TEST(ProbeConstruction, ZeroPixelCountGivesAUsableProbe) {
  Param_cl p = small_table(0, 8, 4.f, 4.f);
  quiet_probe qp(p);
  EXPECT_EQ(qp.probe.nx, 1);
  EXPECT_EQ(qp.probe.ny, 8);
  EXPECT_NE(qp.console.find("slot 54"), std::string::npos);
  EXPECT_EQ(qp.probe.make_probe(0, 0), 0);
}

TEST(ProbeLoadWave, CopiesWithIndicesClampedIntoTheSource) {
  quiet_probe qp(small_table(4, 4, 4.f, 4.f));
  immagini source(2, 3, 2);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) source.re[i][j] = float(10 * i + j), source.im[i][j] = float(-i - j);
  qp.probe.load_wave(source);
  EXPECT_EQ(qp.probe.re[1][2], 12.f);
  EXPECT_EQ(qp.probe.im[1][2], -3.f);
  EXPECT_EQ(qp.probe.re[3][3], 12.f);  // clamped to row 1, column 2
  EXPECT_EQ(qp.probe.re[0][3], 2.f);
  EXPECT_EQ(qp.probe.im[3][0], -1.f);

  immagini real(4, 4, 1);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) real.re[i][j] = 1.f;
  qp.probe.load_wave(real);
  EXPECT_EQ(qp.probe.re[2][2], 1.f);
  EXPECT_EQ(qp.probe.im[2][2], 0.f);
}

}  // namespace
