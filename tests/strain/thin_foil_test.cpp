// SPDX-License-Identifier: GPL-3.0-or-later
// Thin-foil strained-layer model: the thick-foil limit, the isotropic limit, very thick foils, and
// its sampling into the point list and the displacement grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "strain/dali_im_cl.h"
#include "strain/evl_object.h"
#include "strain/thin_foil.h"

using marvitel::testing::respond_message;

namespace {

// Deep inside a thick foil the layers are biaxially strained: "xx" (across the foil, in the layer
// plane) is minus the misfit and "zz" (growth direction) its Poisson response (2 C12 / C11) times it.
void expect_biaxial(thin_foil& f, int terms, double ratio) {
  f.n_terms = terms;
  EXPECT_NEAR(2 * f.c12 / f.c11, ratio, 1e-6);
  for (double z : {0.0, 3.3, 10.0, 19.7}) {
    double misfit = 0;
    for (int n = 1; n < terms; n++) misfit += f.misfit_coefficient(n) * std::cos(f.wave_number(n) * z);
    const double zz = f.zz_series(z, 0.0), xx = f.xx_series(z, 0.0);
    ASSERT_TRUE(std::isfinite(zz) && std::isfinite(xx));
    EXPECT_NEAR(zz / (ratio * misfit), 1.0, 1e-6) << "z " << z;
    EXPECT_NEAR(xx / -misfit, 1.0, 1e-6) << "z " << z;
  }
}

matprop cubic(double c11, double c12, double c44) {
  matprop m;
  m.e[0] = c11;
  m.e[1] = c12;
  m.e[2] = c44;
  return m;
}

}  // namespace

TEST(ThinFoil, ThickFoilGivesTheBiaxialPoissonResponse) {
  thin_foil f;
  ASSERT_TRUE(f.database_loaded);
  struct Case {
    const char *A, *B;
    double ratio;
  };
  for (const Case& c : {Case{"Ga", "As", 0.905724}, Case{"Si", "Si", 0.770808}, Case{"In", "As", 1.086805}}) {
    f.use_material(f.materials.get_pair(c.A, c.B, 0));
    f.set_layers(10 * 22.0, 2, 20, 1.07);
    expect_biaxial(f, 20, c.ratio);
  }
  // Fifty periods with every harmonic of the default sampling: a t reaches about 1e5.
  f.use_material(f.materials.get_pair("Ga", "As", 0));
  f.set_layers(50 * 22.0, 2, 20, 1.07);
  expect_biaxial(f, 352, 0.905724);
}

// A 5 nm foil of a 20 + 2 nm stack with 7 % misfit, harmonics 1 .. 5, against the plane-strain
// solution of the same plate (x along [110] across the foil, e_yy = 0 along [1-10], free surfaces at
// x = +-2.5 nm) solved harmonic by harmonic with scipy.integrate.solve_bvp (tol 1e-10); for the
// isotropic material it agrees with the Airy stress function cosh(kx), kx sinh(kx) to 1e-9.
TEST(ThinFoil, StrainsMatchThePlaneStrainPlateSolution) {
  struct Point {
    double z, x, xx, zz;
  };
  struct Material {
    double c11, c12, c44;
    std::vector<Point> points;
  };
  const Material materials[] = {
      {120, 50, 35,
       {{0, 0, 0.00100189362, -0.00427502441},
        {11.5, 0, 0.00011871962, 0.011289438},
        {11.5, 1.7, 0.00686607001, 0.0188229559},
        {11.5, 2.5, -0.0017858414, 0.0533635735},
        {4, -2.5, -0.000645941563, -0.00957538882},
        {10.2, 1, 0.00453635209, 0.00997440408}}},
      {118.8, 53.8, 59.4,  // GaAs
       {{0, 0, 0.00328278777, -0.00563079929},
        {11.5, 0, -0.010842796, 0.0173789878},
        {11.5, 1.7, -0.00554597583, 0.0269435716},
        {11.5, 2.5, -0.0119029982, 0.0567742201},
        {4, -2.5, 0.00171028087, -0.0101945701},
        {10.2, 1, -0.00543194321, 0.0159390974}}},
  };
  thin_foil f;
  for (const Material& m : materials) {
    f.use_material(cubic(m.c11, m.c12, m.c44));
    f.set_layers(5, 2, 20, 1.07);
    f.n_terms = 6;
    for (const Point& p : m.points) {
      EXPECT_NEAR(f.xx_series(p.z, p.x), p.xx, 2e-7) << m.c44 << " z " << p.z << " x " << p.x;
      EXPECT_NEAR(f.zz_series(p.z, p.x), p.zz, 2e-7) << m.c44 << " z " << p.z << " x " << p.x;
    }
  }
}

TEST(ThinFoil, IsotropicLimitIsContinuous) {
  thin_foil f;
  const double c11 = 120, c12 = 50, iso = (c11 - c12) / 2;
  f.use_material(cubic(c11, c12, iso));
  EXPECT_NEAR(f.coef_a, 1.0, 1e-12);
  EXPECT_NEAR(f.coef_b, 2.0, 1e-12);
  EXPECT_EQ(f.decay_imag(3), 0.0);
  EXPECT_NEAR(f.decay_real(3), f.wave_number(3), 1e-12);
  f.n_terms = 30;
  const double at_limit_zz = f.zz_series(4.0, 1.2), at_limit_xx = f.xx_series(4.0, 1.2);
  ASSERT_TRUE(std::isfinite(at_limit_zz) && std::isfinite(at_limit_xx));
  for (double eps : {1e-4, 1e-6, 1e-8}) {
    f.use_material(cubic(c11, c12, iso * (1 + eps)));  // b small and real
    f.n_terms = 30;
    EXPECT_NEAR(f.zz_series(4.0, 1.2), at_limit_zz, 1e-6 + 10 * eps * std::fabs(at_limit_zz)) << eps;
    EXPECT_NEAR(f.xx_series(4.0, 1.2), at_limit_xx, 1e-6 + 10 * eps * std::fabs(at_limit_xx)) << eps;
  }
}

TEST(ThinFoil, ConstantsWithoutRealDecayAreRefused) {
  thin_foil f;
  f.use_material(cubic(200, 80, 20));  // anisotropy 3: 2 sqrt(A) < B
  ASSERT_LT(2 * std::sqrt(f.coef_a), f.coef_b);
  dali_im_cl image;
  image.set_points(2);
  respond_message(ui::mrOk, "2 sqrt(A) < B");
  EXPECT_EQ(f.fill_dali_map(image, 0.25, 0, 0), -1);
  EXPECT_EQ(image.count, 2);
}

TEST(ThinFoil, MissingDatabaseRefusesToSample) {
  const char* dozeru = std::getenv("DOZERU");
  const std::string saved = dozeru ? dozeru : "";
  unsetenv("DOZERU");
  thin_foil f;
  if (!saved.empty()) setenv("DOZERU", saved.c_str(), 1);
  EXPECT_FALSE(f.database_loaded);
  evl_object grid;
  respond_message(ui::mrOk, "materiali_ext.txt");
  EXPECT_EQ(f.fill_grid(grid, 0.25, 0), -1);
  EXPECT_EQ(grid.nodes, nullptr);
}

TEST(ThinFoil, SamplingSizesAndGeometry) {
  thin_foil f;
  dali_im_cl image;
  ASSERT_EQ(f.fill_dali_map(image, 0.25, 0, 1), 0);
  EXPECT_EQ(f.n_terms, 352);
  EXPECT_EQ(image.count, 88 * 20);
  EXPECT_EQ(image.index_i[21], 1);
  EXPECT_EQ(image.index_j[21], 1);
  EXPECT_NEAR(image.values[21], f.xx_series(22.0 / 88, (1 - 10) * 0.25), 1e-9);
  // Drawn one pixel per sample over the period and the foil in angstrom: 88 x 20 pixels over
  // 220 x 50 A (samples of 2.5 A), not 2.82 x 2 A per pixel.
  image.make_indexed_image(0);
  EXPECT_EQ(image.nx, 88);
  EXPECT_EQ(image.ny, 20);
  EXPECT_NEAR(image.size_x, 220.0, 1e-9);
  EXPECT_NEAR(image.size_y, 50.0, 1e-9);

  f.set_geometry(50, 5);
  EXPECT_EQ(f.barrier_width, 250);
  EXPECT_EQ(f.period, 255);
  f.set_layers(5, 2, 20, 1.0);  // no misfit: every value 0
  f.fill_dali_map(image, 0.5, 40, 0);
  for (int p = 0; p < image.count; p++) ASSERT_EQ(image.values[p], 0.0);
  f.set_layers(5, 2, 20, 1.07);
  f.fill_dali_map(image, 0.5, 1, 0);  // one term: empty sums
  for (int p = 0; p < image.count; p++) ASSERT_EQ(image.values[p], 0.0);
}

TEST(ThinFoil, GridHoldsTheIntegratedTotalStrain) {
  thin_foil f;
  f.set_layers(2, 2, 4, 1.07);
  evl_object grid;
  const double step = 0.5;
  ASSERT_EQ(f.fill_grid(grid, step, 12), 12);
  ASSERT_EQ(grid.nx, 12);
  ASSERT_EQ(grid.ny, 5);  // 4 steps across the 2 nm foil: nodes at -1, -0.5, 0, 0.5, 1 nm
  ASSERT_EQ(grid.nz, 8);
  // The model's nanometres become angstrom in the grid: spacing and displacements times 10.
  for (int a = 0; a < 3; a++) EXPECT_DOUBLE_EQ(grid.step[a], 10 * step);
  for (int i : {0, 5, 11}) {
    double U = 0;
    for (int j = 0; j < 5; j++) {
      const double x = (j - 2) * step;
      U += (f.xx_series(i * step, x) + f.misfit_series(i * step)) * step;
      double W = 0;
      for (int k = 0; k < i; k++) W += (f.zz_series(k * step, x) + f.misfit_series(k * step)) * step;
      for (int k : {0, 7}) {
        EXPECT_NEAR(grid.nodes[i][j][k].ux, 10 * U, 1e-5 * (1 + std::fabs(U)));
        EXPECT_EQ(grid.nodes[i][j][k].ux, grid.nodes[i][j][k].uy);
        EXPECT_NEAR(grid.nodes[i][j][k].uz, 10 * W, 1e-5 * (1 + std::fabs(W)));
      }
    }
  }
  // The well (domain 1) is L1/2 = 2 to L1/2 + L2 = 4 nm: the four columns at z = 2, 2.5, 3, 3.5.
  for (int i = 0; i < 12; i++) EXPECT_EQ(grid.nodes[i][0][0].domain, i >= 4 && i <= 7 ? 1 : 0) << i;
  EXPECT_EQ(grid.nodes[0][3][0].uz, 0.0);
  // A 0.5 nm well at step 0.25 holds two columns.
  f.set_layers(2, 0.5, 4, 1.07);
  ASSERT_GT(f.fill_grid(grid, 0.25, 12), 0);
  int well = 0;
  for (int i = 0; i < grid.nx; i++) well += grid.nodes[i][0][0].domain;
  EXPECT_EQ(well, 2);
}

// Deep inside a 100 nm foil the layers are coherent and biaxially strained: across the foil the total
// strain is 0, so a well column does not move from one middle row to the next (the elastic strain
// alone moved it by -misfit per unit length, -42 A over the foil); along the growth direction the
// total strain is the misfit times 1 + 2 C12 / C11.
TEST(ThinFoil, GridOfAThickFoilKeepsTheCoherentLattice) {
  thin_foil f;
  f.use_material(cubic(118.8, 53.8, 59.4));
  f.set_layers(100, 2, 20, 1.07);
  evl_object grid;
  const double step = 0.5;
  ASSERT_EQ(f.fill_grid(grid, step, 12), 44);
  ASSERT_EQ(grid.ny, 201);
  const double ratio = 1 + 2 * 53.8 / 118.8;
  for (int i : {21, 22, 23, 30}) {
    // The misfit of column i's z against the mean lattice, from the Fourier coefficients.
    double misfit = 0;
    for (int n = 1; n < 12; n++) misfit += f.misfit_coefficient(n) * std::cos(f.wave_number(n) * i * step);
    for (int j : {80, 100, 120}) {
      // Within 1e-3 of a 7 % misfit over one step (the grid holds floats).
      const double tolerance = 1e-3 * 10 * step * 0.07;
      EXPECT_NEAR(grid.nodes[i][j + 1][0].ux - grid.nodes[i][j][0].ux, 0.0, tolerance) << i << " " << j;
      EXPECT_NEAR(grid.nodes[i + 1][j][0].uz - grid.nodes[i][j][0].uz, 10 * step * ratio * misfit, tolerance)
          << i << " " << j;
    }
  }
  // The well column (z = 11) across the whole foil: its surfaces relax by a few A at most.
  EXPECT_LT(std::fabs(grid.nodes[22][200][0].ux - grid.nodes[22][0][0].ux), 5.0);
}

// The foil is a [110] cross-section: x = [110] across it, y = [1-10] along the beam held at e_yy = 0,
// z = [001] the growth direction, so the stiffnesses across it are C'11 = (C11 + C12 + 2 C44) / 2,
// C'12 = (C11 + C12 - 2 C44) / 2 and C13 = C12. Per unit misfit (e_yy = -1) the stress across the foil,
// C'11 xx - C'12 + C12 zz, vanishes on both surfaces; and a foil much thinner than the period is free
// of stress in x and z: [[C'11, C12], [C12, C11]] (xx, zz) = (C'12, C12), solved by numpy.linalg.solve:
// GaAs xx 0.0209009, zz 0.4433967; Si xx 0.0625516, zz 0.3612965.
TEST(ThinFoil, CrossSectionIsFreeAtItsSurfacesAndStressFreeWhenThin) {
  struct Material {
    double c11, c12, c44, thin_xx, thin_zz;
  };
  thin_foil f;
  for (const Material& m : {Material{118.8, 53.8, 59.4, 0.0209009, 0.4433967},
                            Material{165.8, 63.9, 79.6, 0.0625516, 0.3612965}}) {
    SCOPED_TRACE(m.c44);
    f.use_material(cubic(m.c11, m.c12, m.c44));
    const double cx = (m.c11 + m.c12 + 2 * m.c44) / 2, cxy = (m.c11 + m.c12 - 2 * m.c44) / 2;
    f.set_layers(5, 2, 20, 1.07);
    for (int n : {1, 3, 7})
      for (double x : {-2.5, 2.5}) {
        const double unit = f.misfit_coefficient(n) * std::cos(f.wave_number(n) * 1.3);
        const double xx = f.xx_term(n, 1.3, x) / unit, zz = f.zz_term(n, 1.3, x) / unit;
        EXPECT_NEAR(cx * xx - cxy + m.c12 * zz, 0.0, 1e-6 * cx) << n << " " << x;
      }
    f.set_layers(0.002, 2, 20, 1.07);
    const double unit = f.misfit_coefficient(1) * std::cos(f.wave_number(1) * 1.3);
    EXPECT_NEAR(f.xx_term(1, 1.3, 0.0) / unit, m.thin_xx, 1e-4);
    EXPECT_NEAR(f.zz_term(1, 1.3, 0.0) / unit, m.thin_zz, 1e-4);
  }
}
