// SPDX-License-Identifier: GPL-3.0-or-later
// Convolution and correlation layouts, the direct and zero-padded forms, and the deconvolutions:
// regularised inverse filter, maximum entropy, Richardson-Lucy and the per-pixel estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "tests/processing/image_fixtures.h"

using fixtures::real_image;

namespace {

struct quiet_console {
  quiet_console() { if (!std::getenv("SHOW_CONSOLE")) ::testing::internal::CaptureStdout(); else done = true; }
  std::string text() { return done ? out : (done = true, out = ::testing::internal::GetCapturedStdout()); }
  ~quiet_console() { text(); }
  bool done = false;
  std::string out;
};

immagini smooth_pattern(int n, int m) {
  return real_image(n, m, [](int i, int j) { return std::sin(0.7 * i) + 0.5 * std::cos(1.3 * j) + 0.1 * i * j; });
}

}  // namespace

TEST(Convolution, DeltaKernelsShiftCircularlyAndToggleCentring) {
  quiet_console q;
  const immagini x = smooth_pattern(8, 16);
  immagini delta = real_image(8, 16, [](int i, int j) { return i == 0 && j == 0 ? 1.0 : 0.0; });
  immagini r = immagini::convolve(x, delta);
  EXPECT_EQ(r.centred, 0);  // the transform's centred flag, toggled
  EXPECT_LT(fixtures::max_abs_diff(r, x), 1e-5);
  immagini shifted = real_image(8, 16, [](int i, int j) { return i == 1 && j == 3 ? 1.0 : 0.0; });
  for (immagini c : {immagini::convolve(x, shifted), immagini::convolve_fft(x, shifted)})
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 16; j++) EXPECT_NEAR(c.re[i][j], x.re[(i + 7) % 8][(j + 13) % 16], 1e-5);
  // An unset (2 x 2) kernel gives the kernel's transform, after the product reported the sizes.
  immagini unset;
  marvitel::testing::respond_message(ui::mrOk, "nx dimension mismatch");
  marvitel::testing::respond_message(ui::mrOk, "ny dimension mismatch");
  immagini k = immagini::convolve(x, unset);
  EXPECT_EQ(k.nx, 2);
  EXPECT_EQ(k.type, 2);
  EXPECT_FLOAT_EQ(k.re[0][0], 3.0f);  // 1 + 1 + 0 + 1
}

TEST(Convolution, SelfCorrelationPeaksAtOrigin) {
  quiet_console q;
  const immagini x = real_image(16, 16, [](int i, int j) { return std::exp(-((i - 5) * (i - 5) + (j - 9) * (j - 9)) / 6.0); });
  immagini c = immagini::correlate(x, x);
  int bi = -1, bj = -1;
  float best = -1e30f;
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++)
      if (c.re[i][j] > best) best = c.re[i][j], bi = i, bj = j;
  EXPECT_EQ(bi, 0);
  EXPECT_EQ(bj, 0);
  double energy = 0;
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) energy += x.re[i][j] * x.re[i][j];
  EXPECT_NEAR(best, energy, 1e-4 * energy);
}

TEST(Convolution, ZeroPaddedIsLinearWithoutWrap) {
  quiet_console q;
  // Random operands, borders included: every sample takes part in the linear convolution.
  for (int n : {16, 64}) {
    std::mt19937 rng(7 + n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const immagini x = real_image(n, n, [&](int, int) { return u(rng); });
    const immagini k = real_image(n, n, [&](int, int) { return u(rng); });
    immagini r = immagini::convolve_padded(x, k);
    ASSERT_EQ(r.nx, n);
    ASSERT_EQ(r.ny, n);
    // The linear convolution in double precision, the kernel's origin at (0, 0) with its upper
    // half of indices the negative offsets (index n - 1 is -1), as numpy.fft.ifftshift lays out a
    // centred kernel.
    auto offset = [n](int p) { return p < (n + 1) / 2 ? p : p - n; };
    double worst = 0, scale = 0;
    for (int rr = 0; rr < n; rr++)
      for (int cc = 0; cc < n; cc++) {
        double s = 0;
        for (int p = 0; p < n; p++)
          for (int qq = 0; qq < n; qq++) {
            const int a = rr - offset(p), b = cc - offset(qq);
            if (a >= 0 && a < n && b >= 0 && b < n) s += x.re[a][b] * k.re[p][qq];
          }
        worst = std::max(worst, std::fabs(r.re[rr][cc] - s));
        scale = std::max(scale, std::fabs(s));
      }
    EXPECT_LT(worst, 1e-5 * scale) << n;
  }

  // Sizes that are no powers of two keep their size: a 300 x 300 box kernel spans the offsets
  // -150 to 149, so pixel (rr, cc) sums the box's pixels within those offsets.
  const immagini big = real_image(300, 300, [](int, int) { return 1.0; });
  immagini h = immagini::convolve_padded(big, big);
  ASSERT_EQ(h.nx, 300);
  ASSERT_EQ(h.ny, 300);
  EXPECT_NEAR(h.re[149][149], 90000.0, 0.5);
  EXPECT_NEAR(h.re[0][0], 151.0 * 151.0, 0.5);
  EXPECT_NEAR(h.re[299][0], 150.0 * 151.0, 0.5);
}

// The direct convolution sums the whole kernel with its origin at pixel (0, 0) and its indices past
// the middle as negative offsets (the wrapped origin of the transform convolution), zeros outside
// x; a kernel larger than the image is used as far as it reaches. The tables were computed by a
// plain Python loop of r[i][j] += k[p][q] * x[i - dp][j - dq], dp = (p + n//2) % n - n//2.
TEST(Convolution, DirectSumTakesTheKernelAboutItsWrappedOrigin) {
  const immagini x = real_image(6, 7, [](int i, int j) { return (i * 7 + j) % 5 + 1.0; });
  const immagini k = real_image(3, 3, [](int a, int b) { return 1.0 + 3 * a + b; });
  const double expected[6][7] = {{64, 110, 95, 90, 65, 90, 56},     {75, 121, 111, 151, 156, 136, 70},
                                 {85, 151, 156, 136, 121, 111, 79},  {110, 136, 121, 111, 151, 156, 103},
                                 {70, 111, 151, 156, 136, 121, 57},  {53, 59, 60, 56, 62, 78, 44}};
  immagini r;
  r.convolve_direct(x, k);
  ASSERT_EQ(r.nx, 6);
  ASSERT_EQ(r.ny, 7);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 7; j++) EXPECT_NEAR(r.re[i][j], expected[i][j], 1e-4) << i << " " << j;
  // x as the kernel of the 3 x 3 image.
  const double small[3][3] = {{132, 147, 121}, {72, 87, 96}, {104, 109, 123}};
  r.convolve_direct(k, x);
  ASSERT_EQ(r.nx, 3);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(r.re[i][j], small[i][j], 1e-4) << i << " " << j;
}

// A delta at (20, 30) convolved with a normalised Gaussian centred on the wrapped origin keeps its
// sum 1 and its place (20, 30) by every method (closed form: convolution with a unit-sum kernel
// moves nothing and loses nothing when the kernel fits inside the image).
TEST(Convolution, ThreeMethodsShareTheKernelOrigin) {
  const int n = 64;
  const immagini delta = real_image(n, n, [](int i, int j) { return i == 20 && j == 30 ? 1.0 : 0.0; });
  immagini k = fixtures::unit_gaussian(n, 2.0);
  k.scale_inplace_d(1.0 / k.total());
  for (int method : {0, 1, 2}) {
    immagini r;
    if (method == 0)
      r.convolve_direct(delta, k);
    else
      r = method == 1 ? immagini::convolve(delta, k) : immagini::convolve_padded(delta, k);
    r.to_real();
    double sum = 0, ci = 0, cj = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        sum += r.re[i][j];
        ci += i * r.re[i][j];
        cj += j * r.re[i][j];
      }
    EXPECT_NEAR(sum, 1.0, 1e-4) << method;
    EXPECT_NEAR(ci / sum, 20.0, 1e-3) << method;
    EXPECT_NEAR(cj / sum, 30.0, 1e-3) << method;
  }
}

TEST(Convolution, SetConstantClearsImaginaryPlane) {
  immagini c = fixtures::complex_image(3, 3, [](int, int) { return 2.0; }, [](int, int) { return 5.0; });
  c.set_constant(1.25);
  EXPECT_EQ(c.re[1][2], 1.25f);
  EXPECT_EQ(c.im[2][1], 0.0f);
}

TEST(RegularisedDeconvolution, RefusesNonPowerOfTwoWithoutChange) {
  quiet_console q;
  immagini g = smooth_pattern(12, 16), h = smooth_pattern(12, 16);
  const immagini g0(g), h0(h);
  EXPECT_EQ(immagini::deconvolve_regularised(g, h, 0.0, 1e-3), -1);
  EXPECT_EQ(g.type, 1);
  EXPECT_EQ(fixtures::max_abs_diff(g, g0), 0.0);
  EXPECT_EQ(fixtures::max_abs_diff(h, h0), 0.0);
  EXPECT_NE(q.text().find("power-of-two"), std::string::npos);
  EXPECT_EQ(immagini::search_focus(g, h), -1.0);
}

TEST(RegularisedDeconvolution, ThresholdFormDropsWeakBlurFrequencies) {
  quiet_console q;
  const int n = 32;
  immagini blur = fixtures::unit_gaussian(n, 3.0);
  immagini g = fixtures::circular_convolution(fixtures::dots(n, 3), blur);
  immagini h(blur), H;
  H.fft_own(blur);
  ASSERT_EQ(immagini::deconvolve_regularised(g, h, -1.0, 0.01), 0);
  // Back in reciprocal space, the result vanishes wherever the blur power is at most 1% of its peak.
  immagini R;
  R.fft_own(h);
  const float p0 = H.re[0][0] * H.re[0][0] + H.im[0][0] * H.im[0][0];
  int zeroed = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const float p = H.re[i][j] * H.re[i][j] + H.im[i][j] * H.im[i][j];
      if (p <= 0.01f * p0) {
        EXPECT_NEAR(std::hypot(R.re[i][j], R.im[i][j]), 0.0, 1e-4);
        zeroed++;
      } else {
        // Kept frequencies are g / H: the data's transform divided by the blur's.
        const std::complex<double> gg(g.re[i][j], g.im[i][j]), hh(H.re[i][j], H.im[i][j]);
        const std::complex<double> want = gg / hh, got(R.re[i][j], R.im[i][j]);
        EXPECT_NEAR(std::abs(got - want), 0.0, 1e-3 * std::abs(want) + 1e-4);
      }
    }
  EXPECT_GT(zeroed, n * n / 4);
}

TEST(RegularisedDeconvolution, OffsetFromNoiseLevelsSharpensBlurredDots) {
  quiet_console q;
  const int n = 128;
  for (unsigned seed : {1u, 2u, 3u}) {
    const immagini truth = fixtures::dots(n, seed);
    const immagini blur = fixtures::unit_gaussian(n, 2.0);
    immagini g = fixtures::circular_convolution(truth, blur);
    fixtures::add_gaussian_noise(g, 0.01 * g.maximum(), seed + 100);
    immagini G(g), P;
    G.fft_own_inplace_plus();
    P.square(G);
    double lo = 0, hi = 0;
    P.noise_level(lo, hi);
    EXPECT_NEAR(lo / hi, 1.1e-3, 0.6e-3);
    immagini data(g), h(blur);
    ASSERT_EQ(immagini::deconvolve_regularised(data, h, 0.0, lo / hi), 0);
    h.to_real();
    // The dots come back three times higher, the total stays and the error to the truth falls.
    EXPECT_GT(fixtures::mean_at(h, truth) / fixtures::mean_at(g, truth), 3.0) << "seed " << seed;
    EXPECT_NEAR(h.total(), g.total(), 0.01 * g.total());
    EXPECT_GT(fixtures::mse(g, truth) / fixtures::mse(h, truth), 1.08) << "seed " << seed;
  }
}

TEST(MaximumEntropy, DegenerateKernelsAndIterationCount) {
  quiet_console q;
  immagini y = smooth_pattern(8, 8);
  immagini zero = real_image(8, 8, [](int, int) { return 0.0; });
  immagini r = immagini::mem_deconvolve(y, zero, 3, 1);
  EXPECT_EQ(fixtures::max_abs_diff(r, y), 0.0);
  immagini h = real_image(8, 8, [](int i, int j) { return i + j < 2 ? 2.0 : 0.0; });
  r = immagini::mem_deconvolve(y, h, 0, 1);
  EXPECT_EQ(r.nx, 2);
  EXPECT_STREQ(r.name, "MEMdec_0_");
  EXPECT_NEAR(h.total(), 1.0, 1e-6);  // the caller's blur ends with unit sum
}

TEST(MaximumEntropy, IterationsReduceResidualForEveryMethod) {
  quiet_console q;
  const int n = 16;
  immagini truth = real_image(n, n, [](int i, int j) { return 0.2 + (i == 5 && j == 7 ? 3.0 : 0.0) + (i == 10 && j == 3 ? 2.0 : 0.0); });
  const immagini blur = fixtures::unit_gaussian(n, 1.0);
  // Each method blurs the data with its own operator and the same wrap-around kernel. Every
  // estimate keeps the data's total.
  for (int method : {0, 1, 2}) {
    immagini h(blur);
    h.scale_inplace_d(1.0 / h.total());
    immagini y;
    if (method == 0) {
      y.convolve_direct(truth, h);
      y.add_constant(0.05);
    } else {
      y = method == 1 ? immagini::convolve(truth, h) : immagini::convolve_padded(truth, h);
      y.to_real();
    }
    immagini lambda(y), d;
    lambda.set_constant(0.0);
    const double first = immagini::mem_step(y, h, d, lambda, method);
    double last = first;
    for (int k = 0; k < 8; k++) last = immagini::mem_step(y, h, d, lambda, method);
    EXPECT_LT(last, 0.5 * first) << "method " << method;
    EXPECT_TRUE(std::isfinite(last));
    EXPECT_NEAR(d.total(), y.total(), 1e-3 * y.total()) << "method " << method;
  }
  immagini y = fixtures::circular_convolution(truth, blur), h(blur);
  immagini r = immagini::mem_deconvolve2(y, h, 4, 0);
  EXPECT_STREQ(r.name, "MEMdec_4_");
  EXPECT_EQ(r.nx, n);
  immagini unset;
  r = immagini::mem_deconvolve2(y, unset, 4, 0);  // a 2 x 2 blur stops at once
  EXPECT_EQ(r.nx, 2);
}

TEST(RichardsonLucy, KeepsTotalAndSharpens) {
  quiet_console q;
  const int n = 64;
  const immagini truth = fixtures::dots(n, 7).plus_constant(0.01);
  immagini blur = fixtures::unit_gaussian(n, 1.5);
  const immagini y = fixtures::circular_convolution(truth, blur);
  immagini h(blur);
  h.scale_inplace_d(3.0);  // normalised by the call
  immagini r = immagini::rl_deconvolve(y, h, 20);
  EXPECT_STREQ(r.name, "RL deconv");
  EXPECT_NEAR(r.total(), y.total(), 1e-3 * y.total());
  EXPECT_GT(fixtures::mean_at(r, truth) / fixtures::mean_at(y, truth), 2.0);  // the dots rise
  const std::string out = q.text();
  EXPECT_NE(out.find("turn 0 area X is "), std::string::npos);
}

// Each pixel reaches the root of -ln p - 1 - x (p - d) = 0: 1/e without a data weight, and the
// roots scipy.optimize.brentq finds for the other pairs (d, x).
TEST(MaximumEntropy, PixelwiseEstimateReachesItsRoot) {
  struct root_case {
    double d, x, p;
  };
  const root_case cases[] = {{3.0, 0.0, 0.36787944117144233}, {88.7, 0.01, 0.885278683586496},
                             {5.0, 2.0, 3.8287330269489157},  {-1.0, 1.0, 0.12002823898764121},
                             {0.0, 0.001, 0.36774418051999913}, {100.0, 1e-4, 0.3715628848678134}};
  for (const root_case& c : cases) {
    immagini data = real_image(1, 2, [&](int, int) { return c.d; });
    immagini r;
    EXPECT_EQ(r.mem_pixelwise(data, c.x), 0);
    EXPECT_NEAR(r.re[0][1], c.p, 1e-6 * c.p) << c.d << " " << c.x;
  }
}

TEST(FocusSearch, EntropyOfDeconvolutionIsReturned) {
  quiet_console q;
  const int n = 64;
  const immagini truth = fixtures::dots(n, 5);
  immagini g = fixtures::circular_convolution(truth, fixtures::unit_gaussian(n, 1.5));
  immagini h = fixtures::unit_gaussian(n, 1.5);
  const double e = immagini::search_focus(g, h);
  EXPECT_GT(e, 0.0);
  EXPECT_NEAR(e, h.entropy(), 1e-9);
}
