// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiletools/tds.h"

#include <cmath>
#include <cstdio>

#include "foundation/scattering.h"
#include "foundation/slice_numerics.h"
#include "image/immagini.h"
#include "profiletools/profile_analysis.h"
#include "sample/fs_conversion.h"

namespace {
constexpr int kGrid = 800;
constexpr double kStep2 = 1e-4;  // q = 0.01 sqrt(f^2 + h^2) 1/A
}  // namespace

int tds_cross_section(int z, double& sa, double& st, const double det[3]) {
  sa = st = 0.0;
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
  double a0 = det[1] * 0.001 / lambda;
  double af = det[2] * 0.001 / lambda;
  std::printf("ang0=%f angf=%f \n", a0, af);
  a0 *= a0;
  af *= af;
  if (fe_of_q2(z, 0.0) == -1.0) {
    std::printf("no scattering factors for Z=%d (fparams.dat): no cross section\n", z);
    return -1;
  }
  // The grid is symmetric in f and h: each off-diagonal pair is evaluated once and counted twice.
  double total = 0.0, annulus = 0.0;
  for (int h = 0; h < kGrid; ++h) {
    for (int f = 0; f <= h; ++f) {
      const double q2 = (double(f) * f + double(h) * h) * kStep2;
      const double fe = fe_of_q2(z, q2);
      const double weight = f == h ? 1.0 : 2.0;
      const double term = weight * fe * fe * tds_share(m, q2) * kStep2;
      total += term;
      if (q2 > a0 && q2 < af) annulus += term;
    }
  }
  sa = static_cast<float>(tds_sigma_of_quadrant(gamma, lambda, annulus));
  st = static_cast<float>(tds_sigma_of_quadrant(gamma, lambda, total));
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
