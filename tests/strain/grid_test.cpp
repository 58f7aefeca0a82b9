// SPDX-License-Identifier: GPL-3.0-or-later
// Displacement grid: fills, lookups, sums along z, permutations, mirrors, smoothing and census.
#include <gtest/gtest.h>

#include "strain/dali_im_cl.h"
#include "strain/evl_object.h"

namespace {

void make_grid(evl_object& g, int nx, int ny, int nz, double dx = 1.0, double dy = 2.0, double dz = 3.0) {
  const int sizes[3] = {nx, ny, nz};
  const double steps[3] = {dx, dy, dz};
  g.init_grid(sizes, steps);
}

// A value that tells every node apart.
double tag(int i, int j, int k) { return 10000.0 * i + 100.0 * j + k; }

}  // namespace

TEST(DisplacementGrid, InitClearAndLookups) {
  evl_object g;
  EXPECT_EQ(g.clear(), -1);
  make_grid(g, 4, 5, 6, 2.0, 3.0, 4.0);
  EXPECT_EQ(g.nodes[4][5][6].ux, 0.0);  // the extra node exists
  EXPECT_DOUBLE_EQ(g.extent(2), 24.0);
  g.set_node(3, 4, 5, 7.5f, 0);
  g.set_node(3, 4, 5, 2.9f, 3);
  EXPECT_EQ(g.domain_at(3, 4, 5), 2);
  EXPECT_EQ(g.domain_at(4, 4, 5), 0);
  const double inside[3] = {7.999, 12.5, 23.9};
  const double edge[3] = {8.0, 12.5, 23.9};
  EXPECT_DOUBLE_EQ(g.value_at(inside, 0), 7.5);
  EXPECT_EQ(g.value_at(edge, 0), 0.0);
  g.set_column(1, 1, 2.0f, 2);
  EXPECT_EQ(g.nodes[1][1][0].uz, 2.0);
  EXPECT_EQ(g.nodes[1][1][5].uz, 2.0);
  EXPECT_EQ(g.nodes[1][1][6].uz, 0.0);  // the extra node is not part of a column
  EXPECT_EQ(g.clear(), 0);
  EXPECT_EQ(g.nodes, nullptr);
  EXPECT_EQ(g.nx + g.ny + g.nz, 0);
}

TEST(DisplacementGrid, CensusRewritesDomainsOutsideTheTable) {
  evl_object g;
  make_grid(g, 2, 2, 2);
  g.nodes[0][0][0].domain = 4;
  g.nodes[0][0][1].domain = 25;
  g.nodes[0][1][0].domain = -3;
  g.nodes[1][1][1].domain = 4;
  EXPECT_EQ(g.domain_census(), 2);  // 4 and 0, in order of discovery; 1 is not listed
  EXPECT_EQ(g.domain_list[0], 4);
  EXPECT_EQ(g.domain_list[1], 0);
  EXPECT_EQ(g.nodes[0][0][1].domain, 1);
  EXPECT_EQ(g.nodes[0][1][0].domain, 1);
  EXPECT_EQ(g.domain_census(), 3);  // now some node holds 1
}

TEST(DisplacementGrid, PermutationsAndMirrorsMoveWholeNodes) {
  evl_object g;
  make_grid(g, 10, 20, 30, 1.0, 2.0, 3.0);
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 20; j++)
      for (int k = 0; k < 30; k++) {
        g.nodes[i][j][k].ux = tag(i, j, k);
        g.nodes[i][j][k].uy = 2 * tag(i, j, k);
        g.nodes[i][j][k].uz = 3 * tag(i, j, k);
        g.nodes[i][j][k].dudz = -tag(i, j, k);
        g.nodes[i][j][k].curvature = tag(i, j, k) + 0.5;
      }
  const int rot_yzx[3] = {1, 2, 0};
  g.permute_axes(rot_yzx);
  ASSERT_EQ(g.nx, 20);
  ASSERT_EQ(g.ny, 30);
  ASSERT_EQ(g.nz, 10);
  EXPECT_EQ(g.step[0], 2.0);
  EXPECT_EQ(g.step[1], 3.0);
  EXPECT_EQ(g.step[2], 1.0);
  // The displacement turns with the axes: the new x is the old y, the new y the old z, the new z
  // the old x.
  for (int i : {0, 3, 9})
    for (int j : {0, 7, 19})
      for (int k : {0, 11, 29}) {
        EXPECT_EQ(g.nodes[j][k][i].ux, 2 * tag(i, j, k));
        EXPECT_EQ(g.nodes[j][k][i].uy, 3 * tag(i, j, k));
        EXPECT_EQ(g.nodes[j][k][i].uz, tag(i, j, k));
        // The beam derivatives are those of the new uz (the old ux = 10000 x) along the new z.
        EXPECT_EQ(g.nodes[j][k][i].dudz, 10000.0);
        EXPECT_EQ(g.nodes[j][k][i].curvature, 0.0);
      }

  // The mirrors turn the layers 0 .. n-1 end for end: 0 1 2 3 becomes 3 2 1 0, five columns
  // 0 1 2 3 4 become 4 3 2 1 0, and the component along the mirrored axis changes sign.
  evl_object f;
  make_grid(f, 5, 2, 4);
  for (int k = 0; k < 4; k++) f.nodes[1][1][k].uz = k;
  f.flip_z();
  for (int k = 0; k < 4; k++) EXPECT_EQ(f.nodes[1][1][k].uz, -(3.0 - k)) << k;
  for (int i = 0; i < 5; i++) f.nodes[i][0][0].ux = i;
  f.flip_x();
  for (int i = 0; i < 5; i++) EXPECT_EQ(f.nodes[i][0][0].ux, -(4.0 - i)) << i;
}

// A mirror is the field seen in a mirror: u'(x) = -u(L - x) for the component along the mirrored
// axis and u'(x) = u(L - x) for the others; the z derivatives change sign with z. So uniform
// tension ux = e x stays tension (du'/dx = e), and on ux = i + 10 j + 100 k the old (4, 1, 0)
// value 14 arrives at (0, 1, 0) as -14 (closed form).
TEST(DisplacementGrid, MirrorsTurnTheComponentAlongTheMirroredAxis) {
  evl_object g;
  make_grid(g, 5, 3, 2);
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 2; k++) {
        campoel& n = g.nodes[i][j][k];
        n.ux = i + 10 * j + 100 * k;
        n.uy = 0.5 * n.ux;
        n.uz = 0.01 * i;  // tension along x in uz would be shear: uz stays
        n.dudz = 1.0;
        n.dvdz = 2.0;
        n.curvature = 3.0;
      }
  g.flip_x();
  EXPECT_EQ(g.nodes[0][1][0].ux, -14.0);
  EXPECT_EQ(g.nodes[0][1][0].uy, 7.0);
  EXPECT_EQ(g.nodes[0][1][0].uz, 0.04);
  EXPECT_EQ(g.nodes[0][1][0].dudz, 1.0);
  EXPECT_EQ(g.nodes[0][1][0].dvdz, -2.0);  // d(ux)/dz turns with ux
  EXPECT_EQ(g.nodes[0][1][0].curvature, 3.0);
  // Tension: ux = 0.01 x (dx = 1) mirrored keeps du/dx = +0.01.
  evl_object t;
  make_grid(t, 6, 1, 2);
  for (int i = 0; i < 6; i++)
    for (int k = 0; k < 2; k++) t.nodes[i][0][k].ux = 0.01 * i + 0.001 * k;
  t.flip_x();
  for (int i = 0; i + 1 < 6; i++) EXPECT_NEAR(t.nodes[i + 1][0][0].ux - t.nodes[i][0][0].ux, 0.01, 1e-12) << i;
  // flip updown: uz and the z derivatives of the components that keep their sign turn.
  g.flip_z();
  EXPECT_EQ(g.nodes[0][1][1].ux, -14.0);  // the old layer 0, ux along x: only moved
  EXPECT_EQ(g.nodes[0][1][1].uz, -0.04);
  EXPECT_EQ(g.nodes[0][1][1].dudz, 1.0);   // uz and z both turn
  EXPECT_EQ(g.nodes[0][1][1].dvdz, 2.0);   // -2 from flip_x, turned again with z
  EXPECT_EQ(g.nodes[0][1][1].curvature, -3.0);
}

// What each component means travels with the axes: a thin-foil grid (growth displacement uz along
// x, ux holding none) after "flip x-y" has its growth along y. A grid of no known model has each
// component along its own axis, whatever its shape, and keeps that after a rotation.
TEST(DisplacementGrid, PermutationsCarryWhatTheComponentsMean) {
  evl_object g;
  make_grid(g, 4, 3, 2);
  g.set_component_axes(-1, 1, 0);
  const int flip_xy[3] = {1, 0, 2};
  g.permute_axes(flip_xy);
  int axes[3];
  g.component_axes(axes);
  EXPECT_EQ(axes[0], 0);   // the old uy, across the foil, now along x
  EXPECT_EQ(axes[1], -1);  // the old ux: none
  EXPECT_EQ(axes[2], 1);   // growth along y
  evl_object plane;
  make_grid(plane, 3, 3, 2);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 2; k++) plane.nodes[i][j][k].uz = i + j;
  const int rot_xzy[3] = {0, 2, 1};
  for (int turn = 0; turn < 2; turn++) {
    plane.component_axes(axes);
    EXPECT_EQ(axes[0], 0) << turn;
    EXPECT_EQ(axes[1], 1) << turn;
    EXPECT_EQ(axes[2], 2) << turn;
    plane.permute_axes(rot_xzy);
  }
}

// rot yzx puts the old x along the beam: the new uz is the old ux, the new ux the old uy, and the
// stored beam derivatives follow the new z. On ux = 0.001 x^2 and uy = 0.002 x (dx = 1.5 A) the new
// dudz of layer k is 0.001 (2k + 1) dx, the new dvdz 0.002 and the curvature 0.002 (closed forms of
// the fields); the stale 7, 8, 9 of the old z are gone. rot xyz, which keeps x and z, keeps them.
TEST(DisplacementGrid, RotationsTurnTheBeamDerivatives) {
  evl_object g;
  make_grid(g, 6, 3, 2, 1.5, 2.0, 3.0);
  for (int i = 0; i <= 6; i++)
    for (int j = 0; j <= 3; j++)
      for (int k = 0; k <= 2; k++) {
        campoel& n = g.nodes[i][j][k];
        const double x = 1.5 * i;
        n.ux = 0.001 * x * x;
        n.uy = 0.002 * x;
        n.dudz = 7;
        n.dvdz = 8;
        n.curvature = 9;
      }
  const int yzx[3] = {1, 2, 0};
  g.permute_axes(yzx);
  ASSERT_EQ(g.nz, 6);
  ASSERT_EQ(g.step[2], 1.5);
  for (int k = 0; k < 5; k++) {
    const campoel& n = g.nodes[1][1][k];
    EXPECT_NEAR(n.dudz, 0.001 * (2 * k + 1) * 1.5, 1e-6) << k;
    EXPECT_NEAR(n.dvdz, 0.002, 1e-6) << k;
    EXPECT_NEAR(n.curvature, 0.002, 1e-6) << k;
  }
  evl_object kept;
  make_grid(kept, 2, 2, 3);
  kept.nodes[1][1][1].dudz = 7;
  kept.nodes[1][1][1].dvdz = 8;
  const int same_z[3] = {0, 1, 2};
  kept.permute_axes(same_z);
  EXPECT_EQ(kept.nodes[1][1][1].dudz, 7.0);
  EXPECT_EQ(kept.nodes[1][1][1].dvdz, 8.0);
}

TEST(DisplacementGrid, SumsAndAveragesAlongZ) {
  evl_object g;
  make_grid(g, 3, 4, 10, 2.0, 5.0, 1.0);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 10; k++) {
        g.nodes[i][j][k].uz = k;
        g.nodes[i][j][k].domain = i + j;
      }
  dali_im_cl d;
  g.sum_along_z(d, 2, 1);
  ASSERT_EQ(d.count, 3 * 4);  // every column of the 3 x 4 grid
  EXPECT_EQ(d.index_i[5], 1);
  EXPECT_EQ(d.index_j[5], 1);
  EXPECT_DOUBLE_EQ(d.values[0], 45.0 / 10.0);  // mean of layers 0..9
  EXPECT_EQ(d.keep_size, 1);
  EXPECT_DOUBLE_EQ(d.size_x, 6.0);
  EXPECT_DOUBLE_EQ(d.size_y, 20.0);
  g.sum_along_z(d, 3, 0);  // the domain is summed as a number
  EXPECT_DOUBLE_EQ(d.values[11], 10.0 * (2 + 3));  // column (2, 3): ten layers of domain 5
  // A constant field averages to itself and sums to nz times itself, on every column.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k <= 10; k++) g.nodes[i][j][k].uz = 1.0;
  g.sum_along_z(d, 2, 1);
  for (int p = 0; p < d.count; p++) EXPECT_DOUBLE_EQ(d.values[p], 1.0) << p;
  g.sum_along_z(d, 2, 0);
  for (int p = 0; p < d.count; p++) EXPECT_DOUBLE_EQ(d.values[p], 10.0) << p;
  // Large sums are drawn as they are: 1000 and values at most -900 mark no value only in lists
  // read from files, not on a grid where every node holds a displacement.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 10; k++) g.nodes[i][j][k].uz = j == 0 ? -90.0 : j == 1 ? -100.0 : 100.0;
  g.sum_along_z(d, 2, 0);
  d.make_indexed_image(0);
  ASSERT_EQ(d.nx, 3);
  ASSERT_EQ(d.ny, 4);
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(d.re[i][0], -900.0f) << i;
    EXPECT_FLOAT_EQ(d.re[i][1], -1000.0f) << i;
    EXPECT_FLOAT_EQ(d.re[i][2], 1000.0f) << i;
  }

  evl_object thin;
  make_grid(thin, 1, 5, 5);
  thin.sum_along_z(d, 2, 0);
  EXPECT_EQ(d.count, 5);  // one row of five columns
}

TEST(DisplacementGrid, SmoothingDomainFillAndInclinedPlanes) {
  evl_object g;
  make_grid(g, 1, 1, 4);
  for (int k = 0; k < 4; k++) g.nodes[0][0][k].uz = k;
  g.smooth_along(2, 2, 2);  // in place: each mean sees the nodes not yet updated
  EXPECT_DOUBLE_EQ(g.nodes[0][0][0].uz, 0.5);
  EXPECT_DOUBLE_EQ(g.nodes[0][0][2].uz, 2.5);
  EXPECT_DOUBLE_EQ(g.nodes[0][0][3].uz, 3.0);  // offsets past the size are left out

  g.nodes[0][0][1].domain = 2;
  g.set_by_domain(2, 4, 0.25);
  g.set_by_domain(2, 6, 0.75);
  EXPECT_EQ(g.nodes[0][0][1].curvature, 0.25);
  EXPECT_EQ(g.nodes[0][0][1].dvdz, 0.75);
  EXPECT_EQ(g.nodes[0][0][0].curvature, 0.0);

  evl_object p;
  const int sizes[3] = {12, 1, 1};
  const float steps[3] = {1.5f, 2.0f, 2.5f};
  const int plane[3] = {1, 2, 0};  // width 1, period 2, offset 0: q = i/2 is strained when even
  p.fill_inclined_planes(sizes, steps, 0.1, plane);
  // Nodes 0, 1 (q = 0), 4, 5 (q = 2) and 8, 9 (q = 4) strained: uz integrates the strain over the
  // nodes before, each 1.5 A long (a displacement in A).
  const double strain_sums[12] = {0, 0.1, 0.2, 0.2, 0.2, 0.3, 0.4, 0.4, 0.4, 0.5, 0.6, 0.6};
  for (int i = 0; i < 12; i++) EXPECT_NEAR(p.nodes[i][0][0].uz, 1.5 * strain_sums[i], 1e-12) << i;
  EXPECT_FLOAT_EQ(p.step[0], 1.5f);
}

// The sum along z of a 4 x 3 grid of steps 1 x 2 A is drawn as 4 x 3 pixels over 4 x 6 A; a list
// that a later producer fills without a grid does not keep that size.
TEST(DisplacementGrid, SumAlongZIsDrawnOverTheGridsSize) {
  evl_object g;
  make_grid(g, 4, 3, 2, 1.0, 2.0, 1.0);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 2; k++) g.nodes[i][j][k].uz = 1 + i + 10 * j;
  dali_im_cl d;
  ASSERT_TRUE(g.sum_along_z(d, 2, 0));
  d.make_indexed_image(0);
  ASSERT_EQ(d.nx, 4);
  ASSERT_EQ(d.ny, 3);
  EXPECT_DOUBLE_EQ(d.size_x, 4.0);
  EXPECT_DOUBLE_EQ(d.size_y, 6.0);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) EXPECT_FLOAT_EQ(d.re[i][j], 2.0f * (1 + i + 10 * j)) << i << " " << j;
  // Five points of indices up to 3 x 2, as the maxima maps fill them: sized by the indices.
  d.set_points(5);
  d.index_i[4] = 3;
  d.index_j[4] = 2;
  d.make_indexed_image(0);
  EXPECT_EQ(d.nx, 5);
  EXPECT_EQ(d.ny, 4);
  EXPECT_NEAR(d.size_x, 5 * 2.82, 1e-9);
  EXPECT_NEAR(d.size_y, 4 * 2.0, 1e-9);
}
