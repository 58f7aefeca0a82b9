// SPDX-License-Identifier: GPL-3.0-or-later
// CTF trial and refinement against a diffractogram made at a known defocus.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "profile/profili.h"
#include "foundation/slice_numerics.h"
#include "profiletools/ctf_refine.h"
#include "profiletools/profile_analysis.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"

namespace {

class CtfFit : public testing::Test {
 protected:
  void SetUp() override {
    Param_cl& t = analysis_parameter_table();
    t = Param_cl();
    for (int slot : {1, 14, 15, 16, 20, 27, 32, 33, 39, 70, 72, 74, 76, 78, 105, 12, 13, 30, 31}) t.set(slot, 0);
    t.set(8, 1.2f);   // Cs, mm
    t.set(18, 200);   // kV
    t.set(11, 0);
    t.set(6, 20);
    t.set(22, 20);    // objective aperture, mrad
    t.set(52, 128);   // 256 samples over 128 A: 2 1/A across the diffractogram
    t.set(53, 128);
    t.set(54, 256);
    t.set(55, 256);
    t.set(1, 700);
    // The diffractogram of a 700 A defocus as a transform gives it: zero frequency at element
    // (0, 0), |sin chi + 0.3 cos chi| with chi = pi lambda k^2 (Cs lambda^2 k^2 / 2 - df) (closed
    // form, the lens sign of the transfer images) inside the 20 mrad aperture.
    const double lambda = wavelength(200), cs = 1.2e7, kobj = 0.020 / lambda;
    diffractogram = std::make_unique<immagini>(256, 256, 1);
    for (int i = 0; i < 256; i++)
      for (int j = 0; j < 256; j++) {
        const double kx = (i < 128 ? i : i - 256) / 128.0, ky = (j < 128 ? j : j - 256) / 128.0;
        const double k2 = kx * kx + ky * ky;
        const double chi = M_PI * lambda * k2 * (0.5 * cs * lambda * lambda * k2 - 700);
        diffractogram->re[i][j] = k2 > kobj * kobj ? 0.0f : static_cast<float>(std::fabs(std::sin(chi) + 0.3 * std::cos(chi)));
      }
    diffractogram->set_size(2.0, 2.0);  // 256 samples over 128 A
    profile_analysis_state().ctf_normalise = 0;
  }
  void TearDown() override { analysis_parameter_table() = Param_cl(); }
  std::unique_ptr<immagini> diffractogram;
};

}  // namespace

TEST_F(CtfFit, TrialIsLowestAtTheDefocusOfTheDiffractogram) {
  Param_cl& t = analysis_parameter_table();
  t.set(52, 50);  // the trial takes the sampling from the diffractogram
  const float range[3] = {600, 800, 10};
  testing::internal::CaptureStdout();
  const profili c = try_ctf(*diffractogram, 0, range);
  testing::internal::GetCapturedStdout();
  // 600, 610, ... 800: both ends tried.
  ASSERT_EQ(c.get_len(), 21);
  EXPECT_FLOAT_EQ(c.get_x(20), 800.0f);
  int best = 0;
  for (int i = 1; i < c.get_len(); ++i)
    if (c.get_y(i) < c.get_y(best)) best = i;
  EXPECT_LE(std::fabs(c.get_x(best) - 700), 10.0) << c.get_x(best);
  EXPECT_FLOAT_EQ(t.get(1), 700.0f);  // the table's own defocus, not a trial's
  EXPECT_FLOAT_EQ(t.get(52), 128.0f);
  EXPECT_FLOAT_EQ(t.get(54), 256.0f);
}

TEST_F(CtfFit, AnEmptyRangeStillCopiesTheTrialTable) {
  Param_cl& t = analysis_parameter_table();
  t.set(52, 50);
  for (float step : {10.0f, 0.0f, -10.0f}) {
    const float range[3] = {800, 600, step};
    testing::internal::CaptureStdout();
    const profili c = try_ctf(*diffractogram, 0, range);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.get_len(), 0);
    EXPECT_FLOAT_EQ(t.get(52), 128.0f);
  }
  const float stuck[3] = {600, 800, 0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(try_ctf(*diffractogram, 0, stuck).get_len(), 0);
  testing::internal::GetCapturedStdout();
}

TEST_F(CtfFit, RefinementMovesTheDefocusToTheDiffractogramsOwn) {
  Param_cl& t = analysis_parameter_table();
  t.set(1, 670);
  testing::internal::CaptureStdout();
  refine_ctf(*diffractogram, 1, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(t.get(1), 700.0f, 5.0f);
  EXPECT_FLOAT_EQ(t.get(52), 128.0f);
  EXPECT_EQ(profile_analysis_state().ctf_parameter_count, 1);
  EXPECT_GT(profile_analysis_state().ctf_trials, 0);
  // A defocus beyond 10000 A is a bad trial.
  double v[4] = {0, 20000, 0, 0};
  EXPECT_EQ(ctf_merit(v), 1.0);
}
