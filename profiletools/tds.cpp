// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/tds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/scattering.h"
#include "foundation/slice_numerics.h"
#include "image/immagini.h"
#include "profiletools/profile_analysis.h"
#include "sample/fs_conversion.h"

namespace {

// 8-point Gauss-Legendre rule on [-1, 1]: nodes +-x[k], weights w[k].
constexpr double kNode[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double kWeight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// Integral of f over [a, b] in panels no wider than `width`.
template <class F>
double panels(F f, double a, double b, double width) {
  if (!(b > a)) return 0.0;
  const int n = std::max(1, static_cast<int>(std::ceil((b - a) / width)));
  const double h = (b - a) / n;
  double sum = 0.0;
  for (int p = 0; p < n; ++p) {
    const double mid = a + (p + 0.5) * h, half = 0.5 * h;
    for (int k = 0; k < 4; ++k)
      sum += kWeight[k] * half * (f(mid - half * kNode[k]) + f(mid + half * kNode[k]));
  }
  return sum;
}

constexpr double kInner = 8.0;         // 1/A: radial panels below, panels in 1/q above
constexpr double kInnerPanel = 0.05;   // 1/A, well below the narrowest feature of fe^2
constexpr double kOuterPanel = 1.0 / 256;  // in t = 1/q (A)

}  // namespace

double tds_ring_integral(int z, double B, double q0, double q1) {
  q0 = std::max(q0, 0.0);
  if (!(q1 > q0)) return 0.0;
  // 2 pi q fe(q^2)^2 (1 - exp(-B q^2 / 2)): the ring of radius q.
  auto ring = [&](double q) {
    const double q2 = q * q, fe = fe_of_q2(z, q2);
    return 2.0 * M_PI * q * fe * fe * tds_share(B, q2);
  };
  double sum = panels(ring, q0, std::min(q1, kInner), kInnerPanel);
  if (q1 > kInner) {
    // dq = dt / t^2 with t = 1/q; the ring grows as q while fe^2 falls as 1/q^4.
    const double t0 = std::isfinite(q1) ? 1.0 / q1 : 0.0, t1 = 1.0 / std::max(q0, kInner);
    sum += panels([&](double t) { return t > 0 ? ring(1.0 / t) / (t * t) : 0.0; }, t0, t1, kOuterPanel);
  }
  return sum;
}

int tds_cross_section(int z, double& sa, double& st, const double det[3]) {
  sa = st = 0.0;
  if (z < 1 || z > 103) {
    std::printf("Z=%d is no element (1 to 103): no cross section\n", z);
    return -1;
  }
  const double u = dw_of_z(z);
  std::printf("u=%f ", u);
  const double m = 78.95683754154632 * u * u;
  std::printf("M=%f\n", m);
  // The beam of the parameter table ("acc. volt.", kV): wavelength and relativistic factor.
  const double kv = analysis_parameter_table().get(18);
  if (!(kv > 0.0) || !std::isfinite(kv)) {
    std::printf("acc. volt. %g kV: no cross section\n", kv);
    return -1;
  }
  const double lambda = wavelength(kv);
  const double gamma = 1.0 + kv * 0.0019569471624266144;
  const double a0 = det[1] * 0.001 / lambda;
  const double af = det[2] * 0.001 / lambda;
  std::printf("ang0=%f angf=%f \n", a0, af);
  if (fe_of_q2(z, 0.0) == -1.0) {
    std::printf("no scattering factors for Z=%d (fparams.dat): no cross section\n", z);
    return -1;
  }
  const double total = tds_ring_integral(z, m, 0.0, HUGE_VAL);
  // The annulus is the whole less what falls inside and outside it, so that a ring enclosing all
  // scattering gives st itself.
  const double annulus = af > a0 ? total - tds_ring_integral(z, m, 0.0, a0) - tds_ring_integral(z, m, af, HUGE_VAL) : 0.0;
  sa = static_cast<float>(tds_sigma(gamma, lambda, annulus));
  st = static_cast<float>(tds_sigma(gamma, lambda, total));
  return 0;
}

float absorbed_fraction(float a, float b) { return (1.0f - std::exp(-a * b)) / a; }

namespace {
void hook(int z, double& band, double& total, const double limits[3]) { tds_cross_section(z, band, total, limits); }
}  // namespace

void install_tds_cross_section_hook() { set_tds_cross_section_hook(hook); }

int tds_cross_section_detector(int z, double& sa, double& st) {
  const Param_cl& p = analysis_parameter_table();
  const double det[3] = {0.0, p.get(4), p.get(5)};
  return tds_cross_section(z, sa, st, det);
}
