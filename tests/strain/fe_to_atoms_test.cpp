// SPDX-License-Identifier: GPL-3.0-or-later
// Finite-element nodes to supercell atoms.
#include <gtest/gtest.h>

#include <string>

#include "foundation/random.h"
#include "sample/sample_cl1.h"
#include "sample/slicelist.h"
#include "strain/evl_object.h"

namespace {

void make_grid(evl_object& g) {
  const int sizes[3] = {2, 2, 3};
  const double steps[3] = {1.5, 2.0, 2.5};
  g.init_grid(sizes, steps);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 3; k++) {
        g.nodes[i][j][k].domain = i == 0 ? 2 : (j == 0 ? 1 : 0);
        g.nodes[i][j][k].ux = 0.1;
        g.nodes[i][j][k].uy = 0.2;
        g.nodes[i][j][k].uz = 0.3;
      }
}

}  // namespace

TEST(FiniteElementAtoms, DomainsChooseRecipesAndParityChoosesSites) {
  evl_object g;
  make_grid(g);
  g.domain_count = 3;
  g.domain_list[0] = 0;
  g.domain_list[1] = 2;
  g.domain_list[2] = 1;
  Sample_cl1 recipes[2];
  recipes[0].set_cell_text("Ga As Ga As ", 0);
  recipes[1].set_cell_text("Si Ge Si Ge ", 0);
  SliceList cell;
  const int off[3] = {0, 0, 0};
  g.apply_to_supercell(cell, 2, recipes, off, 1.0f, 2);
  ASSERT_EQ(cell.n_atoms(), 6 + 3);  // plane i = 0 (domain 2) and node column (1, 0) (domain 1)
  auto symbol = [&](int n) { return std::string(cell.atom(n).symbol); };
  // Orientation 2: parity of i + j.
  EXPECT_EQ(symbol(0), "Ga");  // (0, 0, 0): recipe 0, site 0
  EXPECT_EQ(symbol(3), "As");  // (0, 1, 0): odd
  EXPECT_EQ(symbol(6), "Ge");  // (1, 0, 0): recipe 1, odd
  EXPECT_DOUBLE_EQ(cell.atom(4).z, 2.5);  // switches off: exactly on the grid
  EXPECT_DOUBLE_EQ(cell.atom(4).y, 2.0);
  geom_ box = cell.get_geom();
  EXPECT_DOUBLE_EQ(box.size[0], 3.0);
  EXPECT_DOUBLE_EQ(box.size[2], 7.5);
  EXPECT_DOUBLE_EQ(box.lim[2], -0.0001);
  EXPECT_DOUBLE_EQ(box.th, 2.0);

  // Orientation 0 alternates along k; the switches add the scaled displacements. A grid of no
  // known model (as read from files) moves the atoms by scale (ux, uy, uz) along x, y, z, though it
  // repeats along z: node (0, 0, 1) at (0, 0, 2.5) goes to (0.2, 0.4, 3.1).
  const int on[3] = {1, 1, 1};
  g.apply_to_supercell(cell, 2, recipes, on, 2.0f, 0);
  EXPECT_EQ(symbol(0), "Ga");
  EXPECT_EQ(symbol(1), "As");
  EXPECT_EQ(symbol(2), "Ga");
  EXPECT_NEAR(cell.atom(1).z, 3.1, 1e-6);
  EXPECT_NEAR(cell.atom(1).x, 0.2, 1e-6);
  EXPECT_NEAR(cell.atom(1).y, 0.4, 1e-6);
  // A cross-section that grows along x (the thin foil's layout): uz along x, uy along y.
  g.set_component_axes(-1, 1, 0);
  g.apply_to_supercell(cell, 2, recipes, on, 2.0f, 0);
  EXPECT_NEAR(cell.atom(1).z, 2.5, 1e-6);
  EXPECT_NEAR(cell.atom(1).x, 0.6, 1e-6);
  EXPECT_NEAR(cell.atom(1).y, 0.4, 1e-6);
  // A screw dislocation along z keeps u_z in uz: the atoms move along z, not sideways, though the
  // grid repeats along z.
  g.set_component_axes(0, 1, 2);
  g.apply_to_supercell(cell, 2, recipes, on, 2.0f, 0);
  EXPECT_NEAR(cell.atom(1).z, 2.5 + 0.6, 1e-6);
  EXPECT_NEAR(cell.atom(1).x, 0.2, 1e-6);
  EXPECT_NEAR(cell.atom(1).y, 0.4, 1e-6);
  g.components_known = false;

  // The grid's own census meets domain 2 first (node (0, 0, 0)): the material domains are still
  // 2 then 1, each with its recipe, and every node of them makes an atom (6 + 3).
  ASSERT_EQ(g.domain_census(), 3);
  EXPECT_EQ(g.domain_list[0], 2);
  g.apply_to_supercell(cell, 2, recipes, off, 1.0f, 2);
  ASSERT_EQ(cell.n_atoms(), 9);
  EXPECT_EQ(symbol(0), "Ga");
  EXPECT_EQ(symbol(6), "Ge");
}

TEST(FiniteElementAtoms, EachSiteFollowsItsOwnSubstitutionRule) {
  evl_object g;
  make_grid(g);
  g.domain_count = 1;
  g.domain_list[0] = 0;
  Sample_cl1 recipe;
  recipe.set_cell_text("Ga As Ga As ", 0);
  recipe.set_n_substitutions(2);
  recipe.set_substitution_text("0,0,In,1.0,0.0", 0);  // site 0: concentration 0
  recipe.set_substitution_text("0,1,Sb,0.0,1.0", 1);  // site 1: everything
  SliceList cell;
  const int off[3] = {0, 0, 0};
  random_seed(7);
  g.apply_to_supercell(cell, 1, &recipe, off, 1.0f, 2);
  // Nine material nodes: (0, 0, k) even, site 0, concentration 0: Ga; (0, 1, k) and (1, 0, k) odd,
  // site 1, concentration 1: Sb every one.
  ASSERT_EQ(cell.n_atoms(), 9);
  int ga = 0, sb = 0;
  for (int n = 0; n < cell.n_atoms(); n++) {
    ga += std::string(cell.atom(n).symbol) == "Ga";
    sb += std::string(cell.atom(n).symbol) == "Sb";
  }
  EXPECT_EQ(ga, 3);
  EXPECT_EQ(sb, 6);

  // All domains 0: no atoms.
  for (int i = 0; i <= 2; i++)
    for (int j = 0; j <= 2; j++)
      for (int k = 0; k <= 3; k++) g.nodes[i][j][k].domain = 0;
  g.apply_to_supercell(cell, 1, &recipe, off, 1.0f, 2);
  EXPECT_EQ(cell.n_atoms(), 0);
}

// uz moves the atoms along z whatever the grid's depth or model: a file grid of 1, 2 or 3 layers
// with uz = 0.5 everywhere, and the inclined-planes model, put node (i, j, k) at (i dx, j dy,
// k dz + 0.5) (the displacement along z, unchanged in x and y).
TEST(FiniteElementAtoms, UzMovesTheAtomsAlongZ) {
  Sample_cl1 recipe;
  recipe.set_cell_text("Si Si Si Si ", 0);
  const int on[3] = {1, 1, 1};
  auto check = [&](evl_object& g, int i, int j, int k) {
    for (int a = 0; a <= g.nx; a++)
      for (int b = 0; b <= g.ny; b++)
        for (int c = 0; c <= g.nz; c++) g.nodes[a][b][c].domain = 1;
    g.nodes[i][j][k].uz = 0.5f;
    ASSERT_EQ(g.domain_census(), 1);
    SliceList cell;
    ::testing::internal::CaptureStdout();
    g.apply_to_supercell(cell, 1, &recipe, on, 1.0f, 2);
    ::testing::internal::GetCapturedStdout();
    const int n = (i * g.ny + j) * g.nz + k;
    ASSERT_LT(n, cell.n_atoms());
    EXPECT_NEAR(cell.atom(n).x, i * g.step[0], 1e-6);
    EXPECT_NEAR(cell.atom(n).y, j * g.step[1], 1e-6);
    EXPECT_NEAR(cell.atom(n).z, k * g.step[2] + 0.5, 1e-6);
  };
  for (int layers : {1, 2, 3}) {
    SCOPED_TRACE(layers);
    evl_object g;
    const int sizes[3] = {2, 2, layers};
    const double steps[3] = {1.0, 1.41325, 1.0};
    g.init_grid(sizes, steps);
    for (int a = 0; a <= 2; a++)
      for (int b = 0; b <= 2; b++)
        for (int c = 0; c <= layers; c++) g.nodes[a][b][c].uz = 0.5f;
    check(g, 0, 0, 0);
  }
  evl_object slab;
  const int sizes[3] = {8, 2, 3}, plane[3] = {2, 4, 0};
  const float steps[3] = {1.0f, 1.0f, 1.0f};
  ASSERT_TRUE(slab.fill_inclined_planes(sizes, steps, 0.0, plane));
  check(slab, 5, 0, 1);
}

// The fault vector R = 0.05 A turns in the x-z plane from the beam: theta 0 moves the faulted atom
// of node (3, 1, 0) to (3, 1, 0.05), theta 90 to (3.05, 1, 0).
TEST(FiniteElementAtoms, StackingFaultMovesAtomsAlongItsFaultVector) {
  Sample_cl1 recipe;
  recipe.set_cell_text("Si Si Si Si ", 0);
  const int on[3] = {1, 1, 1};
  struct Case {
    double theta, x, z;
  };
  for (const Case& c : {Case{0, 3.0, 0.05}, Case{90, 3.05, 0.0}}) {
    SCOPED_TRACE(c.theta);
    evl_object g;
    ASSERT_TRUE(g.fill_stacking_fault(1.0, 0.05, c.theta));
    ASSERT_EQ(g.nx, 5);
    ::testing::internal::CaptureStdout();
    g.domain_census();
    SliceList cell;
    g.apply_to_supercell(cell, 1, &recipe, on, 1.0f, 2);
    ::testing::internal::GetCapturedStdout();
    // Nodes (i, j, k) with i, j >= 1 are material, in the order i, j, k.
    const int n = ((3 - 1) * (g.ny - 1) + (1 - 1)) * g.nz + 0;
    ASSERT_LT(n, cell.n_atoms());
    EXPECT_NEAR(cell.atom(n).x, c.x, 1e-6);
    EXPECT_NEAR(cell.atom(n).y, 1.0, 1e-6);
    EXPECT_NEAR(cell.atom(n).z, c.z, 1e-6);
  }
}
