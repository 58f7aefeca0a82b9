// SPDX-License-Identifier: GPL-3.0-or-later
// Analytic defect fields against the textbook isotropic displacements.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "strain/evl_object.h"

namespace {
constexpr double nu = 0.33;
}

TEST(DefectFields, EdgeDislocationStrainAndCut) {
  const double b = 2.0, y0 = 100.0;
  evl_object g;
  g.fill_dislocation(1.0, b, 0, 200.0, y0, 200.0f, 0.0f);
  ASSERT_EQ(g.nx, 200);
  ASSERT_EQ(g.ny, 200);
  ASSERT_EQ(g.nz, 6);
  const double x0 = 100.0;
  for (int i : {60, 85, 115, 150})
    for (int j : {30, 70, 90, 120, 170}) {
      const double x = i + 0.01 - x0, y = j + 0.01 - y0, r2 = x * x + y * y;
      if (std::sqrt(r2) < 10) continue;
      const double exact = -b * y * ((3 - 2 * nu) * x * x + (1 - 2 * nu) * y * y) / (4 * M_PI * (1 - nu) * r2 * r2);
      const double diff = (g.nodes[i + 1][j][3].ux - g.nodes[i - 1][j][3].ux) / 2.0;
      EXPECT_NEAR(diff, exact, 0.02 * std::fabs(exact) + 1e-6) << i << "," << j;
    }
  // Above the line the cut of the shifted angle carries the whole Burgers vector.
  const double jump = g.nodes[100][180][0].ux - g.nodes[99][180][0].ux;
  EXPECT_NEAR(jump, b, 3e-3);
  // Domains: 0 on the plane i = 0 and the row j = 0.
  EXPECT_EQ(g.nodes[0][5][2].domain, 0);
  EXPECT_EQ(g.nodes[5][0][2].domain, 0);
  EXPECT_EQ(g.nodes[5][5][2].domain, 1);
}

TEST(DefectFields, ScrewDislocationHasOneCut) {
  const double b = 3.0;
  evl_object g;
  g.fill_dislocation(1.0, b, 2, 60.0, 30.0, 60.0f, 0.0f);
  // Away from the core no step along x: the half-plane x = x0 carries no cut.
  double largest_step = 0;
  for (int i = 1; i < 60; i++)
    for (int j = 0; j < 60; j++) {
      EXPECT_EQ(g.nodes[i][j][0].ux, 0.0);
      if (std::abs(j - 30) < 5) continue;
      largest_step = std::max(largest_step, std::fabs(g.nodes[i][j][0].uz - g.nodes[i - 1][j][0].uz));
    }
  EXPECT_LT(largest_step, 0.1 * b);
  // Across y = y0 on the side x < x0 the displacement steps by b.
  EXPECT_NEAR(g.nodes[10][30][0].uz - g.nodes[10][29][0].uz, b, 0.05 * b);
  EXPECT_NEAR(g.nodes[50][29][0].uz - g.nodes[50][30][0].uz, 0.0, 0.05 * b);
}

namespace {

// Stresses (mu = 1, plane strain) of the in-plane field held by a surface-relaxed grid: u_x in
// component 0 and the depth displacement u_y in component 2 (edge), or u_z in component 2 (screw),
// by fourth-order differences of the stored values; one-sided from the surface row j = 0.
struct grid_stress {
  const evl_object& g;
  bool screw;
  double h;
  double ux(int i, int j) const { return screw ? 0.0 : g.nodes[i][j][2].ux; }
  double uy(int i, int j) const { return screw ? 0.0 : g.nodes[i][j][2].uz; }
  double uz(int i, int j) const { return screw ? g.nodes[i][j][2].uz : 0.0; }
  template <class F>
  double d_dx(F f, int i, int j) const {
    return (f(i - 2, j) - 8 * f(i - 1, j) + 8 * f(i + 1, j) - f(i + 2, j)) / (12 * h);
  }
  template <class F>
  double d_dy(F f, int i, int j) const {
    if (j < 2) {
      const int s = j == 0 ? 0 : -1;  // one-sided stencil from row j + s
      const double c[5] = {-25, 48, -36, 16, -3}, c1[5] = {-3, -10, 18, -6, 1};
      double v = 0;
      for (int k = 0; k < 5; k++) v += (j == 0 ? c[k] : c1[k]) * f(i, j + s + k);
      return v / (12 * h);
    }
    return (f(i, j - 2) - 8 * f(i, j - 1) + 8 * f(i, j + 1) - f(i, j + 2)) / (12 * h);
  }
  // sxx, syy, sxy, sxz, syz at node (i, j).
  std::array<double, 5> at(int i, int j) const {
    auto fx = [&](int a, int b) { return ux(a, b); };
    auto fy = [&](int a, int b) { return uy(a, b); };
    auto fz = [&](int a, int b) { return uz(a, b); };
    const double exx = d_dx(fx, i, j), eyy = d_dy(fy, i, j), gxy = d_dy(fx, i, j) + d_dx(fy, i, j);
    const double lambda = 2 * nu / (1 - 2 * nu), tr = exx + eyy;
    return {lambda * tr + 2 * exx, lambda * tr + 2 * eyy, gxy, d_dx(fz, i, j), d_dy(fz, i, j)};
  }
};

}  // namespace

TEST(DefectFields, SurfaceRelaxedDislocationsLeaveTheSurfaceFreeAndStayInEquilibrium) {
  // Free surface, equilibrium and the Burgers vector together fix the half-space field.
  const double b = 2.0, y0 = 60.0, step = 1.0;
  const int i0 = 100, j0 = 60;
  // The bare field's traction at the surface above the line: mu b / (2 pi (1 - nu) y0).
  const double S = b / (2 * M_PI * (1 - nu) * y0);
  for (int type : {0, 1, -1, 2}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    evl_object g;
    ::testing::internal::CaptureStdout();
    g.fill_dislocation_surface(step, b, type, 120.0, y0, 200.0f, 0.1f);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(g.nx, 200);
    ASSERT_EQ(g.ny, 120);
    const grid_stress st{g, type == 2, step};
    // No traction on y = 0 (the bare field leaves about S there). The displacements are stored in
    // single precision: their rounding gives the differences up to about 2.5e-4 S here, while the
    // same stencils on the field in double precision leave 2.3e-5 S.
    double traction = 0;
    for (int i = 4; i < g.nx - 4; i++) {
      const auto s = st.at(i, 0);
      traction = std::max({traction, std::fabs(s[1]), std::fabs(s[2]), std::fabs(s[4])});
    }
    EXPECT_LT(traction, 3e-4 * S);
    // Equilibrium around the line, away from the core and from the cut along y = y0, x < x0:
    // div sigma against the bare stress gradient mu b / (2 pi (1 - nu) r^2) there.
    double imbalance = 0;
    for (double r : {20.0, 25.0, 30.0})
      for (double a = -2.2; a < 2.3; a += 0.4) {
        const int i = i0 + static_cast<int>(std::lround(r * std::cos(a)));
        const int j = j0 + static_cast<int>(std::lround(r * std::sin(a)));
        auto sig = [&](int k, int di, int dj) { return st.at(i + di, j + dj)[k]; };
        auto ddx = [&](int k) { return (sig(k, -2, 0) - 8 * sig(k, -1, 0) + 8 * sig(k, 1, 0) - sig(k, 2, 0)) / (12 * step); };
        auto ddy = [&](int k) { return (sig(k, 0, -2) - 8 * sig(k, 0, -1) + 8 * sig(k, 0, 1) - sig(k, 0, 2)) / (12 * step); };
        const double fx = ddx(0) + ddy(2), fy = ddx(2) + ddy(1), fz = ddx(3) + ddy(4);
        const double scale = b / (2 * M_PI * (1 - nu) * r * r);
        imbalance = std::max(imbalance, std::sqrt(fx * fx + fy * fy + fz * fz) / scale);
      }
    EXPECT_LT(imbalance, 1e-3);
    // Across the cut (between rows j0 - 1 and j0, x < x0) the component along b steps by b and the
    // others not at all; the smooth change from row to row is taken off.
    auto jump = [&](auto u, int i) {
      return (u(i, j0) - u(i, j0 - 1)) - 0.5 * ((u(i, j0 + 1) - u(i, j0)) + (u(i, j0 - 1) - u(i, j0 - 2)));
    };
    auto fx = [&](int i, int j) { return st.ux(i, j); };
    auto fy = [&](int i, int j) { return st.uy(i, j); };
    auto fz = [&](int i, int j) { return st.uz(i, j); };
    for (int i : {30, 70}) {
      EXPECT_NEAR(jump(fx, i), type == 0 ? b : 0.0, 2e-3 * b) << i;
      EXPECT_NEAR(jump(fy, i), type == 1 || type == -1 ? b : 0.0, 2e-3 * b) << i;
      EXPECT_NEAR(jump(fz, i), type == 2 ? b : 0.0, 2e-3 * b) << i;
    }
    // No step elsewhere: across the same rows on the other side of the line.
    for (auto u : {std::function<double(int, int)>(fx), std::function<double(int, int)>(fy),
                   std::function<double(int, int)>(fz)})
      EXPECT_NEAR(jump(u, 160), 0.0, 2e-3 * b);
  }
}

// Equilibrium (div sigma = 0, the Navier equation) of a field on rings around the line at (i0, j0),
// away from the core and the cut, relative to the stress gradient b / (2 pi (1 - nu) r^2).
double largest_imbalance(const evl_object& g, int i0, int j0, double b) {
  const grid_stress st{g, false, 1.0};
  double imbalance = 0;
  for (double r : {15.0, 20.0, 25.0})
    for (double a = -2.9; a < 3.0; a += 0.3) {
      const int i = i0 + static_cast<int>(std::lround(r * std::cos(a)));
      const int j = j0 + static_cast<int>(std::lround(r * std::sin(a)));
      auto sig = [&](int k, int di, int dj) { return st.at(i + di, j + dj)[k]; };
      auto ddx = [&](int k) { return (sig(k, -2, 0) - 8 * sig(k, -1, 0) + 8 * sig(k, 1, 0) - sig(k, 2, 0)) / 12.0; };
      auto ddy = [&](int k) { return (sig(k, 0, -2) - 8 * sig(k, 0, -1) + 8 * sig(k, 0, 1) - sig(k, 0, 2)) / 12.0; };
      // A stencil that straddles a cut sees the step b: those points are left out.
      bool near_cut = false;
      for (int di = -4; di <= 4; di++)
        for (int dj = -4; dj <= 4; dj++)
          if (std::fabs(st.ux(i + di + 1, j + dj) - st.ux(i + di, j + dj)) > 0.5 * b ||
              std::fabs(st.uy(i + di, j + dj + 1) - st.uy(i + di, j + dj)) > 0.5 * b ||
              std::fabs(st.ux(i + di, j + dj + 1) - st.ux(i + di, j + dj)) > 0.5 * b ||
              std::fabs(st.uy(i + di + 1, j + dj) - st.uy(i + di, j + dj)) > 0.5 * b)
            near_cut = true;
      if (near_cut) continue;
      const double fx = ddx(0) + ddy(2), fy = ddx(2) + ddy(1);
      imbalance = std::max(imbalance, std::hypot(fx, fy) / (b / (2 * M_PI * (1 - nu) * r * r)));
    }
  return imbalance;
}

TEST(DefectFields, EdgeDislocationsOfBothDirectionsAreInEquilibrium) {
  // b along x (type 0) and along the depth (type 1): each an elastic field, with the step b in
  // the component along b across its cut; the inclined line at angle 0 is the straight one.
  const double b = 2.0;
  for (int type : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    evl_object g;
    ::testing::internal::CaptureStdout();
    g.fill_dislocation(1.0, b, type, 100.0, 50.0, 100.0f, 0.0f);
    evl_object inclined;
    inclined.fill_dislocation_inclined(1.0, b, type, 100.0, 50.0, 100.0f, 2.0f, 0.0f, 0.0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_LT(largest_imbalance(g, 50, 50, b), 2e-2);
    EXPECT_LT(largest_imbalance(inclined, 50, 50, b), 2e-2);
    for (int i = 20; i < 80; i += 7)
      for (int j = 20; j < 80; j += 7) {
        EXPECT_NEAR(inclined.nodes[i][j][1].ux, g.nodes[i][j][1].ux, 1e-4) << i << "," << j;
        EXPECT_NEAR(inclined.nodes[i][j][1].uz, g.nodes[i][j][1].uz, 1e-4) << i << "," << j;
      }
    // The closed form of b along y (Hirth and Lothe, turned by 90 degrees): u_y = b/2pi (theta' +
    // sin 2theta' / 4(1-nu)), u_x = b/2pi ((1-2nu)/4(1-nu) ln r^2 + cos 2theta' / 4(1-nu)) up to a
    // constant, theta' from +y; checked through the strain du_y/dy, free of constants and cuts.
    if (type == 1) {
      for (int i : {30, 65})
        for (int j : {25, 70}) {
          const double x = i + 0.01 - 50.0, y = j + 0.01 - 50.0, r2 = x * x + y * y;
          // d/dy of u_y for b along y equals -d/dx of u_x for b along x at (y, -x): closed form.
          const double exact = b * x * ((3 - 2 * nu) * y * y + (1 - 2 * nu) * x * x) / (4 * M_PI * (1 - nu) * r2 * r2);
          const double diff = (g.nodes[i][j + 1][3].uz - g.nodes[i][j - 1][3].uz) / 2.0;
          EXPECT_NEAR(diff, exact, 0.03 * std::fabs(exact) + 2e-5) << i << "," << j;
        }
    }
  }
}

TEST(DefectFields, InclinedLineAtZeroAngleDoesNotVaryAlongZ) {
  evl_object g;
  g.fill_dislocation_inclined(1.0, 2.0, 0, 20.0, 10.0, 20.0f, 5.0f, 0.1f, 0.0);
  ASSERT_EQ(g.nz, 5);
  for (int i = 0; i < 20; i += 3)
    for (int j = 0; j < 20; j += 3)
      for (int k = 1; k < 5; k++) {
        EXPECT_EQ(g.nodes[i][j][k].ux, g.nodes[i][j][0].ux);
        EXPECT_EQ(g.nodes[i][j][k].uz, g.nodes[i][j][0].uz);
      }
  evl_object tilted;
  tilted.fill_dislocation_inclined(1.0, 2.0, 0, 20.0, 10.0, 20.0f, 5.0f, 0.1f, 0.5);
  EXPECT_NE(tilted.nodes[12][12][4].ux, tilted.nodes[12][12][0].ux);
}

namespace {
// Displacement of node (i, j, k) along the grid's axes x, y, z, by what its components mean.
std::array<double, 3> displacement(const evl_object& g, int i, int j, int k) {
  int axes[3];
  g.component_axes(axes);
  const campoel& n = g.nodes[i][j][k];
  const double c[3] = {n.ux, n.uy, n.uz};
  std::array<double, 3> u{0, 0, 0};
  for (int a = 0; a < 3; a++)
    if (axes[a] >= 0) u[axes[a]] += c[a];
  return u;
}
}  // namespace

// A line along e1 = cos(alpha) z + sin(alpha) y: the screw's step b lies along e1 (b cos alpha on z
// and b sin alpha on y, 1.994 A each for b = 2.82 A at 45 degrees), and an edge dislocation's
// displacement is normal to the line everywhere (isotropic theory).
TEST(DefectFields, InclinedDislocationDisplacementTurnsWithTheLine) {
  const double b = 2.82, alpha = M_PI / 4;
  evl_object screw;
  ::testing::internal::CaptureStdout();
  screw.fill_dislocation_inclined(1.0, b, 2, 40.0, 20.0, 40.0f, 6.0f, 0.1f, alpha);
  ::testing::internal::GetCapturedStdout();
  // Left of the line (x < x0 = 20) across y = y0 at depth 0.
  const auto below = displacement(screw, 4, 19, 0), above = displacement(screw, 4, 20, 0);
  EXPECT_NEAR(above[2] - below[2], b * std::cos(alpha), 0.03 * b);
  EXPECT_NEAR(above[1] - below[1], b * std::sin(alpha), 0.03 * b);
  EXPECT_NEAR(above[0] - below[0], 0.0, 1e-6);
  // The field repeats along the line: (i, j + 1, k + 1) is (i, j, k) moved along e1.
  for (int i : {5, 27})
    for (int j : {3, 30}) {
      const auto u = displacement(screw, i, j, 1), v = displacement(screw, i, j + 1, 2);
      for (int a = 0; a < 3; a++) EXPECT_NEAR(v[a], u[a], 1e-5) << i << "," << j << "," << a;
    }
  const double tilt = 10 * M_PI / 180;
  for (int type : {0, 1}) {
    evl_object edge;
    ::testing::internal::CaptureStdout();
    edge.fill_dislocation_inclined(1.0, b, type, 30.0, 15.0, 30.0f, 4.0f, 0.1f, tilt);
    ::testing::internal::GetCapturedStdout();
    double largest = 0;
    for (int i = 0; i < 30; i += 4)
      for (int j = 0; j < 30; j += 4)
        for (int k = 0; k < 4; k++) {
          const auto u = displacement(edge, i, j, k);
          EXPECT_NEAR(u[2] * std::cos(tilt) + u[1] * std::sin(tilt), 0.0, 1e-5) << type << ": " << i << "," << j;
          largest = std::max(largest, std::fabs(u[1]) + std::fabs(u[2]));
        }
    EXPECT_GT(largest, 0.1 * b) << type;  // the normal part is there, not dropped
  }
}

TEST(DefectFields, StackingFaultAndEndOnFields) {
  evl_object g;
  g.fill_stacking_fault(0.5, 0.25, 0.0);
  ASSERT_EQ(g.nx, 50);
  ASSERT_EQ(g.nz, 8);
  EXPECT_FLOAT_EQ(g.nodes[30][20][5].uz, 0.25f);
  EXPECT_FLOAT_EQ(g.nodes[20][20][5].uz, 0.25f);
  EXPECT_EQ(g.nodes[20][30][5].uz, 0.0);
  EXPECT_EQ(g.nodes[30][20][5].ux, 0.0);

  evl_object a, c;
  a.fill_end_on_screw(1.0, 2.0, 0, 8, 8, 4, 0.1);
  c.fill_end_on_screw(1.0, 2.0, 2, 8, 8, 4, 0.1);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) EXPECT_EQ(a.nodes[i][j][2].ux, c.nodes[i][j][2].ux);
  evl_object e;
  e.fill_end_on_edge(1.0, 2.0, 1, 8, 8, 4);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++)
      for (int k = 0; k < 4; k++) ASSERT_TRUE(std::isfinite(e.nodes[i][j][k].uz));
}
