// SPDX-License-Identifier: GPL-3.0-or-later
// Special > TIE -> > TIE4 on a focal series of oblong pixels: the Green-function phase of a weak
// Gaussian phase object, from its intensities propagated exactly (Fresnel, double precision), has
// the object's magnitude whichever way the pixels lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"
#include "tests/processing/image_fixtures.h"

using menu_testing::MenuFixture;

namespace {

constexpr int n = 256;
constexpr double amplitude = 0.8, peak = 0.4, sigma = 13.0, dz = 5000.0, kev = 200.0;

double electron_wavelength(double e_kev) {
  const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
  const double V = e_kev * 1e3;
  return h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
}

class TiePixels : public MenuFixture {
 protected:
  double px = 1, py = 1;  // angstrom along rows, along columns
  double phase(int i, int j) const {
    const double x = (i - n / 2) * px, y = (j - n / 2) * py;
    return peak * std::exp(-(x * x + y * y) / (2 * sigma * sigma));
  }
  // |exp(i phi) propagated by z|^2 into the archive, extents n px x n py.
  int intensity(double z, const char* name) {
    const double lambda = electron_wavelength(kev), Lx = n * px, Ly = n * py;
    std::vector<std::complex<double>> w(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) w[static_cast<size_t>(i) * n + j] = std::polar(amplitude, phase(i, j));
    fixtures::dft2(w, n, n, -1);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double kx = (i <= n / 2 ? i : i - n) / Lx, ky = (j <= n / 2 ? j : j - n) / Ly;
        w[static_cast<size_t>(i) * n + j] *=
            std::polar(1.0 / (n * n), -M_PI * lambda * z * (kx * kx + ky * ky));
      }
    fixtures::dft2(w, n, n, +1);
    return put(
        name, n, n, [&](int i, int j) { return std::norm(w[static_cast<size_t>(i) * n + j]); }, nullptr, Lx,
        Ly);
  }
  // Largest deviation from the object's phase over the central half, each mean removed there,
  // relative to the peak phase.
  double error(const immagini& P) const {
    const int lo = n / 4, hi = 3 * n / 4;
    double mp = 0, mo = 0;
    for (int i = lo; i < hi; i++)
      for (int j = lo; j < hi; j++) {
        mp += P.re[i][j];
        mo += phase(i, j);
      }
    mp /= (hi - lo) * (hi - lo);
    mo /= (hi - lo) * (hi - lo);
    double worst = 0;
    for (int i = lo; i < hi; i++)
      for (int j = lo; j < hi; j++)
        worst = std::max(worst, std::fabs((P.re[i][j] - mp) - (phase(i, j) - mo)));
    return worst / peak;
  }
};

TEST_F(TiePixels, GreenFunctionPhaseHasTheObjectsMagnitudeOnOblongPixels) {
  form->param_table.set(18, static_cast<float>(kev));
  const std::pair<double, double> pixels[] = {{1.0, 2.0}, {2.0, 1.0}};
  for (const auto& [x, y] : pixels) {
    SCOPED_TRACE(std::to_string(x) + " x " + std::to_string(y) + " A pixels");
    px = x;
    py = y;
    const int a = intensity(-dz, "I-"), b = intensity(0, "I0"), c = intensity(dz, "I+");
    ASSERT_DOUBLE_EQ(form->archive.get_image(b + 1).pixel_size(0), x);
    ASSERT_DOUBLE_EQ(form->archive.get_image(b + 1).pixel_size(1), y);
    set_arg(1, a);
    set_arg(2, b);
    set_arg(3, c);
    const int before = form->archive.count();
    answer({"1"});  // the distance between I- and I+: 1 um
    run({"Special", "TIE ->", "TIE4"});
    ASSERT_EQ(form->archive.count(), before + 3);
    const immagini& first = form->archive.get_image(before);
    ASSERT_STREQ(first.name, "TIE phase 0");
    EXPECT_LT(error(first), 0.03);
  }
}

}  // namespace
