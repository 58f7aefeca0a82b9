// SPDX-License-Identifier: GPL-3.0-or-later
// Lengths typed in angstrom by commands that synthesise, decompose or deconvolve on arg1's grid:
// Ince phase's vortex spacing, the Laguerre-Gauss decompositions' waists and search blur's radii give
// the same result on an image calibrated in A, nm or um, and are refused on axes that are no lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

using cd = std::complex<double>;

cd at(const immagini& a, int i, int j) { return {a.re[i][j], a.type == 2 && a.im ? a.im[i][j] : 0.0f}; }

// The Laguerre-Gauss mode LG(l, n) of waist w at offset (di, dj) pixels of pitch p (A), written from
// the textbook form with the standard library's associated Laguerre polynomial.
cd textbook_mode(int l, int n, int di, int dj, double p, double w) {
  const double x = di * p / w, y = dj * p / w, r2 = x * x + y * y;
  if (di == 0 && dj == 0) return 0.0;
  const unsigned al = static_cast<unsigned>(std::abs(l));
  return std::polar(std::pow(std::sqrt(r2), al) * std::exp(-r2) * std::assoc_laguerre(n, al, 2.0 * r2),
                    l * std::atan2(y, x));
}

class LengthsInAngstrom : public MenuFixture {
 protected:
  // Gives the last archive entry axes in unit with extents ex x ey, and makes it arg1; returns its
  // index.
  int calibrate(double ex, double ey, const char* unit) {
    immagini& a = form->archive.get_image(form->archive.count() - 1);
    a.set_size(ex, ey);
    std::strcpy(a.unit_x, unit);
    std::strcpy(a.unit_y, unit);
    form->archive.arg_index[0] = form->archive.count() - 2;
    return form->archive.count() - 2;
  }
  std::string name_of(const immagini& image) {
    char buffer[200];
    image.get_name(buffer);
    return buffer;
  }
};

}  // namespace

// 32 x 24 pixels of 0.5 A along the rows and 0.25 A along the columns, labelled in A, nm and um.
// A spacing of 2 A with q = 1 puts vortices at 0 and -2 A from the middle row (rows 16 and 12);
// the phase is the sum of their azimuths in lengths. Expected exp(i phi) by numpy (np.arctan2 over
// the two centres). Read as 2 pixels (rows 14 and 16) pixel (13, 12) had the phase 2 pi.
TEST_F(LengthsInAngstrom, IncePhaseSpacingIsTypedInAngstrom) {
  struct expected_pixel {
    int i, j;
    double re, im;
  };
  const expected_pixel expected[] = {{20, 17, 0.6513119723890113, 0.7588100649192365},
                                     {10, 5, -0.008928215559724824, 0.9999601426891569},
                                     {13, 12, -1.0, 0.0},
                                     {14, 20, -1.0, 0.0}};
  struct unit_case {
    const char* unit;
    double angstrom;
  };
  for (const unit_case u : {unit_case{"A", 1.0}, unit_case{"nm", 10.0}, unit_case{"um", 1e4}}) {
    put("grid", 32, 24, [](int, int) { return 0.0; });
    calibrate(16.0 / u.angstrom, 6.0 / u.angstrom, u.unit);
    const int before = form->archive.count();
    answer({"2", "1"});
    run({"Tools", "Spec_curves", "morva2", "Ince phase"});
    ASSERT_EQ(form->archive.count(), before + 1) << u.unit;
    const immagini& r = arg1();
    for (const expected_pixel& e : expected) {
      EXPECT_NEAR(at(r, e.i, e.j).real(), e.re, 2e-6) << u.unit << " " << e.i << " " << e.j;
      EXPECT_NEAR(at(r, e.i, e.j).imag(), e.im, 2e-6) << u.unit << " " << e.i << " " << e.j;
    }
    EXPECT_STREQ(r.unit_x, u.unit);
    EXPECT_DOUBLE_EQ(r.size_x, 16.0 / u.angstrom);
  }
  // The count is bounded by the image's height in A over the spacing: 16 A / 2 A.
  put("grid", 32, 24, [](int, int) { return 0.0; });
  calibrate(1.6, 0.6, "nm");
  int before = form->archive.count();
  answer({"2", "9"});
  respond_message(ui::mrOk, "from 0 to 8");
  run({"Tools", "Spec_curves", "morva2", "Ince phase"});
  EXPECT_EQ(form->archive.count(), before);
  // Axes that are no lengths: refused, nothing appended.
  calibrate(2.0, 2.0, "1/A");
  before = form->archive.count();
  answer({"2", "1"});
  respond_message(ui::mrOk, "Ince phase takes lengths in A");
  run({"Tools", "Spec_curves", "morva2", "Ince phase"});
  EXPECT_EQ(form->archive.count(), before);
}

// The wave 0.6 LG(2, 0) + 0.8i LG(2, 1) of waist 5 A (each of unit norm) on 64 x 64 pixels of
// 0.5 A, labelled in A and in nm, decomposed with the waist typed as 5 (A). numpy (np.vdot of the
// modes made with scipy.special.eval_genlaguerre) gives 0.6, 0.8 and 4.797e-05 for l = 2 and below
// 1e-5 for l = 1 and 3. Read in nm the waist was 50 A.
TEST_F(LengthsInAngstrom, DecompositionWaistIsTypedInAngstrom) {
  const int N = 64;
  const double p = 0.5, w = 5.0;
  std::vector<cd> a(N * N), b(N * N);
  double na = 0, nb = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      a[i * N + j] = textbook_mode(2, 0, i - N / 2, j - N / 2, p, w);
      b[i * N + j] = textbook_mode(2, 1, i - N / 2, j - N / 2, p, w);
      na += std::norm(a[i * N + j]);
      nb += std::norm(b[i * N + j]);
    }
  auto f = [&](int i, int j) { return 0.6 * a[i * N + j] / std::sqrt(na) + cd(0, 0.8) * b[i * N + j] / std::sqrt(nb); };
  const double row2[3] = {0.6, 0.8, 4.796946902584927e-05};
  for (const char* unit : {"A", "nm"}) {
    const double s = std::strcmp(unit, "nm") == 0 ? 0.1 : 1.0;
    put("wave", N, N, [&](int i, int j) { return f(i, j).real(); }, [&](int i, int j) { return f(i, j).imag(); });
    const int wave = calibrate(N * p * s, N * p * s, unit);
    answer({"1", "4", "3", "5"});
    run({"Special", "phase", "decompose"});
    ASSERT_EQ(form->archive.count(), wave + 4) << unit;
    const immagini& map = arg1();
    ASSERT_EQ(map.nx, 3);
    ASSERT_EQ(map.ny, 3);
    for (int n = 0; n < 3; n++) {
      EXPECT_NEAR(map.re[1][n], row2[n], 1e-4) << unit << " n=" << n;
      EXPECT_NEAR(map.re[0][n], 0.0, 1e-4) << unit << " n=" << n;
      EXPECT_NEAR(map.re[2][n], 0.0, 1e-4) << unit << " n=" << n;
    }
    // The rebuilt wave is the wave, on its grid and in its units.
    const immagini& rebuilt = form->archive.get_image(wave + 2);
    EXPECT_STREQ(rebuilt.unit_x, unit);
    EXPECT_DOUBLE_EQ(rebuilt.size_x, N * p * s);
    for (int i = 0; i < N; i += 5)
      for (int j = 0; j < N; j += 7) EXPECT_LT(std::abs(at(rebuilt, i, j) - f(i, j)), 1e-4) << unit;

    // The waist scan finds the most compact decomposition at 5 A.
    form->archive.arg_index[0] = wave;
    const int curves = form->profiles.get_count();
    answer({"1", "4", "3.5", "6.5"});
    run({"Special", "phase", "optimizedecomp"});
    ASSERT_EQ(form->profiles.get_count(), curves + 1) << unit;
    const profili& c = form->profiles.get_item(curves);
    int lowest = 0;
    for (int k = 1; k < c.get_len(); k++)
      if (c.get_y(k) < c.get_y(lowest)) lowest = k;
    EXPECT_NEAR(c.get_x(lowest), 5.0, 1e-3) << unit;
  }
  // A transform's axes are no lengths: both commands refuse it.
  calibrate(2.0, 2.0, "1/A");
  for (const char* command : {"decompose", "optimizedecomp"}) {
    const int images = form->archive.count(), curves = form->profiles.get_count();
    answer({"1", "4", "3", "5"});
    respond_message(ui::mrOk, "takes lengths in A");
    run({"Special", "phase", command});
    EXPECT_EQ(form->archive.count(), images) << command;
    EXPECT_EQ(form->profiles.get_count(), curves) << command;
  }
}

// Sparse points blurred by exp(-(d / 3 A)^2) on 64 x 64 pixels of 1 A, labelled in A, nm and um:
// the radii typed from 1 to 5 (A) find the blur's 3 A (within a scan step and a bit) in every unit,
// the same best radius, and the curve and names in A. Read in the image's unit the nm scan ran
// over 10 to 50 A.
TEST_F(LengthsInAngstrom, SearchBlurRadiiAreInAngstrom) {
  const int n = 64;
  const double radius = 3.0;
  std::mt19937 gen(9);
  std::uniform_int_distribution<int> pos(0, n - 1);
  std::vector<double> v(static_cast<size_t>(n) * n, 0.1);
  for (int k = 0; k < 40; k++) v[static_cast<size_t>(pos(gen)) * n + pos(gen)] += 10.0;
  auto blurred = [&](int i, int j) {
    double s = 0;
    for (int p = 0; p < n; p++)
      for (int q = 0; q < n; q++) {
        const double weight = v[static_cast<size_t>(p) * n + q];
        if (weight < 1) continue;
        double di = std::fabs(i - p), dj = std::fabs(j - q);
        di = std::min(di, n - di);
        dj = std::min(dj, n - dj);
        s += weight * std::exp(-(di * di + dj * dj) / (radius * radius));
      }
    return s + 0.1;
  };
  std::vector<std::string> names;
  struct unit_case {
    const char* unit;
    double angstrom;
  };
  for (const unit_case u : {unit_case{"A", 1.0}, unit_case{"nm", 10.0}, unit_case{"um", 1e4}}) {
    put("points", n, n, blurred);
    calibrate(n / u.angstrom, n / u.angstrom, u.unit);
    answer({"1", "5", "1e-7", "0"});  // the kernel has a sum of 1
    const std::string console = run({"Special", "MEM", "search blur"});
    const std::string name = name_of(arg1());
    ASSERT_EQ(name.rfind("best gaussian with rad=", 0), 0u) << u.unit << ": " << name;
    EXPECT_NEAR(std::atof(name.c_str() + 23), radius, 0.41) << u.unit << console;
    names.push_back(name);
    const profili& curve = form->profiles.get_item(form->profiles.get_count() - 1);
    ASSERT_EQ(curve.get_len(), 20);
    EXPECT_NEAR(curve.get_x(0), 1.0, 1e-9) << u.unit;
    EXPECT_NEAR(curve.get_x(19), 4.8, 1e-9) << u.unit;
  }
  EXPECT_EQ(names[1], names[0]);
  EXPECT_EQ(names[2], names[0]);
}
