// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the least-squares routines and the minimisers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/least_squares.h"
#include "foundation/minimizers.h"
#include "platform/ui/application.h"
#include "tests/support/recording_backend.h"

namespace {

// Tests derive from the message-recording fixture, so `backend.texts` and `backend.captions`
// collect whatever messages the routines raise; an empty list means nothing was reported.
class LsqTest : public marvitel::testing::MessageRecordingTest {};

// y = a1 + a2 x + a3 x^2.
void quadratic_model(double x, double* a, double& y, double* dyda, int) {
  // Fills y and the one-based partial derivatives dyda[1..3] the fitting routine asks for; the
  // trailing int (the parameter count) is ignored. The model is linear in a, so the derivatives do
  // not depend on a.
  y = a[1] + a[2] * x + a[3] * x * x;
  dyda[1] = 1.0;
  dyda[2] = x;
  dyda[3] = x * x;
}

// y = a1 exp(-a2 x): nonlinear in a2.
void decay_model(double x, double* a, double& y, double* dyda, int) {
  // The exponential is shared by y and both derivatives; d/da2 of a1 exp(-a2 x) is -a1 x exp(-a2
  // x). For a = (3, 0.8) and x = 1: e ≈ 0.449, y ≈ 1.348 and dyda[2] ≈ -1.348.
  const double e = std::exp(-a[2] * x);
  y = a[1] * e;
  dyda[1] = e;
  dyda[2] = -a[1] * x * e;
}

// Arrays have n + 1 slots because the routines index points 1..n and leave slot 0 unused; sig
// defaults to 1, so chi-square is the plain sum of squared residuals.
struct Data {
  std::vector<double> x, y, sig;
  explicit Data(int n) : x(n + 1), y(n + 1), sig(n + 1, 1.0) {}
};

// Rosenbrock's narrow curved valley, minimum 0 at (1, 1); parameters are one-based p[1], p[2].
double rosenbrock(double* p) { return 100.0 * std::pow(p[2] - p[1] * p[1], 2) + std::pow(1.0 - p[1], 2); }
// Separable paraboloid with minimum 2 at (3, -1); from (0, 0) its value is 9 + 4 + 2 = 15.
double bowl(double* p) { return std::pow(p[1] - 3.0, 2) + 4.0 * std::pow(p[2] + 1.0, 2) + 2.0; }

}  // namespace

TEST_F(LsqTest, AllocatorsGiveOneBasedZeroedArrays) {
  double* v = vector(1, 5);
  int* iv = ivector(1, 3);
  double** m = matrix(1, 3, 1, 4);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(m, nullptr);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(v[i], 0.0);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) m[r][c] = r * 10 + c;
  EXPECT_EQ(m[2][1], 21.0);
  // Row 2 begins directly after row 1's last element, which holds only if all rows come from one
  // allocation.
  EXPECT_EQ(&m[2][1] - &m[1][4], 1);  // rows are one contiguous block
  iv[3] = 7;
  free_vector(v, 1, 5);
  free_ivector(iv, 1, 3);
  free_matrix(m, 1, 3, 1, 4);
}

TEST_F(LsqTest, LevenbergMarquardtExactDataDrivesChiSquareToZero) {
  const int n = 20, ma = 3;
  Data d(n);
  for (int i = 1; i <= n; ++i) {
    d.x[i] = 0.1 * i;
    d.y[i] = 2.0 - 1.5 * d.x[i] + 0.5 * d.x[i] * d.x[i];
  }
  double a[4] = {0, 1, 1, 1};
  int ia[4] = {0, 1, 1, 1};
  double** covar = matrix(1, ma, 1, ma);
  double** alpha = matrix(1, ma, 1, ma);
  // lambda = -1 makes the first call initialise the fit (lambda 1e-3), after which an accepted
  // step divides it by 10. After step k the expected value is 1e-3 * 0.1^k, so 1e-4 after the
  // first step. previous starts huge so the first comparison always passes.
  double chisq = 0, lambda = -1, previous = 1e300;
  // While chi-square falls, every step is accepted and lambda falls by 10 each time.
  for (int k = 1; k <= 6; ++k) {
    lm_fit_step(d.x.data(), d.y.data(), d.sig.data(), n, a, ia, ma, covar, alpha, chisq, quadratic_model,
                lambda);
    EXPECT_LT(chisq, previous);
    EXPECT_NEAR(lambda, 1e-3 * std::pow(0.1, k), 1e-3 * std::pow(0.1, k) * 1e-9);
    previous = chisq;
  }
  // The data come from the model itself, so the exact quadratic is reachable and chi-square falls
  // to rounding level.
  EXPECT_LT(chisq, 1e-20);
  EXPECT_NEAR(a[1], 2.0, 1e-10);
  EXPECT_NEAR(a[2], -1.5, 1e-10);
  EXPECT_NEAR(a[3], 0.5, 1e-10);
  // Once at the minimum a step cannot lower chi-square strictly: it counts as failed.
  for (int k = 0; k < 10; ++k)
    lm_fit_step(d.x.data(), d.y.data(), d.sig.data(), n, a, ia, ma, covar, alpha, chisq, quadratic_model,
                lambda);
  // A failed step multiplies lambda by 10 and keeps a unchanged; ten extra calls first settle the
  // fit at its minimum.
  const double before = lambda;
  lm_fit_step(d.x.data(), d.y.data(), d.sig.data(), n, a, ia, ma, covar, alpha, chisq, quadratic_model, lambda);
  EXPECT_DOUBLE_EQ(lambda, before * 10.0);
  free_matrix(covar, 1, ma, 1, ma);
  free_matrix(alpha, 1, ma, 1, ma);
  EXPECT_TRUE(backend.texts.empty());
}

TEST_F(LsqTest, LevenbergMarquardtRecoversDecayAndKeepsHeldParameters) {
  const int n = 40, ma = 2;
  Data d(n);
  // A fixed seed keeps the noisy data, and so the tolerances below, reproducible.
  std::mt19937 gen(7);
  std::normal_distribution<double> noise(0.0, 0.01);
  for (int i = 1; i <= n; ++i) {
    d.x[i] = 0.1 * i;
    d.y[i] = 3.0 * std::exp(-0.8 * d.x[i]) + noise(gen);
  }
  double** covar = matrix(1, ma, 1, ma);
  double** alpha = matrix(1, ma, 1, ma);
  // The starting guess (1.0, 0.3) lies well away from the true (3.0, 0.8), so the nonlinear a2
  // must really be searched.
  double a[3] = {0, 1.0, 0.3};
  int ia[3] = {0, 1, 1};
  double chisq = 0, lambda = -1;
  for (int k = 0; k < 60; ++k)
    lm_fit_step(d.x.data(), d.y.data(), d.sig.data(), n, a, ia, ma, covar, alpha, chisq, decay_model, lambda);
  EXPECT_NEAR(a[1], 3.0, 0.03);  // tolerance a few times the noise
  EXPECT_NEAR(a[2], 0.8, 0.02);

  // Holding a2 leaves it exactly at its start value.
  double b[3] = {0, 1.0, 0.7};
  // ib[2] = 0 marks a2 as held; only a1 is fitted.
  int ib[3] = {0, 1, 0};
  lambda = -1;
  for (int k = 0; k < 20; ++k)
    lm_fit_step(d.x.data(), d.y.data(), d.sig.data(), n, b, ib, ma, covar, alpha, chisq, decay_model, lambda);
  // Exact equality: a held parameter must never be written, not even with a tiny update.
  EXPECT_EQ(b[2], 0.7);
  // With a2 held at 0.7 instead of 0.8, a1 still has to rise from 1.0 towards the data's amplitude
  // of about 3.
  EXPECT_GT(b[1], 2.0);
  // The finishing call spreads the covariance; the held parameter's row is zero.
  lambda = 0;
  lm_fit_step(d.x.data(), d.y.data(), d.sig.data(), n, b, ib, ma, covar, alpha, chisq, decay_model, lambda);
  EXPECT_EQ(covar[2][2], 0.0);
  EXPECT_GT(covar[1][1], 0.0);
  free_matrix(covar, 1, ma, 1, ma);
  free_matrix(alpha, 1, ma, 1, ma);
}

TEST_F(LsqTest, GaussJordanInvertsAndReportsSingularMatrix) {
  double** a = matrix(1, 3, 1, 3);
  double** b = matrix(1, 3, 1, 1);
  // src[0][0] is zero, so elimination without a row exchange would divide by zero at the first
  // step.
  const double src[3][3] = {{0, 2, 1}, {1, 1, 0}, {3, 0, 4}};  // needs pivoting
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r + 1][c + 1] = src[r][c];
  b[1][1] = 5;
  b[2][1] = 3;
  // Check: 0·1 + 2·2 + 1·1 = 5, 1 + 2 + 0 = 3, 3·1 + 0 + 4·1 = 7.
  b[3][1] = 7;  // solution (1, 2, 1)
  // gaussj overwrites a with its inverse and b with the solution, which the loop below checks by
  // multiplying src with a.
  gaussj(a, 3, b, 1);
  EXPECT_NEAR(b[1][1], 1.0, 1e-12);
  EXPECT_NEAR(b[2][1], 2.0, 1e-12);
  EXPECT_NEAR(b[3][1], 1.0, 1e-12);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += src[r][k] * a[k + 1][c + 1];
      EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-12);
    }
  EXPECT_TRUE(backend.texts.empty());

  // Rows 1 and 2 are equal, so the matrix has no inverse.
  const double sing[3][3] = {{1, 2, 3}, {1, 2, 3}, {0, 1, 5}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r + 1][c + 1] = sing[r][c];
  gaussj(a, 3, b, 1);
  ASSERT_EQ(backend.texts.size(), 1u);
  EXPECT_EQ(backend.texts[0].rfind("gaussj: Singular Matrix-", 0), 0u);
  // The singular-matrix message is expected exactly once, with this caption.
  EXPECT_EQ(backend.captions[0], "guarda");
  free_matrix(a, 1, 3, 1, 3);
  free_matrix(b, 1, 3, 1, 1);
}

TEST_F(LsqTest, SvdReconstructsTallAndWideMatrices) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1, 1);
  // Tall, wide and square shapes, so the routine is exercised with more, fewer and as many rows as
  // columns.
  for (auto [m, n] : {std::pair{5, 3}, std::pair{3, 5}, std::pair{4, 4}}) {
    double** a = matrix(1, m, 1, n);
    double** v = matrix(1, n, 1, n);
    double* w = vector(1, n);
    std::vector<std::vector<double>> orig(m + 1, std::vector<double>(n + 1));
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= n; ++j) orig[i][j] = a[i][j] = u(gen);
    // svdcmp overwrites a with U and fills w and V, so A = U diag(w) Vᵀ; v[j][k] below is
    // Vᵀ[k][j].
    svdcmp(a, m, n, w, v);
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= n; ++j) {
        double s = 0;
        for (int k = 1; k <= n; ++k) s += a[i][k] * w[k] * v[j][k];
        EXPECT_NEAR(s, orig[i][j], 1e-12) << m << "x" << n;
      }
    for (int k = 1; k <= n; ++k) EXPECT_GE(w[k], 0.0);
    // A wide matrix's null directions are found, not reported as a failure to converge.
    EXPECT_TRUE(backend.texts.empty()) << m << "x" << n;
    free_matrix(a, 1, m, 1, n);
    free_matrix(v, 1, n, 1, n);
    free_vector(w, 1, n);
  }
}

TEST_F(LsqTest, SvdFitOfLineGivesNoCurvatureAndZeroForEmptyBasis) {
  const int n = 15, ma = 4;
  Data d(n);
  for (int i = 1; i <= n; ++i) {
    // x runs from -6 to 8, centred near zero so the columns 1, x, x² are well scaled.
    d.x[i] = i - 7.0;
    d.y[i] = 4.0 + 0.25 * d.x[i];
  }
  // Basis 1, x, x^2 and a column of zeros.
  auto basis = [](double x, double* p, int) {
    p[1] = 1;
    p[2] = x;
    p[3] = x * x;
    // An all-zero column gives a zero singular value that the fit must drop.
    p[4] = 0;
  };
  // chisq starts at -1 so the test sees that svd_fit wrote it.
  double a[ma + 1], chisq = -1;
  double** u = matrix(1, n, 1, ma);
  double** v = matrix(1, ma, 1, ma);
  double* w = vector(1, ma);
  svd_fit(d.x.data(), d.y.data(), d.sig.data(), n, a, ma, u, v, w, chisq, basis);
  EXPECT_NEAR(a[1], 4.0, 1e-10);
  EXPECT_NEAR(a[2], 0.25, 1e-10);
  EXPECT_NEAR(a[3], 0.0, 1e-12);
  // Exact zero: a dropped direction contributes nothing to the solution.
  EXPECT_EQ(a[4], 0.0);
  EXPECT_NEAR(chisq, 0.0, 1e-18);
  free_matrix(u, 1, n, 1, ma);
  free_matrix(v, 1, ma, 1, ma);
  free_vector(w, 1, ma);
}

// Singular values below 1e-5 of the largest are dropped, without rescaling the basis columns: a
// nearly dependent basis (1, x, x + 1e-7 x^2) and a dependent one (1, x, 2x) give the minimum-norm
// solutions of numpy.linalg.lstsq(A, y, rcond=1e-5) on x = 0.3 i, y = 1 + 2 x + 0.01 sin(5 i),
// i = 1 .. 10 (all fits were once 0.9917, 21391.7, -21389.7 and 0.99597, 1.00117, 0.50059).
TEST_F(LsqTest, SvdFitDropsNearlyDependentDirections) {
  struct Case {
    double curvature;  // the third basis function is k x + curvature x^2
    double k;
    double expected[3];
  };
  // With k = 2 the third column is exactly 2x; the minimum-norm solution splits the slope s ≈
  // 2.00235 along (1, 2): a2 = s/5 ≈ 0.40047, a3 = 2s/5 ≈ 0.80094. With k = 1 the two nearly equal
  // columns share it equally, about 1.00117 each.
  const Case cases[] = {{1e-7, 1, {0.9959694, 1.00117436, 1.0011745}}, {0, 2, {0.9959692, 0.40046984, 0.80093968}}};
  const int n = 10, ma = 3;
  for (const Case& c : cases) {
    Data d(n);
    for (int i = 1; i <= n; ++i) {
      d.x[i] = 0.3 * i;
      d.y[i] = 1 + 2 * d.x[i] + 0.01 * std::sin(5.0 * i);
    }
    auto basis = [&c](double x, double* p, int) {
      p[1] = 1;
      p[2] = x;
      p[3] = c.k * x + c.curvature * x * x;
    };
    double a[ma + 1], chisq = -1;
    double** u = matrix(1, n, 1, ma);
    double** v = matrix(1, ma, 1, ma);
    double* w = vector(1, ma);
    svd_fit(d.x.data(), d.y.data(), d.sig.data(), n, a, ma, u, v, w, chisq, basis);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[j + 1], c.expected[j], 2e-6) << c.k << " " << j;
    free_matrix(u, 1, n, 1, ma);
    free_matrix(v, 1, ma, 1, ma);
    free_vector(w, 1, ma);
  }
  EXPECT_TRUE(backend.texts.empty());
}

TEST_F(LsqTest, HypotenuseAvoidsOverflow) {
  EXPECT_EQ(hypotenuse(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(hypotenuse(3, 4), 5.0);
  EXPECT_DOUBLE_EQ(hypotenuse(-4, 3), 5.0);
  const double big = DBL_MAX / 2;
  // big² would overflow a double, yet big·√2 ≈ 1.27e308 stays below DBL_MAX ≈ 1.80e308, so a
  // finite, exact result shows the sum of squares is never formed directly.
  EXPECT_DOUBLE_EQ(hypotenuse(big, big), big * std::sqrt(2.0));
  EXPECT_TRUE(std::isfinite(hypotenuse(big, big)));
}

TEST_F(LsqTest, SimplexFindsMinimaOfBowlAndRosenbrock) {
  struct Case {
    const char* name;
    double (*f)(double*);
    double start[2], xmin[2], fmin, tol;
  };
  const Case cases[] = {{"bowl", bowl, {0, 0}, {3, -1}, 2.0, 1e-3},
                        {"rosenbrock", rosenbrock, {-1.2, 1}, {1, 1}, 0.0, 1e-3}};
  for (const Case& c : cases) {
    double** p = matrix(1, 3, 1, 2);
    double y[4];
    for (int i = 1; i <= 3; ++i) {
      // Three vertices for two dimensions: vertex 1 at the start, vertex 2 shifted 0.5 in x and
      // vertex 3 shifted 0.5 in y. y[i] must already hold the function value at each vertex before
      // the call.
      p[i][1] = c.start[0] + (i == 2 ? 0.5 : 0.0);
      p[i][2] = c.start[1] + (i == 3 ? 0.5 : 0.0);
      y[i] = c.f(p[i]);
    }
    int nfunk = 0;
    simplex_minimize(p, y, 2, 1e-12, c.f, nfunk);
    // The test reads the best point from vertex 1 and its value from y[1].
    EXPECT_NEAR(p[1][1], c.xmin[0], c.tol) << c.name;
    EXPECT_NEAR(p[1][2], c.xmin[1], c.tol) << c.name;
    EXPECT_NEAR(y[1], c.fmin, 1e-6) << c.name;
    EXPECT_GT(nfunk, 0);
    free_matrix(p, 1, 3, 1, 2);
  }
  EXPECT_TRUE(backend.texts.empty());
}

TEST_F(LsqTest, SimplexStopsAtOnceWhenAllValuesAreZeroAndAfterItsCap) {
  double** p = matrix(1, 3, 1, 2);
  // All vertex values are zero, so the stopping test is met at once and no evaluation happens;
  // nfunk starts at -1 to show it is reset to 0.
  double y[4] = {0, 0, 0, 0};
  p[2][1] = 1;
  p[3][2] = 1;
  int nfunk = -1, calls = 0;
  simplex_minimize(p, y, 2, 1e-6, [&](double*) { ++calls; return 0.0; }, nfunk);
  EXPECT_EQ(nfunk, 0);
  EXPECT_EQ(calls, 0);

  // A function without a minimum: the search ends after its message instead of running on.
  for (int i = 1; i <= 3; ++i) y[i] = -p[i][1];
  simplex_minimize(p, y, 2, 1e-6, [](double* q) { return -q[1]; }, nfunk);
  EXPECT_GE(nfunk, 5000);
  ASSERT_EQ(backend.texts.size(), 1u);
  EXPECT_EQ(backend.texts[0], "NMAX exceeded");
  free_matrix(p, 1, 3, 1, 2);
}

TEST_F(LsqTest, PowellFindsMinimaAndWarnsOnceWhenItCannotConverge) {
  for (auto f : {bowl, rosenbrock}) {
    double p[3] = {0, -1.2, 1.0};
    double** xi = matrix(1, 2, 1, 2);
    // Unit search directions along each axis; powell updates both p and xi.
    xi[1][1] = xi[2][2] = 1;
    int iter = 0;
    double fret = 0;
    powell(p, xi, 2, 1e-12, iter, fret, f);
    const bool is_bowl = f == bowl;
    EXPECT_NEAR(p[1], is_bowl ? 3.0 : 1.0, 2e-3);
    EXPECT_NEAR(p[2], is_bowl ? -1.0 : 1.0, 4e-3);
    EXPECT_NEAR(fret, is_bowl ? 2.0 : 0.0, 1e-6);
    free_matrix(xi, 1, 2, 1, 2);
  }
  EXPECT_TRUE(backend.texts.empty());

  // A negative tolerance can never be met: one message at 200 iterations, then it goes on to its cap.
  double p[3] = {0, 1, 1};
  double** xi = matrix(1, 2, 1, 2);
  xi[1][1] = xi[2][2] = 1;
  int iter = 0;
  double fret = 0;
  // With a negative tolerance no decrease ever counts as converged.
  powell(p, xi, 2, -1.0, iter, fret, bowl);
  EXPECT_GT(iter, 200);
  ASSERT_EQ(backend.texts.size(), 1u);
  EXPECT_EQ(backend.texts[0], "powell exceeding maximum iterations.");
  free_matrix(xi, 1, 2, 1, 2);
}

TEST_F(LsqTest, BracketAndBrentFindOneDimensionalMinimum) {
  auto f = [](double x) { return (x - 2.0) * (x - 2.0) + 1.0; };
  // Starting from 10 and 9, the search walks downhill towards 2 until fb is below both ends.
  double ax = 10, bx = 9, cx, fa, fb, fc;
  bracket_minimum(ax, bx, cx, fa, fb, fc, f);
  EXPECT_LT(fb, fa);
  EXPECT_LT(fb, fc);
  EXPECT_LT(std::min(ax, cx), 2.0);
  EXPECT_GT(std::max(ax, cx), 2.0);
  double xmin = 0;
  EXPECT_NEAR(brent(ax, bx, cx, f, 1e-8, xmin), 1.0, 1e-12);
  EXPECT_NEAR(xmin, 2.0, 1e-6);
  // Minimum exactly at the bracket's middle point.
  EXPECT_NEAR(brent(0.0, 2.0, 4.0, f, 1e-8, xmin), 1.0, 1e-15);
  EXPECT_NEAR(xmin, 2.0, 1e-8);
  EXPECT_TRUE(backend.texts.empty());
}
