// SPDX-License-Identifier: GPL-3.0-or-later
// Phase plates: tent, ramp, conical phase and its console lines, the blazed grating's bands, and
// the log-polar sorter elements against the gradient of their closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "image/immagini.h"
#include "tests/processing/image_fixtures.h"

using fixtures::real_image;

namespace {

immagini grid(int rows, int columns, double ex = 1.0, double ey = 1.0) {
  immagini g = real_image(rows, columns, [](int, int) { return 0.0; });
  g.set_size(ex, ey);
  return g;
}

}  // namespace

TEST(PhasePlates, TentRampAxiconAndParabola) {
  // The tent rises by 1/n per row to 0.5 on the middle row and falls as steeply on the other side,
  // as a triangle wave of period n: on 5 rows symmetric about row 2 (0.1, 0.3, 0.5, 0.3, 0.1),
  // not 0, 0.2, 0.6, 0.4, 0.2.
  const std::vector<std::vector<float>> tents = {{0.0f, 0.25f, 0.5f, 0.25f}, {0.1f, 0.3f, 0.5f, 0.3f, 0.1f}};
  for (const auto& rows : tents) {
    immagini t;
    const int n = static_cast<int>(rows.size());
    t.biprism_phase(grid(n, 3));
    for (int i = 0; i < n; i++)
      for (int j = 0; j < 3; j++) EXPECT_FLOAT_EQ(t.re[i][j], rows[i]) << n << " rows, row " << i;
  }

  immagini r;
  const int centre[2] = {5, 3};
  r.phase_ramp(grid(12, 9), centre, 1.0, 0.0, 0.0);
  for (int i = 0; i < 12; i++)
    for (int j = 0; j < 9; j++) ASSERT_NEAR(r.re[i][j], i - 5, 1e-5);
  r.phase_ramp(grid(12, 9), centre, 2.0, M_PI / 2, 1.0);  // 2 (-dj) + 1
  EXPECT_NEAR(r.re[7][1], 2.0 * 2 + 1, 1e-5);

  immagini a;
  a.axicon_phase(grid(16, 16, 3.0, 3.0));
  EXPECT_EQ(a.re[8][8], 0.0f);
  EXPECT_NEAR(a.re[0][0], std::sqrt(0.5), 1e-6);
  EXPECT_EQ(a.size_x, 3.0);

  immagini p;
  p.parabolic_phase(grid(10, 8), 2.0, 3.0);
  // Uncalibrated: square pixels, both offsets over the row count.
  const double u = 4.0 / 10 - 0.500001, v = (6 - 4.0) / 10;
  EXPECT_NEAR(p.re[4][6], 2.0 * (u * u + v * v) + 3.0 * u, 1e-6);

  immagini m;
  m.myproj_phase(grid(8, 8), 1.0, 2.0, 1);
  const double x = 3.0 / 8, y = -2.0 / 8, rho = std::hypot(x, y), th = std::atan2(y, x);
  EXPECT_NEAR(m.re[7][2], rho * rho * std::sin(th) + 2 * rho * std::cos(th) + th, 1e-6);
}

TEST(PhasePlates, ConicalPhaseLinesAndZeroExtent) {
  immagini c;
  immagini g = grid(16, 16, 0.0, 5.0);
  c.bessel_beam(g, 0.0, 1.0, 0);
  EXPECT_EQ(c.size_x, 1.0);
  // a = 0: only the carrier b u.
  EXPECT_NEAR(c.re[3][9], 3.0 / 16 - 0.500001, 1e-6);
  immagini v;
  ::testing::internal::CaptureStdout();
  v.bessel_beam(grid(16, 16), 2.0, 0.0, 1);
  ::testing::internal::GetCapturedStdout();
  const double u = 12.0 / 16 - 0.500001, w = (4 - 8.0) / 16;
  EXPECT_NEAR(v.re[12][4], 2.0 * std::hypot(u, w) + std::atan2(w, u), 1e-5);
}

TEST(PhasePlates, BlazedGratingBands) {
  immagini src = real_image(512, 4, [](int i, int j) { return i + 100.0 * j; });  // spans 0 .. 811
  immagini b;
  b.blazed_grating(src, 2.0f, 0);
  // Band centred on row 15 takes its slope from row 15: rows 10..19 hold cn(15, j) 2 k, k = -5..4.
  for (int j = 0; j < 4; j++) {
    const double cn = (15 + 100.0 * j) / 811.0;
    for (int k = -5; k < 5; k++) ASSERT_NEAR(b.re[15 + k][j], cn * 2 * k, 1e-5);
  }
  EXPECT_NEAR(b.re[509][1], (505 + 100.0) / 811.0 * 2 * 4, 1e-5);
  EXPECT_EQ(b.re[510][2], 0.0f);
  EXPECT_EQ(b.re[511][3], 0.0f);

  immagini c;
  immagini row = real_image(2, 20, [](int, int j) { return j; });
  c.blazed_grating(row, 1.0f, 1);
  // Blocks of ten columns centred on 5 and 15: column 3 is k = -2 of the first, 16 is k = 1 of the second.
  EXPECT_NEAR(c.re[0][3], -2 * 5 / 19.0, 1e-6);
  EXPECT_NEAR(c.re[1][16], 1 * 15 / 19.0, 1e-6);
  immagini flat;
  flat.blazed_grating(grid(20, 20), 1.0f, 0);  // no range: all zero
  EXPECT_EQ(flat.re[7][7], 0.0f);
}

TEST(Sorter, FirstElementGradientAndFocalProduct) {
  const int n = 128;
  const double a = 0.05, b = 0.2;
  const float f = 2.0f, lam = 0.5f;
  immagini s1;
  s1.sorter1_phase(grid(n, n), a, b, f, lam);
  EXPECT_STREQ(s1.name, "sorter1 0.050000 0.200000");
  const double k = 2 * M_PI * a / (lam * f);
  // Central differences (per unit of image size) against k (-ln(r/b), theta), off theta = +-pi.
  for (auto [i, j] : {std::pair{90, 70}, {30, 100}, {100, 20}, {70, 64}}) {
    const double u = (i - n / 2.0 + 0.5) / n, v = (j - n / 2.0 + 0.5) / n;
    const double du = (s1.re[i + 1][j] - s1.re[i - 1][j]) * n / 2.0;
    const double dv = (s1.re[i][j + 1] - s1.re[i][j - 1]) * n / 2.0;
    EXPECT_NEAR(du, -k * std::log(std::hypot(u, v) / b), 0.02 * k) << i << " " << j;
    EXPECT_NEAR(dv, k * std::atan2(v, u), 0.02 * k) << i << " " << j;
  }
  immagini zero_f, one_f;
  zero_f.sorter1_phase(grid(16, 16), a, b, 0.0f, 1.0f);
  one_f.sorter1_phase(grid(16, 16), a, b, 1.0f, 1.0f);
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) ASSERT_EQ(zero_f.re[i][j], one_f.re[i][j]);
}

TEST(Sorter, SecondElementCutOffAndMask) {
  const int n = 64;
  const double a = 0.01, e = 1.0;
  immagini s2;
  s2.sorter2_phase(grid(n, n, 2.0, 2.0), a, 1.0, 1.0f, 1.0f, e);
  EXPECT_STREQ(s2.name, "sorter2");
  const float t = static_cast<float>(n / (2 * 3.14156));
  EXPECT_NEAR(s2.size_x, 2.0 * t, 1e-5);
  for (int i = 0; i < n; i++) {
    const double g = (i - n / 2.0) / n / a * t * e;
    if (std::fabs(g) >= 30)
      EXPECT_EQ(s2.re[i][5], 0.0f) << i;
    else
      EXPECT_NEAR(s2.re[i][5], std::exp(-g) * -2 * 3.14156 * a * std::cos((5 - 32.0) / n / a * t * e),
                  1e-5 * std::exp(-g) * 2 * 3.14156 * a);
  }
  immagini m;
  ::testing::internal::CaptureStdout();
  m.sorter2_mask(grid(n, n), 2.0, 0, 1.0f, 1.0f, 1.0, 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("limit "), std::string::npos);
  EXPECT_STREQ(m.name, "sorter2MASK");
  // A band of |u| t / a < pi across the first axis with a hole at the centre.
  EXPECT_EQ(m.re[32][32], 0.0f);
  EXPECT_EQ(m.re[32][40], 1.0f);
  EXPECT_EQ(m.re[0][40], 1.0f);  // |u| = 0.5: 0.5 t / a = 2.5 < pi
  immagini narrow;
  ::testing::internal::CaptureStdout();
  narrow.sorter2_mask(grid(n, n), 0.5, 0, 1.0f, 1.0f, 1.0, 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(narrow.re[0][40], 0.0f);  // 0.5 t / 0.5 = 10.2 > pi
  EXPECT_EQ(narrow.re[30][40], 1.0f);

  // On an oblong image of square pixels the phase is exp(-p_i e / (2 P a)) cos(p_j e / (2 P a)) in
  // pixel offsets p_i, p_j along either axis, as on a square image (closed form of the second
  // element).
  immagini ob;
  ob.sorter2_phase(grid(32, 96, 2.0, 6.0), 0.2, 1.0, 1.0f, 1.0f, 1.0);
  const double k = 1.0 / (2 * 3.14156 * 0.2);
  for (int i = 0; i < 32; i += 5)
    for (int j = 0; j < 96; j += 7) {
      const double expect = std::exp(-(i - 16) * k) * -2 * 3.14156 * 0.2 * std::cos((j - 48) * k);
      ASSERT_NEAR(ob.re[i][j], expect, 1e-4 * std::fabs(std::exp(-(i - 16) * k))) << i << " " << j;
    }
}

TEST(Sorter, SecondElementTakesColumnFrequenciesOverTheBeamsRowExtent) {
  // The second element is made on the transform of the beam; a column of it sits at k / Ly cycles
  // per length, which is k Lx / Ly cycles per row extent Lx of the beam, the unit of the first
  // element. On the middle row the phase is -2 P a cos(k (Lx / Ly) / (2 P a)) (b, f, lambda 1).
  struct Case {
    int rows, columns;
    double extent_x, extent_y;
    const char *unit_x, *unit_y;
    double lx_over_ly;  // by hand, both extents in one length
  };
  for (const Case& c : {Case{32, 64, 1.0, 1.0, "A", "A", 32.0 / 64},  // pixel units: square pixels
                        Case{32, 64, 32.0, 32.0, "A", "A", 1.0},      // columns half as wide
                        Case{32, 32, 3.2, 16.0, "nm", "A", 2.0}}) {   // 32 A by 16 A
    immagini beam = grid(c.rows, c.columns, c.extent_x, c.extent_y);
    std::strcpy(beam.unit_x, c.unit_x);
    std::strcpy(beam.unit_y, c.unit_y);
    ASSERT_EQ(beam.fft_inplace_plus(), 0);
    const double a = 0.3, P = 3.14156;
    immagini s2;
    s2.sorter2_phase(beam, a, 1.0, 1.0f, 1.0f, 1.0);
    for (int j = 0; j < c.columns; j += 3) {
      const int k = j - c.columns / 2;
      ASSERT_NEAR(s2.re[c.rows / 2][j], -2 * P * a * std::cos(k * c.lx_over_ly / (2 * P * a)), 1e-4)
          << c.rows << "x" << c.columns << " " << c.unit_x << " column " << j;
    }
  }
}

TEST(PhasePlates, PlatesAreRoundInLengthsOnOblongPixels) {
  // 64 x 64 pixels of 0.5 A (rows) x 0.25 A (columns): 6 A from the centre is 12 rows or 24
  // columns, and a round plate has one value there along either axis: closed forms in lengths,
  // r / 32 A for the cone (0.1875), (r / 32 A)^2 for the lens.
  const immagini g = grid(64, 64, 32.0, 16.0);
  immagini cone, lens, conical, mixed;
  cone.axicon_phase(g);
  EXPECT_NEAR(cone.re[32 + 12][32], 0.1875, 1e-6);
  EXPECT_NEAR(cone.re[32][32 + 24], 0.1875, 1e-6);
  lens.parabolic_phase(g, 1.0, 0.0);
  EXPECT_NEAR(lens.re[32][32 + 24], std::pow(32 / 64.0 - 0.500001, 2) + std::pow(6.0 / 32, 2), 1e-6);
  // The conical phase along the columns and the mixed phase's radial part, both at 6 A.
  conical.bessel_beam(g, 1.0, 0.0, 0);
  EXPECT_NEAR(conical.re[32][32 + 24], std::hypot(32 / 64.0 - 0.500001, 6.0 / 32), 1e-6);
  mixed.myproj_phase(g, 0.0, 1.0, 0);
  EXPECT_NEAR(mixed.re[32 + 12][32], 6.0 / 32, 1e-6);       // rho cos(theta) along the rows
  EXPECT_NEAR(mixed.re[32][32 + 24], 0.0, 1e-6);            // along the columns cos = 0
  EXPECT_NEAR(mixed.re[32 + 12][32 + 24], 6.0 / 32, 1e-6);  // at 45 degrees in lengths
}
