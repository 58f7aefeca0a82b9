// SPDX-License-Identifier: GPL-3.0-or-later
// One Levenberg-Marquardt round of the EDX peak fit (4096-point spectrum, 20 peaks on the
// x exp(-x/440) background: 61 parameters) against a bare loop that evaluates the same model and
// its 61 derivatives at every point, accumulates the normal equations and solves the 61 x 61
// system by Cholesky factorisation. The round should take no more than 3 times the bare loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/least_squares.h"
#include "profile/profili.h"  // edx_model

namespace {

constexpr int kPoints = 4096;
constexpr int kPeaks = 20;
constexpr int kParams = 3 * kPeaks + 1;

struct spectrum {
  std::vector<double> x, y, sig;  // 1-based
  std::vector<double> start;      // 1-based parameters a little off the true ones
  spectrum() : x(kPoints + 1), y(kPoints + 1), sig(kPoints + 1, 1.0), start(kParams + 1) {
    std::vector<double> truth(kParams + 1);
    truth[1] = 0.5;
    for (int k = 1; k <= kPeaks; ++k) {
      truth[3 * k - 1] = 50 + 10 * k;
      truth[3 * k] = 500 + 950 * k;
      truth[3 * k + 1] = 40 + 2 * k;
    }
    std::vector<double> dyda(kParams + 1);
    for (int i = 1; i <= kPoints; ++i) {
      x[i] = 5.0 * (i - 1);
      edx_model(x[i], truth.data(), y[i], dyda.data(), kParams);
      y[i] += 2 * std::sin(1.7 * i);
    }
    for (int j = 1; j <= kParams; ++j) start[j] = truth[j] * (j % 3 == 0 ? 1.001 : 1.05);
  }
};

const spectrum& data() {
  static const spectrum s;
  return s;
}

void EdxLevenbergMarquardtRound(benchmark::State& state) {
  spectrum s = data();
  std::vector<double> a = s.start;
  std::vector<int> ia(kParams + 1, 1);
  double** covar = matrix(1, kParams, 1, kParams);
  double** alpha = matrix(1, kParams, 1, kParams);
  double chi2 = 0, lambda = -1;
  lm_fit_step(s.x.data(), s.y.data(), s.sig.data(), kPoints, a.data(), ia.data(), kParams, covar, alpha, chi2,
              edx_model, lambda);
  for (auto _ : state) {
    lm_fit_step(s.x.data(), s.y.data(), s.sig.data(), kPoints, a.data(), ia.data(), kParams, covar, alpha, chi2,
                edx_model, lambda);
    benchmark::DoNotOptimize(a.data());
  }
  lambda = 0;
  lm_fit_step(s.x.data(), s.y.data(), s.sig.data(), kPoints, a.data(), ia.data(), kParams, covar, alpha, chi2,
              edx_model, lambda);
  free_matrix(covar, 1, kParams, 1, kParams);
  free_matrix(alpha, 1, kParams, 1, kParams);
}
BENCHMARK(EdxLevenbergMarquardtRound)->Unit(benchmark::kMillisecond);

// The bare round: model, derivatives, normal equations and their solution.
void BareNormalEquationsRound(benchmark::State& state) {
  const spectrum& s = data();
  std::vector<double> a = s.start, d(kParams + 1), beta(kParams + 1), step(kParams + 1);
  std::vector<double> m(static_cast<size_t>(kParams) * kParams);
  for (auto _ : state) {
    std::fill(m.begin(), m.end(), 0.0);
    std::fill(beta.begin(), beta.end(), 0.0);
    for (int i = 1; i <= kPoints; ++i) {
      const double xv = s.x[i];
      const double back = xv * std::exp(-xv / 440.0);
      double yv = a[1] * back;
      d[1] = back;
      for (int j = 2; j < kParams; j += 3) {
        const double t = (xv - a[j + 1]) / a[j + 2], e = std::exp(-t * t);
        yv += a[j] * e;
        d[j] = e;
        d[j + 1] = a[j] * e * 2 * t / a[j + 2];
        d[j + 2] = d[j + 1] * t;
      }
      const double r = s.y[i] - yv;
      for (int j = 1; j <= kParams; ++j) {
        double* row = &m[static_cast<size_t>(j - 1) * kParams];
        const double dj = d[j];
        for (int k = 1; k <= j; ++k) row[k - 1] += dj * d[k];
        beta[j] += dj * r;
      }
    }
    // Cholesky of the damped lower triangle, then the two triangular solves.
    for (int j = 0; j < kParams; ++j) m[static_cast<size_t>(j) * kParams + j] *= 1.001;
    for (int j = 0; j < kParams; ++j) {
      double* rj = &m[static_cast<size_t>(j) * kParams];
      for (int k = 0; k < j; ++k) {
        const double* rk = &m[static_cast<size_t>(k) * kParams];
        double sum = rj[k];
        for (int l = 0; l < k; ++l) sum -= rj[l] * rk[l];
        rj[k] = sum / rk[k];
      }
      double sum = rj[j];
      for (int l = 0; l < j; ++l) sum -= rj[l] * rj[l];
      rj[j] = std::sqrt(sum);
    }
    for (int j = 0; j < kParams; ++j) {
      double sum = beta[j + 1];
      for (int l = 0; l < j; ++l) sum -= m[static_cast<size_t>(j) * kParams + l] * step[l + 1];
      step[j + 1] = sum / m[static_cast<size_t>(j) * kParams + j];
    }
    for (int j = kParams - 1; j >= 0; --j) {
      double sum = step[j + 1];
      for (int l = j + 1; l < kParams; ++l) sum -= m[static_cast<size_t>(l) * kParams + j] * step[l + 1];
      step[j + 1] = sum / m[static_cast<size_t>(j) * kParams + j];
    }
    benchmark::DoNotOptimize(step.data());
  }
}
BENCHMARK(BareNormalEquationsRound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
