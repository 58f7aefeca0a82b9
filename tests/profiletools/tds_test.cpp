// SPDX-License-Identifier: GPL-3.0-or-later
// Thermal-diffuse cross sections of gold against integrals computed independently (scipy), their
// limits (no displacement, an annulus enclosing the grid) and a missing scattering table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/scattering.h"
#include "image/immagini.h"
#include "profiletools/profile_analysis.h"
#include "profiletools/tds.h"
#include "simulation/param_cl.h"
#include "sample/fs_conversion.h"
#include "simulation/waller_cl.h"

namespace {

class TdsCrossSection : public testing::Test {
 protected:
  void SetUp() override {
    waller_cl w;
    w.read((std::string(MARVITEL_SOURCE_DIR) + "/data/waller_std.dat").c_str());
    fs_set_waller(w);
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    out = testing::internal::GetCapturedStdout();
    fs_set_waller(waller_cl());
  }
  std::string out;
};

// Gold at 200 kV, u = 0.088614 A: (gamma lambda)^2 times the integral of fe(q)^2 (1 - exp(-B q^2 / 2))
// over the annulus 50..200 mrad (theta = lambda q) and over the whole plane, with B = 8 pi^2 u^2 and
// the Kirkland parameters of data/kirkland_params.json (scipy quad in polar coordinates, converged
// to 1e-10).
constexpr double kGoldBand = 2.61457e-2, kGoldTotal = 5.74226e-2;

}  // namespace

TEST_F(TdsCrossSection, GoldBetween50And200Mrad) {
  EXPECT_NEAR(dw_of_z(79), 0.088614, 1e-9);
  const double det[3] = {0.0, 50.0, 200.0};
  double sa = 0, st = 0;
  EXPECT_EQ(tds_cross_section(79, sa, st, det), 0);
  EXPECT_NEAR(sa, kGoldBand, 1e-4 * kGoldBand);
  EXPECT_NEAR(st, kGoldTotal, 1e-4 * kGoldTotal);
}

// An image's cross-section correction (Image > statistics, "I med corrected"): slots 31 and 32 are
// the detector's angles in radians, 0.05 and 0.2, and the band limit (1 / slot 8) x slot 19 x 2/3 is
// set to 0.1 rad. The factor is sigma(50..200 mrad) / sigma(50..100 mrad) of Ga (u = 0.090032 A) at
// 200 kV: 1.367768 by Simpson's rule on the Kirkland parameters of data/kirkland_params.json
// (integrand 2 pi q fe(q)^2 (1 - exp(-B q^2 / 2)), B = 8 pi^2 u^2, q = theta / lambda).
TEST_F(TdsCrossSection, ImageCorrectionTakesItsAnglesInRadians) {
  EXPECT_NEAR(dw_of_z(31), 0.090032, 1e-9);
  install_tds_cross_section_hook();
  analysis_parameter_table().set(18, 200.0f);
  const float lambda = 0.0250793f;
  immagini img;
  img.set_param(lambda, 19);
  img.set_param(static_cast<float>(lambda * 2.0 / 3.0 / 0.1), 8);
  img.set_param(0.05f, 31);
  img.set_param(0.2f, 32);
  EXPECT_NEAR(img.xsect_correction(), 1.367768, 1e-3);
  set_tds_cross_section_hook(nullptr);
}

// The same correction through Image > statistics with fparams.dat only in the suite folder (DOZERU),
// not in the working folder: "I med corrected" is the mean times 1.367768 (Simpson, as above).
TEST_F(TdsCrossSection, StatisticsFindTheTableInTheSuiteFolder) {
  ASSERT_FALSE(std::filesystem::exists("fparams.dat"));
  unload_fe_table();
  install_tds_cross_section_hook();
  analysis_parameter_table().set(18, 200.0f);
  const float lambda = 0.0250793f;
  immagini img(4, 4, 1);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) img.re[i][j] = 2.0f;
  img.roi_full();
  img.set_zoom(1.0);
  img.set_param(lambda, 19);
  img.set_param(static_cast<float>(lambda * 2.0 / 3.0 / 0.1), 8);
  img.set_param(0.05f, 31);
  img.set_param(0.2f, 32);
  float st[8];
  img.statistics(st, 1);
  EXPECT_NEAR(img.get_param(26), 1.367768, 1e-3);
  set_tds_cross_section_hook(nullptr);
}

TEST_F(TdsCrossSection, TheTablesHighTensionSetsWavelengthAndRelativisticFactor) {
  // With the detector angles scaled by the wavelength (the same annulus in 1/A) both cross sections
  // go as (gamma lambda)^2, from the 200 kV values.
  auto gamma_lambda = [](double kv) {
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = kv * 1e3, gamma = 1 + e * V / (m * c * c);
    return gamma * h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
  };
  auto lambda = [&](double kv) { return gamma_lambda(kv) / (1 + kv / 510.99895); };
  Param_cl& table = analysis_parameter_table();
  for (double kv : {100.0, 300.0}) {
    SCOPED_TRACE(kv);
    table.set(18, static_cast<float>(kv));
    const double scale = lambda(kv) / lambda(200.0);
    const double det[3] = {0.0, 50.0 * scale, 200.0 * scale};
    double sa = 0, st = 0;
    const int rc = tds_cross_section(79, sa, st, det);
    table.set(18, 200.0f);
    ASSERT_EQ(rc, 0);
    const double ratio = std::pow(gamma_lambda(kv) / gamma_lambda(200.0), 2);
    EXPECT_NEAR(sa, kGoldBand * ratio, 1e-4 * kGoldBand * ratio);
    EXPECT_NEAR(st, kGoldTotal * ratio, 1e-4 * kGoldTotal * ratio);
  }
  // A table without a beam energy gives no cross section.
  table.set(18, 0.0f);
  double sa = 1, st = 1;
  const double det[3] = {0.0, 50.0, 200.0};
  const int rc = tds_cross_section(79, sa, st, det);
  table.set(18, 200.0f);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(sa, 0.0);
  EXPECT_EQ(st, 0.0);
}

TEST_F(TdsCrossSection, NoDisplacementGivesNothingAndAWideAnnulusGivesTheTotal) {
  waller_cl w;
  w.set(0.0, 79);
  fs_set_waller(w);
  const double det[3] = {0.0, 50.0, 200.0};
  double sa = 1, st = 1;
  EXPECT_EQ(tds_cross_section(79, sa, st, det), 0);
  EXPECT_EQ(sa, 0.0);
  EXPECT_EQ(st, 0.0);

  fs_set_waller(waller_cl());
  const double all[3] = {0.0, 0.0, 1e6};
  EXPECT_EQ(tds_cross_section(79, sa, st, all), 0);
  EXPECT_GT(st, 0.0);
  EXPECT_EQ(sa, st);
}

// High-angle annuli at 300 kV reach past 8 1/A (300 mrad is 15.2 1/A): counted in full, as the
// converged scipy integrals (u = 0.0769 A for Si, 0.0886 A for Au) give them. An atomic number
// outside 1..103 is no element and gives no cross section.
TEST_F(TdsCrossSection, HighAngleAnnuliAreCountedInFull) {
  waller_cl w;
  w.set(0.0769, 14);
  w.set(0.0886, 79);
  fs_set_waller(w);
  Param_cl& table = analysis_parameter_table();
  table.set(18, 300.0f);
  struct row {
    int z;
    double inner, outer, band, total;
  } rows[] = {{14, 100, 300, 1.72078e-4, 2.07892e-3},
              {79, 100, 300, 4.88326e-3, 4.60331e-2},
              {14, 70, 250, 3.42683e-4, 2.07892e-3},
              {79, 70, 250, 9.29470e-3, 4.60331e-2}};
  for (const row& r : rows) {
    const double det[3] = {0.0, r.inner, r.outer};
    double sa = 0, st = 0;
    ASSERT_EQ(tds_cross_section(r.z, sa, st, det), 0);
    EXPECT_NEAR(sa, r.band, 1e-4 * r.band) << r.z << " " << r.inner;
    EXPECT_NEAR(st, r.total, 1e-4 * r.total) << r.z << " " << r.inner;
  }
  for (int z : {0, -1, 104}) {
    const double det[3] = {0.0, 50.0, 200.0};
    double sa = 7, st = 7;
    EXPECT_EQ(tds_cross_section(z, sa, st, det), -1) << z;
    EXPECT_EQ(sa, 0.0);
    EXPECT_EQ(st, 0.0);
  }
  table.set(18, 200.0f);
}

TEST_F(TdsCrossSection, MissingScatteringTableIsReportedNotShownAsACrossSection) {
  const char* dozeru = std::getenv("DOZERU");
  const std::string saved = dozeru ? dozeru : "";
  unsetenv("DOZERU");
  unload_fe_table();
  const double det[3] = {0.0, 50.0, 200.0};
  double sa = 1, st = 1;
  const int rc = tds_cross_section(79, sa, st, det);
  if (!saved.empty()) setenv("DOZERU", saved.c_str(), 1);
  unload_fe_table();
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(sa, 0.0);
  EXPECT_EQ(st, 0.0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("no scattering factors for Z=79"), std::string::npos) << text;
  testing::internal::CaptureStdout();
}
