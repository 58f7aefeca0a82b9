// SPDX-License-Identifier: GPL-3.0-or-later
// Gain models of a counting detector: the unsaturated diagonal, saturation, and the gain taken
// from the mean and noise of a Poisson image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "profile/profili.h"
#include "profiletools/gain_curves.h"

TEST(GainCurveModel, UnitGainWithoutSaturationLiesOnTheDiagonal) {
  profili r;
  gain_curve_model(r, 1, 0, 1, 1000, 0, 10);
  EXPECT_STREQ(r.name_text(), "gain cal");
  // Means 0.002, 0.102, ... 9.902, far below saturation: the mean count is the mean dose.
  ASSERT_EQ(r.get_len(), 100);
  EXPECT_NEAR(r.get_x(0), 0.002, 1e-9);
  // The probabilities take the mean in single precision.
  for (int i = 0; i < r.get_len(); ++i) EXPECT_NEAR(r.get_y(i), r.get_x(i), 1e-7 * r.get_x(i)) << i;
}

TEST(GainCurveModel, SaturatesAt255) {
  profili r;
  gain_curve_model(r, 1, 0, 1, 10, 0, 30);
  ASSERT_GT(r.get_len(), 10);
  EXPECT_NEAR(r.get_y(r.get_len() - 1), 255.0, 0.02 * 255);
  EXPECT_LT(r.get_y(0), 1.0);
}

TEST(GainCurve, GainAndElectronCountFromMeanAndNoise) {
  // Counts 2 n with n Poisson of mean 20, dwell time 0.2 (D = 1), no background:
  // electrons (mean / sigma)^2 = 20, gain sigma^2 / mean = 2.
  immagini im(256, 256, 1);
  std::mt19937 gen(11);
  std::poisson_distribution<int> electrons(20.0);
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) im.re[i][j] = 2.0f * electrons(gen);
  im.roi_full();
  im.set_param(0.2f, 30);
  profili r;
  testing::internal::CaptureStdout();
  gain_curve(r, im);
  const std::string out = testing::internal::GetCapturedStdout();
  double g = 0, b = -1, ne = 0;
  ASSERT_EQ(std::sscanf(out.substr(out.find("g =")).c_str(), "g =%lf  b=%lf", &g, &b), 2) << out;
  ASSERT_EQ(std::sscanf(out.substr(out.find("n electron =")).c_str(), "n electron =%lf", &ne), 1);
  EXPECT_NEAR(g, 2.0, 0.05);
  EXPECT_EQ(b, 0.0);
  EXPECT_NEAR(ne, 20.0, 0.5);
  EXPECT_STREQ(r.name_text(), "gain cal");
  EXPECT_GT(r.get_len(), 50);
}

TEST(GainCurve, NoNoiseTooLittleNoiseOrNoDwellTimeIsAMessage) {
  immagini flat(32, 32, 1);
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) flat.re[i][j] = 40;
  flat.roi_full();
  flat.set_param(0.2f, 30);
  profili r;
  r.add_point(1, 1);
  marvitel::testing::respond_message(ui::mrOk, "sigma 0");
  testing::internal::CaptureStdout();
  gain_curve(r, flat);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.get_len(), 0);
  flat.re[3][3] = 50;
  flat.set_param(0.0f, 30);
  marvitel::testing::respond_message(ui::mrOk, "dwell time");
  testing::internal::CaptureStdout();
  gain_curve(r, flat);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.get_len(), 0);
  // Noise far below one count per electron: the gain sigma^2 / mean is about 1e-6.
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) flat.re[i][j] = (i + j) % 2 ? 40.01f : 39.99f;
  flat.set_param(0.2f, 30);
  marvitel::testing::respond_message(ui::mrOk, "no usable gain");
  testing::internal::CaptureStdout();
  gain_curve(r, flat);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.get_len(), 0);
}
