// SPDX-License-Identifier: GPL-3.0-or-later
// The Spacing list of rutile (TiO2, P4_2/mnm, a 4.594 A, c 2.959 A, O at u = 0.3049): families of
// equal d that are not related by symmetry stay apart, each with its own |F|^2 and multiplicity.
#include <gtest/gtest.h>

#include <cmath>

#include "sample/unitcell_cl.h"
#include "test_helpers.h"

namespace {

const refl* family(const unitcell_cl& cell, int h, int k, int l) {
  for (const refl& r : cell.refls)
    if (r.h == h && r.k == k && r.l == l) return &r;
  return nullptr;
}

// Expected d and |F|^2 computed in python from the closed form: d = 1 / sqrt((h^2 + k^2) / a^2 +
// l^2 / c^2), F = sum_j fe_j(1 / d^2) exp(2 pi i (h x_j + k y_j + l z_j)) over the six sites
// Ti (0 0 0), (1/2 1/2 1/2), O (u u 0), (-u -u 0), (1/2+u 1/2-u 1/2), (1/2-u 1/2+u 1/2), with the
// electron scattering factors fe(q^2) = sum a_i / (q^2 + b_i) + c_i exp(-d_i q^2) of the project's
// kirkland_params.json and no Debye-Waller damping. Multiplicities are those of 4/mmm: 16 for
// h != k both non-zero with l != 0.
TEST(RutileSpacing, EqualDFamiliesStayApartWithTheirOwnStructureFactor) {
  unitcell_cl cell;
  cell.space_group = 136;
  cell.a = cell.b = 4.594f;
  cell.c = 2.959f;
  cell.alpha = cell.beta = cell.gamma = 90;
  cell.set_bases();
  const double u = 0.3049;
  const double sites[6][3] = {{0, 0, 0}, {0.5, 0.5, 0.5}, {u, u, 0}, {-u, -u, 0}, {0.5 + u, 0.5 - u, 0.5},
                              {0.5 - u, 0.5 + u, 0.5}};
  for (int s = 0; s < 6; s++) {
    atom_ at = make_atom(s < 2 ? "Ti" : "O", 0, 0, 0);
    at.set_pos(cell.a_vec * sites[s][0] + cell.b_vec * sites[s][1] + cell.c_vec * sites[s][2]);
    cell.atoms.push_back(at);
  }
  cell.n_atoms = 6;
  ASSERT_TRUE(cell.make_reflections(false));

  struct expected {
    int h, k, l;
    double d, f_sq;
    int mu;
  };
  const expected cases[] = {
      {4, 3, 4, 0.5762040320600504, 0.17219753442816077, 16},
      {7, 4, 2, 0.5317412244739544, 0.2728731443400784, 16},  // same d as (8 1 2), not equivalent
      {8, 1, 2, 0.5317412244739544, 0.062407516202285615, 16},
      {1, 1, 0, 3.2484485527709994, 96.65719554610298, 4},
  };
  for (const expected& e : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << e.h << " " << e.k << " " << e.l << ")");
    const refl* r = family(cell, e.h, e.k, e.l);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->d_spacing, e.d, 1e-4);
    EXPECT_NEAR(r->f_sq, e.f_sq, 0.01 * e.f_sq);
    EXPECT_EQ(r->mu, e.mu);
  }
  // (5 0 0) is forbidden (h 0 0 needs h even in P4_2/mnm): F = 0 in the closed form.
  EXPECT_EQ(family(cell, 5, 0, 0), nullptr);
}

}  // namespace
