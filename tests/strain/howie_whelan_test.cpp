// SPDX-License-Identifier: GPL-3.0-or-later
// Howie-Whelan dark field and the ADF channelling model against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>

#include "platform/headless/answers.h"
#include "profile/profili.h"
#include "strain/dali_im_cl.h"
#include "strain/evl_object.h"

using cd = std::complex<double>;

namespace {

constexpr double xi_g = 10.0 / 0.000892;  // perfect crystal, composition 0
constexpr double absorption = 1e5;         // mean and anomalous absorption lengths
constexpr double g = 0.35379444542720684;

// nz layers of dz: the nodes 0 .. nz along z, through which the columns integrate nz dz.
void make_grid(evl_object& grid, int nx, int ny, int nz, double dz) {
  const int sizes[3] = {nx, ny, nz + 1};
  const double steps[3] = {1.0, 1.0, dz};
  grid.init_grid(sizes, steps);
}

// Exact two-beam propagation over thickness t with constant deviation w: (phi_0, phi_g) -> new values.
// With absorption factored out, p0' = q pg and pg' = q p0 + 2 pi i w pg, q = pi (i / xi_g - 1 / xi_g').
void two_beam(cd& p0, cd& pg, double w, double t) {
  const double pi = M_PI;
  const cd i(0.0, 1.0);
  const cd q = pi * (i / xi_g - 1.0 / absorption);
  const cd root = std::sqrt(q * q - pi * pi * w * w);
  const cd lp = i * pi * w + root, lm = i * pi * w - root;
  // pg = A e^{lp t} + B e^{lm t}, p0 = q (A e^{lp t} / lp + B e^{lm t} / lm), matched at t = 0.
  const cd B = (p0 / q - pg / lp) * lm * lp / (lp - lm);
  const cd A = pg - B;
  const cd ep = std::exp(lp * t), em = std::exp(lm * t);
  const cd new_g = A * ep + B * em;
  const cd new_0 = q * (A * ep / lp + B * em / lm);
  const double damp = std::exp(-pi * t / absorption);
  p0 = new_0 * damp;
  pg = new_g * damp;
}

double perfect_crystal(double s, double t) {
  cd p0 = 1.0, pg = 0.0;
  two_beam(p0, pg, s, t);
  return std::norm(pg);
}

}  // namespace

TEST(HowieWhelan, PerfectCrystalMatchesTheTwoBeamClosedForm) {
  struct Case {
    double s, t, expected;
  };
  const Case cases[] = {
      {0.0, 2000.0, 0.252691}, {0.0, xi_g / 2.0, 0.725173}, {1e-4, 2000.0, 0.220497}, {1e-3, 2000.0, 4.4978e-6}};
  for (const Case& c : cases) {
    const double exact = perfect_crystal(c.s, c.t);
    EXPECT_NEAR(exact / c.expected, 1.0, 2e-5) << c.s << " " << c.t;
    evl_object grid;
    make_grid(grid, 2, 2, 20, c.t / 20.0);
    grid.set_deviation(c.s);
    grid.set_eps(1e-8);
    dali_im_cl image;
    EXPECT_TRUE(grid.hw_dark_field(image, 1, 0, 0));
    ASSERT_EQ(image.count, 4);
    for (int p = 0; p < 4; p++) EXPECT_NEAR(image.values[p], exact, 1e-6) << c.s << " " << c.t;
    if (c.s == 0.0) {
      EXPECT_TRUE(grid.hw_dark_field(image, 0, 0, 0));
      EXPECT_NEAR(image.values[3] / exact, 1.0, 2e-3) << "Euler at t " << c.t;
    }
  }
}

TEST(HowieWhelan, UniformGradientAddsDeviationThroughTheWholeColumn) {
  // uz = alpha z in column i = 1 only, over 20 layers of 100 A: w = g alpha from the entrance to the
  // exit surface (scipy.linalg.expm of the two-beam matrix over 2000 A: 0.0132358); the other
  // column is the perfect crystal, and each column shows at its own pixel.
  const double alpha = 2e-3;
  evl_object grid;
  make_grid(grid, 2, 1, 20, 100.0);
  for (int j = 0; j <= 1; j++)
    for (int k = 0; k <= 20; k++) grid.nodes[1][j][k].uz = alpha * 100.0 * k;
  grid.set_eps(1e-8);
  dali_im_cl image;
  EXPECT_TRUE(grid.hw_dark_field(image, 1, 0, 1));
  ASSERT_EQ(image.count, 2);
  EXPECT_EQ(image.index_i[1], 1);
  EXPECT_NEAR(image.values[1], 0.0132358, 2e-6);
  EXPECT_NEAR(image.values[0], perfect_crystal(0.0, 2000.0), 1e-6);
  // The fixed-step column agrees with both.
  EXPECT_TRUE(grid.hw_dark_field(image, 0, 0, 1));
  EXPECT_NEAR(image.values[1], 0.0132358, 2e-6);
  EXPECT_NEAR(image.values[0], perfect_crystal(0.0, 2000.0), 1e-6);
  // A short column of 8 layers: the gradient acts in the first and last layers too.
  evl_object short_grid;
  make_grid(short_grid, 1, 1, 8, 100.0);
  for (int k = 0; k <= 8; k++) short_grid.nodes[0][0][k].uz = alpha * 100.0 * k;
  short_grid.set_eps(1e-8);
  short_grid.elastic_on = 1;
  cd p0 = 1.0, pg = 0.0;
  two_beam(p0, pg, g * alpha, 800.0);
  EXPECT_NEAR(short_grid.hw_column_rk(0.0, 0.0), std::norm(pg), 1e-6);
}

TEST(HowieWhelan, FaultConfinedToOneLayerIsNotSteppedOver) {
  // A displacement step of R = 1.2 A between nodes 10 and 11 of a 40-layer column (dz = 10 A): the
  // layer between them carries w = g R / dz, the rest is perfect. Exact: the two-beam propagation
  // over 100 A, 10 A with the fault's deviation, and 290 A.
  const double R = 1.2, dz = 10.0;
  evl_object grid;
  make_grid(grid, 1, 1, 40, dz);
  for (int k = 11; k <= 40; k++) grid.nodes[0][0][k].uz = R;
  grid.elastic_on = 1;
  cd p0 = 1.0, pg = 0.0;
  two_beam(p0, pg, 0.0, 100.0);
  two_beam(p0, pg, g * R / dz, dz);
  two_beam(p0, pg, 0.0, 290.0);
  // At the window's default accuracy, not only at a tight one.
  grid.set_eps(0.001);
  grid.z_step = 0.01;
  EXPECT_NEAR(grid.hw_column_rk(0.0, 0.0) / std::norm(pg), 1.0, 1e-3);
  EXPECT_NEAR(grid.hw_column_euler(0.0, 0.0) / std::norm(pg), 1.0, 1e-3);
  EXPECT_GT(std::fabs(std::norm(pg) / perfect_crystal(0.0, 400.0) - 1.0), 0.05);  // the fault shows
}

// Vacuum (a domain of negative composition) neither scatters nor absorbs: a column of vacuum has no
// dark-field intensity, and one whose upper half is vacuum shows the perfect crystal of its lower
// half (two-beam closed form over 1000 A), with the composition model on or off.
TEST(HowieWhelan, VacuumLayersDoNotScatter) {
  evl_object grid;
  make_grid(grid, 2, 1, 20, 100.0);
  for (int k = 0; k <= 20; k++) {
    grid.nodes[0][0][k].domain = 1;
    grid.nodes[1][0][k].domain = k < 10 ? 1 : 0;
  }
  grid.set_domain_value(1, -1.0f);
  grid.set_eps(1e-8);
  for (const int material : {1, 0}) {
    dali_im_cl image;
    for (const int method : {1, 0}) {
      ASSERT_TRUE(grid.hw_dark_field(image, method, material, 0));
      ASSERT_EQ(image.count, 2);
      EXPECT_NEAR(image.values[0], 0.0, 1e-12) << material << method;
      EXPECT_NEAR(image.values[1], perfect_crystal(0.0, 1000.0), 1e-6) << material << method;
    }
  }
}

// The dark-field image of a grid of 4 x 5 columns of 2.5 x 4 A is 4 x 5 pixels over 10 x 20 A,
// whatever size an earlier drawing of the point list left.
TEST(HowieWhelan, DarkFieldImageTakesTheGridsSize) {
  evl_object grid;
  const int sizes[3] = {4, 5, 4};
  const double steps[3] = {2.5, 4.0, 100.0};
  grid.init_grid(sizes, steps);
  dali_im_cl image;
  image.keep_size = 1;
  image.set_size(4.5, 5.0);
  ASSERT_TRUE(grid.hw_dark_field(image, 0, 0, 0));
  image.make_indexed_image(0);
  EXPECT_EQ(image.nx, 4);
  EXPECT_EQ(image.ny, 5);
  EXPECT_DOUBLE_EQ(image.size_x, 10.0);
  EXPECT_DOUBLE_EQ(image.size_y, 20.0);
}

TEST(HowieWhelan, ExtinctionDistanceFollowsComposition) {
  evl_object grid;
  make_grid(grid, 2, 2, 2, 10.0);
  grid.material_on = 1;
  const double at[3] = {0.5, 0.5, 0.5};
  EXPECT_NEAR(grid.extinction_distance(at), xi_g, 1e-6);
  grid.set_domain_value(0, 1.0f);
  EXPECT_NEAR(grid.extinction_distance(at), 10.0 / -0.0030121, 1e-6);
  // Where b changes sign the distance stays finite.
  grid.domain_value[0] = static_cast<float>(0.000892 / 0.0039041);
  const double near_zero = grid.extinction_distance(at);
  EXPECT_TRUE(std::isfinite(near_zero));
  EXPECT_NEAR(std::fabs(near_zero), 1e8, 1.0);
  // A domain outside the table reads the entry of domain 1, as the census would rewrite it.
  grid.nodes[0][0][0].domain = 40;
  grid.set_domain_value(1, 1.0f);
  EXPECT_NEAR(grid.composition_at(at), 1.0, 1e-7);
}

TEST(AdfChannelling, UniformMaterialGrowsLinearlyWithDepth) {
  evl_object grid;
  make_grid(grid, 1, 1, 20, 10.0);
  grid.z_material1[0] = 31;
  grid.z_material1[1] = 33;
  grid.z_step = 0.1;
  grid.dead_layer = 4.0f;
  dali_im_cl image;
  EXPECT_TRUE(grid.hw_adf(image, 0, 1, 0));
  const double a = std::pow(31.0, 1.7) * 1e-6 + std::pow(33.0, 1.7) * 1e-6;
  EXPECT_NEAR(a, 0.000724498, 1e-9);
  ASSERT_EQ(image.count, 1);
  // From the entrance surface and the dead layer below it to the exit surface: 200 - 4 A.
  EXPECT_NEAR(image.values[0] / (a * 196.0), 1.0, 1e-3);
}

TEST(AdfChannelling, CurvatureDrainsTheChannelledPopulation) {
  const double kappa = 2e-4, sigma = 0.02;
  evl_object grid;
  make_grid(grid, 1, 2, 40, 10.0);
  for (int i = 0; i <= 1; i++)
    for (int j = 0; j <= 2; j++)
      for (int k = 0; k <= 40; k++) grid.nodes[i][j][k].uz = 0.5 * kappa * (10.0 * k) * (10.0 * k);
  grid.sigma = sigma;
  grid.z_material1[0] = 31;
  grid.huang_factor = 0.01f;
  grid.elastic_on = 1;
  grid.material_on = 0;
  const double a11 = std::pow(31.0, 1.7) * 1e-6;
  // cos(kappa (z - z0) / sigma) drains to 0: the signal integrates to A11 sigma / kappa, the
  // dechannelled population to kappa / sigma.
  EXPECT_NEAR(grid.adf_column_euler(0.0, 0.0), a11 * sigma / kappa + 0.01 * kappa / sigma, 2e-3 * 0.0344016);
  EXPECT_NEAR(a11 * sigma / kappa + 0.01 * kappa / sigma, 0.0344016, 1e-7);

  profili curve;
  grid.curvature_profile(0.0, 0.0, curve);
  ASSERT_GT(curve.get_len(), 1000);
  EXPECT_NEAR(curve.x_data()[0], 0.0, 1e-12);  // from the entrance surface
  EXPECT_NEAR(curve.y_data()[100], kappa, 1e-12);
}

TEST(AdfChannelling, CurvatureLimits) {
  evl_object grid;
  make_grid(grid, 1, 1, 1, 1.0);
  grid.curvature_input = 1;
  grid.nodes[0][0][0].curvature = -0.05;
  grid.max_curvature = 0.01;
  const double at[3] = {0.2, 0.2, 0.2};
  struct Case {
    int mode, two_d;
    double limited;
  };
  const Case cases[] = {{0, 0, 0.01}, {1, 0, 0.0}, {0, 1, -0.05}, {2, 1, 0.0}, {2, 0, 0.0}};
  for (const Case& c : cases) {
    grid.limit_mode = c.mode;
    grid.strain_2d = c.two_d;
    EXPECT_NEAR(grid.curvature_at(at, 1), c.limited, 1e-12) << c.mode << " " << c.two_d;
    EXPECT_NEAR(grid.curvature_at(at, 0), -0.05, 1e-12);
  }
  grid.limit_mode = 2;
  grid.strain_2d = 0;
  grid.nodes[0][0][0].curvature = 0.005;  // below twice the limit: smooth sine limiting
  EXPECT_NEAR(grid.curvature_at(at, 1), std::sin(M_PI / 2 * 0.5) * 0.02 / M_PI, 1e-12);
}

// Stored derivatives vary linearly between their nodes: beta = 1e-5 z over nodes 0 to 9 (1e-3 per
// node, dz = 100 A), held at 9e-3 in the last layer; w = s + g beta. Reference: scipy solve_ivp
// (DOP853, rtol 1e-13) of the two-beam system through 1000 A.
TEST(HowieWhelan, StoredDerivativesVaryingWithinALayer) {
  evl_object grid;
  make_grid(grid, 1, 1, 10, 100.0);
  grid.set_derivative_input(1);
  for (int k = 0; k < 10; k++) grid.nodes[0][0][k].dudz = 1e-3 * k;
  grid.nodes[0][0][10].dudz = 9e-3;
  for (const auto& c : {std::pair{0.0, 0.004002800657025856}, std::pair{0.002, 0.0004557583919385998}}) {
    grid.set_deviation(c.first);
    for (const char* eps : {"1e-4", "1e-8"}) {
      grid.set_eps(std::stod(eps));
      dali_im_cl image;
      EXPECT_TRUE(grid.hw_dark_field(image, 1, 0, 1));
      EXPECT_NEAR(image.values[0] / c.second, 1.0, std::stod(eps) * 10) << "Runge-Kutta s " << c.first << " eps " << eps;
      EXPECT_TRUE(grid.hw_dark_field(image, 0, 0, 1));
      EXPECT_NEAR(image.values[0] / c.second, 1.0, 1e-6) << "fixed steps s " << c.first;
    }
  }
}

TEST(HowieWhelan, FailedIntegrationsRefuseTheImage) {
  evl_object grid;
  make_grid(grid, 1, 2, 20, 100.0);
  // A system that changes within the layers, integrated to an accuracy no step can reach.
  grid.set_derivative_input(1);
  for (int j = 0; j < 2; j++)
    for (int k = 0; k < 20; k++) grid.nodes[0][j][k].dudz = 1e-3 * k;
  grid.set_eps(1e-300);
  dali_im_cl image;
  marvitel::testing::respond_message(ui::mrOk, "2 columns");
  testing::internal::CaptureStdout();
  image.set_points(1);
  image.values[0] = 0.25;
  EXPECT_FALSE(grid.hw_dark_field(image, 1, 0, 1));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("integration failed in 2 columns of 2: no image"), std::string::npos) << out.substr(0, 300);
  // The point list keeps what it held.
  ASSERT_EQ(image.count, 1);
  EXPECT_EQ(image.values[0], 0.25);
}

TEST(HowieWhelan, IntensityDeparturesAreReportedOnceWithTheirCount) {
  // Absorption over 8000 A takes the total intensity below 0.8 (exp(-2 pi t / 1e5) = 0.8 at 3551 A):
  // one line names the first departure, one more gives the count for the whole image.
  evl_object grid;
  make_grid(grid, 2, 2, 20, 400.0);
  grid.set_eps(1e-6);
  dali_im_cl image;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(grid.hw_dark_field(image, 0, 0, 0));
  const std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (size_t at = out.find("errore i(tot)="); at != std::string::npos; at = out.find("errore i(tot)=", at + 1)) lines++;
  EXPECT_EQ(lines, 1u) << out.substr(0, 400);
  EXPECT_NE(out.find("the total intensity departed from 1 by more than 0.2 at"), std::string::npos) << out.substr(0, 400);
}

// With "+1/2" the composition is the mean over the 16 nodes i - 8 .. i + 7 that lie in the grid.
// Composition 1 in node column 0 only: column 0 averages nodes 0..7 (1/8), column 8 nodes 0..15
// (1/16), column 9 nodes 1..16 (0).
TEST(HowieWhelan, AverageAlongXIsCutAtBothEdges) {
  evl_object grid;
  make_grid(grid, 20, 1, 2, 1.0);
  for (int k = 0; k <= 2; k++) grid.nodes[0][0][k].domain = 1;
  grid.set_domain_value(1, 1.0f);
  grid.set_material_shift(0, 1);
  for (const auto& [i, expected] : {std::pair{0, 0.125}, {1, 1.0 / 9}, {7, 1.0 / 15}, {8, 0.0625}, {9, 0.0}}) {
    const double at[3] = {i + 0.5, 0.5, 0.5};
    EXPECT_NEAR(grid.composition_at(at), expected, 1e-12) << i;
  }
  // Composition 1 in the last node column 19 only: column 19 averages nodes 11..19 (1/9), column 18
  // nodes 10..19 (1/10), column 11 nodes 3..18 (0).
  for (int k = 0; k <= 2; k++) {
    grid.nodes[0][0][k].domain = 0;
    grid.nodes[19][0][k].domain = 1;
  }
  for (const auto& [i, expected] : {std::pair{19, 1.0 / 9}, {18, 0.1}, {12, 1.0 / 16}, {11, 0.0}}) {
    const double at[3] = {i + 0.5, 0.5, 0.5};
    EXPECT_NEAR(grid.composition_at(at), expected, 1e-12) << i;
  }
}

// A grid without a column, or with one node along z (no depth), gives no image: said, and the point
// list kept.
TEST(HowieWhelan, NothingToIntegrateIsRefused) {
  dali_im_cl image;
  image.set_points(1);
  image.values[0] = 0.5;
  evl_object empty;
  marvitel::testing::respond_message(ui::mrOk, "the displacement grid is empty");
  EXPECT_FALSE(empty.hw_dark_field(image, 1, 1, 1));
  evl_object flat;
  const int sizes[3] = {3, 3, 1};
  const double steps[3] = {1.0, 1.0, 1.0};
  flat.init_grid(sizes, steps);
  marvitel::testing::respond_message(ui::mrOk, "fewer than two nodes along z");
  EXPECT_FALSE(flat.hw_adf(image, 0, 1, 1));
  ASSERT_EQ(image.count, 1);
  EXPECT_EQ(image.values[0], 0.5);
}

// Each image column is its own node column: on steps that do not divide back exactly (dy 1.41325:
// 15 dy / dy truncates to 14) every column j still reads column j. Columns of a stored gradient
// duz/dz = 0.02 alternate with flat ones; closed form of each (scipy.linalg.expm of the two-beam
// matrix with w = g 0.02 through the 19 A the 20 nodes span, and of the flat crystal): all odd
// columns show the first, all even ones the second.
TEST(HowieWhelan, ImageColumnsAreIndexedByNumber) {
  evl_object grid;
  const int sizes[3] = {2, 32, 20};
  const double steps[3] = {1.0, 1.41325, 1.0};
  grid.init_grid(sizes, steps);
  for (int i = 0; i < 2; i++)
    for (int j = 1; j < 32; j += 2)
      for (int k = 0; k < 20; k++) grid.nodes[i][j][k].dudz = 0.02;
  grid.set_derivative_input(1);
  grid.set_eps(1e-8);
  for (const int method : {1, 0}) {
    dali_im_cl image;
    ASSERT_TRUE(grid.hw_dark_field(image, method, 0, 1));
    ASSERT_EQ(image.count, 64);
    for (int j = 0; j < 32; j++) {
      const double expected = j % 2 == 1 ? 2.700589110154836e-05 : 2.8670706185556593e-05;
      EXPECT_NEAR(image.values[32 + j] / expected, 1.0, 1e-6) << "method " << method << " column " << j;
    }
  }
}
