// SPDX-License-Identifier: GPL-3.0-or-later
// The own radix-2 FFT: agreement with FFTW, transform properties, the real-input variant and bad sizes.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "foundation/alloc2d.h"
#include "foundation/fft_radix2.h"

namespace {

using cf = std::complex<double>;
// Used for the phases of the direct DFT sum and of the shift theorem's ramp.
constexpr double kPi = 3.14159265358979323846;
// Largest error relative to the largest value allowed for single-precision transforms.
constexpr double kTol = 2e-6;

// A complex plane held as the two row arrays the transform works on.
struct Plane {
  int nx, ny;
  float** re;
  float** im;
  // Both arrays are zeroed after allocation, so tests that set only a few entries, such as the
  // impulse, start from an all-zero plane.
  Plane(int rows, int cols)
      : nx(rows), ny(cols), re(float2D(rows, cols, "re")), im(float2D(rows, cols, "im")) {
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) re[i][j] = im[i][j] = 0;
  }
  ~Plane() {
    free2D<float>(nx, re);
    free2D<float>(nx, im);
  }
  // A copy would share the row pointers and free them a second time in its destructor.
  Plane(const Plane&) = delete;
  // Real and imaginary parts are drawn alternately from one seeded generator, so each seed always
  // gives the same plane.
  void fill_random(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) {
        re[i][j] = u(gen);
        im[i][j] = u(gen);
      }
  }
  cf at(int i, int j) const { return cf(re[i][j], im[i][j]); }
};

// max |a - b| / max |b| over the plane.
double rel_error(const Plane& a, const std::vector<cf>& b) {
  // Dividing by the largest |b| makes kTol independent of scale; an unscaled forward transform
  // grows by up to nx·ny. b is flattened row-major, so entry (i, j) is b[i·ny + j].
  double err = 0, peak = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      err = std::max(err, std::abs(a.at(i, j) - b[i * a.ny + j]));
      peak = std::max(peak, std::abs(b[i * a.ny + j]));
    }
  return err / peak;
}

std::vector<cf> snapshot(const Plane& p) {
  std::vector<cf> v;
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) v.push_back(p.at(i, j));
  return v;
}

// FFTW single precision on the same data: sign -1 is FFTW_FORWARD, +1 FFTW_BACKWARD, both unscaled.
std::vector<cf> fftw_reference(const Plane& p, int sign) {
  // The plan is made before the data are copied in, so the result stays correct even if planning
  // used the buffer.
  fftwf_complex* buf = fftwf_alloc_complex(static_cast<size_t>(p.nx) * p.ny);
  fftwf_plan plan =
      fftwf_plan_dft_2d(p.nx, p.ny, buf, buf, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int i = 0; i < p.nx; i++)
    for (int j = 0; j < p.ny; j++) {
      buf[i * p.ny + j][0] = p.re[i][j];
      buf[i * p.ny + j][1] = p.im[i][j];
    }
  fftwf_execute(plan);
  std::vector<cf> out;
  for (int k = 0; k < p.nx * p.ny; k++) out.emplace_back(buf[k][0], buf[k][1]);
  fftwf_destroy_plan(plan);
  fftwf_free(buf);
  return out;
}

struct Shape {
  int nx, ny;
};
// Square and non-square shapes in both orientations, including a dimension of only 2.
const Shape kShapes[] = {{2, 2}, {4, 8}, {8, 4}, {16, 16}, {32, 2}, {64, 128}, {256, 256}};

TEST(OwnFFT, AgreesWithFFTWBothDirections) {
  // The seed rises for every fill, so each shape and direction runs on fresh data.
  unsigned seed = 1;
  for (const Shape& s : kShapes) {
    Plane p(s.nx, s.ny);
    p.fill_random(seed++);
    // direction >= 0: exp(+2 pi i), unscaled
    std::vector<cf> expected = fftw_reference(p, +1);
    ASSERT_EQ(fft2D(p.re, p.im, s.nx, s.ny, 1), 0);
    EXPECT_LT(rel_error(p, expected), kTol) << s.nx << "x" << s.ny << " forward";
    // direction < 0: exp(-2 pi i) divided by nx ny
    p.fill_random(seed++);
    expected = fftw_reference(p, -1);
    // The expected values are divided by nx·ny to match direction -1; a 4x8 plane, for example, is
    // divided by 32.
    for (cf& v : expected) v /= double(s.nx) * s.ny;
    ASSERT_EQ(fft2D(p.re, p.im, s.nx, s.ny, -1), 0);
    EXPECT_LT(rel_error(p, expected), kTol) << s.nx << "x" << s.ny << " inverse";
  }
}

// A unit impulse at the origin has every forward bin equal to 1; the inverse of the same impulse
// gives 1/(8·16) = 1/128 everywhere.
TEST(OwnFFT, ImpulseGivesConstant) {
  Plane p(8, 16);
  p.re[0][0] = 1;
  ASSERT_EQ(fft2D(p.re, p.im, 8, 16, 1), 0);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 16; j++) {
      EXPECT_FLOAT_EQ(p.re[i][j], 1);
      EXPECT_FLOAT_EQ(p.im[i][j], 0);
    }
  Plane q(8, 16);
  q.re[0][0] = 1;
  ASSERT_EQ(fft2D(q.re, q.im, 8, 16, -1), 0);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 16; j++) EXPECT_FLOAT_EQ(q.re[i][j], 1.0f / 128);
}

TEST(OwnFFT, LinearityOnRandomData) {
  const int nx = 32, ny = 64;
  Plane a(nx, ny), b(nx, ny), sum(nx, ny);
  a.fill_random(11);
  b.fill_random(12);
  const float alpha = 0.7f, beta = -1.9f;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      sum.re[i][j] = alpha * a.re[i][j] + beta * b.re[i][j];
      sum.im[i][j] = alpha * a.im[i][j] + beta * b.im[i][j];
    }
  fft2D(a.re, a.im, nx, ny, 1);
  fft2D(b.re, b.im, nx, ny, 1);
  fft2D(sum.re, sum.im, nx, ny, 1);
  std::vector<cf> expected;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) expected.push_back(double(alpha) * a.at(i, j) + double(beta) * b.at(i, j));
  EXPECT_LT(rel_error(sum, expected), kTol);
}

TEST(OwnFFT, ShiftBecomesPhaseRamp) {
  const int nx = 16, ny = 32, sx = 3, sy = 5;
  Plane a(nx, ny), shifted(nx, ny);
  a.fill_random(21);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      // Circular shift by (3, 5) with wrap-around. Because the forward kernel is exp(+2πi), the
      // spectrum gains the factor exp(+2πi(sx k/nx + sy l/ny)).
      shifted.re[(i + sx) % nx][(j + sy) % ny] = a.re[i][j];
      shifted.im[(i + sx) % nx][(j + sy) % ny] = a.im[i][j];
    }
  fft2D(a.re, a.im, nx, ny, 1);
  fft2D(shifted.re, shifted.im, nx, ny, 1);
  std::vector<cf> expected;
  for (int k = 0; k < nx; k++)
    for (int l = 0; l < ny; l++)
      expected.push_back(a.at(k, l) * std::polar(1.0, 2 * kPi * (double(sx) * k / nx + double(sy) * l / ny)));
  EXPECT_LT(rel_error(shifted, expected), kTol);
}

TEST(OwnFFT, ForwardThenInverseGivesInput) {
  // The inverse carries the 1/(nx ny), so the round trip returns the input itself.
  Plane p(64, 16);
  p.fill_random(31);
  const std::vector<cf> input = snapshot(p);
  fft2D(p.re, p.im, 64, 16, 1);
  fft2D(p.re, p.im, 64, 16, -1);
  EXPECT_LT(rel_error(p, input), kTol);
}

TEST(OwnFFT, OneDimensionalVariantsAgree) {
  // n = 1 is accepted here, whereas fft2D rejects a dimension of 1.
  for (int n : {1, 2, 4, 8, 32, 128, 512}) {
    std::vector<float> r1(n), i1(n), r2(n), i2(n);
    std::mt19937 gen(n);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int k = 0; k < n; k++) {
      r1[k] = r2[k] = u(gen);
      i1[k] = i2[k] = u(gen);
    }
    // direct sum with exp(+2 pi i jk/n)
    std::vector<cf> direct(n);
    for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
        direct[k] += cf(r1[j], i1[j]) * std::polar(1.0, 2 * kPi * double(j) * k / n);
    ASSERT_EQ(fft1D(r1.data(), i1.data(), n), 0);
    ASSERT_EQ(fft1D_plain(r2.data(), i2.data(), n), 0);
    double peak = 0, e1 = 0, e2 = 0;
    for (int k = 0; k < n; k++) {
      peak = std::max(peak, std::abs(direct[k]));
      e1 = std::max(e1, std::abs(cf(r1[k], i1[k]) - direct[k]));
      e2 = std::max(e2, std::abs(cf(r2[k], i2[k]) - direct[k]));
    }
    EXPECT_LT(e1 / peak, kTol) << "n=" << n;
    EXPECT_LT(e2 / peak, kTol) << "n=" << n;
  }
}

TEST(OwnFFT, SizesThatAreNotPowersOfTwoFailWithoutChangingData) {
  Plane p(8, 12);
  p.fill_random(41);
  const std::vector<cf> before = snapshot(p);
  testing::internal::CaptureStdout();
  EXPECT_EQ(fft2D(p.re, p.im, 8, 12, 1), -1);
  // Rejected before any work, so passing p.re as real rows leaves the data intact.
  EXPECT_EQ(fft2D_real(p.re, 6, 8, 1), -1);
  // A dimension of 1 is rejected even though 1 = 2⁰.
  EXPECT_EQ(fft2D(p.re, p.im, 1, 8, 1), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("nx=8, ny=12 not apower of 2 in fft2D"), std::string::npos);
  EXPECT_NE(out.find("nx=6, ny=8 not a power of 2 in fft2D"), std::string::npos);
  // An exact zero: no entry was touched by the rejected calls.
  EXPECT_EQ(rel_error(p, before), 0);

  std::vector<float> r(12), i(12);
  testing::internal::CaptureStdout();
  EXPECT_EQ(fft1D(r.data(), i.data(), 12), -1);
  EXPECT_EQ(fft1D_plain(r.data(), i.data(), 0), -1);
  // The printed messages are captured only to keep them out of the test output.
  testing::internal::GetCapturedStdout();
}

TEST(OwnFFT, NextPow2) {
  // next_pow2 never returns less than 2: -5 and 1 both give 2, exact powers are kept, and 300
  // rounds up to 512.
  const int cases[][2] = {{-5, 2}, {1, 2}, {2, 2}, {3, 4}, {256, 256}, {300, 512}, {1025, 2048}};
  for (const auto& c : cases) EXPECT_EQ(next_pow2(c[0]), c[1]) << c[0];
}

TEST(OwnFFTReal, HalfSpectrumMatchesComplexTransformAndGoesBack) {
  for (const Shape& s : {Shape{2, 2}, Shape{8, 4}, Shape{16, 32}, Shape{64, 8}}) {
    const int nx = s.nx, ny = s.ny;
    // nx + 2 rows: after the forward transform, rows 2k and 2k + 1 hold the real and imaginary
    // parts of spectrum row k for k = 0..nx/2. For nx = 8 that is 5 complex rows in real rows
    // 0..9.
    float** rows = float2D(nx + 2, ny, "real");
    Plane full(nx, ny);
    std::mt19937 gen(nx * 100 + ny);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) rows[i][j] = full.re[i][j] = u(gen);
    const std::vector<cf> input = snapshot(full);
    fft2D(full.re, full.im, nx, ny, 1);
    ASSERT_EQ(fft2D_real(rows, nx, ny, 1), 0);
    double err = 0, peak = 0;
    for (int k = 0; k <= nx / 2; k++)
      for (int l = 0; l < ny; l++) {
        err = std::max(err, std::abs(cf(rows[2 * k][l], rows[2 * k + 1][l]) - full.at(k, l)));
        peak = std::max(peak, std::abs(full.at(k, l)));
      }
    EXPECT_LT(err / peak, kTol) << nx << "x" << ny;

    // The inverse gives back the real input itself, so the error is absolute; the data lie in [-1,
    // 1].
    ASSERT_EQ(fft2D_real(rows, nx, ny, -1), 0);
    err = 0;
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) err = std::max(err, std::abs(rows[i][j] - input[i * ny + j].real()));
    EXPECT_LT(err, kTol) << nx << "x" << ny;
    free2D<float>(nx + 2, rows);
  }
}

}  // namespace

// Grid sizes as parameter slots hold them: whole powers of two within the range, nothing else.
TEST(OwnFFT, WholePowerOfTwoWithinRange) {
  const struct {
    double v;
    bool ok;
  } cases[] = {{2, true}, {512, true}, {16384, true}, {1, false}, {0, false}, {-4, false}, {200, false},
               {256.5, false}, {32768, false}, {std::nan(""), false}, {INFINITY, false}};
  // Both bounds are inclusive: 2 and 16384 pass, 32768 is above the range, 1 is a power of two
  // below it, and 256.5, NaN and infinity are not whole.
  for (const auto& c : cases) EXPECT_EQ(whole_power_of_two(c.v, 2, 16384), c.ok) << c.v;
}
