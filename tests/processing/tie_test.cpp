// SPDX-License-Identifier: GPL-3.0-or-later
// Phase retrieval from a simulated focal series of a weak Gaussian phase object, the spectral
// inverse Laplacian, and the integration, curl and loop integral of gradient fields.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/slice_numerics.h"
#include "image/immagini.h"
#include "processing/tie.h"
#include "tests/processing/fresnel_series.h"
#include "tests/processing/image_fixtures.h"

using fixtures::real_image;

namespace {

const int N = 128;
const double L = 128.0;  // angstrom

double phase_at(int i, int j) {
  const double x = i - 64.0, y = j - 64.0;
  return 0.5 * std::exp(-(x * x + y * y) / 64.0);
}

// |exp(i phi) propagated by dz|^2, with exp(-i pi lambda dz k^2) on the exp(-) transform.
immagini intensity_at(double dz, double kev) {
  const double lambda = wavelength(kev);
  std::vector<std::complex<double>> w(N * N);
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) w[i * N + j] = std::polar(1.0, phase_at(i, j));
  fixtures::dft2(w, N, N, -1);
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      const double kx = (i <= N / 2 ? i : i - N) / L, ky = (j <= N / 2 ? j : j - N) / L;
      w[i * N + j] *= std::polar(1.0 / (N * N), -M_PI * lambda * dz * (kx * kx + ky * ky));
    }
  fixtures::dft2(w, N, N, +1);
  immagini img = real_image(N, N, [&](int i, int j) { return std::norm(w[i * N + j]); });
  img.set_size(L, L);
  return img;
}

immagini calibrated(immagini img) {
  img.set_size(L, L);
  return img;
}

struct focal_series {
  immagini minus = intensity_at(-200.0, 200.0), zero = intensity_at(0.0, 200.0), plus = intensity_at(200.0, 200.0);
  immagini phase = calibrated(real_image(N, N, phase_at));
  double phase_mean = phase.total() / (N * N);
};

}  // namespace

TEST(InverseLaplacian, RecoversGaussianUpToItsMeanAndNegatesConstants) {
  const int n = 64;
  const double Lx = 32.0, Ly = 48.0;
  immagini f = real_image(n, n, [&](int i, int j) {
    const double x = (i - 30.0) * Lx / n, y = (j - 36.0) * Ly / n;
    return std::exp(-(x * x + y * y) / 16.0);
  });
  f.set_size(Lx, Ly);
  // Spectral Laplacian of f, computed independently in double precision.
  std::vector<std::complex<double>> w(n * n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) w[i * n + j] = f.re[i][j];
  fixtures::dft2(w, n, n, -1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const double kx = 2 * M_PI * (i <= n / 2 ? i : i - n) / Lx, ky = 2 * M_PI * (j <= n / 2 ? j : j - n) / Ly;
      w[i * n + j] *= -(kx * kx + ky * ky) / (n * n);
    }
  fixtures::dft2(w, n, n, +1);
  immagini lap = real_image(n, n, [&](int i, int j) { return w[i * n + j].real(); });
  lap.set_size(Lx, Ly);
  immagini phi;
  EXPECT_EQ(phi.inverse_laplacian(lap), 1);
  EXPECT_EQ(phi.type, 1);
  EXPECT_DOUBLE_EQ(phi.size_y, Ly);
  const double mean = f.total() / (n * n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) ASSERT_NEAR(phi.re[i][j], f.re[i][j] - mean, 1e-5);

  immagini c = real_image(8, 8, [](int, int) { return 2.5; }), r;
  r.inverse_laplacian(c);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) EXPECT_NEAR(r.re[i][j], -2.5, 1e-6);
}

TEST(TransportOfIntensity, SpectralRetrievalMatchesPhaseObject) {
  const focal_series s;
  for (int pad : {0, 1}) {
    immagini r;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(r.tie_fft(s.minus, s.zero, s.plus, 200.0f, 0.02f, pad), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(r.nx, N);
    EXPECT_DOUBLE_EQ(r.size_x, L);
    double worst = 0;
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) worst = std::max(worst, std::fabs(r.re[i][j] - (s.phase.re[i][j] - s.phase_mean)));
    EXPECT_LT(worst, 3e-4) << "pad " << pad;
  }
  // No intensity change: no phase.
  immagini r;
  r.tie_fft(s.zero, s.zero, s.zero, 200.0f, 0.02f, 0);
  EXPECT_LT(fixtures::max_abs_diff(r, real_image(N, N, [](int, int) { return 0.0; })), 1e-9);
  // An uncalibrated series is reported and retrieved all the same.
  immagini bad(s.plus);
  bad.set_size(0.0, 1.0);
  ::testing::internal::CaptureStdout();
  r.tie_fft(s.minus, s.zero, bad, 200.0f, 0.02f, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR wrong calibration|||||\n\n");
}

TEST(TransportOfIntensity, OlderAndGreenFunctionRetrievalsFollowThePhase) {
  const focal_series s;
  immagini old;
  old.tie_old(s.minus, s.zero, s.plus, 200.0f, 0.02f);
  ASSERT_EQ(old.nx, N);
  EXPECT_DOUBLE_EQ(old.size_x, L);
  EXPECT_LT(fixtures::correlation(old, s.phase), -0.99);

  immagini t;
  ::testing::internal::CaptureStdout();
  tie_teague(t, s.minus, s.zero, s.plus, 200.0f, 0.02f, 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("wavelen_=0.025079"), std::string::npos);
  EXPECT_NE(out.find("dx=1.000000 df=A\n"), std::string::npos);
  EXPECT_GE(fixtures::correlation(t, s.phase), 0.95);

  // The transport equation div(I grad phi) = -(2 pi / lambda) dI/dz holds for the true phase: the
  // ratio of the two sides is 1 at the centre of the object.
  immagini ratio;
  ::testing::internal::CaptureStdout();
  tie_check(ratio, s.minus, s.phase, s.plus, 200.0f, 0.02f);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(ratio.re[64][64], 1.0, 0.1);
}

using fixtures::exact_series;

TEST(TransportOfIntensity, EveryRetrievalGivesThePhaseMagnitudeAtAnyPixelSize) {
  // The defocus entered is that of I- and I+: 0.5 um for -5000 and +5000 A. Square pixels of
  // three sizes, and oblong ones either way round (the pixel area scales the Green function).
  const float E = 200.0f, df = 0.5f;
  const std::pair<double, double> pixels[] = {{2.0, 2.0}, {1.0, 1.0}, {0.5, 0.5}, {1.0, 2.0}, {2.0, 1.0}};
  for (const auto& [px, py] : pixels) {
    const exact_series s(px, py);
    const immagini& i0 = s.zero;
    ASSERT_NEAR(i0.re[0][0], s.amplitude * s.amplitude, 1e-5);
    const immagini ones = real_image(s.n, s.n, [](int, int) { return 1.0; });
    struct outcome {
      const char* method;
      immagini phase;
    };
    std::vector<outcome> results;
    ::testing::internal::CaptureStdout();
    immagini r;
    r.tie_fft(s.minus, i0, s.plus, E, df, 0);
    results.push_back({"spectral", r});
    tie_teague(r, s.minus, i0, s.plus, E, df, 0);
    results.push_back({"Green, integrated", r});
    tie_teague(r, s.minus, i0, s.plus, E, df, 1);
    results.push_back({"Green term / I0", r.div(i0)});
    tie_teague_iterated(r, s.minus, i0, s.plus, E, df, 1);
    results.push_back({"Green over I0", r});
    tie_teague_iterated(r, s.minus, i0, s.plus, E, df, 0);
    results.push_back({"Green, corrected step", r});
    tie_teague_weighted(r, s.minus, i0, s.plus, ones, E, df, 1);
    results.push_back({"weighted term / I0", r.div(i0)});
    tie_teague_weighted(r, s.minus, i0, s.plus, ones, E, df, 0);
    results.push_back({"weighted, integrated", r});
    ::testing::internal::GetCapturedStdout();
    for (const outcome& o : results) {
      ASSERT_EQ(o.phase.nx, s.n) << o.method;
      EXPECT_LT(s.error(o.phase), 0.03) << o.method << " at " << px << " x " << py << " A per pixel";
    }
  }
}

TEST(TransportOfIntensity, CorrectedGreenStepFollowsAnIntensityGradient) {
  // With I0 varying beside the phase object the first Green estimate misses grad I0 . grad phi;
  // one corrected step takes it in. The spectral retrieval, which solves the full equation, shows
  // that the series carries the phase.
  const exact_series s(1.0, 1.0, 0.5);
  immagini first, corrected, spectral;
  ::testing::internal::CaptureStdout();
  tie_teague_iterated(first, s.minus, s.zero, s.plus, 200.0f, 0.5f, 1);
  tie_teague_iterated(corrected, s.minus, s.zero, s.plus, 200.0f, 0.5f, 0);
  spectral.tie_fft(s.minus, s.zero, s.plus, 200.0f, 0.5f, 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_LT(s.error(spectral), 0.03);
  EXPECT_GT(s.error(first), 0.1);
  EXPECT_LT(s.error(corrected), 0.5 * s.error(first));
}

TEST(GradientFields, IntegrationCurlAndLoopIntegral) {
  immagini g = fixtures::complex_image(6, 5, [](int, int) { return 0.0; }, [](int, int) { return 0.75; });
  g.set_size(12.0, 5.0);  // px = 2
  immagini r;
  r.integrate_gradient(g);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 5; j++) EXPECT_FLOAT_EQ(r.re[i][j], 0.75f * i * 2.0f);

  // The exact gradient of a vortex: the loop integral is 2 pi around it and 0 elsewhere.
  const double c = 64.5;
  immagini v = fixtures::complex_image(
      128, 128, [&](int i, int j) { return (i - c) / ((i - c) * (i - c) + (j - c) * (j - c)); },
      [&](int i, int j) { return -(j - c) / ((i - c) * (i - c) + (j - c) * (j - c)); });
  v.set_size(128.0, 128.0);
  immagini loop;
  ::testing::internal::CaptureStdout();
  loop.loop_integral(v);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The map holds each loop's circulation at the loop's centre: the pixels beside the core.
  EXPECT_NEAR(loop.re[64][64], 6.246, 2e-3);
  EXPECT_NEAR(loop.re[65][65], 6.246, 2e-3);
  EXPECT_LT(std::fabs(loop.re[20][30]), 1e-4);
  EXPECT_LT(std::fabs(loop.re[100][90]), 1e-4);
  EXPECT_NE(out.find("lin="), std::string::npos);

  // The curl of a smooth gradient field is small, that of a rotation field is not.
  immagini smooth_grad = fixtures::complex_image(32, 32, [](int i, int) { return 0.1 * i; }, [](int, int j) { return 0.1 * j; });
  immagini curl;
  curl.curl_of(smooth_grad);
  EXPECT_NEAR(curl.re[10][10], 0.0, 1e-6);
  immagini rotation = fixtures::complex_image(32, 32, [](int i, int) { return 0.1 * i; }, [](int, int j) { return -0.1 * j; });
  rotation.set_size(32.0, 32.0);
  curl.curl_of(rotation);
  EXPECT_NEAR(curl.re[10][10], -0.2, 1e-5);
  EXPECT_EQ(curl.re[0][10], 0.0f);

  // Seven rows hold one row of loops (centre row 3, the square on rows 0..6): a uniform field
  // circulates 0 there. Six rows hold none.
  immagini tiny = fixtures::complex_image(7, 30, [](int, int) { return 1.0; }, [](int, int) { return 1.0; });
  loop.loop_integral(tiny);
  for (int i = 0; i < 7; i++)
    for (int j = 0; j < 30; j++) EXPECT_NEAR(loop.re[i][j], 0.0f, 1e-5);
  immagini six = fixtures::complex_image(6, 30, [](int i, int) { return i; }, [](int, int j) { return j; });
  loop.loop_integral(six);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 30; j++) EXPECT_EQ(loop.re[i][j], 0.0f);
}

TEST(GradientFields, GuardedIntegrationSkipsMaskedStretches) {
  immagini g = fixtures::complex_image(4, 6, [](int, int) { return 1.0; }, [](int, int) { return 0.0; });
  g.set_size(4.0, 6.0);
  immagini mask = real_image(4, 6, [](int i, int j) { return i == 1 && j == 3 ? -2000.0 : 1.0; });
  immagini r;
  ::testing::internal::CaptureStdout();
  r.integrate_gradient_guarded(g, mask);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "skip!\nskip2!\n");
  EXPECT_FLOAT_EQ(r.re[0][5], 5.0f);
  EXPECT_FLOAT_EQ(r.re[1][2], 2.0f);
  // Row 1 stopped at the masked pixel; the column pass fills the zeros it can reach.
  EXPECT_FLOAT_EQ(r.re[2][5], 5.0f);
}
