// SPDX-License-Identifier: GPL-3.0-or-later
// Simulation menu of the workbench through its menu items: probe, chi and MTF curves, focal
// series, two-dimensional probe series, the focus fits, the CTF against defocus, and the refusal
// of sweeps that would never end.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "foundation/slice_numerics.h"
#include "mainwindow/option_block.h"
#include "profiletools/hankel.h"
#include "profiletools/profile_analysis.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

// The project's one wavelength at 200 keV (checked against scipy.constants below).
const double kLambda200 = wavelength(200);

// Relativistic electron wavelength (A) from scipy.constants: h c = 12.3984198 keV A, m c^2 =
// 510.99895 keV.
double electron_wavelength(double kev) { return 12.3984198 / std::sqrt(kev * (kev + 2 * 510.99895)); }

// Transfer of the probe intensity at spatial frequency q (1/A): the overlap of the aperture with
// itself shifted by q, each point weighted by exp(i (chi(k) - chi(k + q))), summed on a square grid
// of N x N cells across the aperture (Cs in A, defocus in A, aperture in mrad).
double aperture_overlap(double q, double cs, double defocus, double kev, double aperture_mrad) {
  const double lambda = electron_wavelength(kev), kmax = aperture_mrad * 1e-3 / lambda;
  auto chi = [&](double k2) { return M_PI * lambda * k2 * (0.5 * cs * lambda * lambda * k2 - defocus); };
  const int N = 300;
  const double h = 2 * kmax / N;
  std::complex<double> s = 0;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      const double kx = -kmax + (i + 0.5) * h, ky = -kmax + (j + 0.5) * h;
      const double k2 = kx * kx + ky * ky, k2q = (kx + q) * (kx + q) + ky * ky;
      if (k2 <= kmax * kmax && k2q <= kmax * kmax) s += std::exp(std::complex<double>(0, chi(k2) - chi(k2q)));
    }
  return std::abs(s) * h * h;
}

class Simulation : public Workbench {
 protected:
  void SetUp() override {
    Workbench::SetUp();
    w = open();
    Param_cl& t = main->param_table;
    t.set(8, 1.2f);
    t.set(18, 200);
    t.set(6, 10);
    t.set(54, 64);  // small two-dimensional probes keep the series quick
    t.set(55, 64);
  }
  // Clicks a Simulation menu item with its console captured.
  std::string click(const char* item) {
    ui::MenuItem* m = w->MainMenu1->find_item(item);
    EXPECT_NE(m, nullptr) << item;
    if (!m) return "";
    ::testing::internal::CaptureStdout();
    m->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  Tprofchooser* w = nullptr;
};

}  // namespace

TEST_F(Simulation, MenuHoldsEveryEntryWithItsCaption) {
  const std::vector<std::pair<const char*, const char*>> items = {
      {"Simulation1", "Simulation"}, {"simprobe1", "probe"}, {"probe1", "probe"}, {"mtf1", "mtf"},
      {"chi1", "chi"}, {"mtfold1", "mtf_old"}, {"chiseries1", "chi_series"}, {"mtfspecial1", "mtf_special"},
      {"probespecial1", "probe_special"}, {"simserie1", "serie"}, {"probeserie1", "probe_serie"},
      {"focalserie1", "TF vs focus"}, {"focalkserie1", "TF_vs_focus|k"}, {"TFvsfocusapex1", "TF_vs_focus|apex"},
      {"simprobe2d1", "probe_2d"}, {"mtf2", "mtf_vs foc"}, {"mtfvsdefastigteta1", "mtf_vs_def_astig teta"},
      {"mtfvsdefapshift1", "mtf_vs_def_apshift"}, {"mtfvsdefsprd1", "mtf_vs_def_sprd"},
      {"mtfvscoma1", "mtf_vs_coma"}, {"mtfvs3fastig1", "mtf_vs_3fastig"}, {"mtfvstilt1", "mtf_vs_tetang"},
      {"mtfvstetang1", "mtf_vs_tlt"}, {"simfit1", "fit"}, {"fitfocus1", "fit_focus"},
      {"fitfocusastig1", "fit_focus_astig"}, {"simCTF1", "CTF"}, {"vsdef1", "vs def"}, {"C2vstilt1", "C2 vs tilt"}};
  for (const auto& [name, caption] : items) {
    ui::MenuItem* m = w->MainMenu1->find_item(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->Caption(), caption);
  }
  // "C2 vs tilt" does nothing: no question, no curve.
  click("C2vstilt1");
  EXPECT_EQ(count(), 0);
}

TEST_F(Simulation, ProbeGivesTwoHundredRadiiAndRefreshes) {
  answer({"0", "4"});
  click("probe1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  EXPECT_EQ(std::string(p.name_text()), "probe");
  EXPECT_EQ(std::string(p.get_x_label()), "r (A)");
  ASSERT_EQ(p.get_len(), 200);
  EXPECT_DOUBLE_EQ(p.get_x(0), 0.0);
  EXPECT_NEAR(p.get_x(199), 3.98, 1e-12);
  EXPECT_EQ(w->elenco->Count(), 1);
  // Cs 1.2 mm, 10 mrad, in focus: the centre is the brightest point.
  for (int i = 1; i < 200; ++i) EXPECT_LT(p.get_y(i), p.get_y(0));
}

TEST_F(Simulation, MtfWithoutCsIsTheApertureAutocorrelation) {
  // Cs 0, in focus, no spread: the transfer of the Airy probe's intensity is the overlap of two
  // discs, (2 / pi) (acos u - u sqrt(1 - u^2)) with u = k / (2 kmax).
  main->param_table.set(8, 0.0f);
  main->param_table.set(20, 0.0f);
  answer({"0", "1"});
  click("mtf1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  ASSERT_EQ(p.get_len(), 200);
  ASSERT_GT(p.get_y(0), 0.0);
  const double kmax = 10e-3 / kLambda200;
  for (int i : {10, 20, 40, 60, 100}) {
    const double u = p.get_x(i) / (2 * kmax);
    const double overlap = (2 / M_PI) * (std::acos(u) - u * std::sqrt(1 - u * u));
    EXPECT_NEAR(p.get_y(i) / p.get_y(0), overlap, 0.01) << p.get_x(i);
  }
}

// Near the cutoff 2 kmax the transfer of the Airy probe is small and sensitive to how the radial
// transform is summed. Cs 0, in focus, 300 kV, 12 mrad: the disc overlap
// (2 / pi) (acos u - u sqrt(1 - u^2)), u = k / (2 kmax), gives 0.1543 at 0.9 1/A, 0.0361 at 1.1.
TEST_F(Simulation, MtfNearTheCutoffIsTheDiscOverlap) {
  Param_cl& t = main->param_table;
  t.set(8, 0.0f);
  t.set(18, 300);
  t.set(6, 12);
  t.set(20, 0.0f);
  ui::MenuItem* item = item_by_captions(*w->MainMenu1, {"Simulation", "probe", "mtf"});
  ASSERT_NE(item, nullptr);
  answer({"0", "2"});  // k max 2: points every 0.01 1/A
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(item->user_click());
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  ASSERT_EQ(p.get_len(), 200);
  const double kmax = 12e-3 / electron_wavelength(300);
  for (int i : {30, 60, 90, 100, 110}) {
    const double u = p.get_x(i) / (2 * kmax);
    const double overlap = (2 / M_PI) * (std::acos(u) - u * std::sqrt(1 - u * u));
    EXPECT_NEAR(p.get_y(i) / p.get_y(0), overlap, i < 90 ? 0.01 : 0.002) << p.get_x(i);
  }
}

TEST_F(Simulation, ChiIsWrappedIntoHalfATurn) {
  main->param_table.set(8, 1.0f);
  answer({"0", "1"});
  const std::string console = click("chi1");
  EXPECT_NE(console.find("wav=0.025079 Cs=10000000.000000"), std::string::npos);
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  EXPECT_EQ(std::string(p.name_text()), "chi f=  0");
  ASSERT_EQ(p.get_len(), 200);  // k max / nr_set
  EXPECT_NEAR(p.get_x(100), 0.5, 1e-12);
  const double chi = 0.25 * (0.5 * 1e7 * std::pow(kLambda200, 3) * 0.25) * 3.1415927;
  EXPECT_NEAR(chi, 15.48632, 1e-4);  // scipy.constants wavelength
  EXPECT_NEAR(p.get_y(100), 2.91995, 1e-4);
  for (int i = 0; i < 200; ++i) EXPECT_LE(std::fabs(p.get_y(i)), 3.1415927);
}

TEST_F(Simulation, ChiSeriesNamesItsCurvesByDefocus) {
  answer({"100", "0.5"});
  click("chiseries1");
  ASSERT_EQ(count(), 11);
  for (int i = 0; i < 11; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "chi f=%3.0f", 100.0 * i);
    EXPECT_EQ(std::string(at(i).name_text()), name);
    EXPECT_EQ(at(i).get_len(), 200);
  }
  EXPECT_EQ(w->elenco->Count(), 11);
}

TEST_F(Simulation, TransferAgainstFocusIsTheMtfAtEachDefocus) {
  answer({"-300", "250", "50", "0.306"});
  click("focalserie1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  EXPECT_EQ(std::string(p.name_text()), "theorical focal serie");
  ASSERT_EQ(p.get_len(), 11);
  const int options[3] = {0, 0, 0};
  for (int i = 0; i < 11; ++i) {
    EXPECT_DOUBLE_EQ(p.get_x(i), -300.0 + 50 * i);
    const double record[6] = {main->param_table.get(8), -300.0 + 50 * i, 200, 10, 0, 0};
    EXPECT_DOUBLE_EQ(p.get_y(i), mtf_value_ext(0.306, record, options));
  }
  // "y*y" squares the values.
  answer({"-300", "-250", "50", "0.306"}, {1});
  click("focalserie1");
  ASSERT_EQ(last().get_len(), 1);
  EXPECT_NEAR(last().get_y(0), at(0).get_y(0) * at(0).get_y(0), 1e-12 * at(0).get_y(0));
}

TEST_F(Simulation, ApertureSeriesSweepsAFixedDefocusRange) {
  answer({"10", "12", "1", "0.306"});
  click("TFvsfocusapex1");
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(std::string(at(0).name_text()), "focal serie ap=10.00");
  EXPECT_EQ(std::string(at(1).name_text()), "focal serie ap=11.00");
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(at(c).get_len(), 60);
    EXPECT_DOUBLE_EQ(at(c).get_x(0), -1000);
    EXPECT_DOUBLE_EQ(at(c).get_x(59), 1950);
  }
}

TEST_F(Simulation, SweepsThatWouldNotEndAreRefused) {
  put(curve("a", 5, [](int i) { return 10.0 * i; }, [](double x) { return x; }));
  w->arg1 = 0;
  struct Case {
    const char* item;
    std::vector<std::string> answers;
  };
  const std::vector<Case> cases = {
      {"probeserie1", {"0", "100", "0", "4"}},        {"focalserie1", {"-300", "200", "-50", "0.306"}},
      {"focalkserie1", {"0", "100", "0", "0.5"}},      {"TFvsfocusapex1", {"10", "12", "0", "0.3"}},
      {"chiseries1", {"-100", "1"}},                   {"mtf2", {"0.306", "0"}},
      {"mtfvsdefastigteta1", {"0.306", "100", "0"}},  {"mtfvsdefapshift1", {"0.306", "100", "-10", "0.1"}},
      {"mtfvsdefsprd1", {"0.306", "100", "0", "0.1"}}, {"mtfvscoma1", {"0.306", "-1", "10"}},
      {"mtfvs3fastig1", {"0.306", "100", "nan"}},      {"mtfvstilt1", {"0.306", "0", "1"}},
      {"mtfvstetang1", {"0.306", "-0.05", "1", "0"}},  {"focalserie1", {"0", "inf", "1", "0.306"}},
      {"vsdef1", {"0", "0", "0.3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    answer(c.answers);
    const bool finite = c.answers.size() < 3 || (c.answers[1] != "inf" && c.answers[2] != "nan");
    mt::respond_message(ui::mrOk, c.item == std::string("vsdef1") ? "other than 0"
                                  : finite                         ? "would not end"
                                                                   : "is not a finite number");
    click(c.item);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(mt::unused_answers(), "");
  }
}

TEST_F(Simulation, ProbeAndTransferQuestionsRefuseWhatTheyCannotUse) {
  struct Case {
    const char* item;
    std::vector<std::string> answers;
    const char* field;
  };
  const std::vector<Case> cases = {
      {"mtf2", {"0", "100"}, "freq.(A)"},        {"mtf2", {"abc", "100"}, "freq.(A)"},
      {"mtf2", {"-1", "100"}, "freq.(A)"},       {"mtf2", {"1e9", "100"}, "freq.(A)"},
      {"mtfvscoma1", {"0", "600", "90"}, "freq.(A)"},
      {"probe1", {"0", "0"}, "r max(A)"},        {"probe1", {"0", "-1"}, "r max(A)"},
      {"probe1", {"0", ""}, "r max(A)"},         {"probe1", {"0", "abc"}, "r max(A)"},
      {"probe1", {"abc", "4"}, "defocus(A)"},    {"mtf1", {"0", "0"}, "k max(A-1)"},
      {"mtf1", {"0", "abc"}, "k max(A-1)"},      {"mtf1", {"abc", "1"}, "defocus(A)"},
      {"probespecial1", {"0", "0", "0"}, "r max(A)"}, {"probeserie1", {"-100", "100", "100", "-2"}, "r max(A)"},
      {"mtfold1", {"0", "0"}, "k max(A-1)"},     {"mtfspecial1", {"0", "-1", "0.5"}, "k max(A-1)"},
  };
  Param_cl& t = main->param_table;
  t.set(52, 81.7f);
  t.set(53, 81.7f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.answers[0] + " " + c.answers[1]);
    answer(c.answers);
    mt::respond_message(ui::mrOk, std::string(c.field) + ": ");
    click(c.item);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(mt::unused_answers(), "");
  }
  // The probe extent slots of later simulations are left as they were.
  EXPECT_FLOAT_EQ(t.get(52), 81.7f);
  EXPECT_FLOAT_EQ(t.get(53), 81.7f);
}

TEST_F(Simulation, SpreadSeriesWithItsDefaultsGivesOneCurve) {
  answer({});
  click("mtfvsdefsprd1");
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  EXPECT_EQ(std::string(p.name_text()), "probe2d_vs_def spread=0.000000");
  ASSERT_EQ(p.get_len(), 12);
  EXPECT_DOUBLE_EQ(p.get_x(11), 1100);
  // Swept slots keep their last values.
  EXPECT_FLOAT_EQ(main->param_table.get(1), 1100);
  EXPECT_FLOAT_EQ(main->param_table.get(20), 0);
  EXPECT_FLOAT_EQ(main->param_table.get(52), 25 / 0.306f);
  EXPECT_EQ(w->elenco->Count(), 0);  // no refresh
}

TEST_F(Simulation, TiltCommandsRunEachOthersSweep) {
  answer({"0.306", "90", "1"});
  const std::string console = click("mtfvstilt1");  // caption "mtf_vs_tetang"
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(std::string(last().name_text()), "probe2d_vs_tilt_teta tilt=1.000000");
  ASSERT_EQ(last().get_len(), 4);
  EXPECT_DOUBLE_EQ(last().get_x(3), 270);
  EXPECT_NE(console.find("teta=90.000000 val is= "), std::string::npos);
  EXPECT_NEAR(main->param_table.get(32), std::cos(270 * 3.1415927 / 180), 1e-6);
  EXPECT_NEAR(main->param_table.get(33), -1, 1e-6);

  answer({"0.306", "0.5", "1", "90"});
  click("mtfvstetang1");  // caption "mtf_vs_tlt"
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(std::string(last().name_text()), "probe2d_vs_tilt teta=90.000000");
  ASSERT_EQ(last().get_len(), 4);
  EXPECT_DOUBLE_EQ(last().get_x(0), -1);
  EXPECT_DOUBLE_EQ(last().get_x(3), 0.5);
  EXPECT_NEAR(main->param_table.get(33), 0.5, 1e-6);
}

TEST_F(Simulation, FitFocusRecoversTheSeriesAndKeepsItsChoices) {
  // A measured series: the theoretical one at -300 A and 10 mrad, on a grid that starts at 1000.
  profili grid;
  for (int i = 0; i < 21; ++i) grid.add_point(1000 + 50.0 * i, 0);
  const double truth[6] = {0, 1.2, -300, 200, 10, 0.306};
  profili measured;
  theoretical_focal_series(measured, truth, grid);
  profili shifted;
  shifted.translate(measured, 1300, 0);  // x from 1000
  shifted.set_name("measured");
  put(shifted);
  w->arg1 = 0;
  main->param_table.set(6, 11);
  answer({"0.306", "-270"}, {0, 1, 0, 1, 0});
  click("fitfocus1");
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(std::string(at(1).name_text()).rfind("theorical focal serie", 0), 0u);
  EXPECT_NEAR(at(1).get_x(0), -300, 0.5);
  EXPECT_NEAR(at(2).get_x(0), -300, 0.5);  // the data shifted onto the fitted defocus
  double x_top, y_top;
  measured.find_max(x_top, y_top);
  EXPECT_DOUBLE_EQ(at(2).get_y(3), measured.get_y(3) / y_top);
  const auto& lines = w->notem->Lines();
  ASSERT_GE(lines.Count(), 6);
  const std::string foc = lines[lines.Count() - 4], ap = lines[lines.Count() - 3], fr = lines[lines.Count() - 2];
  // The misfit left: the series was made by the model itself, so 0 at the truth.
  const std::string misfit = lines[lines.Count() - 1];
  ASSERT_EQ(misfit.rfind("chi2=", 0), 0u) << misfit;
  EXPECT_LT(std::atof(misfit.c_str() + 5), 1e-4) << misfit;
  EXPECT_EQ(foc.rfind("first foc=-", 0), 0u);
  EXPECT_NEAR(std::atof(foc.c_str() + 10), -300, 0.5);
  EXPECT_EQ(ap.rfind("aperture=", 0), 0u);
  EXPECT_NEAR(std::atof(ap.c_str() + 9), 10, 0.02);
  EXPECT_EQ(fr, "freq=0.306 A-1");
  EXPECT_EQ(w->elenco->Count(), 3);

  // The next dialog shows the boxes as the last run left them.
  w->fit_flags[0] = 1;
  int shown[5] = {-1, -1, -1, -1, -1};
  mt::respond_modal<Tquest_form>("", [&shown](Tquest_form& q) { q.get_checks(shown); }, ui::mrCancel);
  click("fitfocus1");
  EXPECT_EQ(shown[0], 1);
  EXPECT_EQ(shown[1], 1);
  EXPECT_EQ(shown[2], 0);
  EXPECT_EQ(shown[3], 1);
  EXPECT_EQ(shown[4], 0);
  EXPECT_EQ(count(), 3);

  // With no box checked Powell has nothing to fit: it showed the start values as the result.
  answer({"0.306", "-270"}, {0, 0, 0, 0, 0});
  mt::respond_message(ui::mrOk, "no value is checked as free");
  click("fitfocus1");
  EXPECT_EQ(count(), 3);
}

// The correlation merits are smallest where the model has the data's shape: a measured series
// (the squared aperture overlap at 0.3 1/A of a 1.2 mm, 300 kV, 12 mrad probe, defocus -600 A +
// 100 A steps, any scale) fitted from -450 A and 11.8 mrad comes back to -600 A and 12 mrad. Eleven
// points keep the fits quick: every point is a full probe transform at each step of the search.
TEST_F(Simulation, CorrelationFocusFitsRecoverDefocusAndAperture) {
  profili measured;
  for (int i = 0; i < 11; ++i) {
    const double m = aperture_overlap(0.3, 1.2e7, -600 + 100.0 * i, 300, 12);
    measured.add_point(100.0 * i, 7 * m * m);
  }
  measured.set_name("measured");
  put(measured);
  Param_cl& t = main->param_table;
  t.set(8, 1.2f);
  t.set(18, 300);
  main->edit_options().fit_met_set = 0;
  // Half the default radial and reciprocal samples (200, 400): the sums still take the samples the
  // probe's extent needs, and no more.
  alloc_hankel_arrays(100, 200, 4);
  ui::MenuItem* item = item_by_captions(*w->MainMenu1, {"Simulation", "fit", "fit_focus"});
  ASSERT_NE(item, nullptr);
  for (int merit : {1, 2}) {  // "correlation", "chi sq * correl"
    main->edit_options().pot_set = merit;
    t.set(6, 11.8f);
    w->arg1 = 0;
    answer({"0.3", "-450"}, {0, 1, 0, 1, 0});
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(item->user_click());
    ::testing::internal::GetCapturedStdout();
    const auto& lines = w->notem->Lines();
    ASSERT_GE(lines.Count(), 3);
    const std::string foc = lines[lines.Count() - 4], ap = lines[lines.Count() - 3];
    ASSERT_EQ(foc.rfind("first foc=", 0), 0u) << foc;
    ASSERT_EQ(ap.rfind("aperture=", 0), 0u) << ap;
    EXPECT_NEAR(std::atof(foc.c_str() + 10), -600, 3) << merit;
    EXPECT_NEAR(std::atof(ap.c_str() + 9), 12, 0.05) << merit;
  }
}

TEST_F(Simulation, AstigmaticFitWithoutChiSquareOnlySetsFlags) {
  main->edit_options().pot_set = 1;
  put(curve("one", 3, [](int i) { return 200.0 + 100 * i; }, [](double x) { return x; }));
  put(curve("two", 3, [](int i) { return 200.0 + 100 * i; }, [](double x) { return 1000 - x; }));
  w->arg1 = 0;
  w->arg2 = 1;
  answer({"0.306", "500", "20"}, {-1, 1, 0});
  const std::string console = click("fitfocusastig1");
  EXPECT_NE(console.find("fitting with 6 parameters"), std::string::npos);
  ASSERT_EQ(count(), 6);
  EXPECT_EQ(std::string(at(2).name_text()), "teores 1");
  EXPECT_EQ(std::string(at(3).name_text()), "teores 2");
  EXPECT_EQ(std::string(at(4).name_text()), "fitres 1");
  EXPECT_EQ(std::string(at(5).name_text()), "fitres 2");
  EXPECT_DOUBLE_EQ(at(2).get_x(0), 500);
  EXPECT_DOUBLE_EQ(at(4).get_x(0), 500);  // shifted by first def - x0
  EXPECT_DOUBLE_EQ(at(4).get_y(2), 1.0);   // normalised
  const auto& lines = w->notem->Lines();
  ASSERT_GE(lines.Count(), 5);
  const int n = lines.Count();
  EXPECT_EQ(lines[n - 5], "first foc=500.000 A");
  EXPECT_EQ(lines[n - 4], "astig=20.000 ");
  EXPECT_EQ(lines[n - 3], "teta=45.000 deg");
  EXPECT_EQ(lines[n - 2], "foc spread=5.000 A");
  EXPECT_EQ(lines[n - 1], "3f ast=0.000 A [0.000]");
  EXPECT_FLOAT_EQ(main->param_table.get(54), 256);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(w->fit_flags[i], 1) << i;
  EXPECT_EQ(w->fit_flags[7], 0);

  // Unchecked later, "3f astig" leaves its flags set.
  answer({"0.306", "500", "20"}, {-1, 0, 0});
  click("fitfocusastig1");
  EXPECT_EQ(w->fit_flags[5], 1);
  EXPECT_EQ(w->fit_flags[6], 1);
  // Vector entry k is free with flag k: 1 to 4 and the three-fold pair 5, 6, not the coma.
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(profile_analysis_state().free_flags[k], 1) << k;
  EXPECT_EQ(profile_analysis_state().free_flags[7], 0);
  EXPECT_EQ(profile_analysis_state().free_flags[10], 0);
}

TEST_F(Simulation, CtfAgainstDefocusTakesOnePointPerPointOfArg1) {
  put(curve("a", 5, [](int i) { return 10.0 * i; }, [](double x) { return x; }));
  w->arg1 = 0;
  int default_step = 0;
  mt::respond_modal<Tquest_form>("", [&default_step](Tquest_form& q) {
    default_step = std::atoi(q.answer2->Text().c_str());
    q.answer1->SetText("-100");
    q.answer3->SetText("0.3");
  });
  const std::string console = click("vsdef1");
  EXPECT_EQ(default_step, 10);
  EXPECT_NE(console.find("wav=0.025079 Cs=12000000."), std::string::npos);
  ASSERT_EQ(count(), 2);
  const profili& p = last();
  EXPECT_EQ(std::string(p.name_text()), "profile_1");
  EXPECT_EQ(std::string(p.get_y_label()), "CTF");
  ASSERT_EQ(p.get_len(), 5);
  for (int i = 0; i < 5; ++i) {
    const double df = -100 + 10.0 * i, k = 0.3;  // from "defocus 0" itself
    const double chi = M_PI * (0.5 * 1.2e7 * std::pow(kLambda200, 3) * std::pow(k, 4) - kLambda200 * df * k * k);
    EXPECT_DOUBLE_EQ(p.get_x(i), df);
    EXPECT_NEAR(p.get_y(i), std::cos(chi), 1e-5);
  }
}

TEST_F(Simulation, CommandsOnCurvesRefuseAMissingOperand) {
  w->arg1 = 3;
  w->arg2 = -1;
  for (const char* item : {"fitfocus1", "vsdef1"}) {
    mt::respond_message(ui::mrOk, "arg1 names no profile");
    click(item);
  }
  put(curve("a", 4, [](int i) { return 1.0 * i; }, [](double x) { return x; }));
  w->arg1 = 0;
  mt::respond_message(ui::mrOk, "arg2 names no profile");
  click("fitfocusastig1");
  EXPECT_EQ(count(), 1);
}

TEST_F(Simulation, EachCurveCommandAppendsItsCurves) {
  struct Case {
    const char* item;
    std::vector<std::string> answers;
    int curves;
    const char* first_name;
    const char* last_name;
    int points;  // of the first curve
    bool refresh;
  };
  const std::vector<Case> cases = {
      {"mtf1", {"0", "1"}, 1, "probe mtf", "probe mtf", 200, false},
      {"mtfold1", {"0", "1"}, 1, "probe mtf", "probe mtf", 200, true},
      {"mtfspecial1", {"0", "1", "0.5"}, 2, "probe mtf", "chi sp", 200, false},
      {"probespecial1", {"0", "4", "0"}, 1, "probe", "probe", 200, true},
      {"probeserie1", {"-100", "100", "100", "2"}, 2, "probe df=-100.00", "probe df=0.00", 200, false},
      {"focalkserie1", {"0", "100", "50", "0.5"}, 100, "focal serie f=0.00", "focal serie f=0.49", 2, false},
      {"mtf2", {"0.306", "500"}, 1, "probe2d_vs_def", "probe2d_vs_def", 3, false},
      {"mtfvsdefastigteta1", {"0.306", "600", "90"}, 2, "probe2d_vs_def teta=0.000000",
       "probe2d_vs_def teta=90.000000", 2, false},
      {"mtfvsdefapshift1", {"0.306", "600", "90", "0.1"}, 2, "probe2d_vs_def teta=0.000000",
       "probe2d_vs_def teta=90.000000", 2, false},
      {"mtfvscoma1", {"0.306", "600", "90"}, 2, "probe2d_vs_def comateta=0.000000",
       "probe2d_vs_def comateta=90.000000", 2, false},
      {"mtfvs3fastig1", {"0.306", "600", "90"}, 2, "probe2d_vs_def 3fteta=0.000000",
       "probe2d_vs_def 3fteta=90.000000", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    list().clear();
    w->refresh_list();
    answer(c.answers);
    click(c.item);
    ASSERT_EQ(count(), c.curves);
    EXPECT_EQ(std::string(at(0).name_text()), c.first_name);
    EXPECT_EQ(std::string(last().name_text()), c.last_name);
    EXPECT_EQ(at(0).get_len(), c.points);
    for (int i = 0; i < at(0).get_len(); ++i) EXPECT_GE(at(0).get_y(i), 0.0);
    EXPECT_EQ(w->elenco->Count(), c.refresh ? c.curves : 0);
  }
  // The swept slots keep their last values; the aperture-shift sweep turns degrees with 3.14156.
  const Param_cl& t = main->param_table;
  EXPECT_FLOAT_EQ(t.get(15), 90);
  EXPECT_FLOAT_EQ(t.get(28), 90);
  EXPECT_FLOAT_EQ(t.get(17), 90);
  EXPECT_NEAR(t.get(32), 0.1 * std::cos(90 * 3.14156 / 180), 1e-9);
  EXPECT_FLOAT_EQ(t.get(1), 600);
}

// The weight curve is sampled every 0.02 1/A, so most frequencies of the series fall between its
// points: each takes the straight line between the two neighbours (numpy.interp).
TEST_F(Simulation, GaussianBlurWeighsEachFrequencyByArg1) {
  auto g = [](double f) { return std::exp(-f * f / 0.02); };
  put(curve("blur", 26, [](int i) { return 0.02 * i; }, g));
  w->arg1 = 0;
  answer({"0", "100", "50", "0.5"}, {-1, 0});
  click("focalkserie1");
  answer({"0", "100", "50", "0.5"}, {-1, 1});
  click("focalkserie1");
  ASSERT_EQ(count(), 201);
  struct between {
    int c;          // curve index: frequency 0.005 c
    double x0, t;   // left neighbour and the fraction of the step beyond it
  };
  for (const between b : {between{10, 0.04, 0.5}, between{45, 0.22, 0.25}, between{77, 0.38, 0.25}}) {
    const profili& plain = at(1 + b.c);
    const profili& blurred = at(101 + b.c);
    const double weight = g(b.x0) + b.t * (g(b.x0 + 0.02) - g(b.x0));
    EXPECT_NEAR(blurred.get_y(1), plain.get_y(1) * weight, 1e-9) << b.c;
  }
}

// A table energy that makes no wavelength: each command says so naming itself, before its
// question, and appends no curve.
TEST_F(Simulation, CommandsRefuseATableEnergyThatMakesNoWavelength) {
  const std::pair<const char*, const char*> items[] = {{"probe1", "probe > probe"},
                                                        {"mtf1", "probe > mtf"},
                                                        {"chi1", "probe > chi"},
                                                        {"probeserie1", "serie > probe_serie"},
                                                        {"mtf2", "probe_2d > mtf_vs foc"},
                                                        {"vsdef1", "CTF > vs def"}};
  for (float kev : {0.0f, -200.0f, std::nanf("")}) {
    main->param_table.set(18, kev);
    for (const auto& [item, named] : items) {
      SCOPED_TRACE(std::string(named) + " at " + std::to_string(kev));
      mt::respond_message(ui::mrOk, std::string(named) + ": the beam energy (parameter 18)");
      click(item);
      EXPECT_EQ(count(), 0);
    }
  }
}
