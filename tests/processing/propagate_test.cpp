// SPDX-License-Identifier: GPL-3.0-or-later
// Fresnel propagation of waves against closed forms: Gaussian beam spreading, the Talbot effect,
// the shift of a tilted beam, reversibility, and the tilt-averaged intensity.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "image/immagini.h"

namespace {

constexpr int kN = 256;
constexpr double kSide = 64.0;  // A
constexpr double kPixel = kSide / kN;
constexpr double kPi = 3.14159265358979;
constexpr float kKev = 200.0f;

double lambda_200kv() { return 12.3984244 / std::sqrt(200.0 * (200.0 + 1021.99812)); }

immagini gaussian_wave(double w0) {
  immagini img(kN, kN, 2);
  img.set_size(kSide, kSide);
  for (int i = 0; i < kN; i++)
    for (int j = 0; j < kN; j++) {
      // Pixel 128 is the origin, so x and y run from -32 to 31.75 in steps of 0.25 and the beam
      // sits in the middle of the box, far from its edges.
      const double x = (i - kN / 2) * kPixel, y = (j - kN / 2) * kPixel;
      img.re[i][j] = static_cast<float>(std::exp(-(x * x + y * y) / (w0 * w0)));
      img.im[i][j] = 0.0f;
    }
  return img;
}

// The wave is transformed forward, propagated and transformed back, so that the callers, which
// read moments and pixels, get it back in real space.
void propagate_wave(immagini& wave, float dz, double tx = 0.0, double ty = 0.0) {
  wave.fft_inplace_plus();
  wave.propagate(dz, kKev, tx, ty);
  wave.fft_inplace_minus();
}

struct moments {
  double total = 0, mean_x = 0, var_x = 0;
};

// Only the x (row) moments are taken: the Gaussian is symmetric in x and y, and the tilt test
// tilts along x alone.
moments intensity_moments(const immagini& w) {
  moments m;
  double sx = 0, sxx = 0;
  for (int i = 0; i < kN; i++)
    for (int j = 0; j < kN; j++) {
      const double I = double(w.re[i][j]) * w.re[i][j] + double(w.im[i][j]) * w.im[i][j];
      const double x = (i - kN / 2) * kPixel;
      m.total += I;
      sx += I * x;
      sxx += I * x * x;
    }
  m.mean_x = sx / m.total;
  // The variance is E[x²] − mean², with each moment weighted by the intensity |re|² + |im|².
  m.var_x = sxx / m.total - m.mean_x * m.mean_x;
  return m;
}

}  // namespace

TEST(Propagation, GaussianBeamSpreadsAsInClosedFormAndKeepsItsTotal) {
  const double w0 = 2.0, zr = kPi * w0 * w0 / lambda_200kv();
  ASSERT_NEAR(zr, 501.06, 0.01);
  const moments start = intensity_moments(gaussian_wave(w0));
  // These distances are about 1, 2 and 4 Rayleigh ranges. At 2000 the width is 2·√(1 + 15.9) ≈
  // 8.2, so the intensity spread w/2 ≈ 4.1 stays well inside the 32 half box.
  for (double dz : {500.0, 1000.0, 2000.0}) {
    SCOPED_TRACE(dz);
    immagini wave = gaussian_wave(w0);
    propagate_wave(wave, static_cast<float>(dz));
    EXPECT_NEAR(wave.size_x, kSide, 1e-9);
    const moments m = intensity_moments(wave);
    const double w = w0 * std::sqrt(1 + (dz / zr) * (dz / zr));
    // At dz = 1000, dz/zr ≈ 1.996, so w = 2·√4.98 ≈ 4.46 and the expected variance w²/4 is about
    // 4.98.
    EXPECT_NEAR(m.var_x / (w * w / 4), 1.0, 1e-4);
    // The total intensity must not change from start to end.
    EXPECT_NEAR(m.total / start.total, 1.0, 1e-5);
  }
}

TEST(Propagation, ForwardThenBackRestoresTheWaveAndZeroDistanceChangesNothing) {
  const immagini start = gaussian_wave(2.0);
  immagini wave = start;
  propagate_wave(wave, 1000.0f);
  propagate_wave(wave, -1000.0f);
  immagini still = start;
  propagate_wave(still, 0.0f);
  for (int i = 0; i < kN; i++)
    for (int j = 0; j < kN; j++) {
      ASSERT_NEAR(wave.re[i][j], start.re[i][j], 1e-5);
      ASSERT_NEAR(wave.im[i][j], start.im[i][j], 1e-5);
      ASSERT_NEAR(still.re[i][j], start.re[i][j], 1e-5);
    }
}

TEST(Propagation, TalbotSelfImagesAndHalfPeriodShift) {
  const double a = 8.0;
  // 8 / 0.25 = 32 pixels, so the 256-pixel grid holds exactly 8 periods and the grating wraps
  // around without a seam.
  const int period = static_cast<int>(a / kPixel);  // 32 pixels
  auto grating = [&](int i, int j) {
    const double x = i * kPixel, y = j * kPixel;
    // A pure phase grating of unit modulus, with different modulation depths along x and y.
    return std::polar(1.0, 0.5 * std::cos(2 * kPi * x / a) + 0.3 * std::cos(2 * kPi * y / a));
  };
  const double zt = 2 * a * a / lambda_200kv();
  ASSERT_NEAR(zt, 5103.8, 0.1);
  for (int half = 0; half < 2; half++) {
    SCOPED_TRACE(half ? "half Talbot distance" : "Talbot distance");
    immagini wave(kN, kN, 2);
    wave.set_size(kSide, kSide);
    for (int i = 0; i < kN; i++)
      for (int j = 0; j < kN; j++) {
        const std::complex<double> v = grating(i, j);
        wave.re[i][j] = static_cast<float>(v.real());
        wave.im[i][j] = static_cast<float>(v.imag());
      }
    propagate_wave(wave, static_cast<float>(half ? zt / 2 : zt));
    // At half the Talbot distance the self-image is shifted by half a period, 16 pixels, along
    // both axes.
    const int shift = half ? period / 2 : 0;
    // Remove the global phase, then compare pixel by pixel.
    std::complex<double> overlap = 0;
    // The overlap of the wave with the expected grating carries the unknown global phase as its
    // argument.
    for (int i = 0; i < kN; i++)
      for (int j = 0; j < kN; j++)
        overlap += std::conj(grating(i + shift, j + shift)) * std::complex<double>(wave.re[i][j], wave.im[i][j]);
    // Dividing by the modulus keeps only that phase as a unit factor, and it is applied to every
    // expected pixel.
    const std::complex<double> phase = overlap / std::abs(overlap);
    for (int i = 0; i < kN; i++)
      for (int j = 0; j < kN; j++) {
        const std::complex<double> expect = phase * grating(i + shift, j + shift);
        ASSERT_NEAR(wave.re[i][j], expect.real(), 1e-4) << i << "," << j;
        ASSERT_NEAR(wave.im[i][j], expect.imag(), 1e-4) << i << "," << j;
      }
  }
}

TEST(Propagation, TiltShiftsTheBeamByDistanceTimesTangent) {
  immagini wave = gaussian_wave(2.0);
  const double tilt = 0.002, dz = 2000.0;
  propagate_wave(wave, static_cast<float>(dz), tilt, 0.0);
  // 2000·tan(0.002) ≈ 4.0, which is 16 pixels: the centroid of the intensity must move by that
  // much along x.
  EXPECT_NEAR(intensity_moments(wave).mean_x, dz * std::tan(tilt), 1e-3);
}

TEST(Propagation, TiltAverageOfASmallDiscIsTheUntiltedIntensity) {
  const immagini start = gaussian_wave(2.0);
  immagini plain = start;
  propagate_wave(plain, 800.0f);
  // A radius of 1e-9 still loops over 25 tilts, each printed with "tilt ". A radius of 0 prints no
  // tilt. Both must give the untilted intensity as a real (type 1) image.
  for (double radius : {1e-9, 0.0}) {
    SCOPED_TRACE(radius);
    immagini avg = start;
    testing::internal::CaptureStdout();
    avg.propagate_tilt_average(800.0f, kKev, radius);
    const std::string out = testing::internal::GetCapturedStdout();
    int tilts = 0;
    // The search restarts one character past each match, so every "tilt " is counted once.
    for (size_t p = out.find("tilt "); p != std::string::npos; p = out.find("tilt ", p + 1)) tilts++;
    EXPECT_EQ(tilts, radius > 0 ? 25 : 0);
    ASSERT_EQ(avg.type, 1);
    // Only a sparse lattice of every 7th row and every 5th column is checked.
    for (int i = 0; i < kN; i += 7)
      for (int j = 0; j < kN; j += 5) {
        const double I = double(plain.re[i][j]) * plain.re[i][j] + double(plain.im[i][j]) * plain.im[i][j];
        ASSERT_NEAR(avg.re[i][j], I, 1e-6) << i << "," << j;
      }
  }
}
