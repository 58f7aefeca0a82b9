// SPDX-License-Identifier: GPL-3.0-or-later
// Multipole and dipole maps against their closed forms and limits, segment maps, and the three
// fits of a row of segments (simplex, random search, one segment at a time).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "foundation/random.h"
#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "processing/dipoles.h"
#include "tests/processing/image_fixtures.h"

using fixtures::real_image;
using marvitel::testing::respond_message;

namespace {

immagini grid(int rows, int columns, double ex, double ey) {
  immagini g = real_image(rows, columns, [](int, int) { return 0.0; });
  g.set_size(ex, ey);
  return g;
}

}  // namespace

TEST(Multipoles, LorentzianMultipoleAndRing) {
  immagini l;
  EXPECT_EQ(l.lorentzian(grid(16, 12, 8.0, 6.0), 1.5), 16);
  EXPECT_EQ(l.re[0][0], 1.0f);
  for (int i = 1; i < 16; i++)
    for (int j = 1; j < 12; j++) {
      ASSERT_EQ(l.re[i][j], l.re[16 - i][j]);
      ASSERT_EQ(l.re[i][j], l.re[i][12 - j]);
    }
  EXPECT_NEAR(l.re[3][2], 1.0 / (1.0 + (1.5 / 1.5) * (1.5 / 1.5) + 1.0 / 2.25), 1e-6);

  immagini m;
  m.multipole(grid(16, 16, 1, 1), 3, 2.0);
  for (int i : {7, 8})
    for (int j : {7, 8}) EXPECT_EQ(m.re[i][j], 0.0f);
  const double x = 11.5 - 8, y = 4.5 - 8 - 0.0;
  EXPECT_NEAR(m.re[11][4] / (2e5 * std::sin(3 * std::atan2(y, x)) / std::pow(std::hypot(x, y), 3)), 1.0, 1e-5);

  // A count below 1 means eight sources.
  immagini r8, rh;
  r8.dipole_ring(grid(32, 32, 1, 1), 6.0, 8);
  rh.dipole_ring(grid(32, 32, 1, 1), 6.0, 0.5);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) ASSERT_EQ(r8.re[i][j], rh.re[i][j]);
  // The sources sit 6.2912 / N apart in angle (not 2 pi / N).
  double v = 0;
  for (int k = 0; k < 8; k++) {
    const double phi = k * 6.2912 / 8;
    const double ci = std::trunc(6.0 * std::cos(phi) + 16), cj = std::trunc(6.0 * std::sin(phi) + 16);
    const double a = 3 - ci + 0.5, b = 27 - cj + 0.5;
    v += 1e5 * std::sin(std::atan2(a, b) + phi) / std::hypot(a, b);
  }
  EXPECT_NEAR(r8.re[3][27], v, 1e-3 * std::fabs(v));
}

TEST(Multipoles, PlatesAreNormalisedToTheGradientAndRefuseRadiiOffTheGrid) {
  // 32 x 32 pixels over 16 x 8 A: px = 0.5, py = 0.25; R = 2 A is 8 columns from the centre.
  // Closed form: the gradient of U^2 - V^2 at (0, R) is 2R, of U^3 - 3 U V^2 it is 3 R^2, so the
  // plates are (3 / 4)(U^2 - V^2) and (3 / 12)(U^3 - 3 U V^2), U and V in angstrom.
  for (int hexa : {0, 1}) {
    immagini q;
    const int rc = hexa ? q.hexapole(grid(32, 32, 16, 8), 2.0, 3.0) : q.quadrupole(grid(32, 32, 16, 8), 2.0, 3.0);
    ASSERT_EQ(rc, 0);
    auto plate = [&](int i, int j) {
      const double U = (i - 16.0) * 0.5, V = (j - 16.0) * 0.25;
      return hexa ? 0.25 * (U * U * U - 3 * U * V * V) : 0.75 * (U * U - V * V);
    };
    for (const auto& [i, j] : {std::pair{16, 24}, std::pair{20, 5}, std::pair{10, 27}, std::pair{3, 30}})
      EXPECT_NEAR(q.re[i][j], plate(i, j), 1e-4 * (1 + std::fabs(plate(i, j)))) << hexa << " " << i << "," << j;
    // The centred difference of the image at R along the columns is G for the quadrupole.
    if (!hexa) {
      EXPECT_NEAR(std::fabs(q.re[16][25] - q.re[16][23]) / 0.5, 3.0, 1e-4);
    }
  }
  // "|B| at rad" = 1 on 1 A pixels: the plates' gradient at R is 1 wherever R falls between pixels.
  for (double R : {3.0, 3.9, 8.9}) {
    immagini q, h;
    ASSERT_EQ(q.quadrupole(grid(64, 64, 64, 64), R, 1.0), 0);
    ASSERT_EQ(h.hexapole(grid(64, 64, 64, 64), R, 1.0), 0);
    // Along V at U = 0 the quadrupole is -V^2 / (2R): its slope at V = R is 1 (closed form).
    EXPECT_NEAR(q.re[32][32 + 4], -16.0 / (2 * R), 1e-4) << R;
    // Along U at V = 0 the hexapole is U^3 / (3 R^2).
    EXPECT_NEAR(h.re[32 + 5][32], 125.0 / (3 * R * R), 1e-3) << R;
  }
  immagini keep = grid(4, 4, 1, 1);
  respond_message(ui::mrOk, "outside the image");
  EXPECT_EQ(keep.quadrupole(grid(32, 32, 16, 8), 5.0, 1.0), -1);  // 20 columns, the half width is 16
  respond_message(ui::mrOk, "above 0");
  EXPECT_EQ(keep.hexapole(grid(32, 32, 16, 8), -4.5, 1.0), -1);
  respond_message(ui::mrOk, "above 0");
  EXPECT_EQ(keep.quadrupole(grid(32, 32, 16, 8), 0.0, 1.0), -1);
  EXPECT_EQ(keep.nx, 4);
}

TEST(Dipoles, PotentialsFieldsAndPair) {
  // Continuity at r = a: both branches give 1e5 (-y, x) / a^2 there.
  immagini z, bz, sw;
  const double x = 3.5, y = -2.5, a = std::hypot(x, y);  // pixel (11, 5) of a 16 x 16 grid
  z.vector_potential_z(grid(16, 16, 1, 1), a, 0);
  EXPECT_NEAR(z.re[11][5], -1e5 * y / (a * a), 1e-1);
  EXPECT_NEAR(z.im[11][5], 1e5 * x / (a * a), 1e-1);
  z.vector_potential_z(grid(16, 16, 1, 1), 2.0, 0);
  EXPECT_NEAR(z.re[11][5], -1e5 * y / (a * a), 1e-1);  // outside: 1 / r^2
  bz.vector_potential_bz(grid(16, 16, 1, 1), 2.0, 0);
  EXPECT_NEAR(bz.im[11][5], 1e5 * x * a, 1.0);  // outside: grows with r
  sw.vector_potential_bz(grid(16, 16, 1, 1), 2.0, 1);
  EXPECT_EQ(sw.re[11][5], z.im[11][5]);
  EXPECT_EQ(sw.im[11][5], z.re[11][5]);

  immagini p;
  p.dipole_potential(grid(16, 16, 1, 1), 2.0, 1);
  EXPECT_NEAR(p.re[11][5], std::sin(std::atan2(y, x)) * 1e5 / a, 1e-1);

  immagini pair;
  pair.dipole_pair_phase(grid(16, 16, 1, 1), 3.0);
  EXPECT_NEAR(pair.re[11][5], (std::atan2(y + 3, x) - M_PI / 2) - (std::atan2(y - 3, x) + M_PI / 2), 1e-5);

  immagini field;
  field.dipole_pair_field(grid(16, 16, 16, 16), 2.0, 1e-19);  // pixel size 1
  EXPECT_EQ(field.type, 2);
  const double K = 1e-19 * 7.961783439490445e18;
  const double r1 = y * y + (x + 2) * (x + 2) + 0.1, r2 = y * y + (x - 2) * (x - 2) + 0.1;
  const double t1 = std::atan2(11 - 8 + 0.5 + 2, 5 - 8 + 0.5), t2 = std::atan2(11 - 8 + 0.5 - 2, 5 - 8 + 0.5);
  EXPECT_NEAR(field.re[11][5], std::cos(t1 - M_PI / 2) * K / r1 + std::cos(t2 + M_PI / 2) * K / r2, 1e-5);

  // An oblong image of oblong pixels (2 x 1 A): the two poles, 2 pixels (4 A) either side of the
  // centre along the rows, weigh alike, so the field magnitude mirrors about the centre row.
  immagini ob;
  ob.dipole_pair_field(grid(12, 20, 24.0, 20.0), 2.0, 1e-19);
  for (int i = 0; i < 12; i++)
    for (int j = 0; j < 20; j++) {
      const double X1 = (i - 6 + 0.5 + 2) * 2.0, X2 = (i - 6 + 0.5 - 2) * 2.0, Y = (j - 10 + 0.5) * 1.0;
      const double q1 = X1 * X1 + Y * Y + 0.2, q2 = X2 * X2 + Y * Y + 0.2;
      const double a1 = std::atan2(X1, Y), a2 = std::atan2(X2, Y);
      const std::complex<double> expect = std::polar(K / q1, a1 - M_PI / 2) + std::polar(K / q2, a2 + M_PI / 2);
      ASSERT_NEAR(ob.re[i][j], expect.real(), 1e-5 * std::abs(expect) + 1e-9) << i << " " << j;
      ASSERT_NEAR(ob.im[i][j], expect.imag(), 1e-5 * std::abs(expect) + 1e-9) << i << " " << j;
      ASSERT_NEAR(std::hypot(ob.re[i][j], ob.im[i][j]), std::hypot(ob.re[11 - i][j], ob.im[11 - i][j]),
                  1e-4 * std::abs(expect));
    }
}

TEST(Dipoles, CheckerboardAndGaussianGrid) {
  immagini af;
  af.antiferro(grid(41, 30, 1, 1));
  double expect = 0;
  for (int ci = 0; ci < 41; ci += 20)
    for (int cj = 0; cj < 30; cj += 20) {
      const double s = (ci / 20 + cj / 20) % 2 ? -1e5 : 1e5;
      const double a = 13 - cj + 0.5, b = 7 - ci + 0.5;
      expect += s * std::sin(std::atan2(a, b)) / (a * a + b * b);
    }
  EXPECT_NEAR(af.re[7][13], expect, 1e-3 * std::fabs(expect));

  immagini g;
  // Grid points at k times the step: 0, 5.5 and 11 for a step of 5.5 pixels (not truncated to 0, 5, 10).
  ASSERT_EQ(g.gauss_grid(grid(12, 12, 1, 1), 2.0, 5.5), 0);
  double s = 0;
  for (double a : {0.0, 5.5, 11.0})
    for (double b : {0.0, 5.5, 11.0}) s += std::exp(-((3.0 - a) * (3 - a) + (7.0 - b) * (7 - b)) / 4.0);
  EXPECT_NEAR(g.re[3][7], s, 1e-6);
  respond_message(ui::mrOk, "grid step");
  EXPECT_EQ(g.gauss_grid(grid(12, 12, 1, 1), 2.0, 0.4), -1);

  // The radius is a length: on 16 x 16 pixels of 0.5 x 0.25 A a radius of 1 A reaches 2 pixels
  // down the rows and 4 along them: exp(-1) = 0.3678794 from the one spot at (0, 0) of a step 16.
  immagini h;
  ASSERT_EQ(h.gauss_grid(grid(16, 16, 8.0, 4.0), 1.0, 16), 0);
  EXPECT_NEAR(h.re[2][0], 0.3678794, 1e-6);
  EXPECT_NEAR(h.re[0][4], 0.3678794, 1e-6);
}

TEST(Segments, SquareLayoutsChainsAndLimits) {
  immagini sq;
  ASSERT_EQ(sq.dipole_square(grid(32, 32, 1, 1), 6.0, 1.0, 4), 0);
  EXPECT_STREQ(sq.name, "type 4");
  respond_message(ui::mrOk, "0 to 6");
  EXPECT_EQ(sq.dipole_square(grid(32, 32, 1, 1), 6.0, 1.0, 7), -1);
  EXPECT_STREQ(sq.name, "type 4");

  // One horizontal segment: the value is the angle it subtends from the pixel, times the strength
  // (a line of dipoles seen from the side).
  immagini one;
  const double X[2] = {10, 20}, Y[2] = {16, 16}, V[1] = {2.0}, A[1] = {0.0};
  one.segment_chain(grid(32, 32, 1, 1), X, Y, V, A, 1);
  const double u = 25 - 16 + 0.5, v = 15 - 15;
  EXPECT_NEAR(one.re[25][15], 2.0 * (std::atan2(u, 5 - v + 0.5) - std::atan2(u, -(5 + v + 0.5))), 1e-5);

  // The row model lays count segments end to end over the whole width of the region's middle row.
  immagini target = grid(32, 32, 1, 1);
  target.set_roi({4, 10, 28, 20});  // left, top, right, bottom
  immagini row;
  ASSERT_EQ(row.segment_row_model(target, V, A, 1), 0);
  const double X2[2] = {4, 28}, Y2[2] = {15, 15};
  one.segment_chain(grid(32, 32, 1, 1), X2, Y2, V, A, 1);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) ASSERT_EQ(row.re[i][j], one.re[i][j]);
  std::vector<double> many(40, 1.0);
  respond_message(ui::mrOk, "39");
  EXPECT_EQ(row.segment_row_model(target, many.data(), many.data(), 40), -1);
}

namespace {

// A measured map made from two known segments on a 32 x 32 grid, with its region around them.
struct fit_case {
  immagini target = grid(32, 32, 1, 1);
  double V[15] = {3.0, -2.0}, A[15] = {0.4, 1.2};
  fit_case() {
    target.set_roi({6, 12, 26, 20});
    immagini model;
    model.segment_row_model(target, V, A, 2);
    for (int i = 0; i < 32; i++)
      for (int j = 0; j < 32; j++) target.re[i][j] = model.re[i][j];
  }
  double cost_of(const double* v, const double* a, bool refit) {
    double p[5] = {0, v[0], v[1], a[0], a[1]};
    dipole_target().assign(target);
    dipole_segment_count = 2;
    return refit ? dipole_refit_cost(p) : dipole_fit_cost(p);
  }
};

}  // namespace

TEST(SegmentFits, SimplexAndRandomSearchLowerTheCostAndRebuildTheModel) {
  fit_case c;
  for (int method : {0, 1}) {
    random_seed(7u + method);
    // The start of the random search: the first draw of the same seed; the simplex starts from the
    // lists it is given.
    double v0[2] = {rand_uniform(0) * 32 - 16, rand_uniform(0) * 32 - 16};
    double a0[2] = {rand_uniform(0) * 32 - 16, rand_uniform(0) * 32 - 16};
    if (method == 0) v0[0] = v0[1] = a0[0] = a0[1] = 0.5;
    const double start = c.cost_of(v0, a0, false);
    random_seed(7u + method);
    double V[2] = {0.5, 0.5}, A[2] = {0.5, 0.5};
    immagini model;
    ::testing::internal::CaptureStdout();
    const int rc = method == 0 ? model.dipole_fit(c.target, nullptr, nullptr, V, A, 4)
                               : model.dipole_rfit(c.target, nullptr, nullptr, V, A, 4);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0);
    EXPECT_NE(out.find(method == 0 ? "--> A[1]=" : "vmin "), std::string::npos);
    const double end = c.cost_of(V, A, false);
    EXPECT_LT(end, start) << method;
    immagini rebuilt;
    rebuilt.segment_row_model(c.target, V, A, 2);
    for (int i = 0; i < 32; i++)
      for (int j = 0; j < 32; j++) ASSERT_EQ(model.re[i][j], rebuilt.re[i][j]);
    if (method == 0) {
      EXPECT_GT(dipole_cost_calls, 0);
    }
  }
  double V[16] = {}, A[16] = {};
  immagini m;
  respond_message(ui::mrOk, "1 to 15");
  EXPECT_EQ(m.dipole_fit(c.target, nullptr, nullptr, V, A, 32), -1);
}

TEST(SegmentFits, SimplexStartedAtTheRightValuesKeepsThem) {
  fit_case c;  // made with V = (3, -2), A = (0.4, 1.2)
  double V[2] = {3.0, -2.0}, A[2] = {0.4, 1.2};
  immagini model;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(model.dipole_fit(c.target, nullptr, nullptr, V, A, 4), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(V[0], 3.0, 1e-9);
  EXPECT_NEAR(V[1], -2.0, 1e-9);
  EXPECT_NEAR(A[0], 0.4, 1e-9);
  EXPECT_NEAR(A[1], 1.2, 1e-9);
}

TEST(SegmentFits, RefitOneChangesOnlyTheChosenSegment) {
  fit_case c;
  double V[2] = {1.0, -2.0}, A[2] = {0.3, 1.2};
  const double start = c.cost_of(V, A, true);
  immagini model;
  // A draw replaces the segment's values only when it fits better than they do; over a few seeds
  // the search does find a better one.
  bool improved = false;
  for (unsigned seed = 1; seed <= 5 && !improved; seed++) {
    V[0] = 1.0;
    A[0] = 0.3;
    random_seed(seed);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(model.dipole_refit_one(c.target, nullptr, nullptr, V, A, 4, 0), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(V[1], -2.0);
    EXPECT_EQ(A[1], 1.2);
    EXPECT_GE(V[0], 0.0);
    EXPECT_LT(V[0], 10.0);
    const double cost = c.cost_of(V, A, true);
    EXPECT_LE(cost, start);
    improved = V[0] != 1.0 && cost < start;
  }
  EXPECT_TRUE(improved);
  immagini rebuilt;
  rebuilt.segment_row_model(c.target, V, A, 2);
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) ASSERT_EQ(model.re[i][j], rebuilt.re[i][j]);
  respond_message(ui::mrOk, "no such segment");
  EXPECT_EQ(model.dipole_refit_one(c.target, nullptr, nullptr, V, A, 4, 2), -1);
}

TEST(SegmentFits, ARegionOverTheWholeMapLeavesNothingToFitAndIsRefused) {
  fit_case c;
  for (const image_rect whole : {image_rect{0, 0, 32, 32}, image_rect{0, 0, 40, 40}}) {
    c.target.set_roi(whole);
    double V[2] = {0.5, 0.5}, A[2] = {0.5, 0.5};
    immagini model;
    for (int method : {0, 1, 2}) {
      respond_message(ui::mrOk, "covers the whole image");
      const int rc = method == 0   ? model.dipole_fit(c.target, nullptr, nullptr, V, A, 4)
                     : method == 1 ? model.dipole_rfit(c.target, nullptr, nullptr, V, A, 4)
                                   : model.dipole_refit_one(c.target, nullptr, nullptr, V, A, 4, 0);
      EXPECT_EQ(rc, -1) << method;
      EXPECT_EQ(V[0], 0.5);
      EXPECT_EQ(A[1], 0.5);
    }
  }
}

// The region's right and bottom bounds are exclusive: the first column and row past it are outside
// and count. On the target made from the true chain the cost is 0; a spike of 100 adds 100 to the
// root cost and 100^2 to the summed squares wherever it lies outside, and nothing inside.
TEST(SegmentFits, CostsCountEveryPixelOutsideTheRegion) {
  fit_case c;  // region columns 6..25, rows 12..19
  const double V[2] = {3.0, -2.0}, A[2] = {0.4, 1.2};
  const struct {
    int row, column;
    double added;
  } spikes[] = {{15, 26, 100}, {20, 15, 100}, {15, 5, 100}, {11, 15, 100}, {15, 25, 0}, {19, 6, 0}};
  for (const auto& s : spikes) {
    SCOPED_TRACE(std::to_string(s.row) + "," + std::to_string(s.column));
    fit_case spiked;
    spiked.target.re[s.row][s.column] += 100.0f;
    EXPECT_NEAR(spiked.cost_of(V, A, false), s.added, 1e-3);
    EXPECT_NEAR(spiked.cost_of(V, A, true), s.added * s.added, 0.5);
  }
  // A region of all rows and columns but the last leaves them to fit on.
  c.target.set_roi(image_rect{0, 0, 31, 31});
  double v[2] = {3.0, -2.0}, a[2] = {0.4, 1.2};
  immagini model;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(model.dipole_fit(c.target, nullptr, nullptr, v, a, 4), 0);
  ::testing::internal::GetCapturedStdout();
}

// The square of segments lies about the image's middle (row nx / 2, column ny / 2): on 40 x 120 it
// is the pattern of 120 x 120 moved up by 40 rows, for every layout (it lay about row 60, column
// 20 of the oblong image, off the image).
TEST(Segments, SquareLiesAboutTheMiddleOfAnOblongImage) {
  for (int type = 0; type <= 6; type++) {
    SCOPED_TRACE(type);
    immagini oblong, square;
    ASSERT_EQ(oblong.dipole_square(grid(40, 120, 1, 1), 5.0, 1.0, type), 0);
    ASSERT_EQ(square.dipole_square(grid(120, 120, 1, 1), 5.0, 1.0, type), 0);
    for (int i = 0; i < 40; i++)
      for (int j = 0; j < 120; j++) ASSERT_NEAR(oblong.re[i][j], square.re[i + 40][j], 1e-5) << i << "," << j;
  }
}

// On pixels of 0.5 A down the rows and 1.5 A along the columns the multipole is round in lengths
// (distances counted in rows): pixel (36, 33) lies 4.5 rows = 2.25 A down and 1.5 columns = 2.25 A
// across from the middle, at 45 degrees, so the quadrupole sin(2 theta) / r^2 there is
// 1e5 / (4.5 sqrt 2)^2 = 2469.14 (closed form); counted in pixels it read 2666.7.
TEST(Multipoles, MultipoleIsRoundInLengthsOnOblongPixels) {
  immagini m;
  m.multipole(grid(64, 64, 32.0, 96.0), 2, 1.0);
  EXPECT_NEAR(m.re[36][33], 1e5 / 40.5, 0.01);
}
