// SPDX-License-Identifier: GPL-3.0-or-later
// Radial probe, MTF, focal series and focus fits against closed forms (Airy pattern, aperture
// autocorrelation) and against series made with known optics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/special_functions.h"
#include "foundation/slice_numerics.h"
#include "profiletools/profile_analysis.h"

namespace {

constexpr double kPi = 3.1415927;

// The project's one wavelength at 200 keV (checked against scipy.constants below).
const double kLambda200 = wavelength(200);

double airy(double x) {
  if (x == 0) return 1.0;
  const double a = 2 * ::j1(x) / x;
  return a * a;
}

// Autocorrelation of a round aperture at q / 2k = u, normalised to 1 at 0.
double aperture_overlap(double u) { return u >= 1 ? 0.0 : (2 / M_PI) * (std::acos(u) - u * std::sqrt(1 - u * u)); }

class ProfileAnalysis : public ::testing::Test {
 protected:
  void SetUp() override { alloc_hankel_arrays(200, 400, 4); }
  void TearDown() override { alloc_hankel_arrays(200, 400, 4); }
};

}  // namespace

TEST_F(ProfileAnalysis, WavelengthAndApertureOfTheModule) {
  // scipy.constants: h / sqrt(2 m0 e V (1 + e V / (2 m0 c^2))) at 200 kV.
  EXPECT_NEAR(kLambda200, 0.025079340450548007, 1e-6 * 0.025079340450548007);
  EXPECT_NEAR(20e-3 / kLambda200, 0.797469, 1e-6);
}

TEST_F(ProfileAnalysis, AberrationFreeProbeIsTheAiryPattern) {
  const double basic[4] = {0, 0, 200, 20};
  const double ext[6] = {0, 0, 200, 20, 0, 0};
  const int options[3] = {0, 0, 0};
  const double k = 20e-3 / kLambda200;
  // A probe of unit intensity: psi(0) = 2 pi int_0^K k dk = pi K^2 over the open aperture's
  // intensity pi K^2, so I(0) = pi K^2 (the Airy peak), to the precision of a sum over 400 samples
  // from k = 0 (short by a factor (1 - 1/400)^2).
  const double i0 = probe_radial_intensity(0, basic);
  EXPECT_NEAR(i0, M_PI * k * k, 6e-3 * M_PI * k * k);
  for (double r : {0.1, 0.25, 0.4, 0.6, 0.7647, 0.9, 1.2, 1.6}) {
    SCOPED_TRACE(r);
    const double x = 2 * M_PI * k * r;
    EXPECT_NEAR(probe_radial_intensity(r, basic) / i0, airy(x), 2e-3);
    EXPECT_NEAR(probe_radial_intensity_ext(r, ext, options), probe_radial_intensity(r, basic), 1e-9);
  }
  // First zero of the discrete sum: the smallest intensity on a fine grid near 0.76 A.
  double best_r = 0, best = 1e30;
  for (double r = 0.70; r < 0.83; r += 0.0005) {
    const double v = probe_radial_intensity(r, basic);
    if (v < best) best = v, best_r = r;
  }
  EXPECT_NEAR(best_r, 0.7647, 1e-3);
  EXPECT_LT(best / i0, 1e-4);
}

TEST_F(ProfileAnalysis, ZeroApertureGivesNoIntensityAndZonePlatesDropNegativeCosines) {
  const double closed[6] = {0, 0, 200, 0, 0, 0};
  const int options[3] = {1, 0, 0};
  for (double r : {0.0, 0.3, 2.0}) EXPECT_EQ(probe_radial_intensity_ext(r, closed, options), 0.0);

  // Cs 1 mm, underfocus: chi runs through several turns over the aperture.
  const double record[6] = {1, -600, 200, 20, 0, 0};
  ::testing::internal::CaptureStdout();
  probe_radial_intensity_ext(0.5, record, options);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "using zone plates 0..\n");
  const hankel_work_arrays& a = hankel_arrays();
  int dropped = 0;
  for (int i = 0; i < 400; ++i) {
    const double k = a.k[i];
    const double chi = k * k * (0.5 * 1e7 * std::pow(kLambda200, 3) * k * k + kLambda200 * 600) * kPi;
    EXPECT_NEAR(k, i * 0.797469 / 400, 1e-6);
    if (std::cos(chi) < 0) {
      ++dropped;
      EXPECT_EQ(std::abs(a.wave[i]), 0.0) << i;
    } else {
      EXPECT_NEAR(std::arg(a.wave[i]), std::remainder(chi, 2 * M_PI), 1e-6) << i;
    }
  }
  EXPECT_GT(dropped, 50);
}

TEST_F(ProfileAnalysis, DefocusSpreadSumsProbeIntensitiesOverAGaussianFocus) {
  // The probe is the incoherent sum of probes over a Gaussian distribution of defocus. At the centre
  // of an aberration-free probe, |int_0^K exp(i pi lambda d k^2) k dk|^2 = sin^2(pi lambda d K^2 / 2)
  // / (pi lambda d)^2, averaged over d ~ N(0, 100^2) and divided by its value at d = 0 (K^4 / 4):
  // 0.42060 (scipy.integrate.quad, 200 kV, 20 mrad).
  const double sharp[6] = {0, 0, 200, 20, 0, 0}, spread[6] = {0, 0, 200, 20, 0, 100};
  const int options[3] = {0, 0, 0};
  EXPECT_NEAR(probe_radial_intensity_ext(0, spread, options) / probe_radial_intensity_ext(0, sharp, options), 0.42060,
              0.005);
  // The transfer of that intensity: 300 kV, Cs 0, 20 mrad, spread 50 A. numpy: the 2-D
  // autocorrelation of the aperture exp(-i chi) on a 0.001 1/A grid, summed over 20 and 40
  // Gauss-Hermite defocus nodes (both agree): 0.61963 at 0.3 1/A and 0.89758 at 0.1 1/A, where the
  // sharp probe gives 0.81269 at 0.3.
  const double wide[4] = {0, 0, 300, 20};
  const double focus_spread[6] = {0, 0, 300, 20, 0, 50};
  const double m0 = mtf_value_ext(0, focus_spread, options);
  EXPECT_NEAR(mtf_value_ext(0.3, focus_spread, options) / m0, 0.61963, 0.01);
  EXPECT_NEAR(mtf_value_ext(0.1, focus_spread, options) / m0, 0.89758, 0.01);
  EXPECT_NEAR(mtf_value(0.3, wide) / mtf_value(0, wide), 0.81269, 0.01);
  profili curve;
  for (double q : {0.0, 0.1, 0.3}) curve.add_point(q, 0);
  ::testing::internal::CaptureStdout();
  mtf_curve(curve, focus_spread, options);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(curve.get_y(1) / curve.get_y(0), 0.89758, 0.01);
  EXPECT_NEAR(curve.get_y(2) / curve.get_y(0), 0.61963, 0.01);
}

TEST_F(ProfileAnalysis, MtfOfAStronglyAberratedProbeCoversItsWholeExtent) {
  // numpy: |sum A(k) conj(A(k + q))| / sum |A|^2 of the aperture A = exp(-i chi) on a 2-D grid of
  // 0.001 and 0.0005 1/A (both agree to 1e-5), 300 kV. The probe spreads over Cs a^3, about 160 A
  // for Cs 2 mm at 20 mrad.
  struct optics {
    double cs, df, aperture, q, transfer;
  };
  for (const optics& o : {optics{2.0, 0.0, 20, 0.1, 0.046277}, optics{2.0, -500.0, 20, 0.1, 0.016079},
                          optics{1.0, 0.0, 14, 0.05, 0.26164}}) {
    SCOPED_TRACE(testing::Message() << "Cs " << o.cs << " df " << o.df << " ap " << o.aperture);
    const double basic[4] = {o.cs, o.df, 300, o.aperture};
    const double ext[6] = {o.cs, o.df, 300, o.aperture, 0, 0};
    const int options[3] = {0, 0, 0};
    EXPECT_NEAR(mtf_value(o.q, basic) / mtf_value(0, basic), o.transfer, 0.004);
    profili curve;
    curve.add_point(0.0, 0);
    curve.add_point(o.q, 0);
    ::testing::internal::CaptureStdout();
    mtf_curve(curve, ext, options);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NEAR(curve.get_y(1) / curve.get_y(0), o.transfer, 0.004);
    // The radial range printed covers the rays' reach, Cs a^3 - df a.
    double rmax = 0;
    ASSERT_EQ(std::sscanf(console.c_str(), "trasforming with rmax=%lf", &rmax), 1);
    const double a = o.aperture * 1e-3;
    EXPECT_GT(rmax, std::fabs(o.cs * 1e7 * a * a * a - o.df * a));
  }
}

TEST_F(ProfileAnalysis, MtfCurveFollowsTheApertureAutocorrelation) {
  alloc_hankel_arrays(800, 400, 40);
  const double record[6] = {0.001, 0, 200, 20, 0, 0};
  const int options[3] = {0, 0, 0};
  const double k = 20e-3 / kLambda200;
  const std::vector<double> ratios = {0.0, 0.2, 0.4, 0.8, 1.2, 1.5};
  profili p;
  for (double r : ratios) p.add_point(r * k, -5.0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(mtf_curve(p, record, options), 0.0);
  const std::string console = ::testing::internal::GetCapturedStdout();
  // The radial extent covers the aperture-limited probe: at least 16 lambda / aperture.
  double rmax = 0;
  ASSERT_EQ(std::sscanf(console.c_str(), "trasforming with rmax=%lf", &rmax), 1);
  EXPECT_GE(rmax, 16 * wavelength(200) / 20e-3);
  const double expected[] = {1.0, 0.8729, 0.7471, 0.5046, 0.2848, 0.1443};
  for (size_t i = 0; i < ratios.size(); ++i) {
    SCOPED_TRACE(ratios[i]);
    EXPECT_DOUBLE_EQ(p.get_x(static_cast<int>(i)), ratios[i] * k);  // x stays
    EXPECT_GE(p.get_y(static_cast<int>(i)), 0.0);
    EXPECT_NEAR(aperture_overlap(ratios[i] / 2), expected[i], 1e-4);
    EXPECT_NEAR(p.get_y(static_cast<int>(i)) / p.get_y(0), expected[i], 0.01);
  }
  // The single-frequency routine and the older curve give the same transfer.
  const double basic[4] = {0.001, 0, 200, 20};
  EXPECT_NEAR(mtf_value(0.4 * k, basic) / mtf_value(0, basic), 0.7471, 0.01);
  profili old;
  for (double r : ratios) old.add_point(r * k, 0);
  ::testing::internal::CaptureStdout();
  mtf_old(old, basic);
  ::testing::internal::GetCapturedStdout();
  for (int i = 0; i < old.get_len(); ++i) EXPECT_NEAR(old.get_y(i), p.get_y(i), 1e-9 * p.get_y(0));
}

namespace {

// The transfer of the probe intensity |psi|^2 at frequency q, from its 2-D Fourier transform: the
// autocorrelation of the aperture function exp(i chi(k)) over the disc |k| < kmax, summed on a fine
// k grid and normalised to 1 at q = 0.
double probe_intensity_transfer(double q, double cs_mm, double df, double lambda, double kmax) {
  const int n = 601;
  const double h = 2 * kmax / (n - 1);
  auto chi = [&](double k2) { return k2 * (0.5 * cs_mm * 1e7 * std::pow(lambda, 3) * k2 - lambda * df) * M_PI; };
  auto overlap = [&](double shift) {
    std::complex<double> s = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double kx = -kmax + i * h, ky = -kmax + j * h;
        const double a = kx * kx + ky * ky, b = (kx + shift) * (kx + shift) + ky * ky;
        if (a < kmax * kmax && b < kmax * kmax) s += std::polar(1.0, chi(a) - chi(b));
      }
    return std::abs(s);
  };
  return overlap(q) / overlap(0);
}

}  // namespace

TEST_F(ProfileAnalysis, MtfMatchesTheTransformOfTheProbeIntensityWithAndWithoutCs) {
  // 200 kV, 10 mrad, default sums (200 radii, 400 frequencies, area 4).
  const double kmax = 10e-3 / kLambda200;
  const std::vector<double> q = {0.05, 0.1, 0.2, 0.3, 0.5};
  for (double cs : {1.0, 0.05, 0.0}) {
    for (double df : {0.0, 300.0}) {
      SCOPED_TRACE(testing::Message() << "Cs " << cs << " mm, df " << df << " A");
      const double basic[4] = {cs, df, 200, 10};
      const double ext[6] = {cs, df, 200, 10, 0, 0};
      const int options[3] = {0, 0, 0};
      profili curve;
      curve.add_point(0.0, 0.0);
      for (double f : q) curve.add_point(f, 0.0);
      ::testing::internal::CaptureStdout();
      mtf_curve(curve, ext, options);
      ::testing::internal::GetCapturedStdout();
      const double v0 = mtf_value(0, basic), e0 = mtf_value_ext(0, ext, options);
      ASSERT_GT(v0, 0.0);
      for (size_t i = 0; i < q.size(); ++i) {
        const double expected = probe_intensity_transfer(q[i], cs, df, kLambda200, kmax);
        EXPECT_NEAR(mtf_value(q[i], basic) / v0, expected, 0.01) << q[i];
        EXPECT_NEAR(mtf_value_ext(q[i], ext, options) / e0, expected, 0.01) << q[i];
        EXPECT_NEAR(curve.get_y(static_cast<int>(i) + 1) / curve.get_y(0), expected, 0.01) << q[i];
      }
    }
  }
  // Cs 1 mm at 0.1 1/A, where the transfer falls fastest: the 2-D transform of |probe|^2 gives
  // 0.2887 (numpy on a 601 x 601 and a 1201 x 1201 aperture grid agree to 1e-4); the radial sums
  // come within 0.7 % of it (they stood 1.2 % above with the frequencies at the steps' starts).
  {
    const double basic[4] = {1.0, 0.0, 200, 10};
    EXPECT_NEAR(mtf_value(0.1, basic) / mtf_value(0, basic), 0.2887, 0.0021);
  }
  // The reference itself, against values of the same transform computed independently.
  EXPECT_NEAR(probe_intensity_transfer(0.1, 1.0, 0.0, kLambda200, kmax), 0.2886, 1e-3);
  EXPECT_NEAR(probe_intensity_transfer(0.3, 0.0, 0.0, kLambda200, kmax), 0.5326, 1e-3);
}

TEST_F(ProfileAnalysis, OldMtfRefusesAZeroAperture) {
  profili p;
  p.init_uniform(5, 0.1, 7.0);
  const double record[4] = {1, 0, 200, 0};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(mtf_old(p, record), -1.0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error amax =0\n");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.get_y(i), 7.0);
}

TEST_F(ProfileAnalysis, ChiCurveRunsOverTheApertureUnwrapped) {
  const double record[6] = {1, 0, 200, 20, 5, 0};
  const int options[3] = {0, 0, 0};
  profili p;
  EXPECT_EQ(chi_curve(p, 0, record, options), 400);
  ASSERT_EQ(p.get_len(), 400);
  const double kmin = 5e-3 / kLambda200, kmax = 20e-3 / kLambda200;
  EXPECT_NEAR(p.get_x(0), kmin, 1e-9);
  EXPECT_NEAR(p.get_x(399), kmin + 399 * (kmax - kmin) / 400, 1e-9);
  const double k = p.get_x(399);
  EXPECT_NEAR(p.get_y(399), 0.5 * 1e7 * std::pow(kLambda200, 3) * std::pow(k, 4) * kPi, 1e-6);
  EXPECT_GT(p.get_y(399), kPi);
}

TEST_F(ProfileAnalysis, FocalSeriesFollowsTheGridOfTheMeasuredSeries) {
  profili e;
  for (int i = 0; i < 11; ++i) e.add_point(1000 + 50 * i, 1);
  const double v[6] = {0, 1.2, -300, 200, 10, 0.306};
  profili t;
  theoretical_focal_series(t, v, e);
  EXPECT_EQ(std::string(t.name_text()), "theorical focal serie");
  ASSERT_EQ(t.get_len(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_DOUBLE_EQ(t.get_x(i), -300 + 50 * i);
    const double record[4] = {1.2, -300.0 + 50 * i, 200, 10};
    const double m = mtf_value(0.306, record);
    EXPECT_DOUBLE_EQ(t.get_y(i), m * m);
  }
}

TEST_F(ProfileAnalysis, FreeAndFixedParametersRoundTrip) {
  const double v[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const int focus_flags[11] = {0, 1, 0, 1, 0, 1};
  double free_values[11] = {}, lengths[11] = {}, back[10] = {};
  ASSERT_EQ(pack_focus_parameters(v, focus_flags, free_values, lengths), 3);
  EXPECT_EQ(free_values[1], 1);
  EXPECT_EQ(free_values[2], 3);
  EXPECT_EQ(free_values[3], 5);
  EXPECT_EQ(lengths[1], 0.02);
  EXPECT_EQ(lengths[2], 1);
  EXPECT_EQ(lengths[3], 0.01);
  EXPECT_EQ(profile_analysis_state().fixed_values[1], 2);
  EXPECT_EQ(profile_analysis_state().fixed_values[2], 4);
  unpack_parameters(back, 5, focus_flags, free_values);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(back[i], v[i]);

  const int astig_flags[11] = {0, 0, 1, 1, 1, 1, 0, 0, 1, 0};
  ASSERT_EQ(pack_astig_parameters(v, astig_flags, free_values, lengths), 5);
  const double expected_lengths[6] = {0, 10, 15, 5, 100, 5};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(lengths[i], expected_lengths[i]);
  unpack_parameters(back, 9, astig_flags, free_values);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(back[i], v[i]);

  const int flags[5] = {1, 0, 1, 1, 0};
  set_free_parameters(flags, 5);
  const int* stored = profile_analysis_state().free_flags;
  EXPECT_EQ(stored[1], 1);
  EXPECT_EQ(stored[2], 0);
  EXPECT_EQ(stored[4], 1);
  EXPECT_EQ(stored[6], 0);
}

TEST_F(ProfileAnalysis, PowellRecoversDefocusAndAperture) {
  // A series made at -300 A and 10 mrad, fitted from -270 A and 11 mrad with Cs, energy and
  // frequency fixed.
  profili grid;
  for (int i = 0; i < 21; ++i) grid.add_point(50.0 * i, 0);
  const double truth[6] = {0, 1.2, -300, 200, 10, 0.306};
  profili measured;
  theoretical_focal_series(measured, truth, grid);
  const int flags[5] = {0, 1, 0, 1, 0};
  set_free_parameters(flags, 5);
  double v[6] = {0, 1.2, -270, 200, 11, 0.306};
  ::testing::internal::CaptureStdout();
  fit_focus_powell(measured, v);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(v[2], -300, 0.5);
  EXPECT_NEAR(v[4], 10, 0.02);
  EXPECT_EQ(v[1], 1.2);
  EXPECT_EQ(v[3], 200);
  EXPECT_EQ(v[5], 0.306);
  EXPECT_NE(console.find("parvalues Cs=1.200000 def="), std::string::npos);
  EXPECT_NE(console.find("iteration 0 chisq="), std::string::npos);
}

TEST_F(ProfileAnalysis, CorrelationMeritIsOneMinusTheLinearCorrelation) {
  // Data that is the model at another scale correlate fully (merit 0); data that falls where the
  // model rises anticorrelate fully (merit 2); flat data correlate with nothing (merit 1).
  profili grid;
  for (int i = 0; i < 7; ++i) grid.add_point(50.0 * i, 0);
  const double truth[6] = {0, 1.2, -300, 200, 10, 0.306};
  profili model;
  theoretical_focal_series(model, truth, grid);
  const int flags[5] = {0, 1, 0, 1, 0};
  set_free_parameters(flags, 5);
  double v[6] = {0, 1.2, -300, 200, 10, 0.306}, free_values[11], lengths[11];
  pack_focus_parameters(v, profile_analysis_state().free_flags, free_values, lengths);
  const std::vector<std::pair<double, double>> cases = {{7, 0}, {-3, 2}, {0, 1}};  // y = 5 + a model
  for (const auto& [scale, merit] : cases) {
    profili data = model;
    for (int i = 0; i < 7; ++i) data.set_y(i, 5 + scale * model.get_y(i));
    profile_analysis_state().focus_series = data;
    ::testing::internal::CaptureStdout();
    const double got = focus_correlation_merit(free_values);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NEAR(got, merit, 1e-9) << scale;
    EXPECT_NE(console.find("chisq2 "), std::string::npos);
  }
}

TEST_F(ProfileAnalysis, CorrelationMeritReadsTheParametersInTheFlagsLayout) {
  // Data made by the model itself correlate fully (merit 0) at the true parameters, whichever of
  // them are free: defocus and frequency, defocus and aperture, or Cs and energy.
  profili grid;
  for (int i = 0; i < 11; ++i) grid.add_point(-500.0 + 100.0 * i, 0);
  const double truth[6] = {0, 1.2, -200, 200, 10, 0.306};
  profili data;
  theoretical_focal_series(data, truth, grid);
  const int layouts[3][5] = {{0, 1, 0, 0, 1}, {0, 1, 0, 1, 0}, {1, 0, 1, 0, 0}};
  for (const auto& flags : layouts) {
    set_free_parameters(flags, 5);
    double v[6] = {0, 1.2, -200, 200, 10, 0.306}, free_values[11], lengths[11];
    pack_focus_parameters(v, profile_analysis_state().free_flags, free_values, lengths);
    profile_analysis_state().focus_series = data;
    ::testing::internal::CaptureStdout();
    const double got = focus_correlation_merit(free_values);
    ::testing::internal::GetCapturedStdout();
    EXPECT_NEAR(got, 0.0, 1e-9) << flags[0] << flags[1] << flags[2] << flags[3] << flags[4];
  }
}

TEST_F(ProfileAnalysis, SimplexFitsDefocusAndApertureWhateverTheFlags) {
  profili grid;
  for (int i = 0; i < 21; ++i) grid.add_point(50.0 * i, 0);
  const double truth[6] = {0, 1.2, -300, 200, 10, 0.306};
  profili measured;
  theoretical_focal_series(measured, truth, grid);
  // Flags that would free Cs and the frequency: the simplex still works on defocus and aperture.
  const int flags[5] = {1, 0, 0, 0, 1};
  set_free_parameters(flags, 5);
  double v[6] = {0, 1.2, 0, 200, 0, 0.306};
  ::testing::internal::CaptureStdout();
  fit_focus_simplex(measured, v);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(v[1], 1.2);
  EXPECT_EQ(v[5], 0.306);
  // The simplex is a local search from a fixed start: it must improve on its start vertex.
  double x_max, y_max;
  measured.find_max(x_max, y_max);
  double start[6] = {0, 1.2, 100 - x_max, 200, 12, 0.306};
  profili at_start, at_fit;
  theoretical_focal_series(at_start, start, measured);
  theoretical_focal_series(at_fit, v, measured);
  at_start.normalize_max();
  at_fit.normalize_max();
  profili norm = measured;
  norm.normalize_max();
  double chi_start = 0, chi_fit = 0;
  for (int i = 0; i < 21; ++i) {
    chi_start += std::pow(at_start.get_y(i) - norm.get_y(i), 2);
    chi_fit += std::pow(at_fit.get_y(i) - norm.get_y(i), 2);
  }
  EXPECT_LT(chi_fit, chi_start);
}

TEST_F(ProfileAnalysis, TwoDimensionalProbeMtfIsThePowerOfTheApertureOverlap) {
  Param_cl& t = analysis_parameter_table();
  const Param_cl saved = t;
  for (int slot : {1, 8, 11, 12, 13, 14, 15, 16, 17, 20, 27, 28, 30, 31, 32, 33, 39, 105}) t.set(slot, 0);
  for (int slot = 70; slot <= 85; ++slot) t.set(slot, 0);
  t.set(6, 20);
  t.set(18, 200);
  t.set(54, 256);
  t.set(55, 256);
  ::testing::internal::CaptureStdout();
  const double m = probe2d_mtf(0.306f);
  ::testing::internal::GetCapturedStdout();
  const double u = 0.306 / (2 * 0.797469);
  const double expected = aperture_overlap(u) * aperture_overlap(u);
  EXPECT_NEAR(expected, 0.573, 1e-3);
  EXPECT_NEAR(m, 0.573, 0.005);
  EXPECT_FLOAT_EQ(t.get(52), 25 / 0.306f);
  EXPECT_FLOAT_EQ(t.get(53), 25 / 0.306f);
  t = saved;
}

TEST_F(ProfileAnalysis, AstigmaticPairWritesItsTrialsIntoTheTable) {
  Param_cl& t = analysis_parameter_table();
  const Param_cl saved = t;
  t.set(54, 64);
  t.set(55, 64);
  profili e;
  for (int i = 0; i < 3; ++i) e.add_point(10 + 100.0 * i, 1);
  const double v[10] = {0, -200, -40, 30, 8, 20, -15, 50, 25, 0};
  profili s1, s2;
  ::testing::internal::CaptureStdout();
  astig_focal_series_pair(v, e, s1, s2, 71, 0.306f);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(s1.get_len(), 3);
  ASSERT_EQ(s2.get_len(), 3);
  EXPECT_DOUBLE_EQ(s1.get_x(2), 0.0);
  EXPECT_DOUBLE_EQ(s2.get_x(1), -100.0);
  EXPECT_FLOAT_EQ(t.get(1), 0.0f);
  EXPECT_FLOAT_EQ(t.get(14), 40.0f);       // |astig|
  EXPECT_FLOAT_EQ(t.get(15), 30.0f - 71);  // astig <= 0 turns back
  EXPECT_FLOAT_EQ(t.get(20), 8.0f);
  EXPECT_FLOAT_EQ(t.get(16), 20.0f);
  EXPECT_FLOAT_EQ(t.get(17), 15.0f + 71);
  EXPECT_FLOAT_EQ(t.get(27), 50.0f);
  EXPECT_FLOAT_EQ(t.get(28), 25.0f + 71);
  // Two-fold astigmatism turned by 71 degrees changes the transfer along x.
  EXPECT_NE(s1.get_y(0), s2.get_y(0));
  t = saved;
}

TEST_F(ProfileAnalysis, DiscreteAndCorrectorRulesStepThePhase) {
  // Cs 1 mm, df -600 A, 20 mrad: the phase in the wave array after each rule, against its formula.
  const double record[6] = {1, -600, 200, 20, 0, 0};
  const int discrete[3] = {0, 0, 1};
  const double c3 = 0.5 * 1e7 * std::pow(kLambda200, 3);
  auto chi_at = [&](double k) { return k * k * (c3 * k * k + kLambda200 * 600) * kPi; };
  auto phase_of = [](std::complex<double> w) { return std::arg(w); };
  ::testing::internal::CaptureStdout();
  probe_radial_intensity_ext(0.3, record, discrete);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "using zone plates 2..\n");
  // The rule takes whole eighths of a turn off chi (it took 0.125 rad per eighth): the phase left
  // is chi modulo pi / 4, within [0, pi / 4).
  for (int i : {37, 150, 399}) {
    const double k = hankel_arrays().k[i], chi = chi_at(k);
    const double stepped = chi - std::floor(chi / (2 * M_PI) * 8) * (M_PI / 4);
    ASSERT_GE(stepped, -1e-6);
    ASSERT_LT(stepped, M_PI / 4 + 1e-6);
    EXPECT_NEAR(phase_of(hankel_arrays().wave[i]), stepped, 1e-5) << i;
  }
  // Corrector rule: whole quarter turns of the corrector phase (0.3 mm) come off chi.
  ::testing::internal::CaptureStdout();
  probe_radial_intensity_corr(0.3, 0.3, record, discrete);
  ::testing::internal::GetCapturedStdout();
  for (int i : {37, 150, 399}) {
    const double k = hankel_arrays().k[i], chi = chi_at(k);
    const double corrector = kPi * 0.5 * 0.3e7 * std::pow(kLambda200, 3) * std::pow(k, 4);
    const double stepped = chi - std::floor(corrector / M_PI * 2) * kPi * 0.5;
    EXPECT_NEAR(phase_of(hankel_arrays().wave[i]), std::remainder(stepped, 2 * M_PI), 1e-6) << i;
  }
  // Without the option the corrector changes nothing.
  const int none[3] = {0, 0, 0};
  EXPECT_DOUBLE_EQ(probe_radial_intensity_corr(0.3, 0.3, record, none), probe_radial_intensity_ext(0.3, record, none));
}

// The MTF of the probe intensity is a physical integral: the radial and aperture counts of the
// Options change its precision only. Cs 0.5 mm, 200 kV, 11.9 mrad, defocus 400 A, counts 200, 800
// and 2000 (once 4.707, 75.88 and 474.98 at 0). A probe of unit intensity transfers 1 at q = 0
// (Parseval); at 0.25 1/A scipy's quadrature of 2 pi int I(r) J0(2 pi r q) r dr, with
// I = |2 pi int exp(i chi) J0(2 pi k r) k dk|^2 / (pi K^2), gives 0.4597 below.
TEST_F(ProfileAnalysis, MtfDoesNotDependOnTheHankelCounts) {
  const double record[6] = {0.5, 400, 200, 11.9, 0, 0};
  const int options[3] = {0, 0, 0};
  for (int n : {200, 800, 2000}) {
    SCOPED_TRACE(n);
    alloc_hankel_arrays(n, n, 4);
    profili curve;
    for (double q : {0.0, 0.25}) curve.add_point(q, 0);
    ::testing::internal::CaptureStdout();
    mtf_curve(curve, record, options);
    ::testing::internal::GetCapturedStdout();
    EXPECT_NEAR(curve.get_y(0), 1.0, 0.01);
    EXPECT_NEAR(curve.get_y(1), 0.4597, 0.01);
    EXPECT_NEAR(mtf_value_ext(0, record, options), 1.0, 0.01);
  }
}
