// SPDX-License-Identifier: GPL-3.0-or-later
// Resampling: bilinear, spline and sinc stretches, square pixels, refits, binning and zero insertion.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>

#include "image/immagini.h"
#include "profile/profili.h"

namespace {

// a i + b j + c on rows x columns.
immagini ramp(int rows, int columns, float a, float b, float c) {
  immagini img(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) img.re[i][j] = a * i + b * j + c;
  return img;
}

immagini random_image(int rows, int columns, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  immagini img(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) img.re[i][j] = u(gen);
  return img;
}

std::string quiet_stdout() { return testing::internal::GetCapturedStdout(); }

}  // namespace

TEST(Resample, BilinearAndSplineStretchesAreExactForARamp) {
  const float a = 0.5f, b = -0.25f, c = 3.0f;
  const immagini src = ramp(16, 12, a, b, c);
  for (auto [rows, cols] : {std::pair{23, 17}, std::pair{9, 7}, std::pair{16, 12}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    immagini xy, spline;
    xy.stretch_xy(src, rows, cols);
    spline.stretch_spline(src, rows, cols);
    ASSERT_EQ(xy.nx, rows);
    ASSERT_EQ(xy.ny, cols);
    ASSERT_EQ(spline.nx, rows);
    ASSERT_EQ(spline.ny, cols);
    for (int r = 0; r < rows; r++)
      for (int k = 0; k < cols; k++) {
        // Bilinear: corners onto corners.
        const double pr = 15.0 * r / (rows - 1), pc = 11.0 * k / (cols - 1);
        EXPECT_NEAR(xy.re[r][k], a * pr + b * pc + c, 1e-5);
        // Spline: result pixel r lies r n / n' source pixels from pixel 0 (the extent stays).
        const double sr = 16.0 * r / rows, sc = 12.0 * k / cols;
        EXPECT_NEAR(spline.re[r][k], a * sr + b * sc + c, 1e-5);
      }
  }
}

TEST(Resample, NewCountOfOneSamplesPositionZero) {
  const immagini src = ramp(8, 6, 1.0f, 2.0f, 5.0f);
  immagini one;
  one.stretch_xy(src, 1, 4);
  ASSERT_EQ(one.nx, 1);
  for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(one.re[0][k], 5.0f + 2.0f * 5.0f * k / 3.0f);

  // A single-row source with square pixels: one result row, its column positions still spread.
  immagini thin = ramp(1, 8, 0.0f, 1.0f, 0.0f);
  thin.set_size(1.0, 8.0);
  immagini sq;
  testing::internal::CaptureStdout();
  sq.to_square_pixels(thin);
  quiet_stdout();
  EXPECT_EQ(sq.nx, 1);
  for (int k = 0; k < sq.ny; k++) EXPECT_TRUE(std::isfinite(sq.re[0][k]));
}

TEST(Resample, SquarePixelsSizes) {
  // Square pixels of the smaller side: 16 x 16 pixels of 2 x 1 become 32 x 16 of 1 x 1; square
  // pixels stay as they are, every column kept.
  struct Case {
    double size_x, size_y;
    int nx, ny;
    double pixel;
  } cases[] = {
      {32.0, 16.0, 32, 16, 1.0},
      {16.0, 16.0, 16, 16, 1.0},
      {8.0, 24.0, 16, 48, 0.5},
  };
  for (const Case& k : cases) {
    immagini src = ramp(16, 16, 1.0f, 1.0f, 0.0f);
    src.set_size(k.size_x, k.size_y);
    src.set_name("img");
    immagini out;
    out.set_name("out");
    out.to_square_pixels(src);
    EXPECT_EQ(out.nx, k.nx);
    EXPECT_EQ(out.ny, k.ny);
    EXPECT_STREQ(out.name, "out-stretch");
    EXPECT_FLOAT_EQ(out.get_param(14), static_cast<float>(k.pixel));
    EXPECT_FLOAT_EQ(out.get_param(15), static_cast<float>(k.pixel));
  }
}

TEST(Resample, RebinDropsTrailingRowsAndKeepsTheMean) {
  immagini src = random_image(101, 101, 3);
  src.set_size(101.0, 202.0);
  src.set_name("s");
  immagini mean, pick;
  mean.rebin(src, 2, 2, 1);
  pick.rebin(src, 2, 2, 0);
  ASSERT_EQ(mean.nx, 50);
  ASSERT_EQ(mean.ny, 50);
  double sum_src = 0, sum_bin = 0;
  for (int i = 0; i < 100; i++)
    for (int j = 0; j < 100; j++) sum_src += src.re[i][j];
  for (int i = 0; i < 50; i++)
    for (int j = 0; j < 50; j++) sum_bin += mean.re[i][j];
  EXPECT_NEAR(sum_bin / 2500, sum_src / 10000, 1e-6);
  EXPECT_FLOAT_EQ(pick.re[7][9], src.re[14][18]);
  EXPECT_STREQ(mean.name, "rebin s");
  EXPECT_STREQ(pick.name, "resamp s");
  // A result pixel spans two source pixels of 1 x 2.
  EXPECT_FLOAT_EQ(mean.get_param(14), 2.0f);
  EXPECT_FLOAT_EQ(mean.get_param(15), 4.0f);
}

TEST(Resample, ZeroInsertionThenIdealLowPassInterpolatesACosine) {
  const int n = 16;
  const double pi = 3.14159265358979;
  immagini src(n, n, 2);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      src.re[i][j] = static_cast<float>(std::cos(2 * pi * 3 * i / n) * std::cos(2 * pi * 2 * j / n));
      src.im[i][j] = 0.5f;
    }
  immagini up;
  up.upsample_zeros(src, 2, 2);
  ASSERT_EQ(up.nx, 2 * n);
  ASSERT_EQ(up.ny, 2 * n);
  // The imaginary plane gets the same zero insertion.
  EXPECT_FLOAT_EQ(up.im[2][4], 0.5f);
  EXPECT_FLOAT_EQ(up.im[1][4], 0.0f);
  EXPECT_FLOAT_EQ(up.re[1][0], 0.0f);

  // Real plane only, through an ideal low-pass that keeps the original band, times 4.
  immagini real(2 * n, 2 * n, 1);
  for (int i = 0; i < 2 * n; i++)
    for (int j = 0; j < 2 * n; j++) real.re[i][j] = up.re[i][j];
  immagini f, back;
  f.fft_forward(real);
  for (int i = 0; i < 2 * n; i++)
    for (int j = 0; j < 2 * n; j++) {
      const int ki = i <= n ? i : 2 * n - i, kj = j <= n ? j : 2 * n - j;
      const float keep = ki < n / 2 && kj < n / 2 ? 4.0f : 0.0f;
      f.re[i][j] *= keep;
      f.im[i][j] *= keep;
    }
  back.fft_backward(f);
  for (int i = 0; i < 2 * n; i++)
    for (int j = 0; j < 2 * n; j++)
      ASSERT_NEAR(back.re[i][j], std::cos(2 * pi * 3 * i / (2 * n)) * std::cos(2 * pi * 2 * j / (2 * n)), 1e-5)
          << i << "," << j;
}

TEST(Resample, SincStretchIsTheBandLimitedInterpolant) {
  const immagini src = random_image(8, 6, 7);
  // The trigonometric interpolant of the periodic samples: the discrete Fourier sum at any place,
  // over the signed frequencies, the middle one of an even count shared by +n/2 and -n/2 (a
  // cosine); result pixel r lies r n / new_n source pixels from pixel 0.
  auto band_limited = [&](double u, double v) {
    auto part = [](int k, int n, double x) {
      const double t = 2 * M_PI * k * x / n;
      return 2 * k == n ? std::complex<double>(std::cos(t), 0) : std::polar(1.0, t);
    };
    std::complex<double> sum = 0;
    for (int kr = -3; kr <= 4; kr++)
      for (int kc = -2; kc <= 3; kc++) {
        std::complex<double> F = 0;
        for (int l = 0; l < 8; l++)
          for (int q = 0; q < 6; q++) F += double(src.re[l][q]) * std::polar(1.0, -2 * M_PI * (double(kr) * l / 8 + double(kc) * q / 6));
        sum += F * part(kr, 8, u) * part(kc, 6, v);
      }
    return sum.real() / 48;
  };
  immagini out;
  out.stretch_sinc(src, 5, 7);
  ASSERT_EQ(out.nx, 5);
  ASSERT_EQ(out.ny, 7);
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 7; c++) EXPECT_NEAR(out.re[r][c], band_limited(r * 8.0 / 5, c * 6.0 / 7), 1e-5);

  // To the same size the source comes back.
  immagini same;
  same.stretch_sinc(src, 8, 6);
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 6; c++) EXPECT_NEAR(same.re[r][c], src.re[r][c], 1e-5);
  EXPECT_FLOAT_EQ(sinc(0.0f), 1.0f);
  EXPECT_NEAR(sinc(1.0f), 0.0f, 1e-6);
}

TEST(Resample, RefitIdentityMagnificationAndEmptyWindow) {
  immagini src = ramp(10, 12, 1.0f, 0.5f, 0.0f);
  src.set_size(20.0, 36.0);
  src.set_name("src");
  immagini out;
  const float whole[4] = {0, 12, 0, 10};
  testing::internal::CaptureStdout();
  out.refit(src, 1.0f, 1.0f, whole);
  EXPECT_NE(quiet_stdout().find("scaling factors were 1.000000 1.000000"), std::string::npos);
  ASSERT_EQ(out.nx, 10);
  ASSERT_EQ(out.ny, 12);
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 12; j++) EXPECT_FLOAT_EQ(out.re[i][j], src.re[i][j]);
  EXPECT_FLOAT_EQ(out.get_param(14), 2.0f);
  EXPECT_FLOAT_EQ(out.get_param(15), 3.0f);
  EXPECT_STREQ(out.name, "refit of src");

  // Magnified twice along both axes: pixel (r, c) samples the source at (r / 2, c / 2).
  const float window[4] = {2, 10, 4, 14};
  immagini big;
  testing::internal::CaptureStdout();
  big.refit(src, 2.0f, 2.0f, window);
  quiet_stdout();
  ASSERT_EQ(big.nx, 10);
  ASSERT_EQ(big.ny, 8);
  EXPECT_FLOAT_EQ(big.re[3][5], 1.0f * (4 + 3) / 2 + 0.5f * (2 + 5) / 2);

  const float empty[4] = {3, 3.5f, 0, 10};
  immagini copy;
  testing::internal::CaptureStdout();
  copy.refit(src, 1.0f, 1.0f, empty);
  EXPECT_EQ(quiet_stdout(), "error too small");
  EXPECT_EQ(copy.nx, 10);
  EXPECT_EQ(copy.ny, 12);
  EXPECT_FLOAT_EQ(copy.re[4][5], src.re[4][5]);
}

TEST(Resample, RefitYFollowsTheInverseProfileAndLeavesUncrossedColumnsZero) {
  // Source value = column index; the profile y = 2 x, so level v maps back to column v / 2.
  const immagini src = ramp(4, 20, 0.0f, 1.0f, 0.0f);
  profili p;
  for (int k = 0; k < 20; k++) p.add_point(k, 2.0 * k);
  immagini out;
  out.refit_y(src, p, 10);
  ASSERT_EQ(out.nx, 4);
  ASSERT_EQ(out.ny, 10);
  const double step = 38.0 / 10;
  for (int r = 0; r < 4; r++) {
    EXPECT_FLOAT_EQ(out.re[r][0], 0.0f);  // the minimum is no strict crossing
    for (int c = 1; c < 10; c++) EXPECT_NEAR(out.re[r][c], c * step / 2, 1e-4);
  }
  EXPECT_NEAR(out.size_y, 38.0, 1e-9);
}

TEST(Resample, SquarePixelsOnObliqueAxesHoldTheWholeParallelogramInLengths) {
  // The source holds 100 + 2 X + 3 Y of each pixel's position in the specimen, X = i dx - j dy cos,
  // Y = j dy sin: on a result of square pixels of side q the steps are 2 q down a column and 3 q
  // along a row wherever both pixels lie in the source (closed form of a plane), and the covered
  // pixels number the parallelogram's area n dx m dy sin / q^2.
  struct Case {
    int n, m;
    double dx, dy, angle;
    int rows, columns;  // (n dx + m dy |cos|) / q and m dy sin / q, rounded
  } cases[] = {{40, 30, 0.3, 0.3, 120.0, 55, 26}, {40, 30, 0.3, 0.3, 60.0, 55, 26}, {24, 32, 0.5, 0.25, 60.0, 64, 28}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.angle);
    const double c = std::cos(k.angle * M_PI / 180), s = std::sin(k.angle * M_PI / 180), q = std::min(k.dx, k.dy);
    immagini src(k.n, k.m, 1);
    for (int i = 0; i < k.n; i++)
      for (int j = 0; j < k.m; j++) src.re[i][j] = static_cast<float>(100 + 2 * (i * k.dx - j * k.dy * c) + 3 * j * k.dy * s);
    src.set_size(k.n * k.dx, k.m * k.dy);
    src.axis_angle = k.angle;
    immagini out;
    testing::internal::CaptureStdout();
    ASSERT_EQ(out.to_square_pixels(src), 0);
    quiet_stdout();
    ASSERT_EQ(out.nx, k.rows);
    ASSERT_EQ(out.ny, k.columns);
    int covered = 0;
    for (int r = 0; r + 1 < out.nx; r++)
      for (int col = 0; col + 1 < out.ny; col++) {
        covered += out.re[r][col] != 0.0f;
        if (out.re[r][col] == 0.0f || out.re[r + 1][col] == 0.0f || out.re[r][col + 1] == 0.0f) continue;
        ASSERT_NEAR(out.re[r + 1][col] - out.re[r][col], 2 * q, 1e-3) << r << "," << col;
        ASSERT_NEAR(out.re[r][col + 1] - out.re[r][col], 3 * q, 1e-3) << r << "," << col;
      }
    const double area = k.n * k.dx * k.m * k.dy * s / (q * q);
    EXPECT_NEAR(covered, area, 0.08 * area);
    EXPECT_NEAR(out.size_x / out.nx, q, 1e-9);
    EXPECT_NEAR(out.size_y / out.ny, q, 1e-9);
  }
}
