// SPDX-License-Identifier: GPL-3.0-or-later
// Howie-Whelan and ADF columns of grids read through File > import F.E. from ".bfe" files, run from
// the Howie-Whelan window. The columns integrate through the span of their nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "strain/windows/hw_window.h"
#include "tests/mainwindow/menu_fixture.h"

namespace {

// A ".bfe" grid of nx x ny columns of layers x dz: nodes 0 .. layers along z (layers + 1 of them),
// then uz (float) and domain (int16) per node.
void write_bfe(const char* path, int nx, int ny, int layers, double dz, const std::function<double(double)>& uz,
               const std::function<int(int)>& domain_of_node = [](int) { return 0; }) {
  std::FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  const int nz = layers + 1;
  const std::int32_t sizes[3] = {nx, ny, nz};
  const double steps[3] = {10.0, 10.0, dz};
  std::fwrite(sizes, sizeof sizes, 1, f);
  std::fwrite(steps, sizeof steps, 1, f);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        const float u = static_cast<float>(uz(k * dz));
        const std::int16_t domain = static_cast<std::int16_t>(domain_of_node(k));
        std::fwrite(&u, 4, 1, f);
        std::fwrite(&domain, 2, 1, f);
      }
  std::fclose(f);
}

class HwColumns : public menu_testing::MenuFixture {
 protected:
  THWwin& open() {
    run({"Windows", "HWdriver"});
    EXPECT_NE(HWwin, nullptr);
    return *HWwin;
  }
  void import(const char* path) {
    marvitel::testing::respond_open_file(path);
    run({"File", "import F.E."});
  }
  static std::string click(ui::Button* b) {
    ::testing::internal::CaptureStdout();
    b->Click();
    return ::testing::internal::GetCapturedStdout();
  }
};

// Two-beam dark field at s = 0 (xi_g = 10 / 0.000892 A, absorption lengths 1e5 A) against
// scipy.linalg.expm of the two-beam system layer by layer, through the span of the nodes: a uniform
// gradient acts through the whole column and a rigid shift is the perfect crystal.
TEST_F(HwColumns, ColumnsIntegrateTheSpanOfTheirNodes) {
  THWwin& w = open();
  w.epsi_set->SetText("1e-8");
  const struct {
    const char* what;
    int nz;
    double dz;
    std::function<double(double)> uz;
    double expected;
  } cases[] = {
      {"gradient 0.001, 8 x 125 A", 8, 125.0, [](double z) { return 1e-3 * z; }, 0.0472079177},
      {"gradient 0.001, 20 x 25 A", 20, 25.0, [](double z) { return 1e-3 * z; }, 0.0172465689},
      {"rigid shift, 8 x 125 A", 8, 125.0, [](double) { return 0.94218; }, 0.0727634350},
      {"rigid shift, 400 x 2.5 A", 400, 2.5, [](double) { return 0.94218; }, 0.0727634350},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_bfe("column.bfe", 1, 1, c.nz, c.dz, c.uz);
    import("column.bfe");
    ASSERT_EQ(form->fe_grid.nz, c.nz + 1);
    for (int method : {0, 1}) {
      w.calc_met->SetItemIndex(method);
      click(w.Button5);
      ASSERT_EQ(form->point_image.count, 1);
      EXPECT_NEAR(form->point_image.values[0] / c.expected, 1.0, 2e-5) << "method " << method;
    }
  }
}

// ADF columns of one material (Z 31, material model off: mu = 31^1.7 1e-6, no absorption of the
// channelled population) through 100 A: (1 + B) mu T = 0.041162 with B = 0.2 from the entrance
// surface, by both methods. With a tilt of 1 mrad and a convergence of 10 mrad the channelled
// population enters as 1 - (1/10)^2: (0.99 + B) mu T, by both methods and whether surface relaxation
// is on or not (the column is not strained). The Euler column used to skip the first two node layers
// (0.0391039) and correct the entrance only with surface relaxation; the Runge-Kutta column corrected
// by 50 times the tilt (0.9975).
TEST_F(HwColumns, AdfColumnsAgreeOnTheEntranceAndItsCorrection) {
  THWwin& w = open();
  write_bfe("flat.bfe", 1, 1, 40, 2.5, [](double) { return 0.0; });
  import("flat.bfe");
  w.mat_set->SetChecked(false);
  w.Bset->SetText("0.2");
  w.dl->SetText("0");
  w.epsi_set->SetText("1e-8");
  const double mu = std::pow(31.0, 1.7) * 1e-6;
  const struct {
    const char *tilt, *sigma;
    bool relaxation;
    double expected;
  } cases[] = {{"0", "20", false, 0.0411619675},
               {"1", "10", false, (0.99 + 0.2) * mu * 100.0},
               {"1", "10", true, (0.99 + 0.2) * mu * 100.0}};
  EXPECT_NEAR(cases[1].expected, 0.0408189511, 1e-9);
  for (const auto& c : cases) {
    w.tiltset->SetText(c.tilt);
    w.sig_set->SetText(c.sigma);
    w.surfon->SetChecked(c.relaxation);
    for (int method : {0, 1}) {
      w.calc_met->SetItemIndex(method);
      click(w.Button13);
      ASSERT_EQ(form->point_image.count, 1);
      EXPECT_NEAR(form->point_image.values[0] / c.expected, 1.0, 1e-6)
          << "tilt " << c.tilt << " relaxation " << c.relaxation << " method " << method;
    }
  }
}

// The curvature profile of the ADF "test" column on uz = 1e-3 z^3 / 6 (dz = 2.5 A, 41 nodes): the
// exact curvature 1e-3 z wherever centred second differences reach (2.5 to 97.5 A: the nodes 0 .. 40
// span the column), held beyond.
// It used to be one node too deep: 0.0075 at z = 5, 0.0225 at 20 and 0 at 95.
TEST_F(HwColumns, CurvatureProfileIsTheCentredSecondDifference) {
  THWwin& w = open();
  write_bfe("cubic.bfe", 1, 1, 40, 2.5, [](double z) { return 1e-3 * z * z * z / 6.0; });
  import("cubic.bfe");
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    q.answer1->user_set_text("0");
    q.answer2->user_set_text("0");
  });
  const int before = form->profiles.get_count();
  click(w.Button15);
  ASSERT_EQ(form->profiles.get_count(), before + 1);
  const profili& drr = form->profiles.get_item(before);
  ASSERT_GT(drr.get_len(), 900);
  int checked = 0;
  for (int p = 0; p < drr.get_len(); p++) {
    const double z = drr.x_data()[p];
    const double expected = z < 2.5 ? 0.0025 : z > 97.5 ? 0.0975 : 1e-3 * z;
    ASSERT_NEAR(drr.y_data()[p], expected, 2e-5) << "z = " << z;
    for (double named : {5.0, 20.0, 95.0})
      if (std::fabs(z - named) < 1e-6) checked++;
  }
  EXPECT_EQ(checked, 3);
}

// Two-beam dark field of thick columns and large deviations (material and elastic models off, then
// two materials) against the layer-by-layer transfer matrices exp(M t) of the two-beam system,
// M = [[-pi/xi0', q], [q, -pi/xi0' + 2 pi i s]], q = pi (i/xi_g - 1/xi_g'), xi_g = 10 / (0.000892 -
// 0.0039041 c), absorption lengths 1e5 A, evaluated with mpmath at 40 digits. The fixed-step column
// took 2000 Runge-Kutta steps whatever s: over 10000 A it stored NaN at s = 0.1 and 0.2 and gave
// 2.81e-6 at s = 0.02; over 2000 A NaN at s = 1 and 10.
TEST_F(HwColumns, FixedStepColumnIsExactAtAnyDeviation) {
  THWwin& w = open();
  w.calc_met->SetItemIndex(0);
  w.mat_set->SetChecked(false);
  w.str_set->SetChecked(false);
  const auto flat = [](double) { return 0.0; };
  write_bfe("thick.bfe", 2, 2, 20, 500.0, flat);
  import("thick.bfe");
  const struct {
    const char* s;
    double expected;
  } thick[] = {{"0.02", 4.3021777732073448e-10}, {"0.05", 1.1013959036133524e-11},
               {"0.1", 6.8837586786050222e-13}, {"0.2", 4.302354530561125e-14}};
  for (const auto& c : thick) {
    w.spar->SetText(c.s);
    click(w.Button5);
    ASSERT_EQ(form->point_image.count, 4);
    for (int p = 0; p < 4; p++) EXPECT_NEAR(form->point_image.values[p] / c.expected, 1.0, 1e-6) << "s = " << c.s;
  }
  // 1000 A of material 0 over 1000 A of material 1 (domain 1 below node 10, composition 1).
  write_bfe("mixed.bfe", 1, 1, 20, 100.0, flat, [](int k) { return k >= 10 ? 1 : 0; });
  import("mixed.bfe");
  click(w.Button9);
  ASSERT_EQ(w.domcomp->Cells(0, 1), "0");
  ASSERT_EQ(w.domcomp->Cells(0, 2), "1");
  w.domcomp->SetCells(1, 1, "0");
  w.domcomp->SetCells(1, 2, "1");
  click(w.Button10);
  w.mat_set->SetChecked(true);
  const struct {
    const char* s;
    double expected;
  } mixed[] = {{"0.05", 2.4858592269809733e-10}, {"0.2", 9.7096220889575209e-13},
               {"1", 1.5534897084953636e-15}, {"10", 1.5534775018844373e-19}};
  for (const auto& c : mixed) {
    w.spar->SetText(c.s);
    click(w.Button5);
    ASSERT_EQ(form->point_image.count, 1);
    EXPECT_NEAR(form->point_image.values[0] / c.expected, 1.0, 1e-6) << "s = " << c.s;
  }
  // The Runge-Kutta column at the window's eps (1e-4) agrees as closely: it carries the constant
  // part of each layer exactly. It used to give 1.15e-8 for 4.30e-10 (s = 0.02, 10000 A) and 5e-5
  // for 1.6e-19 (s = 10).
  w.calc_met->SetItemIndex(1);
  ASSERT_EQ(w.epsi_set->Text(), "0.0001");
  for (const auto& c : mixed) {
    w.spar->SetText(c.s);
    click(w.Button5);
    ASSERT_EQ(form->point_image.count, 1);
    EXPECT_NEAR(form->point_image.values[0] / c.expected, 1.0, 1e-6) << "Runge-Kutta, s = " << c.s;
  }
  w.mat_set->SetChecked(false);
  import("thick.bfe");
  for (const auto& c : thick) {
    w.spar->SetText(c.s);
    click(w.Button5);
    ASSERT_EQ(form->point_image.count, 4);
    EXPECT_NEAR(form->point_image.values[3] / c.expected, 1.0, 1e-6) << "Runge-Kutta, s = " << c.s;
  }
}

// A column whose integration fails refuses the whole image: the message, and the point list of the
// last run stays. It used to store the failed columns' values (NaN or the start values) with a
// console line only.
TEST_F(HwColumns, AFailedColumnRefusesTheImageAndKeepsThePointList) {
  THWwin& w = open();
  write_bfe("flat.bfe", 1, 2, 20, 100.0, [](double) { return 0.0; });
  import("flat.bfe");
  w.calc_met->SetItemIndex(1);
  click(w.Button5);
  ASSERT_EQ(form->point_image.count, 2);
  const double kept = form->point_image.values[1];
  // Stored derivatives that swing within each layer, times a factor of 1e6: the deviation turns
  // 1e5 times per angstrom, more than the integrator's 10000 steps per layer can follow.
  for (int j = 0; j < 2; j++)
    for (int k = 0; k < 20; k++) form->fe_grid.nodes[0][j][k].dudz = 0.4 * (k % 2);
  w.useder->SetChecked(true);
  w.setfactor->SetText("1e6");
  marvitel::testing::respond_message(ui::mrOk, "the integration failed in 2 columns of 2: no image");
  const std::string out = click(w.Button5);
  EXPECT_NE(out.find("simulate DF: no image"), std::string::npos);
  ASSERT_EQ(form->point_image.count, 2);
  EXPECT_EQ(form->point_image.values[1], kept);
}

// The dead layer is a depth below the entrance surface: a negative one is refused by its label and
// the picture stays as it was (-50 A used to add 50 A of material above the entrance in the Euler
// column only: 0.0617430 against 0.0411620). Both methods give (1 + B) mu L of the depth L left,
// 0 when the dead layer takes the whole column (mu = 31^1.7 e-6, B = 0.2, 100 A of material).
TEST_F(HwColumns, AdfDeadLayerIsADepthBelowTheEntranceForBothMethods) {
  THWwin& w = open();
  write_bfe("flat.bfe", 1, 1, 40, 2.5, [](double) { return 0.0; });
  import("flat.bfe");
  w.mat_set->SetChecked(false);
  w.Bset->SetText("0.2");
  w.epsi_set->SetText("1e-8");
  const struct {
    const char* dead;
    double expected;
  } cases[] = {{"0", 0.04116196751}, {"10", 0.03704577076}, {"150", 0.0}};
  for (const auto& c : cases) {
    w.dl->SetText(c.dead);
    for (int method : {0, 1}) {
      w.calc_met->SetItemIndex(method);
      click(w.Button13);
      ASSERT_EQ(form->point_image.count, 1);
      EXPECT_NEAR(form->point_image.values[0], c.expected, 1e-7 + 1e-6 * c.expected) << c.dead << " method " << method;
    }
  }
  w.dl->SetText("-50");
  for (int method : {0, 1}) {
    w.calc_met->SetItemIndex(method);
    form->point_image.values[0] = 7.0f;
    marvitel::testing::respond_message(ui::mrOk, "dead layer (A)");
    click(w.Button13);
    EXPECT_EQ(form->point_image.values[0], 7.0f) << method;
  }
}

// A column bent with the constant curvature k = 2^-17 1/A (uz = k z^2 / 2, exact in single
// precision on 25 A layers) through T = 1000 A, material 1 alone (mu = 31^1.7 e-6), convergence
// 20 mrad (w = k / 0.02), huang factor 0.01: the channelled population is cos(w z), so the result
// is mu sin(w L) / w + 0.01 w sin(w L) with L = T, and with z symmetry (the foil mirrored over its
// exit surface, bent alike) L = 2T: 0.3347588947 and 0.6213918338 (also scipy solve_ivp, DOP853).
// With z symmetry the Runge-Kutta column used to run on unbent vacuum-free nodes below the grid
// (0.587) and the Euler column ignored it (0.329).
TEST_F(HwColumns, AdfWithZSymmetryIntegratesTheMirroredFoil) {
  THWwin& w = open();
  write_bfe("bent.bfe", 1, 1, 40, 25.0, [](double z) { return 0.5 * std::ldexp(1.0, -17) * z * z; });
  import("bent.bfe");
  w.mat_set->SetChecked(false);
  w.dl->SetText("0");
  w.epsi_set->SetText("1e-9");
  for (auto [symmetry, expected] : {std::pair{false, 0.3347588947}, std::pair{true, 0.6213918338}}) {
    w.zsim_set->SetChecked(symmetry);
    for (int method : {0, 1}) {
      w.calc_met->SetItemIndex(method);
      const std::string out = click(w.Button13);
      ASSERT_EQ(form->point_image.count, 1);
      EXPECT_NEAR(form->point_image.values[0] / expected, 1.0, 2e-5) << "symmetry " << symmetry << " method " << method;
      EXPECT_EQ(out.find("correzione"), std::string::npos) << out.substr(0, 200);
    }
  }
}

// An unbent grid has no curvature whatever the 1s shape with 2D strain: the ADF signal is that of
// the unstrained column, (1 + B) mu T = 0.0411619675 (B = 0.2, 100 A). The star shape used to give
// a flat crystal the curvature 0.02 sqrt(0.1) and the Euler column 0.0011.
TEST_F(HwColumns, AdfOfAFlatGridIsUnstrainedForEveryShape) {
  THWwin& w = open();
  write_bfe("flat.bfe", 1, 1, 40, 2.5, [](double) { return 0.0; });
  import("flat.bfe");
  w.mat_set->SetChecked(false);
  w.Bset->SetText("0.2");
  w.dl->SetText("0");
  w.epsi_set->SetText("1e-8");
  w.set_strain2D->SetChecked(true);
  for (int shape : {0, 1, 2}) {
    w.shape_set->SetItemIndex(shape);
    for (int method : {0, 1}) {
      w.calc_met->SetItemIndex(method);
      click(w.Button13);
      ASSERT_EQ(form->point_image.count, 1);
      EXPECT_NEAR(form->point_image.values[0] / 0.0411619675, 1.0, 1e-6) << "shape " << shape << " method " << method;
    }
  }
}

}  // namespace
