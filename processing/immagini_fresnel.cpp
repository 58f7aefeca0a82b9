// SPDX-License-Identifier: GPL-3.0-or-later
// The band-limited Fresnel step of the propagation commands and the biprism and transport-of-
// intensity windows: a wave held in reciprocal space (origin at pixel (0, 0)) times
// exp(-i pi lambda dz k^2), with everything beyond 0.7 of the smaller Nyquist frequency cleared.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/slice_numerics.h"
#include "image/axis_units.h"
#include "image/immagini.h"

namespace {

// Signed frequencies (1/A) of an axis of n samples whose transform extent is `extent` (n / L).
std::vector<double> axis_frequencies(int n, double extent) {
  std::vector<double> k(static_cast<size_t>(n));
  const double step = n > 0 ? extent / n : 0.0;
  for (int i = 0; i < n; i++) k[static_cast<size_t>(i)] = (i <= n / 2 ? i : i - n) * step;
  return k;
}

}  // namespace

void immagini::fresnel_propagate(float dz, float kev) {
  if (nx < 1 || ny < 1) return;
  if (type != 2 || im == nullptr) {
    const double one[2] = {1.0, 0.0};
    mul_complex_constant(one);
  }
  const double lambda = wavelength(kev), pi = 3.141592653589793;
  // The frequency extents in 1/A, each through its unit (a wave in nm has its transform in 1/nm);
  // an axis in another unit is read as 1/A, as it stands.
  double ux = axis_units::frequency_unit_in_reciprocal_angstrom(unit_x);
  double uy = axis_units::frequency_unit_in_reciprocal_angstrom(unit_y);
  if (!(ux > 0)) ux = 1.0;
  if (!(uy > 0)) uy = 1.0;
  const double sx = size_x * ux, sy = size_y * uy;
  const std::vector<double> kx = axis_frequencies(nx, sx), ky = axis_frequencies(ny, sy);
  // Half the frequency extent of each axis is its Nyquist frequency.
  const double kc = 0.7 * std::min(std::fabs(sx), std::fabs(sy)) / 2.0, kc2 = kc * kc;
  std::vector<float> fx_re(static_cast<size_t>(nx)), fx_im(fx_re.size()), fy_re(static_cast<size_t>(ny)),
      fy_im(fy_re.size());
  for (int i = 0; i < nx; i++) {
    const double p = -pi * lambda * dz * kx[i] * kx[i];
    fx_re[i] = static_cast<float>(std::cos(p));
    fx_im[i] = static_cast<float>(std::sin(p));
  }
  for (int j = 0; j < ny; j++) {
    const double p = -pi * lambda * dz * ky[j] * ky[j];
    fy_re[j] = static_cast<float>(std::cos(p));
    fy_im[j] = static_cast<float>(std::sin(p));
  }
  for (int i = 0; i < nx; i++) {
    float* wr = re[i];
    float* wi = im[i];
    const float a = fx_re[i], b = fx_im[i];
    const double kx2 = kx[i] * kx[i];
    for (int j = 0; j < ny; j++) {
      if (kx2 + ky[j] * ky[j] > kc2) {
        wr[j] = wi[j] = 0.0f;
        continue;
      }
      const float fr = a * fy_re[j] - b * fy_im[j], fi = a * fy_im[j] + b * fy_re[j];
      const float r = wr[j], m = wi[j];
      wr[j] = r * fr - m * fi;
      wi[j] = r * fi + m * fr;
    }
  }
}
