// SPDX-License-Identifier: GPL-3.0-or-later
// Analytic defect fields against the textbook isotropic displacements.
#include <gtest/gtest.h>

#include <cmath>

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
  EXPECT_NEAR(jump, b * 6.28318 / (2 * 3.141592653), 3e-3);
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
