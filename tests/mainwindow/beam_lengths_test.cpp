// SPDX-License-Identifier: GPL-3.0-or-later
// Beams, kernels and plates of Tools > Spec_curves on calibrated grids, run through their menu
// entries: radii typed in angstrom on images calibrated in nm or on oblong pixels, images whose axes
// are no lengths, and Laguerre-Gauss modes centred where the mode decomposition looks for them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using menu_testing::MenuFixture;

namespace {

using path = std::vector<std::string>;
using cd = std::complex<double>;

using menu_testing::spec_curves;

cd at(const immagini& a, int i, int j) { return {a.re[i][j], a.im ? a.im[i][j] : 0.0f}; }

// The Laguerre-Gauss mode LG(l, n) of waist w at the offset (di, dj) in pixels of pitch (pi, pj),
// written from the textbook form with the standard library's associated Laguerre polynomial:
// rho^2 = (di pi / w)^2 + (dj pj / w)^2, amplitude sqrt(2^|l| n! / (n + |l|)!) rho^|l| exp(-rho^2)
// L_n^|l|(2 rho^2), phase l atan2(dj pj, di pi). Unnormalised: the tests normalise on the grid.
cd textbook_mode(int l, int n, double di, double dj, double pi, double pj, double w) {
  const double x = di * pi / w, y = dj * pj / w, r2 = x * x + y * y;
  const unsigned al = static_cast<unsigned>(std::abs(l));
  const double amp = std::pow(std::sqrt(r2), al) * std::exp(-r2) * std::assoc_laguerre(n, al, 2.0 * r2);
  return std::polar(amp, l * std::atan2(y, x));
}

class BeamLengths : public MenuFixture {
 protected:
  // An image of rows x columns holding 0, extents ex x ey in the given unit on both axes, made arg1;
  // returns the archive's count with it.
  int grid(int rows, int columns, double ex, double ey, const char* unit) {
    put("grid", rows, columns, [](int, int) { return 0.0; }, nullptr, ex, ey);
    std::strcpy(arg1().unit_x, unit);
    std::strcpy(arg1().unit_y, unit);
    return form->archive.count();
  }
};

}  // namespace

// 64 x 48 pixels of 0.5 A, once labelled in A (32 x 24 A) and once in nm (3.2 x 2.4 nm): a radius
// typed in angstrom must give the same synthesis on both. The middle pixel is (32, 24); pixel
// (36, 24) is 2 A from it. Expected values are closed forms (scipy for J0(1)).
TEST_F(BeamLengths, RadiiTypedInAngstromOnImagesInNanometres) {
  struct row {
    path command;
    std::vector<std::string> answers;
    int i, j;
    double expected;
    const char* why;
  };
  const std::vector<row> rows = {
      // exp(-(d / r)^2), d = 2 A from the origin pixel (0, 0) of the unshifted kernel.
      {spec_curves({"gaussian"}), {"2", ""}, 4, 0, 0.3678794411714424, "exp(-1)"},
      {spec_curves({"gaussian"}), {"2", ""}, 0, 4, 0.3678794411714424, "exp(-1) along the columns"},
      // 1 / (1 + (d / r)^2).
      {spec_curves({"Lorentian"}), {"2"}, 4, 0, 0.5, "1 / 2"},
      // Charge 0, waist r sqrt 2: exp(-d^2 / (2 r^2)).
      {spec_curves({"morva", "LG beam"}), {"2", "0"}, 36, 24, 0.6065306597126334, "exp(-1/2)"},
      // J0(d / r) = J0(1).
      {spec_curves({"Bessel"}), {"2", "0"}, 36, 24, 0.7651976865579665, "J0(1), scipy.special.j0"},
      // exp(-(d/r)^2) rho^q (rho in pixels, 4) times 1 - exp(0)/2 on the first axis: 4 exp(-1) / 2.
      {spec_curves({"morva", "C_beam"}), {"2", "1"}, 36, 24, 0.7357588823428848, "2 exp(-1)"},
  };
  for (const char* unit : {"A", "nm"}) {
    const double s = std::strcmp(unit, "nm") == 0 ? 0.1 : 1.0;
    for (const row& r : rows) {
      const int k = grid(64, 48, 32 * s, 24 * s, unit);
      answer(r.answers);
      run(r.command);
      ASSERT_EQ(form->archive.count(), k + 1) << r.command.back() << " appended nothing";
      EXPECT_NEAR(std::abs(at(arg1(), r.i, r.j)), r.expected, 2e-6) << r.command.back() << " in " << unit << ": " << r.why;
      EXPECT_EQ(arg1().size_x, 32 * s);
      EXPECT_STREQ(arg1().unit_x, unit);
    }
    // Quad: |B| 1 at R = 3 A; the plate's gradient along the columns at 3 A (6 pixels) from the
    // middle is 1 per angstrom (centred difference over 2 pixels of 0.5 A; exact on a quadratic).
    const int k = grid(64, 48, 32 * s, 24 * s, unit);
    answer({"3", "1"});
    run(spec_curves({"morva", "Quad"}));
    ASSERT_EQ(form->archive.count(), k + 1) << "Quad refused in " << unit;
    EXPECT_NEAR(std::fabs(arg1().re[32][31] - arg1().re[32][29]) / (2 * 0.5), 1.0, 1e-4) << unit;
  }
}

// Morva3 and morva with angstrom radii on nm images with oblong pixels (0.5 A along the rows,
// 0.25 A along the columns): a ring of radius 3 A is 6 rows and 12 columns from its centre.
TEST_F(BeamLengths, ModeBeamsAndGridOnObliquelyCalibratedNanometreImages) {
  // LG2, charge 1, radius 3 A, n 0: waist 3 sqrt 2, amplitude sqrt 2 (d / w) exp(-(d / w)^2),
  // largest at d = 3 A with exp(-1/2).
  grid(64, 48, 3.2, 1.2, "nm");
  answer({"3", "1", "0", "1"});
  run(spec_curves({"morva", "LG2"}));
  EXPECT_NEAR(std::abs(at(arg1(), 32 + 6, 24)), 0.6065306597126334, 1e-5);
  EXPECT_NEAR(std::abs(at(arg1(), 32, 24 + 12)), 0.6065306597126334, 1e-5);
  EXPECT_LT(std::abs(at(arg1(), 32 + 5, 24)), std::abs(at(arg1(), 32 + 6, 24)));
  EXPECT_LT(std::abs(at(arg1(), 32 + 7, 24)), std::abs(at(arg1(), 32 + 6, 24)));

  // A EM: waist 3 A, index 1, centre moved 6 rows: sqrt 2 (d / w) exp(-(d / w)^2) at d = w is
  // sqrt(2) exp(-1), 3 A = 12 columns or 6 rows from row 38.
  grid(64, 48, 3.2, 1.2, "nm");
  answer({"3", "0", "1", "6"});
  run(spec_curves({"Morva3", "A EM"}));
  EXPECT_NEAR(std::abs(at(arg1(), 38, 24 + 12)), 0.5202600950228891, 1e-5);
  EXPECT_NEAR(std::abs(at(arg1(), 38 + 6, 24)), 0.5202600950228891, 1e-5);

  // grid: spots of radius 1 A every 10 pixels on 0.5 A pixels (40 x 30 over 2 x 1.5 nm): 1 A from
  // the spot at (0, 0) the sum is exp(-1); the next spots, 5 A away, add below 1e-10.
  grid(40, 30, 2.0, 1.5, "nm");
  answer({"1", "10"});
  run(spec_curves({"Morva3", "grid"}));
  EXPECT_NEAR(arg1().re[2][0], 0.3678794411714424, 1e-6);
  EXPECT_NEAR(arg1().re[0][2], 0.3678794411714424, 1e-6);
}

// A command that takes lengths in angstrom refuses an image whose axes are no lengths, naming its
// units, and appends nothing; so does cos for a period too short to count across the image.
TEST_F(BeamLengths, ImagesWithoutLengthAxesAndUnusablePeriodsAreRefused) {
  struct row {
    path command;
    std::vector<std::string> answers;
  };
  const std::vector<row> rows = {
      {spec_curves({"gaussian"}), {"2", ""}},          {spec_curves({"Lorentian"}), {"2"}},
      {spec_curves({"morva", "LG beam"}), {"2", "1"}}, {spec_curves({"morva", "LG2"}), {"2", "1", "0", "1"}},
      {spec_curves({"morva", "LG3"}), {"2", "1", "0", "1"}}, {spec_curves({"morva", "HG"}), {"2", "1", "1", "1"}},
      {spec_curves({"Bessel"}), {"2", "1"}},           {spec_curves({"morva", "C_beam"}), {"2", "1"}},
      {spec_curves({"morva", "Quad"}), {"3", "1"}},    {spec_curves({"morva2", "log(r)"}), {"2"}},
      {spec_curves({"Morva3", "A EM"}), {"3", "0", "1", "0"}}, {spec_curves({"Morva3", "grid"}), {"1", "10"}},
  };
  grid(32, 32, 2.0, 2.0, "1/A");
  for (const row& r : rows) {
    const int before = form->archive.count();
    answer(r.answers);
    respond_message(ui::mrOk, "(it has 2 1/A x 2 1/A)");
    run(r.command);
    EXPECT_EQ(form->archive.count(), before) << r.command.back();
  }
  grid(32, 32, 16.0, 16.0, "A");
  const int before = form->archive.count();
  answer({"1e-300", "0", "1", "0"});
  respond_message(ui::mrOk, "cos: the period x is too short");
  run(spec_curves({"cos"}));
  EXPECT_EQ(form->archive.count(), before);
}

// A wave of LG(3, 0) + 0.5 LG(3, 1) (each of unit norm on the grid) on an odd grid of oblong
// pixels decomposes into its two modes. The wave is made here from the textbook mode centred on
// the middle pixel (40, 30) of 81 x 61.
TEST_F(BeamLengths, DecompositionOfAWaveOnAnOddGridFindsItsModes) {
  const int R = 81, C = 61;
  const double pi = 0.5, pj = 0.8, w = 8.0;
  std::vector<cd> m0(R * C), m1(R * C);
  double n0 = 0, n1 = 0;
  for (int i = 0; i < R; i++)
    for (int j = 0; j < C; j++) {
      m0[i * C + j] = textbook_mode(3, 0, i - R / 2, j - C / 2, pi, pj, w);
      m1[i * C + j] = textbook_mode(3, 1, i - R / 2, j - C / 2, pi, pj, w);
      n0 += std::norm(m0[i * C + j]);
      n1 += std::norm(m1[i * C + j]);
    }
  const int k = put(
      "wave", R, C, [&](int i, int j) { return (m0[i * C + j] / std::sqrt(n0) + 0.5 * m1[i * C + j] / std::sqrt(n1)).real(); },
      [&](int i, int j) { return (m0[i * C + j] / std::sqrt(n0) + 0.5 * m1[i * C + j] / std::sqrt(n1)).imag(); },
      R * pi, C * pj);
  form->archive.arg_index[0] = k;
  answer({"2", "5", "3", "8"});
  run({"Special", "phase", "decompose"});
  const immagini& map = arg1();
  ASSERT_EQ(map.nx, 3);
  ASSERT_EQ(map.ny, 3);
  // The overlaps on this grid, by numpy (np.vdot of the modes made with
  // scipy.special.eval_genlaguerre): 0.894525, 0.447998, 0.004913 for l = 3 (the orthonormal values
  // 1 / sqrt(1.25) and 0.5 / sqrt(1.25) up to the grid's edge, 3 waists out), below 1e-16 for l = 2
  // and 4. The decomposition centred half a pixel off gave 0.887, 0.440 and 0.093 on LG(4, 0).
  const double l3[3] = {0.8945252944790452, 0.4479977788463763, 0.004913322728162081};
  for (int l = 2; l < 5; l++)
    for (int n = 0; n < 3; n++)
      EXPECT_NEAR(map.re[l - 2][n], l == 3 ? l3[n] : 0.0, 1e-4) << "l=" << l << " n=" << n;
}

// A mode made by LG3 (waist radius x sqrt 2) and decomposed with that waist is that one mode, on
// odd and even grids: |C| 1 there, 0 on its neighbours.
TEST_F(BeamLengths, ModeMadeByTheSystemDecomposesIntoItself) {
  for (const auto& size : {std::pair<int, int>{81, 61}, {80, 60}, {63, 64}}) {
    const int k = grid(size.first, size.second, size.first * 0.5, size.second * 0.8, "A");
    answer({"4", "2", "1", "1"});
    run(spec_curves({"morva", "LG3"}));
    ASSERT_EQ(form->archive.count(), k + 1) << "LG3 appended nothing";
    answer({"1", "4", "3", std::to_string(4 * 1.414213562373)});
    run({"Special", "phase", "decompose"});
    const immagini& map = arg1();
    ASSERT_EQ(map.nx, 3);
    for (int l = 1; l < 4; l++)
      for (int n = 0; n < 3; n++)
        EXPECT_NEAR(map.re[l - 1][n], l == 2 && n == 1 ? 1.0 : 0.0, 2e-3)
            << size.first << " x " << size.second << " l=" << l << " n=" << n;
  }
}
