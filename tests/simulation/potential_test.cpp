// SPDX-License-Identifier: GPL-3.0-or-later
// Slice potentials from crystal-data files: physics of one atom, tiling, bad files, preparation.
#include "simulation/potenziale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/scattering.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"

namespace {

constexpr double kVoltA2 = 47.878;  // 2 pi a0 e, V A^2

Param_cl pot_table(int grid, int rep_x = 1, int rep_y = 1, float thermal = 0.f) {
  Param_cl p;
  p.set(56, grid);
  p.set(50, rep_x);
  p.set(51, rep_y);
  p.set(132, thermal);
  p.set(0, 300);
  return p;
}

void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

double plane_sum(const potenziale& v) {
  double s = 0;
  for (int i = 0; i < v.nx; i++)
    for (int j = 0; j < v.ny; j++) s += v.re[i][j];
  return s;
}

double max_abs_diff(const potenziale& a, const potenziale& b) {
  double d = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) d = std::max(d, std::fabs(double(a.re[i][j]) - b.re[i][j]));
  return d;
}

double max_abs(const potenziale& a) {
  double d = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) d = std::max(d, std::fabs(double(a.re[i][j])));
  return d;
}

struct quiet {
  quiet() { testing::internal::CaptureStdout(); }
  std::string done() { return testing::internal::GetCapturedStdout(); }
};

}  // namespace

TEST(Potential, IsolatedAtomIntegratesToScatteringFactorAtZero) {
  for (int Z : {6, 29, 79}) {
    write("cella1.dat", "20 20 2\n0\n" + std::to_string(Z) + "\n1 0.5 0.5 0.08\n\n\n");
    const double f0 = fe_of_q2(Z, 0.0);
    ASSERT_GT(f0, 0);
    const double area = (20.0 / 256) * (20.0 / 256);

    quiet q;
    potenziale real(pot_table(256));
    ASSERT_EQ(real.build_real("cella1.dat", 2), 0);
    potenziale recip(pot_table(256));
    ASSERT_EQ(recip.build_reciprocal("cella1.dat", 1), 0);
    const std::string console = q.done();

    EXPECT_EQ(real.get_type(), 1);
    EXPECT_EQ(recip.get_type(), 1);
    EXPECT_NEAR(plane_sum(real) * area / (kVoltA2 * f0), 1.0, 0.01) << "Z " << Z;
    EXPECT_NEAR(plane_sum(recip) * area / f0, 1.0, 0.01) << "Z " << Z;
    // Scaling turns volts into the reciprocal builder's units.
    real.scale_sigma(200);
    EXPECT_NEAR(plane_sum(real) / plane_sum(recip), 1.0, 0.01) << "Z " << Z;
    EXPECT_NE(console.find("Maximum symmetrical resolution set to 0.15625 Angstroms"), std::string::npos);
    EXPECT_NE(console.find("for a grand total of       1.00 atoms"), std::string::npos);
  }
}

TEST(Potential, AtomAtOriginPeaksAtFirstPixelAndWrapsAroundEdges) {
  write("cella1.dat", "10 10 2\n0\n14\n1 0 0 0\n\n\n");
  quiet q;
  potenziale recip(pot_table(64));
  ASSERT_EQ(recip.build_reciprocal("cella1.dat", 1), 0);
  potenziale real(pot_table(64));
  ASSERT_EQ(real.build_real("cella1.dat", 2), 0);
  q.done();
  for (const potenziale* v : {&recip, &real}) {
    EXPECT_GT(v->re[0][0], v->re[1][0]);
    // Wrapped: the last row and column mirror the second.
    EXPECT_NEAR(v->re[63][0], v->re[1][0], 1e-3 * v->re[0][0]);
    EXPECT_NEAR(v->re[0][63], v->re[0][1], 1e-3 * v->re[0][0]);
  }
  EXPECT_FLOAT_EQ(recip.re[0][0], recip.get_param(1));  // the maximum
  // The centre pixel of the real-space builder takes the table at rmin.
  EXPECT_FLOAT_EQ(real.re[0][0], static_cast<float>(vzatomLUT(14, real.get_param(3))));
  EXPECT_FLOAT_EQ(real.re[2][0], static_cast<float>(vzatomLUT(14, 2 * 10.0 / 64)));
}

TEST(Potential, AtomOutsideTheCellIsPlacedByPeriodicity) {
  // Fractional positions that differ by whole cells give the same periodic potential; a position of
  // 3e9 cells (exact in float) took the pixel index beyond the int range.
  const std::pair<const char*, const char*> pairs[] = {{"0.25 0.5", "-1.75 2.5"}, {"0 0.5", "3e9 0.5"}};
  for (const auto& [inside, outside] : pairs) {
    write("cella1.dat", std::string("10 10 2\n0\n29\n1 ") + inside + " 0\n\n\n");
    write("cella2.dat", std::string("10 10 2\n0\n29\n1 ") + outside + " 0\n\n\n");
    quiet q;
    potenziale a(pot_table(32)), b(pot_table(32));
    ASSERT_EQ(a.build_real("cella1.dat", 2), 0);
    ASSERT_EQ(b.build_real("cella2.dat", 2), 0) << outside;
    q.done();
    EXPECT_LT(max_abs_diff(a, b), 1e-5 * max_abs(a)) << outside;
  }
}

TEST(Potential, RepeatedCellEqualsTiledCellFile) {
  // Two atoms in a 4 x 5 cell, repeated 2 x 3, against the same atoms written out 2 x 3 times.
  write("cella1.dat", "4 5 1.5\n1\n-1 0 1 0\n29\n1 0.1 0.2 0\n\n8\n0.5 0.55 0.35 0\n\n\n");
  std::string tiled = "8 15 1.5\n0\n29\n";
  std::string oxygen = "8\n";
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) {
      auto line = [&](float occ, float x, float y) {
        return std::to_string(occ) + " " + std::to_string((x + i) / 2) + " " + std::to_string((y + j) / 3) + " 0\n";
      };
      tiled += line(1, 0.1f, 0.2f) + line(1, -0.1f + 1, 0.2f);
      oxygen += line(0.5f, 0.55f, 0.35f) + line(0.5f, -0.55f + 1, 0.35f);
    }
  write("cella2.dat", tiled + "\n" + oxygen + "\n\n");
  for (float thermal : {0.f, 1.f}) {
    quiet q;
    Param_cl rep = pot_table(64, 2, 3, thermal);
    rep.set(0, 0);  // T = 0: no displacement even with the thermal flag
    Param_cl one = pot_table(64, 1, 1, thermal);
    one.set(0, 0);
    potenziale a(rep), b(one), c(rep), d(one);
    ASSERT_EQ(a.build_reciprocal("cella1.dat", 1), 0);
    ASSERT_EQ(b.build_reciprocal("cella2.dat", 1), 0);
    ASSERT_EQ(c.build_real("cella1.dat", 2), 0);
    ASSERT_EQ(d.build_real("cella2.dat", 2), 0);
    q.done();
    double wx, wy;
    a.get_size(wx, wy);
    EXPECT_DOUBLE_EQ(wx, 8);
    EXPECT_DOUBLE_EQ(wy, 15);
    EXPECT_LT(max_abs_diff(a, b), 1e-4 * max_abs(b)) << "thermal " << thermal;
    EXPECT_LT(max_abs_diff(c, d), 1e-4 * max_abs(d)) << "thermal " << thermal;
  }
}

TEST(Potential, ThermalDisplacementsMoveAtomsAndDifferBetweenBuilds) {
  write("cella1.dat", "10 10 2\n0\n29\n1 0.5 0.5 0.3\n\n\n");
  quiet q;
  potenziale still(pot_table(64, 1, 1, 0.f)), warm(pot_table(64, 1, 1, 1.f));
  ASSERT_EQ(still.build_real("cella1.dat", 2), 0);
  ASSERT_EQ(warm.build_real("cella1.dat", 2), 0);
  potenziale warm2(pot_table(64, 1, 1, 1.f));
  warm2.thermal_seed = warm.thermal_seed;
  ASSERT_EQ(warm2.build_real("cella1.dat", 2), 0);
  ASSERT_EQ(warm.build_real("cella1.dat", 2), 0);
  q.done();
  EXPECT_GT(max_abs_diff(still, warm), 1e-3 * max_abs(still));
  // Same seed, same displacements.
  EXPECT_EQ(max_abs_diff(warm, warm2), 0.0);
}

// An occupancy outside 0 to 1 is refused naming the line (occupancy -1 once gave the negative of
// the atom's integral).
TEST(Potential, OccupancyOutsideZeroToOneIsRefused) {
  for (const char* occ : {"-1", "1.5"}) {
    write("cella1.dat", std::string("10 10 2\n0\n29\n1 0.5 0.5 0\n") + occ + " 0.2 0.2 0\n\n\n");
    potenziale p(pot_table(64, 1, 1, 0.f));
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.build_reciprocal("cella1.dat", 1), -7) << occ;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("occupancy ") + occ + " in line 5 of cella1.dat"), std::string::npos) << out;
  }
}

// Each new potential is a configuration of its own: two made alike from one file differ (once
// every new object started from one seed, so thermal runs and pools repeated one configuration).
TEST(Potential, NewPotentialsGetConfigurationsOfTheirOwn) {
  write("cella1.dat", "10 10 2\n0\n29\n1 0.5 0.5 0.3\n\n\n");
  quiet q;
  potenziale a(pot_table(64, 1, 1, 1.f)), b(pot_table(64, 1, 1, 1.f));
  ASSERT_EQ(a.build_reciprocal("cella1.dat", 1), 0);
  ASSERT_EQ(b.build_reciprocal("cella1.dat", 1), 0);
  potenziale c(pot_table(64, 1, 1, 1.f)), d(pot_table(64, 1, 1, 1.f));
  ASSERT_EQ(c.build_real("cella1.dat", 2), 0);
  ASSERT_EQ(d.build_real("cella1.dat", 2), 0);
  q.done();
  EXPECT_GT(max_abs_diff(a, b), 1e-3 * max_abs(a));
  EXPECT_GT(max_abs_diff(c, d), 1e-3 * max_abs(c));
}

// A displacement of many cells (rms 1e9 A) puts the atom somewhere in the cell: the potential
// still holds the atom, its integral f_e(0) (the q = 0 term, independent of the position), not
// an all-zero plane.
TEST(Potential, HugeThermalDisplacementStillHoldsTheAtom) {
  write("cella1.dat", "10 10 2\n0\n29\n1 0.5 0.5 1e9\n\n\n");
  const double area = (10.0 / 64) * (10.0 / 64), f0 = fe_of_q2(29, 0.0);
  quiet q;
  potenziale warm(pot_table(64, 1, 1, 1.f)), warm_real(pot_table(64, 1, 1, 1.f));
  ASSERT_EQ(warm.build_reciprocal("cella1.dat", 1), 0);
  ASSERT_EQ(warm_real.build_real("cella1.dat", 2), 0);
  potenziale still(pot_table(64));
  ASSERT_EQ(still.build_reciprocal("cella1.dat", 1), 0);
  q.done();
  EXPECT_NEAR(plane_sum(warm) * area / f0, 1.0, 0.01);
  EXPECT_NEAR(plane_sum(warm_real) * area / (kVoltA2 * f0), 1.0, 0.02);  // once an all-zero plane
  EXPECT_GT(max_abs(warm), 0.5 * max_abs(still));  // one whole atom, moved (its peak between pixels)
}

TEST(Potential, BadFilesAndGridsFailWithMessage) {
  struct Case {
    const char* what;
    std::string text;
    int grid, rep;
    int real_code, recip_code;
    const char* message;
  };
  const Case cases[] = {
      {"truncated", "10 10 2\n0\n29\n1 0.5 0.5 0\n", 32, 1, -7, -7, "error reading input file: cella1.dat"},
      {"cell line", "10 x 2\n0\n\n", 32, 1, -7, -7, "bad cell line"},
      {"atom line", "10 10 2\n0\n29\n1 0.5 zz 0\n\n\n", 32, 1, -7, -7, "bad atom line"},
      // A token holding more than one number was read as its leading part ("0.5abc" as 0.5, "29x"
      // as copper, "1.5.2" as 1.5, a symmetry count of "2.5" as 2).
      {"atom token", "10 10 2\n0\n29\n1 0.5abc 0.5 0\n\n\n", 32, 1, -7, -7, "bad atom line"},
      {"element token", "10 10 2\n0\n29x\n1 0.5 0.5 0\n\n\n", 32, 1, -7, -7, "bad element header"},
      {"cell token", "10 1.5.2 2\n0\n\n", 32, 1, -7, -7, "bad cell line"},
      {"symmetry count", "10 10 2\n2.5\n29\n1 0.5 0.5 0\n\n\n", 32, 1, -7, -7, "bad symmetry count"},
      {"hexadecimal", "10 10 2\n0\n0x1d\n1 0.5 0.5 0\n\n\n", 32, 1, -7, -7, "bad element header"},
      {"atomic number", "10 10 2\n0\n150\n1 0.5 0.5 0\n\n\n", 32, 1, -7, -7, "unknown atomic number 150"},
      // An unknown symbol written as 0 ahead of a known element: refused, not read as the end.
      {"atomic number 0", "10 10 2\n0\n0\n1 0.5 0.5 0\n\n33\n1 0.1 0.1 0\n\n\n", 32, 1, -7, -7,
       "unknown atomic number 0"},
      {"grid", "10 10 2\n0\n29\n1 0.5 0.5 0\n\n\n", 48, 1, -6, -6, "not a power of two"},
      {"too many", "10 10 2\n0\n29\n1 0.5 0.5 0\n\n\n", 32, 400, -3, -1, "Too many atoms"},
      // A symmetry image beyond the float range, and a cell whose real-space window would span
      // thousands of cells.
      {"image overflow", "10 10 2\n1\n3e38 3e38 1 0\n29\n1 2 0.5 0\n\n\n", 32, 1, -7, -7, "beyond any position"},
      {"narrow cell", "1e-300 10 2\n0\n29\n1 0.5 0.5 0\n\n\n", 32, 1, -7, 0, "too narrow for the real-space"},
  };
  for (const Case& c : cases) {
    write("cella1.dat", c.text);
    Param_cl t = pot_table(c.grid, c.rep, c.rep, 0.f);
    quiet q;
    potenziale real(t);
    EXPECT_EQ(real.build_real("cella1.dat", 2), c.real_code) << c.what;
    potenziale recip(t);
    // With the thermal flag off the reciprocal builder keeps one cell; with it on it replicates.
    recip.thermal = c.rep > 1 ? 1.f : 0.f;
    EXPECT_EQ(recip.build_reciprocal("cella1.dat", 1), c.rep > 1 ? -3 : c.recip_code) << c.what;
    const std::string console = q.done();
    EXPECT_NE(console.find(c.message), std::string::npos) << c.what << ": " << console;
  }
  quiet q;
  potenziale v(pot_table(32));
  EXPECT_EQ(v.build_real("missing.dat", 2), -4);
  EXPECT_EQ(v.build_reciprocal("missing.dat", 1), -5);
  EXPECT_EQ(v.make_magnetic("missing.dat"), -5);
  EXPECT_NE(q.done().find(" can't open crystal data input file"), std::string::npos);
}

TEST(Potential, TooManyAtomsWhileReadingSymmetryImages) {
  // 1 + 99999 images for the first atom fit; the second atom line passes the limit.
  std::string text = "10 10 2\n99999\n";
  for (int s = 0; s < 99999; s++) text += "1 0 1 0\n";
  write("cella1.dat", text + "29\n1 0.5 0.5 0\n1 0.2 0.2 0\n\n\n");
  quiet q;
  potenziale v(pot_table(32));
  EXPECT_EQ(v.build_reciprocal("cella1.dat", 1), -2);
  EXPECT_NE(q.done().find("  Maximum allowed = 100000"), std::string::npos);
}

TEST(Potential, MagneticMapWeighsNickelPlusOxygenZeroOthersMinus) {
  write("cella1.dat", "10 10 2\n0\n28\n1 0.5 0.25 0\n\n8\n1 0.1 0.1 0\n\n26\n1 0.75 0.5 0\n\n\n");
  quiet q;
  potenziale v(pot_table(16));
  ASSERT_EQ(v.make_magnetic("cella1.dat"), 0);
  const std::string console = q.done();
  EXPECT_NE(console.find("material 28\t number 1.000000e+00\n"), std::string::npos) << console;
  EXPECT_NE(console.find("material 26"), std::string::npos);
  auto term = [](double f, double g, double x, double y, double w) {
    const double r2 = (f - x) * (f - x) + (g - y) * (g - y) + 0.001;
    return std::sin(std::atan2(f - x, g - y)) * w / r2;
  };
  for (int j : {0, 5, 8, 13})
    for (int k : {1, 4, 12}) {
      const double f = j / 16.0, g = k / 16.0;
      const double want = term(f, g, 0.5, 0.25, 1) + term(f, g, 0.75, 0.5, -1);
      EXPECT_NEAR(v.re[j][k], want, 1e-4 * (1 + std::fabs(want))) << j << " " << k;
    }
}

// On an oblong cell (12 x 6 A) the map is taken in angstrom: an atom's map is the same at the
// same distance and direction in A, sin(theta) / (r^2 / area + 0.001) with theta = atan2(dx, dy)
// (on a square cell the fractional form above); in fractional coordinates it was stretched.
TEST(Potential, MagneticMapIsRoundOnAnOblongCell) {
  write("cella1.dat", "12 6 2\n0\n28\n1 0.5 0.5 0\n\n\n");
  quiet q;
  potenziale v(pot_table(24));
  ASSERT_EQ(v.make_magnetic("cella1.dat"), 0);
  q.done();
  // Pixel (j, k) stands at (j / 24 x 12, k / 24 x 6) A; the atom at (6, 3) A.
  auto at = [&](int j, int k) {
    const double dx = j * 0.5 - 6, dy = k * 0.25 - 3, r2 = (dx * dx + dy * dy) / 72 + 0.001;
    return std::sin(std::atan2(dx, dy)) / r2;
  };
  for (int j : {0, 6, 14, 20})
    for (int k : {1, 8, 12, 23}) EXPECT_NEAR(v.re[j][k], at(j, k), 1e-4 * (1 + std::fabs(at(j, k)))) << j << " " << k;
  // Two points 2.5 A from the atom, at (1.5, 2) A and (2.5, 0) A: sin theta 0.6 and 1, one r.
  EXPECT_NEAR(v.re[15][20] / v.re[17][12], 0.6, 1e-4);
}

// The reciprocal builder (separable tables, replica factors per axis, sums cut to the band)
// against the direct sum over every atom image and every frequency of the band: F(q) = N M /
// (Wx Wy) fe(q^2) sum occ exp(2 pi i (X kx + Y ky)), V(m, n) = (1 / N M) sum over the Hermitian
// spectrum of F(q) exp(-2 pi i (kx m / N + ky n / M)), Nyquist lines empty.
// The band-limited Fourier sum of the cell's atoms, computed here directly; the file is read alike
// with "\n" and with "\r\n" line ends.
TEST(Potential, ReciprocalBuilderEqualsTheDirectSum) {
  struct atom {
    int Z;
    double occ, x, y;
  };
  const atom cell[] = {{29, 1, 0.1, 0.2}, {29, 0.5, 0.7, 0.45}, {8, 0.8, 0.35, 0.9}};
  const int N = 16, M = 16, rx = 2, ry = 3;
  const double Wx = 4.0 * rx, Wy = 5.0 * ry;
  const double dmax = std::max(2 * Wx / N, 2 * Wy / M), kmax2 = 1 / (dmax * dmax);
  std::vector<double> expected(size_t(N) * M, 0.0);
  for (int ix = 0; ix < N / 2; ix++)
    for (int iy = -M / 2 + 1; iy < M / 2; iy++) {
      const double q2 = ix * ix / (Wx * Wx) + iy * iy / (Wy * Wy);
      if (q2 > kmax2) continue;
      std::complex<double> F = 0;
      for (const atom& a : cell)
        for (int i = 0; i < rx; i++)
          for (int j = 0; j < ry; j++) {
            const double X = (a.x + i) / rx, Y = (a.y + j) / ry;
            F += N * M / (Wx * Wy) * fe_of_q2(a.Z, q2) * a.occ * std::polar(1.0, 2 * M_PI * (X * ix + Y * iy));
          }
      const double weight = ix == 0 ? 1.0 : 2.0;  // ix > 0 stands for -ix as well
      for (int m = 0; m < N; m++)
        for (int n = 0; n < M; n++)
          expected[size_t(m) * M + n] +=
              weight * (F * std::polar(1.0, -2 * M_PI * (double(ix) * m / N + double(iy) * n / M))).real() / (N * M);
    }
  for (const char* end : {"\n", "\r\n"}) {
    SCOPED_TRACE(end[0] == '\r' ? "CRLF" : "LF");
    std::string text = "4 5 1.5|0|29|1 0.1 0.2 0|0.5 0.7 0.45 0||8|0.8 0.35 0.9 0|||";
    for (size_t p = text.find('|'); p != std::string::npos; p = text.find('|', p)) text.replace(p, 1, end);
    write("cella1.dat", text);
    quiet q;
    potenziale built(pot_table(N, rx, ry, 0.f));
    ASSERT_EQ(built.build_reciprocal("cella1.dat", 1), 0) << q.done();
    q.done();
    double largest = 0, worst = 0;
    for (int m = 0; m < N; m++)
      for (int n = 0; n < M; n++) {
        largest = std::max(largest, std::fabs(expected[size_t(m) * M + n]));
        worst = std::max(worst, std::fabs(built.re[m][n] - expected[size_t(m) * M + n]));
      }
    EXPECT_GT(largest, 1.0);
    EXPECT_LT(worst, 2e-6 * largest);
  }
}

TEST(Potential, RebuildingAUsedObjectEqualsAFreshBuild) {
  // The builder works on the object's own planes and keeps its sums between builds: whatever the
  // object or the thread held before, a build gives the fresh object's potential exactly.
  write("cella1.dat", "4 5 1.5\n0\n29\n1 0.1 0.2 0\n0.5 0.7 0.45 0\n\n8\n0.8 0.35 0.9 0\n\n\n");
  write("cella2.dat", "6 6 2\n1\n-1 0 1 0\n79\n1 0.25 0.3 0\n\n\n");
  quiet q;
  potenziale fresh(pot_table(32, 2, 3));
  ASSERT_EQ(fresh.build_reciprocal("cella1.dat", 1), 0);

  // Built before from another file, on a larger grid in between, and made a complex transmission.
  potenziale used(pot_table(32, 2, 3));
  ASSERT_EQ(used.build_reciprocal("cella2.dat", 1), 0);
  potenziale larger(pot_table(64));
  ASSERT_EQ(larger.build_reciprocal("cella2.dat", 1), 0);
  Param_cl optics = pot_table(32);
  optics.set(54, 32);
  optics.set(55, 32);
  optics.set(52, 8.f);
  optics.set(53, 15.f);
  optics.set(18, 200);
  probe_cl probe(optics);
  ASSERT_EQ(used.transmission(probe, 1), 0);
  ASSERT_EQ(used.get_type(), 2);
  ASSERT_EQ(used.build_reciprocal("cella1.dat", 1), 0);
  // And built again as it is (real).
  potenziale again(pot_table(32, 2, 3));
  ASSERT_EQ(again.build_reciprocal("cella1.dat", 1), 0);
  ASSERT_EQ(again.build_reciprocal("cella1.dat", 1), 0);
  q.done();

  EXPECT_GT(max_abs(fresh), 1.0);
  for (const potenziale* p : {&used, &again}) {
    EXPECT_EQ(p->get_type(), 1);
    EXPECT_EQ(max_abs_diff(*p, fresh), 0.0);
    EXPECT_EQ(p->get_param(1), fresh.get_param(1));  // the extremes
    EXPECT_EQ(p->get_param(3), fresh.get_param(3));
  }
}

// An atom line of exactly 255 characters (padded with blanks) is read whole, its newline with it:
// the atoms after it keep their element and the potential equals the unpadded file's. A longer
// line is refused, not split into two reads.
TEST(Potential, LongestAtomLineIsReadWholeAndALongerOneRefused) {
  const std::string cu = "1 0.25 0.25 0";
  const std::string padded = cu + std::string(255 - cu.size(), ' ');
  ASSERT_EQ(padded.size(), 255u);
  const std::string tail = "\n1 0.5 0.5 0\n\n14\n1 0.75 0.25 0\n\n\n";
  write("cella1.dat", "10 10 2\n0\n29\n" + cu + tail);
  write("cella2.dat", "10 10 2\n0\n29\n" + padded + tail);
  Param_cl t = pot_table(32);
  quiet q;
  potenziale a(t), b(t);
  ASSERT_EQ(a.build_reciprocal("cella1.dat", 1), 0);
  ASSERT_EQ(b.build_reciprocal("cella2.dat", 1), 0);
  EXPECT_LT(max_abs_diff(a, b), 1e-6 * max_abs(a));
  write("cella2.dat", "10 10 2\n0\n29\n" + padded + " " + tail);
  potenziale c(t);
  EXPECT_EQ(c.build_reciprocal("cella2.dat", 1), -7);
  // With "\r\n" ends the longest line and its neighbour of 254 characters read as with "\n".
  auto crlf = [](std::string text) {
    for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 2)) text.replace(p, 1, "\r\n");
    return text;
  };
  for (const std::string& line : {padded, padded.substr(0, 254)}) {
    write("cella3.dat", crlf("10 10 2\n0\n29\n" + line + tail));
    potenziale d(t);
    ASSERT_EQ(d.build_reciprocal("cella3.dat", 1), 0) << line.size();
    EXPECT_LT(max_abs_diff(a, d), 1e-6 * max_abs(a)) << line.size();
  }
  EXPECT_NE(q.done().find("line longer than 255 characters"), std::string::npos);
}
