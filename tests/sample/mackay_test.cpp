// SPDX-License-Identifier: GPL-3.0-or-later
// Mackay icosahedra: shell sizes, cluster sizes, distances of the first shell, face centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sample/mackay.h"

namespace {
// Straight-line distance between two atoms' positions, used below to check how far shell atoms lie
// from the centre and from each other.
double dist(const atom_& a, const atom_& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
}  // namespace

TEST(Mackay, ShellAndClusterSizes) {
  const int shells[] = {1, 12, 42, 92, 162};
  // For n of one or more the expected shell sizes follow 10n² + 2: n = 3 gives 92. Shell 0 is the
  // lone centre atom, and a negative shell gives -1.
  for (int n = 0; n <= 4; ++n) EXPECT_EQ(mackay::shell_size(n), shells[n]);
  EXPECT_EQ(mackay::shell_size(-1), -1);
  // Each cluster size is the running sum of the shells: 1 + 12 = 13, 13 + 42 = 55, 55 + 92 = 147,
  // 147 + 162 = 309.
  const int clusters[] = {1, 13, 55, 147, 309};
  for (int n = 0; n <= 4; ++n) {
    mackay m;
    testing::internal::CaptureStdout();
    m.build(n, 2.5);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.n_atoms(), clusters[n]);
    EXPECT_EQ(m.atom_counter, clusters[n]);
  }
  mackay big;
  testing::internal::CaptureStdout();
  big.build(15, 2.5);
  testing::internal::GetCapturedStdout();
  // Fifteen shells give (10n³ + 15n² + 11n + 3) / 3 = (33750 + 3375 + 165 + 3) / 3 = 12431 atoms.
  EXPECT_EQ(big.n_atoms(), 12431);
}

TEST(Mackay, FirstShellGeometryAndFaceCentres) {
  mackay m;
  testing::internal::CaptureStdout();
  m.build(1, 2.5);
  testing::internal::GetCapturedStdout();
  const atom_& centre = m.atom(0);
  EXPECT_STREQ(centre.symbol, "Ni");
  EXPECT_DOUBLE_EQ(centre.x, 0);
  for (int i = 1; i <= 12; ++i) {
    // An icosahedron with edge 2.5 has its corners at 2.5 · sin 72° ≈ 2.378 from its centre.
    EXPECT_NEAR(dist(m.atom(i), centre), 2.5 * 0.9510565, 1e-6);
    EXPECT_NEAR(dist(m.atom(i), centre), 2.5 * std::sin(72.0 * M_PI / 180), 1e-12);
    std::vector<double> d;
    for (int j = 1; j <= 12; ++j)
      if (j != i) d.push_back(dist(m.atom(i), m.atom(j)));
    std::sort(d.begin(), d.end());
    // Each corner has exactly five neighbours at the edge length; the next nearest corner is
    // farther away, beyond 2.6.
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(d[k], 2.5, 1e-12);
    EXPECT_GT(d[5], 2.6);
  }

  // Shell 3: one atom per face, at the face's centre.
  mackay s;
  // build_shell expects the icosahedron geometry to be set up and the atom array to be sized
  // first; here only shell 3 is built, so its atoms start at index 0.
  s.init_geometry();
  s.atoms.resize(mackay::shell_size(3));
  testing::internal::CaptureStdout();
  s.build_shell(3);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(s.atom_counter, 92);
  for (int f = 0; f < 20; ++f) {
    vect3D c(0, 0, 0);
    for (int k = 0; k < 3; ++k) c += s.ico_vertices[s.ico_faces[f][k]] * 3.0;
    c *= 1.0 / 3;
    // Within shell 3 the 12 corners come first, then two points on each of the 30 edges, then one
    // atom for each of the 20 faces.
    const atom_& a = s.atom(12 + 30 * 2 + f);
    EXPECT_NEAR(a.x, c.x, 1e-12);
    EXPECT_NEAR(a.y, c.y, 1e-12);
    EXPECT_NEAR(a.z, c.z, 1e-12);
  }
}
