// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the profile fits: each model's driver recovers known parameters from seeded noisy data,
// the stop rules, the held parameters, the curve builders and the linear and circle fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "profile/profili.h"

namespace {

using Builder = void (profili::*)(double*, int);

// A profile on x0, x0 + dx, ... up to x1, y from the builder with parameters a, plus seeded noise.
profili synthetic(double x0, double x1, double dx, Builder build, std::vector<double> a, double noise,
                  unsigned seed = 1) {
  std::vector<double> xs, ys;
  const int n = static_cast<int>(std::floor((x1 - x0) / dx + 1e-9)) + 1;
  for (int i = 0; i < n; ++i) xs.push_back(x0 + i * dx);
  ys.assign(xs.size(), 0.0);
  profili p;
  p.set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  testing::internal::CaptureStdout();  // the blurred model prints every value
  (p.*build)(a.data(), static_cast<int>(a.size()) - 1);
  testing::internal::GetCapturedStdout();
  std::mt19937 gen(seed);
  std::normal_distribution<double> gauss(0.0, noise);
  for (int i = 0; i < p.get_len(); ++i) p.set_y(i, p.get_y(i) + gauss(gen));
  return p;
}

int count_lines(const std::string& text, const std::string& start) {
  int n = 0;
  for (size_t pos = 0; (pos = text.find(start, pos)) != std::string::npos; pos += start.size()) ++n;
  return n;
}

struct FitCase {
  const char* name;
  Builder build;
  std::function<void(const profili&, double*, int)> fit;
  double x0, x1, dx, noise;
  std::vector<double> truth, guess, tol;  // 1-based, element 0 unused
};

}  // namespace

TEST(ProfileFit, ModelDerivativesMatchFiniteDifferences) {
  using Model = void (*)(double, double*, double&, double*, int);
  struct Case {
    const char* name;
    Model model;
    std::vector<double> a;  // 1-based
    std::vector<double> xs;
  };
  profili ref;  // reference for the shifted model: a smooth bump
  for (int i = -100; i <= 100; ++i) ref.add_point(0.1 * i, std::exp(-0.01 * i * i));
  ref.store_global();
  const std::vector<Case> cases = {
      {"bigauss", bigauss_model, {0, 3, 1, 2, -2, 1.5, 0.5}, {-1, 0.7, 4, 11}},
      {"lorentz", lorentz_model, {0, 1, 2, 0.5, 1.5, 3, -1, 0.7}, {-2, 0.3, 1.9}},
      {"atan", atan_model, {0, 2, 0.5, 1.5, 1}, {-2, 0.3, 4}},
      {"erf", erf_model, {0, 2, 0.5, 1.5, 1}, {-2, 0.3, 4}},
      {"exp", exp_model, {0, 1, 2, 3, 0.5, 0.7}, {0.2, 1.5, 6}},
      {"rational", rational_model, {0, 1, 2, -1, 1.5}, {0.5, 2, 7}},
      {"sqrt", sqrt_model, {0, 2, 3, 1, 5}, {-2.5, 0.5, 4}},
      {"bilateral sqrt", bilateral_sqrt_model, {0, 2, 3, 0.5, 1, 4, -1}, {-2, 0.7, 2.6}},
      {"bilateral sqrt quad", bilateral_sqrt_quad_model, {0, 2, 3, 0.5, 0.01}, {-1.5, 0.7, 2.6}},
      {"blurred sqrt", blurred_sqrt_model, {0, 0.4, 2, 3, 1, 5}, {-2.3, 0.5, 3.9}},
      {"gauss back", gauss_back_model, {0, 1, 2, 0.5, 1.5, 3, 2, 0.8}, {-1, 0.7, 2.6}},
      {"edx", edx_model, {0, 0.1, 2, 50, 8}, {10, 47, 61}},
      {"shifted ref", shifted_ref_model, {0, 1.1, -0.9, 1.3}, {-3.05, 0.55, 2.15}},
      {"poly sqrt", poly_sqrt_model, {0, 4, 1, 0.5, -0.2}, {-3, 0.5, 2.5}},
  };
  std::string mismatches;
  testing::internal::CaptureStdout();  // the blurred model prints each value
  for (const Case& c : cases) {
    const int na = static_cast<int>(c.a.size()) - 1;
    for (double x : c.xs) {
      std::vector<double> a = c.a, dyda(na + 1), scratch(na + 1);
      double y0;
      c.model(x, a.data(), y0, dyda.data(), na);
      for (int j = 1; j <= na; ++j) {
        const double h = 1e-6 * std::max(1.0, std::fabs(a[j]));
        double yp, ym;
        a[j] = c.a[j] + h;
        c.model(x, a.data(), yp, scratch.data(), na);
        a[j] = c.a[j] - h;
        c.model(x, a.data(), ym, scratch.data(), na);
        a[j] = c.a[j];
        const double numeric = (yp - ym) / (2 * h);
        if (!(std::fabs(dyda[j] - numeric) <= 1e-5 * std::max(1.0, std::fabs(numeric))))
          mismatches += std::string(c.name) + " x=" + std::to_string(x) + " parameter " + std::to_string(j) +
                        ": " + std::to_string(dyda[j]) + " vs " + std::to_string(numeric) + "\n";
      }
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mismatches, "");
}

TEST(ProfileFit, DriversRecoverKnownParameters) {
  const std::vector<FitCase> cases = {
      {"gauss", &profili::gauss_back_curve, [](const profili& p, double* a, int na) { p.fit_gauss(a, na); },
       0, 20, 0.25, 0.3, {0, 2, 50, 10, 3}, {0, 1, 40, 9.5, 2.5}, {0, 0.3, 1.0, 0.05, 0.05}},
      {"edx", &profili::gauss_back_curve2, [](const profili& p, double* a, int na) { p.fit_edx(a, na, 0, 0); },
       0, 200, 1, 0.3, {0, 0.05, 30, 100, 8}, {0, 0.04, 25, 98, 7}, {0, 0.005, 1.0, 0.1, 0.1}},
      {"lorentz", &profili::lorentz_curve, [](const profili& p, double* a, int na) { p.fit_lorentz(a, na); },
       -5, 15, 0.1, 0.95, {0, 1, 80, 5, 1.5}, {0, 0, 60, 5.5, 1.0}, {0, 0.5, 3.0, 0.05, 0.1}},
      {"atan", &profili::atan_curve, [](const profili& p, double* a, int na) { p.fit_atan(a, na); },
       0, 10, 0.05, 0.5, {0, 10, 5, 2, 3}, {0, 8, 4.5, 1.5, 2}, {0, 0.5, 0.1, 0.2, 0.3}},
      {"erf", &profili::erf_curve, [](const profili& p, double* a, int na) { p.fit_erf(a, na); },
       0, 10, 0.05, 0.5, {0, 10, 5, 2, 3}, {0, 8, 4.5, 1.5, 2}, {0, 0.3, 0.05, 0.1, 0.2}},
      {"rational", &profili::rational_curve,
       [](const profili& p, double* a, int na) { p.fit_rational(a, na, 1); },
       1, 20, 0.1, 0.05, {0, 1, 50, -1, 1.5}, {0, 0.5, 40, -0.8, 1.3}, {0, 0.3, 3.0, 0.1, 0.05}},
      {"exp", &profili::exp_curve, [](const profili& p, double* a, int na) { p.fit_exp(a, na); },
       0, 20, 0.1, 0.5, {0, 2, 100, 3}, {0, 1, 80, 2.5}, {0, 0.2, 1.5, 0.05}},
      {"sqrt", &profili::sqrt_curve, [](const profili& p, double* a, int na) { p.fit_multi_sqrt(a, na); },
       -10, 10, 0.1, 0.3, {0, 2, 8}, {0, 1.8, 7.8}, {0, 0.02, 0.02}},
      {"bilateral sqrt", &profili::bilateral_sqrt_curve,
       [](const profili& p, double* a, int na) { p.fit_multi_sqrt2(a, na); },
       -10, 10, 0.1, 0.3, {0, 2, 6, 1}, {0, 1.8, 5.8, 1.2}, {0, 0.03, 0.03, 0.02}},
      {"bilateral sqrt quad", &profili::bilateral_sqrt_quad_curve,
       [](const profili& p, double* a, int na) { p.fit_multi_sqrt_deg4(a, na); },
       -10, 10, 0.1, 0.3, {0, 2, 6, 1, 0.001}, {0, 1.9, 5.9, 1.1, 0.0005}, {0, 0.05, 0.15, 0.03, 0.0005}},
      {"blurred sqrt", &profili::exp_sqrt_curve,
       [](const profili& p, double* a, int na) { p.fit_sqrt_gblur(a, na); },
       -10, 10, 0.2, 0.1, {0, 0.5, 2, 8}, {0, 0.45, 1.95, 7.95}, {0, 0.1, 0.03, 0.03}},
      {"poly sqrt", &profili::poly_sqrt_curve, [](const profili& p, double* a, int na) { p.fit_sqrt_poly(a, na); },
       // Stops once lambda is below 1e-6, i.e. after three accepted steps: looser tolerances.
       -10, 10, 0.1, 0.3, {0, 8, 2, 0.1}, {0, 7.9, 1.9, 0.12}, {0, 0.1, 0.05, 0.01}},
  };
  for (const FitCase& c : cases) {
    const profili data = synthetic(c.x0, c.x1, c.dx, c.build, c.truth, c.noise);
    std::vector<double> a = c.guess;
    testing::internal::CaptureStdout();
    c.fit(data, a.data(), static_cast<int>(a.size()) - 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(count_lines(out, "n loop="), 0) << c.name;
    for (size_t j = 1; j < a.size(); ++j)
      EXPECT_NEAR(a[j], c.truth[j], c.tol[j]) << c.name << " parameter " << j;
  }
}

TEST(ProfileFit, CustomFitRecoversWeightsOfShiftedReference) {
  // Reference: a unit gaussian. The model uses shifts i - na/2 - 2 = -2, -1, 0 for na = 3.
  std::vector<double> rx, ry;
  for (double v = -10; v <= 10.0001; v += 0.1) {
    rx.push_back(v);
    ry.push_back(std::exp(-v * v / 2));
  }
  profili ref;
  ref.set_data(rx.data(), ry.data(), static_cast<int>(rx.size()));
  ref.store_global();
  const std::vector<double> truth = {0, 1.5, 1.2, 2.0};
  profili data = synthetic(-6, 6, 0.1, &profili::gauss_curve, truth, 0.25);
  // Check the shifts directly on the noise-free curve: a2 = a3 = 0 leaves a1^4 R(x + 2).
  profili probe = synthetic(-6, 6, 0.1, &profili::gauss_curve, {0, 1, 0, 0}, 0.0);
  EXPECT_NEAR(probe.get_y(40), std::exp(-0.5 * 0.0 * 0.0), 1e-9);  // x = -2
  EXPECT_STREQ(probe.name_text(), "fit 1gauss ");
  std::vector<double> a = {0, 1.4, 1.1, 1.9};
  testing::internal::CaptureStdout();
  data.fit_custom(a.data(), 3);
  testing::internal::GetCapturedStdout();
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(std::fabs(a[j]), truth[j], 0.02) << j;
}

TEST(ProfileFit, HeldParametersStayExactly) {
  const std::vector<double> truth = {0, 2, 50, 10, 3, 20, 14, 2};
  const profili data = synthetic(0, 20, 0.25, &profili::gauss_back_curve, truth, 0.3);
  std::vector<double> a = {0, 1.5, 30, 10.2, 2.8, 30, 13.9, 2.1};
  const std::vector<double> start = a;
  testing::internal::CaptureStdout();
  data.fit_gauss_spect(a.data(), 7);
  testing::internal::GetCapturedStdout();
  for (int j : {1, 3, 4, 6, 7}) EXPECT_EQ(a[j], start[j]) << j;
  EXPECT_NE(a[2], start[2]);
  EXPECT_NE(a[5], start[5]);

  // fit_edx with both flags fits only a1 and the amplitudes.
  const profili edx = synthetic(0, 200, 1, &profili::gauss_back_curve2, {0, 0.05, 30, 100, 8}, 0.3);
  std::vector<double> b = {0, 0.04, 20, 100.5, 7.5};
  testing::internal::CaptureStdout();
  edx.fit_edx(b.data(), 4, 1, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(b[3], 100.5);
  EXPECT_EQ(b[4], 7.5);
  EXPECT_NE(b[1], 0.04);
  EXPECT_NE(b[2], 20.0);

  // fit_rational with its flag 0 holds the exponent, and the curve is named with it.
  const profili rat = synthetic(1, 20, 0.1, &profili::rational_curve, {0, 1, 50, -1, 1.5}, 0.2);
  std::vector<double> c = {0, 0.5, 40, -0.8, 1.25};
  testing::internal::CaptureStdout();
  rat.fit_rational(c.data(), 4, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(c[4], 1.25);
  profili curve(rat);
  curve.rational_curve(c.data(), 4);
  EXPECT_STREQ(curve.name_text(), "fit rational1 (n=1.250) ");
}

TEST(ProfileFit, StopRulesEndTheDrivers) {
  // fit_multi_sqrt ends after at most 100 steps even while chi-square still falls.
  const profili data = synthetic(-10, 10, 0.1, &profili::sqrt_curve, {0, 2, 8}, 3.0);
  std::vector<double> a = {0, 0.2, 9.9};
  testing::internal::CaptureStdout();
  data.fit_multi_sqrt(a.data(), 2);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_LE(count_lines(out, "n loop="), 100);
  EXPECT_EQ(count_lines(out, "alamda ="), count_lines(out, "n loop="));

  // fit_exp on noisy data ends once its steps no longer lower chi-square, whatever its size.
  const profili noisy = synthetic(0, 20, 0.1, &profili::exp_curve, {0, 2, 100, 3}, 5.0);
  std::vector<double> b = {0, 1, 80, 2.5};
  testing::internal::CaptureStdout();
  noisy.fit_exp(b.data(), 3);
  out = testing::internal::GetCapturedStdout();
  ASSERT_NE(out.rfind("n loop="), std::string::npos);
  EXPECT_LT(count_lines(out, "n loop="), 200);
  EXPECT_TRUE(std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]));

  // fit_lorentz on noisy data, whose chi-square per point stays far above 1, ends by its rule once
  // settled, well before the step cap.
  const profili far = synthetic(-5, 15, 0.5, &profili::lorentz_curve, {0, 1, 80, 5, 1.5}, 10.0);
  std::vector<double> c = {0, 1, 80, 5, 1.5};
  testing::internal::CaptureStdout();
  const int steps = far.fit_lorentz(c.data(), 4);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(steps, 0);
  EXPECT_LT(count_lines(out, "n loop="), 200);
  EXPECT_TRUE(std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3]) && std::isfinite(c[4]));
}

TEST(ProfileFit, BigaussFitFromItsOwnGuesses) {
  const double truth[6] = {30, 12.3, 3.5, 20, 4.2, 5};
  std::vector<double> xs(41), ys(41, 0.0);
  for (int i = 0; i < 41; ++i) xs[i] = i;
  profili p;
  p.set_data(xs.data(), ys.data(), 41);
  p.bifit_curve(truth, 7);
  EXPECT_STREQ(p.name_text(), "bifit_of_7");
  std::mt19937 gen(2);
  std::normal_distribution<double> n(0, 0.3);
  for (int i = 0; i < 41; ++i) p.set_y(i, p.get_y(i) + n(gen));
  double out[6] = {0};
  p.bigauss_fit(out);
  const double tol[6] = {1.0, 0.1, 0.15, 1.0, 0.2, 0.3};
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(std::fabs(out[j]), truth[j], tol[j]) << j;

  // Exact data whose first trial steps are rejected: the fit goes on from its guesses to the truth
  // (A1 3, x1 10.3, s1 2.5, A2 1.7, s2 3.1, b 0.4: a cell profile of 32 points).
  {
    const double cell[6] = {3, 10.3, 2.5, 1.7, 3.1, 0.4};
    std::vector<double> cx(32), cy(32);
    for (int i = 0; i < 32; ++i) {
      cx[i] = i;
      const double d1 = i - cell[1], d2 = i - (cell[1] + 9.5);
      cy[i] = cell[0] * std::exp(-d1 * d1 / (cell[2] * cell[2])) + cell[3] * std::exp(-d2 * d2 / (cell[4] * cell[4])) + cell[5];
    }
    profili c;
    c.set_data(cx.data(), cy.data(), 32);
    double fitted[6] = {0};
    c.bigauss_fit(fitted);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(std::fabs(fitted[j]), cell[j], 1e-3) << j;
  }

  // A profile shorter than 21 points is left alone.
  profili short_one;
  short_one.set_data(xs.data(), ys.data(), 20);
  double untouched[6] = {1, 2, 3, 4, 5, 6};
  short_one.bigauss_fit(untouched);
  EXPECT_EQ(untouched[0], 1.0);
  EXPECT_EQ(untouched[5], 6.0);
}

TEST(ProfileFit, CurveBuildersNamesAndModelEdges) {
  std::vector<double> xs = {-3, -1, 0, 1, 3}, ys(5, 0.0);
  profili p;
  p.set_data(xs.data(), ys.data(), 5);
  struct Case {
    Builder build;
    std::vector<double> a;
    const char* name;
  };
  const Case cases[] = {
      {&profili::lorentz_curve, {0, 1, 1, 0, 1, 1, 2, 1}, "fit 2lor "},
      {&profili::gauss_back_curve, {0, 1, 1, 0, 1}, "fit 1 gauss +back"},
      {&profili::gauss_back_curve2, {0, 1, 1, 0, 1}, "fit 1 gauss +back"},
      {&profili::exp_curve, {0, 1, 1, 1}, "fit 1exp "},
      {&profili::sqrt_curve, {0, 1, 2}, "fit 1 sqrt"},
      {&profili::bilateral_sqrt_curve, {0, 1, 2, 0}, "fit 1 bilateral sqrt "},
      {&profili::bilateral_sqrt_quad_curve, {0, 1, 2, 0, 0}, "fit 1 bilat sqrt (quadrupole) "},
      {&profili::poly_sqrt_curve, {0, 2, 1, 0}, "fit 1 polynomial*sqrt "},
      {&profili::atan_curve, {0, 1, 0, 0.5, 0}, "fit atan (sig=0.500) "},
      {&profili::erf_curve, {0, 1, 0, 0.25, 0}, "fit err func (sig=0.250) "},
  };
  for (const Case& c : cases) {
    std::vector<double> a = c.a;
    (p.*c.build)(a.data(), static_cast<int>(a.size()) - 1);
    EXPECT_STREQ(p.name_text(), c.name);
  }
  // Square-root models vanish outside their radius on both sides.
  std::vector<double> s = {0, 1, 2};
  p.sqrt_curve(s.data(), 2);
  EXPECT_EQ(p.get_y(0), 0.0);
  EXPECT_EQ(p.get_y(4), 0.0);
  EXPECT_NEAR(p.get_y(2), 2.0, 1e-15);
  std::vector<double> ps = {0, 2, 1, 1};
  p.poly_sqrt_curve(ps.data(), 3);
  EXPECT_EQ(p.get_y(0), 0.0);
  EXPECT_NEAR(p.get_y(3), std::sqrt(3.0) * 2.0, 1e-12);
  // A negative quadrupole term closes the quadrupole model early: e <= 0 gives 0.
  std::vector<double> q = {0, 1, 2, 0, -1};
  p.bilateral_sqrt_quad_curve(q.data(), 4);
  EXPECT_EQ(p.get_y(1), 0.0);  // e = 4 - 1 - 8.125
  EXPECT_NEAR(p.get_y(2), 2.0, 1e-15);
  // A blur width of 0 gives no sample: one "eroor" line per parameter and a value of 0; the model
  // prints nothing per point it evaluates.
  std::vector<double> b = {0, 0, 1, 2};
  testing::internal::CaptureStdout();
  p.exp_sqrt_curve(b.data(), 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("eroor 1 a=0.000000\neroor 2 a=1.000000\neroor 3 a=2.000000\n"), std::string::npos);
  EXPECT_EQ(out.find("x="), std::string::npos);
  EXPECT_EQ(p.get_y(2), 0.0);
  EXPECT_STREQ(p.name_text(), "fit 1 exp sqrt ");
  // The rational model at x = a3 takes u = a3 instead of dividing by zero.
  std::vector<double> r = {0, 1, 2, 3, 2};
  p.rational_curve(r.data(), 4);
  EXPECT_NEAR(p.get_y(4), 1 + 2 * 9.0, 1e-12);
  EXPECT_NEAR(p.get_y(2), 1 + 2 * std::pow(-1.0 / 3.0, 2), 1e-12);
}

TEST(ProfileFit, CircleLineAndLinearLeastSquares) {
  // Points on a circle: centre and radius come back, and the two halves trace it.
  const double cx = 3, cy = -2, r = 5;
  profili pts;
  for (int k = 0; k < 12; ++k) pts.add_point(cx + r * std::cos(0.5 * k), cy + r * std::sin(0.5 * k));
  double c[3];
  testing::internal::CaptureStdout();
  pts.circle_fit(c);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(c[0], cx, 1e-9);
  EXPECT_NEAR(c[1], cy, 1e-9);
  EXPECT_NEAR(c[2], r, 1e-9);
  EXPECT_NE(out.find("center in 3.000000 -2.000000 \n"), std::string::npos);
  EXPECT_NE(out.find("radius in 5.000000 \n"), std::string::npos);
  profili upper, lower;
  upper.circle_curve(c, 0);
  lower.circle_curve(c, 1);
  ASSERT_EQ(upper.get_len(), 40);
  ASSERT_EQ(lower.get_len(), 40);
  EXPECT_STREQ(upper.name_text(), "circle");
  EXPECT_NEAR(upper.get_x(0), cx + r, 1e-9);
  EXPECT_NEAR(lower.get_x(0), cx - r, 1e-4);
  for (int i = 0; i < 40; ++i) {
    EXPECT_GE(upper.get_y(i), cy - 1e-9);
    EXPECT_LE(lower.get_y(i), cy + 1e-4);
    EXPECT_NEAR(std::hypot(upper.get_x(i) - cx, upper.get_y(i) - cy), r, 1e-9);
  }

  // Straight line through two points; element 0 of the output is untouched.
  profili two;
  two.add_point(1, 3);
  two.add_point(3, 7);
  double line[3] = {-99, 0, 0};
  two.linear_fit(line);
  EXPECT_EQ(line[0], -99);
  EXPECT_NEAR(line[1], 1.0, 1e-6);
  EXPECT_NEAR(line[2], 2.0, 1e-6);

  // poly_fit with m = 2 agrees with linear_fit up to single precision; a cubic is recovered.
  const profili cubic = synthetic(-3, 3, 0.05, &profili::poly_curve, {0, 1, -2, 0.5, 0.3}, 0.05);
  double lin[3], p2[3];
  cubic.linear_fit(lin);
  cubic.poly_fit(p2, 2, 0);
  EXPECT_NEAR(p2[1], lin[1], 1e-4);
  EXPECT_NEAR(p2[2], lin[2], 1e-4);
  double p4[5];
  cubic.poly_fit(p4, 4, 0);
  const double truth[5] = {0, 1, -2, 0.5, 0.3};
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(p4[j], truth[j], 0.02) << j;
  profili curve(cubic);
  curve.poly_curve(p4, 4);
  EXPECT_STREQ(curve.name_text(), "polyfit of order 3");

  // Weighting by sqrt(|y|) on Poisson-like data, zeros included, gives finite coefficients.
  const profili counts = synthetic(0, 10, 0.1, &profili::poly_curve, {0, 0, 10}, 0.0);
  double w[3];
  counts.poly_fit(w, 2, 1);
  EXPECT_NEAR(w[1], 0.0, 1e-9);
  EXPECT_NEAR(w[2], 10.0, 1e-9);
}

TEST(ProfileFit, CustomLinearFitAndCurveUseShiftsAroundHalfOrder) {
  std::vector<double> rx, ry;
  for (double v = -10; v <= 10.0001; v += 0.05) {
    rx.push_back(v);
    ry.push_back(std::exp(-v * v));
  }
  profili ref;
  ref.set_data(rx.data(), ry.data(), static_cast<int>(rx.size()));
  ref.store_global();
  // With m = 5 the basis is R(x - 1), R(x), ..., R(x + 3): only a[2] weights R(x) itself.
  // The reference is read by linear interpolation that carries the previous segment on, so a
  // value between knots can differ by a few thousandths from the gaussian.
  std::vector<double> a = {0, 0, 1, 0, 0, 0};
  const profili single = synthetic(-4, 4, 0.1, &profili::custom_curve, a, 0.0);
  EXPECT_STREQ(single.name_text(), "custom of order 4");
  EXPECT_NEAR(single.get_y(40), 1.0, 0.01);  // x = 0
  a = {0, 0, 0, 0, 0, 1};
  const profili shifted = synthetic(-4, 4, 0.1, &profili::custom_curve, a, 0.0);
  EXPECT_NEAR(shifted.get_y(10), 1.0, 0.01);  // x = -3
  EXPECT_NEAR(shifted.get_y(40), std::exp(-9.0), 0.01);
  const std::vector<double> truth = {0, 0.5, 2, 0, 1.5, 0};
  const profili data = synthetic(-4, 4, 0.1, &profili::custom_curve, truth, 0.01);
  double fit[6];
  data.custom_linear_fit(fit, 5, 0);
  for (int j = 1; j <= 5; ++j) EXPECT_NEAR(fit[j], truth[j], 0.02) << j;
}

TEST(ProfileFit, CosineAndSineOfValues) {
  profili s;
  s.add_point(1, 0);
  s.add_point(2, M_PI / 2);
  s.set_name("phase");
  profili c, n;
  c.cos_of(s);
  n.sin_of(s);
  EXPECT_STREQ(c.name_text(), "cos(phase)");
  EXPECT_STREQ(n.name_text(), "sin(phase)");
  EXPECT_EQ(c.get_x(1), 2.0);
  EXPECT_NEAR(c.get_y(0), 1.0, 1e-15);
  EXPECT_NEAR(n.get_y(1), 1.0, 1e-15);
  s.cos_of(s);  // in place
  EXPECT_NEAR(s.get_y(1), 0.0, 1e-15);
}
