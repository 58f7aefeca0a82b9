// SPDX-License-Identifier: GPL-3.0-or-later
// Detector signal of a cell type of the layered sample in its thin and thick limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "profiletools/layered_signal.h"
#include "profiletools/profile_analysis.h"
#include "profiletools/tds.h"
#include "sample/fs_conversion.h"
#include "sample/sample_cl1.h"
#include "simulation/waller_cl.h"

namespace {

constexpr double a0 = 5.6533;

class CalcC : public testing::Test {
 protected:
  void SetUp() override {
    waller_cl w;
    w.read((std::string(MARVITEL_SOURCE_DIR) + "/data/waller_std.dat").c_str());
    fs_set_waller(w);
    Param_cl& t = analysis_parameter_table();
    t.set(7, static_cast<float>(a0));
    t.set(4, 50);
    t.set(5, 200);
    s.lattice.copy_from(builtin_lattice(0));
    s.lattice.reset_layers(1);
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    fs_set_waller(waller_cl());
    analysis_parameter_table() = Param_cl();
  }
  // 1 / cell volume with the recipe's own stack height.
  double density() const {
    reticolo l = s.lattice;
    l.accumulate_z();
    const double h = l.y_factor() != 0 ? l.y_factor() : 1.0;
    return 1.0 / (a0 * l.a_x * a0 * l.a_y * a0 * l.a_z * h);
  }
  static void cross(int z, double& sig, double& tot) { tds_cross_section_detector(z, sig, tot); }
  Sample_cl1 s;
};

}  // namespace

TEST_F(CalcC, ThinCellsAddCrossSectionsAndThickCellsSaturate) {
  s.set_cell_text("Ga As Ga As ", 0);
  double ga = 0, ga_t = 0, as = 0, as_t = 0;
  cross(31, ga, ga_t);
  cross(33, as, as_t);
  ASSERT_GT(ga, 0);
  // Thin: every electron scattered once, I = t sum(sigma) / V.
  const double thin = calc_c(s, 1, 0);
  EXPECT_NEAR(thin, density() * 2 * (ga + as), 2e-3 * thin);
  // A thickness that is no whole number of A is taken as it is (0.5 A was taken as 0).
  const double half = calc_c(s, 0.5, 0);
  EXPECT_NEAR(half, 0.5 * density() * 2 * (ga + as), 2e-3 * half);
  // Thick: each site gives sigma over its total cross section.
  const double thick = calc_c(s, 100000000, 0);
  EXPECT_NEAR(thick, 2 * (ga / ga_t + as / as_t), 1e-4 * thick);
}

TEST_F(CalcC, EmptySitesCountNothing) {
  s.set_cell_text("Ga As xx xx ", 0);
  double ga = 0, ga_t = 0, as = 0, as_t = 0;
  cross(31, ga, ga_t);
  cross(33, as, as_t);
  const double thick = calc_c(s, 100000000, 0);
  ASSERT_TRUE(std::isfinite(thick));
  EXPECT_NEAR(thick, ga / ga_t + as / as_t, 1e-4 * thick);
}
