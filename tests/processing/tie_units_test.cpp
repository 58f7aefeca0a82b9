// SPDX-License-Identifier: GPL-3.0-or-later
// The transport-of-intensity retrievals on series calibrated in nanometres, and the older spectral
// retrieval's second differences, checked against an exactly propagated series and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/immagini.h"
#include "processing/tie.h"
#include "tests/processing/fresnel_series.h"
#include "tests/processing/image_fixtures.h"

using fixtures::exact_series;
using fixtures::real_image;

namespace {

// The same pixels labelled in nanometres: extents divided by 10.
immagini in_nm(const immagini& a) {
  immagini c(a);
  c.set_size(a.size_x / 10.0, a.size_y / 10.0);
  std::strcpy(c.unit_x, "nm");
  std::strcpy(c.unit_y, "nm");
  return c;
}

}  // namespace

// The series is propagated exactly (Fresnel, double precision) from a Gaussian phase of 0.4 rad; a
// retrieval that built its frequencies in the image's unit while the wavelength and the defocus are
// in angstrom gave 0.01 of the phase on the nm series. Each retrieval must give the phase, and the
// Green-function field its gradient per nm, the analytic derivative of the Gaussian.
TEST(TransportOfIntensityUnits, SeriesInNanometresGivesThePhaseOfTheSameSeriesInAngstrom) {
  const exact_series s(1.0, 1.0);
  const immagini minus = in_nm(s.minus), zero = in_nm(s.zero), plus = in_nm(s.plus);
  const float E = 200.0f, df = 0.5f;
  struct outcome {
    const char* method;
    immagini phase;
  };
  std::vector<outcome> results;
  ::testing::internal::CaptureStdout();
  immagini r;
  r.tie_fft(minus, zero, plus, E, df, 0);
  results.push_back({"spectral", r});
  r.tie_fft(minus, zero, plus, E, df, 1);
  results.push_back({"spectral, mirrored", r});
  r.tie_old(minus, zero, plus, E, df);
  results.push_back({"older spectral (opposite sign)", r.scaled(-1.0)});
  tie_teague(r, minus, zero, plus, E, df, 0);
  results.push_back({"Green, integrated", r});
  tie_teague_iterated(r, minus, zero, plus, E, df, 0);
  results.push_back({"Green, corrected step", r});
  immagini field;
  tie_teague_gradient(field, minus, zero, plus, E, df, 1);
  ::testing::internal::GetCapturedStdout();
  for (const outcome& o : results) {
    ASSERT_EQ(o.phase.nx, s.n) << o.method;
    EXPECT_LT(s.error(o.phase), 0.03) << o.method;
    // The result keeps the series' calibration.
    EXPECT_STREQ(o.phase.unit_x, "nm") << o.method;
    EXPECT_NEAR(o.phase.size_x, 25.6, 1e-9) << o.method;
  }
  // d phi / dx = -x / sigma^2 phi (x in A), times 10 A per nm; real plane along the columns,
  // imaginary along the rows. The field comes from backward differences, which lie half a pixel
  // before the pixel. Largest slope 0.4 / 13 e^-0.5 * 10 = 0.187 rad/nm.
  const double top = 10 * s.peak / s.sigma * std::exp(-0.5);
  auto gaussian = [&](double x, double y) { return s.peak * std::exp(-(x * x + y * y) / (2 * s.sigma * s.sigma)); };
  for (const auto& [i, j] : {std::pair{128, 141}, {115, 128}, {137, 120}, {128, 128}}) {
    const double x = i - 128.0, y = j - 128.0;
    EXPECT_NEAR(field.re[i][j], -10 * (y - 0.5) / (s.sigma * s.sigma) * gaussian(x, y - 0.5), 0.03 * top) << i << " " << j;
    EXPECT_NEAR(field.im[i][j], -10 * (x - 0.5) / (s.sigma * s.sigma) * gaussian(x - 0.5, y), 0.03 * top) << i << " " << j;
  }
}

// A mode cos(pi p (i + 1/2) / n) cos(pi q (j + 1/2) / m) is even about both edges, so the mirror
// extension carries it unchanged, with wavenumbers kx = pi p / (n px) and ky = pi q / (m py). With
// I0 = 1 and I+- = 1 +- d the older retrieval inverts the Laplacian of the intensity derivative
// t = d 1e-4 / df twice: the phase is -(2 pi / lambda) t / (kx^2 + ky^2) (closed form; the sign is
// this solver's, opposite to the others). Two backward differences put the result one pixel off
// along both axes, about 20 % of the amplitude here.
TEST(TransportOfIntensityUnits, OlderRetrievalIsCentredOnThePixels) {
  const int n = 32, m = 24, p = 2, q = 1;
  const double px = 0.5, py = 0.7, a = 0.01, df = 0.01;
  auto d = [&](int i, int j) { return a * std::cos(M_PI * p * (i + 0.5) / n) * std::cos(M_PI * q * (j + 0.5) / m); };
  immagini minus = real_image(n, m, [&](int i, int j) { return 1.0 - d(i, j); });
  immagini zero = real_image(n, m, [](int, int) { return 1.0; });
  immagini plus = real_image(n, m, [&](int i, int j) { return 1.0 + d(i, j); });
  for (immagini* img : {&minus, &zero, &plus}) img->set_size(n * px, m * py);
  immagini r;
  r.tie_old(minus, zero, plus, 200.0f, static_cast<float>(df));
  const double lambda = fixtures::electron_wavelength(200.0);
  const double kx = M_PI * p / (n * px), ky = M_PI * q / (m * py);
  const double amplitude = 2 * M_PI / lambda * a * 1e-4 / df / (kx * kx + ky * ky);
  double mean = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) mean += r.re[i][j];
  mean /= n * m;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const double expected = -amplitude * d(i, j) / a;
      ASSERT_NEAR(r.re[i][j] - mean, expected, 0.01 * amplitude) << i << " " << j;
    }
}
