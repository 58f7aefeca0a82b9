// SPDX-License-Identifier: GPL-3.0-or-later
// The astigmatic focal-series pair and its fit against series made outside the program: the
// transfer of the probe intensity at 0.306 1/A for known defocus, two-fold astigmatism and focus
// spread, and the inputs the fit refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/slice_numerics.h"
#include "profiletools/profile_analysis.h"
#include "tests/profiletools/workbench_fixture.h"

namespace {

// numpy (FFT of the probe intensity): the probe wave A(k) on a 256 x 256 grid of frequencies
// m / L (L = float32(25 / float32(0.306)) A, m = i or i - 256 above 128), inside 11.9 mrad at
// 200 keV (lambda = 12.3984244 / sqrt(E (E + 1021.99812))), A = exp(-pi^2/2 lambda^2 spread^2 k^4)
// exp(-i 2 pi / lambda W) with W = -df t^2/2 + A2 t^2/2 sin 2(phi - 30 deg) + Cs t^4/4, t = lambda k,
// Cs 0.5 mm, A2 = 40 A, spread 20 A; I = |ifft2(A)|^2, value |fft2(I)[25, 0]|^2 / |fft2(I)[0, 0]|^2.
// Series 1 at df = -200 + 40 i (i = 0 .. 30); series 2 the same with the angle turned to 30 + 71 deg.
const double kSeries1[31] = {
    2.5408772666e-03, 3.8242264523e-03, 4.7666884677e-03, 5.5584960883e-03,
    6.9492483793e-03, 1.0309908171e-02, 1.8021988155e-02, 3.3717508473e-02,
    6.1120574308e-02, 1.0087817095e-01, 1.4696048333e-01, 1.8605005178e-01,
    2.0236942496e-01, 1.8637238620e-01, 1.4168123926e-01, 8.4593342225e-02,
    3.5420111966e-02, 7.2498505280e-03, 3.2616121138e-06, 3.6007947176e-03,
    6.9604618440e-03, 5.4420524835e-03, 1.5707000644e-03, 3.5476346135e-05,
    2.4000110268e-03, 6.0797518402e-03, 7.4857289803e-03, 5.5419925909e-03,
    2.2213582392e-03, 1.8197858655e-04, 2.8402683736e-04,
};
const double kSeries2[31] = {
    8.9654201330e-04, 2.1115804027e-03, 3.4260919068e-03, 4.4555837787e-03,
    5.2324103674e-03, 6.3332309466e-03, 8.8848458978e-03, 1.4828971355e-02,
    2.7246730327e-02, 4.9685250069e-02, 8.3618520587e-02, 1.2497672716e-01,
    1.6270814295e-01, 1.8216101506e-01, 1.7277649266e-01, 1.3541810324e-01,
    8.3556378754e-02, 3.6351313035e-02, 7.8687982802e-03, 6.1594712874e-08,
    3.9357846138e-03, 8.3468390865e-03, 7.4437820068e-03, 3.0014929925e-03,
    8.4478000811e-05, 1.3309357582e-03, 4.9022009692e-03, 7.0284642128e-03,
    5.8444740086e-03, 2.7229240455e-03, 3.7653235070e-04,
};

// The measured series: x the nominal defocus reading (1000 + 40 i A), y the values above.
profili measured(const double* y, int n = 31) {
  profili p;
  for (int i = 0; i < n; ++i) p.add_point(1000.0 + 40.0 * i, y[i]);
  return p;
}

class AstigFit : public ::testing::Test {
 protected:
  void SetUp() override {
    Param_cl& t = analysis_parameter_table();
    saved_ = t;
    for (int slot : {1, 8, 11, 12, 13, 14, 15, 16, 17, 20, 27, 28, 30, 31, 32, 33, 39, 105}) t.set(slot, 0);
    for (int slot = 70; slot <= 85; ++slot) t.set(slot, 0);
    t.set(8, 0.5f);
    t.set(6, 11.9f);
    t.set(18, 200);
    t.set(54, 256);
    t.set(55, 256);
    // Free: first defocus, astigmatism, its angle, spread.
    const int flags[9] = {1, 1, 1, 1, 0, 0, 0, 0, 0};
    set_free_parameters(flags, 9);
  }
  void TearDown() override { analysis_parameter_table() = saved_; }
  Param_cl saved_;
};

}  // namespace

TEST_F(AstigFit, SeriesPairIsTheTransformOfTheProbeIntensity) {
  const double v[10] = {0, -200, 40, 30, 20, 0, 0, 0, 0, 0};
  profili s1, s2;
  astig_focal_series_pair(v, measured(kSeries1), s1, s2, 71, 0.306f);
  ASSERT_EQ(s1.get_len(), 31);
  ASSERT_EQ(s2.get_len(), 31);
  for (int i = 0; i < 31; ++i) {
    EXPECT_DOUBLE_EQ(s1.get_x(i), -200 + 40.0 * i);
    EXPECT_NEAR(s1.get_y(i), kSeries1[i], 1e-5 * 0.2024) << i;
    EXPECT_NEAR(s2.get_y(i), kSeries2[i], 1e-5 * 0.2024) << i;
  }
  // The table holds the last point's optics, the second series' angle.
  EXPECT_FLOAT_EQ(analysis_parameter_table().get(1), 1000.0f);
  EXPECT_FLOAT_EQ(analysis_parameter_table().get(15), 101.0f);
}

// The series reads every optic the probe builder reads: with three-fold astigmatism, coma, an
// inner aperture, a shifted aperture, a spread and a vortex, each point is still the transform of
// the intensity of the probe that probe2d_mtf builds and transforms at that defocus.
TEST_F(AstigFit, SeriesPairFollowsTheTwoDimensionalProbe) {
  Param_cl& t = analysis_parameter_table();
  t.set(54, 128);
  t.set(55, 128);
  t.set(11, 3.0f);
  t.set(32, 0.02f);
  t.set(33, -0.01f);
  t.set(39, 5.0f);
  t.set(105, 1.0f);
  const double v[10] = {0, -100, -25, 70, 15, 60, 20, 300, 40, 0};
  profili e;
  for (int i = 0; i < 6; ++i) e.add_point(5.0 + 70.0 * i, 1.0);
  profili s1, s2;
  astig_focal_series_pair(v, e, s1, s2, 71, 0.306f);
  ASSERT_EQ(s1.get_len(), 6);
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const double df = -100 + 70.0 * i;
    t.set(1, static_cast<float>(df));
    t.set(14, 25.0f);
    t.set(15, 70.0f);
    t.set(20, 15.0f);
    t.set(16, 60.0f);
    t.set(17, 20.0f);
    t.set(27, 300.0f);
    t.set(28, 40.0f);
    const double m1 = probe2d_mtf(0.306f);
    // Negative two-fold astigmatism turns back; the positive three-fold and coma turn on.
    t.set(15, 70.0f - 71);
    t.set(17, 20.0f + 71);
    t.set(28, 40.0f + 71);
    const double m2 = probe2d_mtf(0.306f);
    EXPECT_NEAR(s1.get_y(i), m1, 1e-4 * m1);
    EXPECT_NEAR(s2.get_y(i), m2, 1e-4 * m2);
  }
  ::testing::internal::GetCapturedStdout();
}

TEST_F(AstigFit, FitRecoversFocusAstigmatismAndSpread) {
  // From the dialog's kind of start: the first defocus 30 A off, the astigmatism 10 A off, the
  // angle at 45 degrees and the spread at 5 A.
  double v[10] = {0, -170, 30, 45, 5, 0, 0, 0, 0, 0};
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(fit_focus_astig(measured(kSeries1), measured(kSeries2), v), 0);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(v[1], -200, 1.0);
  EXPECT_NEAR(v[2], 40, 1.0);
  EXPECT_NEAR(std::remainder(v[3] - 30, 180), 0, 1.0);
  EXPECT_NEAR(std::fabs(v[4]), 20, 2.0);
  for (int e = 5; e <= 8; ++e) EXPECT_EQ(v[e], 0) << e;  // fixed entries stay
  // A few lines per iteration, not one per trial.
  int lines = 0;
  for (char c : console) lines += c == '\n';
  EXPECT_LE(lines, 310) << console.substr(0, 2000);
  EXPECT_NE(console.find("fitting with 4 parameters"), std::string::npos);
}

TEST_F(AstigFit, FitRefusesWhatItCannotUseAndChangesNothing) {
  struct refusal_case {
    const char* what;
    profili e1, e2;
    int slot;
    float value;
    const char* said;
  };
  profili three = measured(kSeries1, 3);
  profili not_finite = measured(kSeries1);
  not_finite.set_y(4, std::nan(""));
  profili shifted;
  for (int i = 0; i < 31; ++i) shifted.add_point(1020.0 + 40.0 * i, kSeries2[i]);
  profili one_defocus;
  for (int i = 0; i < 31; ++i) one_defocus.add_point(1000.0, kSeries1[i]);
  profili dark;
  for (int i = 0; i < 31; ++i) dark.add_point(1000.0 + 40.0 * i, -kSeries1[i]);
  const profili a = measured(kSeries1), b = measured(kSeries2);
  const std::vector<refusal_case> cases = {
      {"three points for four parameters", three, b, 0, 0, "needs at least 4"},
      {"a value that is not a number", not_finite, b, 0, 0, "point 4"},
      {"series 2 at other defoci", a, shifted, 0, 0, "must share their defoci"},
      {"every point at one defocus", one_defocus, one_defocus, 0, 0, "same defocus"},
      {"no positive value", dark, b, 0, 0, "positive maximum"},
      {"no aperture", a, b, 6, 0.0f, "slot 6"},
      {"inner aperture past the outer one", a, b, 11, 12.0f, "slot 11"},
      {"an aperture too small to transfer 0.306 1/A", a, b, 6, 3.0f, "transfers nothing"},
      {"a probe grid without pixel 25", a, b, 54, 32.0f, "slots 54, 55"},
      {"a probe grid too large for memory", a, b, 54, 65536.0f, "slots 54, 55"},
      {"no beam energy", a, b, 18, 0.0f, "slot 18"},
  };
  Param_cl& t = analysis_parameter_table();
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    const Param_cl before = t;
    if (c.slot > 0) t.set(c.slot, c.value);
    const Param_cl set = t;
    double v[10] = {0, -170, 30, 45, 5, 0, 0, 0, 0, 0};
    const double start[10] = {0, -170, 30, 45, 5, 0, 0, 0, 0, 0};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fit_focus_astig(c.e1, c.e2, v), -1);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find(c.said), std::string::npos) << console;
    EXPECT_NE(console.find("nothing was fitted"), std::string::npos) << console;
    for (int e = 0; e < 10; ++e) EXPECT_EQ(v[e], start[e]) << e;
    for (int k = 0; k < Param_cl::n_slots; ++k) ASSERT_EQ(t.get(k), set.get(k)) << "slot " << k;
    t = before;
  }
}

namespace {

// The command on the workbench, with the optics of the series above in the main table.
class AstigFitCommand : public workbench_test::Workbench {
 protected:
  void SetUp() override {
    Workbench::SetUp();
    w = open();
    Param_cl& t = main->param_table;
    t.set(8, 0.5f);
    t.set(39, 0);  // no C5
    t.set(6, 11.9f);
    t.set(18, 200);
    t.set(54, 64);
  }
  std::string click() {
    ui::MenuItem* m = w->MainMenu1->find_item("fitfocusastig1");
    EXPECT_NE(m, nullptr);
    ::testing::internal::CaptureStdout();
    if (m) m->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  Tprofchooser* w = nullptr;
};

}  // namespace

TEST_F(AstigFitCommand, FindsTheFocusOfTheSeries) {
  put(measured(kSeries1));
  put(measured(kSeries2));
  w->arg1 = 0;
  w->arg2 = 1;
  answer({"0.306", "-170", "30"});
  const std::string console = click();
  ASSERT_EQ(count(), 6) << console.substr(0, 2000);
  const auto& lines = w->notem->Lines();
  ASSERT_GE(lines.Count(), 4);
  const int n = lines.Count();
  const std::string foc = lines[n - 4], astig = lines[n - 3], teta = lines[n - 2], spread = lines[n - 1];
  ASSERT_EQ(foc.rfind("first foc=", 0), 0u) << foc;
  EXPECT_NEAR(std::atof(foc.c_str() + 10), -200, 1.0) << foc;
  EXPECT_NEAR(std::atof(astig.c_str() + 6), 40, 1.0) << astig;
  EXPECT_NEAR(std::remainder(std::atof(teta.c_str() + 5) - 30, 180), 0, 1.0) << teta;
  EXPECT_NEAR(std::fabs(std::atof(spread.c_str() + 11)), 20, 2.0) << spread;
  // The fitted series and the data shifted onto the fitted defoci.
  EXPECT_DOUBLE_EQ(at(4).get_x(0), at(2).get_x(0));
  EXPECT_NEAR(at(4).get_x(0), -200, 1.0);
  int console_lines = 0;
  for (char c : console) console_lines += c == '\n';
  EXPECT_LE(console_lines, 320);
}

TEST_F(AstigFitCommand, RefusalAddsAndChangesNothing) {
  profili shifted;
  for (int i = 0; i < 31; ++i) shifted.add_point(1020.0 + 40.0 * i, kSeries2[i]);
  put(measured(kSeries1));
  put(shifted);
  w->arg1 = 0;
  w->arg2 = 1;
  const Param_cl before = main->param_table;
  int flags[9];
  for (int k = 0; k < 9; ++k) flags[k] = w->fit_flags[k];
  answer({"0.306", "-170", "30"});
  marvitel::testing::respond_message(ui::mrOk, "must share their defoci");
  click();
  EXPECT_EQ(count(), 2);
  for (int k = 0; k < Param_cl::n_slots; ++k) ASSERT_EQ(main->param_table.get(k), before.get(k)) << "slot " << k;
  for (int k = 0; k < 9; ++k) EXPECT_EQ(w->fit_flags[k], flags[k]) << k;
}
