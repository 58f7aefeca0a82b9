// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the profile transforms: differences, integrals, splines, resampling, reordering,
// smoothing and rebinning, generated shapes and background division.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "profile/profili.h"

namespace {

profili make(std::vector<double> xs, std::vector<double> ys, const char* name = "s") {
  profili p;
  p.set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  p.set_name(name);
  return p;
}

std::vector<double> xs_of(const profili& p) {
  std::vector<double> v;
  for (int i = 0; i < p.get_len(); ++i) v.push_back(p.get_x(i));
  return v;
}
std::vector<double> ys_of(const profili& p) {
  std::vector<double> v;
  for (int i = 0; i < p.get_len(); ++i) v.push_back(p.get_y(i));
  return v;
}

}  // namespace

TEST(ProfileTransform, DerivativeAndIntegral) {
  profili src = make({0, 1, 1, 2}, {0, 1, 5, 6});
  src.set_start_point(4, 5);
  profili d;
  d.derivative(src);
  EXPECT_EQ(xs_of(d), (std::vector<double>{0.5, 1, 1.5}));  // midway between the two points
  EXPECT_EQ(ys_of(d), (std::vector<double>{1, 0, 1}));
  EXPECT_STREQ(d.name_text(), "df/dx of s");
  double start[2], end[2];
  int w;
  d.get_line(start, end, w);
  EXPECT_EQ(start[0], 4.0);

  profili i;
  i.integral(make({0, 1, 3}, {2, 4, 9}));
  // scipy.integrate.cumulative_trapezoid(initial=0)
  EXPECT_EQ(ys_of(i), (std::vector<double>{0, 3, 16}));
  EXPECT_STREQ(i.name_text(), "integral of s");
  // In place.
  profili self = make({0, 1, 3}, {2, 4, 9});
  self.integral(self);
  EXPECT_EQ(ys_of(self), (std::vector<double>{0, 3, 16}));
}

TEST(ProfileTransform, VsoOfAStepFollowsItsDoubleSum) {
  // A single step at point 2 on unit spacing: q[i] = 1/sqrt(i^2 - 4) for i >= 3.
  const profili s = make({0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 1, 1, 1, 1});
  profili r;
  r.v_so(s);
  ASSERT_EQ(r.get_len(), 7);
  EXPECT_STREQ(r.name_text(), "SO of s");
  std::vector<double> q(7, 0.0);
  for (int i = 4; i < 7; ++i) q[i] = 1.0 / std::sqrt(i * i - 4.0);
  for (int i = 1; i < 7; ++i) {
    double sum = 0;
    for (int j = i + 1; j <= 5; ++j) sum += (q[j + 1] - q[j]) / std::sqrt(double(j * j - i * i));
    EXPECT_NEAR(r.get_y(i), 2.29e-12 * sum, 1e-25) << i;
  }
  EXPECT_EQ(r.get_x(0), 0.0);
  EXPECT_EQ(r.get_y(0), 0.0);
}

TEST(ProfileTransform, SineTransformAndSplines) {
  std::vector<double> xs(8), ys(8);
  for (int i = 0; i < 8; ++i) {
    xs[i] = i;
    ys[i] = std::sin(M_PI * i * 2 / 8);  // pure mode k = 2
  }
  profili p = make(xs, ys);
  testing::internal::CaptureStdout();
  p.sine_transform();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("val 0 8\nval 1 0.000000\nyy 1 0.000000\n", 0), 0u);
  EXPECT_STREQ(p.name_text(), "sine transform");
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(p.get_y(k), k == 2 ? 4.0 : 0.0, 1e-5) << k;
  // The abscissa is the frequency k / (2 n dx): mode 2 of 8 points 1 apart is 0.125 per unit.
  EXPECT_NEAR(p.get_x(2), 0.125, 1e-12);

  // sin(2 pi 0.1875 x) on 32 points 0.5 apart peaks at 0.1875 (k = 2 * 32 * 0.5 * 0.1875 = 6).
  std::vector<double> xw(32), yw(32);
  for (int i = 0; i < 32; ++i) {
    xw[i] = 0.5 * i;
    yw[i] = std::sin(2 * M_PI * 0.1875 * xw[i]);
  }
  profili wave = make(xw, yw);
  testing::internal::CaptureStdout();
  wave.sine_transform();
  testing::internal::GetCapturedStdout();
  int peak = 0;
  for (int k = 1; k < 32; ++k)
    if (std::fabs(wave.get_y(k)) > std::fabs(wave.get_y(peak))) peak = k;
  EXPECT_NEAR(wave.get_x(peak), 0.1875, 1e-12);

  // The spline takes its end slopes from the end segments: a straight line is kept exactly.
  profili line = make({0, 1, 2.5, 4}, {1, 3, 6, 9});
  line.spline_setup();
  EXPECT_NEAR(line.spline_at(1.7), 4.4, 1e-12);
  EXPECT_NEAR(line.spline_at(2.5), 6.0, 1e-12);

  // Resampling: n points from the first x to the last, spaced (last - first) / (n - 1); the spline
  // passes through the source points.
  profili r;
  testing::internal::CaptureStdout();
  r.resample(make({0, 1, 2, 3, 4}, {0, 1, 4, 9, 16}), 3);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(xs_of(r), (std::vector<double>{0, 2, 4}));
  EXPECT_NEAR(r.get_y(1), 4.0, 1e-12);
  EXPECT_NEAR(r.get_y(2), 16.0, 1e-12);
  EXPECT_STREQ(r.name_text(), "resamp");
  // A repeated x has no spline through it: refused, the result left as it was.
  testing::internal::CaptureStdout();
  EXPECT_NE(r.resample(make({0, 1, 1, 2}, {0, 1, 1, 2}), 4).find("x = 1 occurs twice"), std::string::npos);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(xs_of(r), (std::vector<double>{0, 2, 4}));
}

TEST(ProfileTransform, Reordering) {
  profili p = make({1, 2, 4}, {5, 6, 7});
  profili t;
  t.tile_sym_x(p);
  EXPECT_EQ(xs_of(t), (std::vector<double>{-3, -1, 0, 1, 3}));  // x = 0 once
  EXPECT_EQ(ys_of(t), (std::vector<double>{7, 6, 5, 6, 7}));
  p.reverse();
  EXPECT_EQ(ys_of(p), (std::vector<double>{7, 6, 5}));
  EXPECT_EQ(xs_of(p), (std::vector<double>{1, 2, 4}));
  p.reverse_points();
  EXPECT_EQ(xs_of(p), (std::vector<double>{4, 2, 1}));
  EXPECT_EQ(ys_of(p), (std::vector<double>{5, 6, 7}));
  p.swap_xy();
  EXPECT_EQ(xs_of(p), (std::vector<double>{5, 6, 7}));
}

TEST(ProfileTransform, SmoothingAndRebinning) {
  const profili s = make({0, 1, 2, 3, 4}, {1, 2, 3, 4, 5});
  profili r;
  r.smooth(s, 1);
  // Means of 2 values of y = x + 1 stand where they lie on the line: midway between their x.
  EXPECT_EQ(xs_of(r), (std::vector<double>{0.5, 1.5, 2.5}));
  EXPECT_EQ(ys_of(r), (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_STREQ(r.name_text(), "1_pts smooth_of s");
  r.smooth(s, 0);
  EXPECT_EQ(r.get_len(), 5);
  r.smooth(s, 3);  // wider than the profile: empty, no reads outside
  EXPECT_EQ(r.get_len(), 0);

  r.rebin(s, 2, 0, 0);
  // Each bin stands at the mean x of its points.
  EXPECT_EQ(xs_of(r), (std::vector<double>{0.5, 2.5, 4}));
  EXPECT_EQ(ys_of(r), (std::vector<double>{1.5, 3.5, 5}));
  EXPECT_STREQ(r.name_text(), "2_pts rebin_of s");
  r.rebin_var(s, 2, 0, 0, 1);  // bins from index 1: bin 0 holds points 1, 2 and bin 1 points 3, 4; no empty third bin
  EXPECT_EQ(ys_of(r), (std::vector<double>{2.5, 4.5}));

  const profili ones = make({0, 1, 2, 3, 4}, {1, 1, 1, 1, 1});
  r.rebin_real_space(ones, 2);
  EXPECT_EQ(xs_of(r), (std::vector<double>{1, 3, 5}));  // each bin at its centre
  EXPECT_EQ(ys_of(r), (std::vector<double>{2, 2, 1}));
  EXPECT_STREQ(r.name_text(), " 2.00 rebin_of s");

  // Unit bins centred on the integers from the one holding the first x, whatever the step argument;
  // each holds the integral of the straight-line curve over it (closed forms).
  r.rebin_int(make({0, 0.5, 1, 1.5, 2}, {1, 1, 1, 1, 1}), 7);
  EXPECT_EQ(xs_of(r), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(ys_of(r), (std::vector<double>{0.5, 1, 0.5}));
  r.rebin_int(make({0.2, 0.8, 1.2}, {2, 4, 4}), 1);
  EXPECT_NEAR(r.get_y(0), 0.3 * 2.5, 1e-12);              // 0.2 .. 0.5, from 2 to 3
  EXPECT_NEAR(r.get_y(1), 0.3 * 3.5 + 0.4 * 4, 1e-12);    // 0.5 .. 0.8 .. 1.2
  EXPECT_STREQ(r.name_text(), " 1.00 rebin_of s");
  // A negative start: y = 1 on -2.7 .. 2.3 puts 0.2 (-2.7 .. -2.5) in the bin of -3 and 1 in that
  // of -2, the integrals of 1 over the parts of [-3.5, -2.5] and [-2.5, -1.5] the curve covers.
  r.rebin_int(make({-2.7, -0.2, 2.3}, {1, 1, 1}), 1);
  ASSERT_GE(r.get_len(), 2);
  EXPECT_DOUBLE_EQ(r.get_x(0), -3.0);
  EXPECT_NEAR(r.get_y(0), 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(r.get_x(1), -2.0);
  EXPECT_NEAR(r.get_y(1), 1.0, 1e-12);
}

TEST(ProfileTransform, GeneratedShapes) {
  profili a;
  a.aperture_profile(2);
  EXPECT_EQ(a.get_len(), 4);
  // x from -pi in steps of pi/4; y = sin x / x below 0 (2/pi at -pi/2).
  const double expect[4] = {-3.141592653589793, -2.356194490192345, -1.5707963267948966, -0.7853981633974483};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.get_x(i), expect[i], 1e-12);
  EXPECT_NEAR(a.get_y(2), 0.6366197723675814, 1e-12);

  // Trapezium of height 2 on x = 0 .. 19: base 10 and top 4 centred on the middle x, 9.5
  // (numpy.interp(x, [4.5, 7.5, 11.5, 14.5], [0, 2, 2, 0])).
  std::vector<double> xs(20), ys(20, 7.0);
  for (int i = 0; i < 20; ++i) xs[i] = i;
  profili t = make(xs, ys);
  t.trapezium(2, 10, 4, 0);
  const double trap[20] = {0, 0, 0, 0, 0, 1.0 / 3, 1, 5.0 / 3, 2, 2, 2, 2, 5.0 / 3, 1, 1.0 / 3, 0, 0, 0, 0, 0};
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(t.get_y(i), trap[i], 1e-12) << i;
}

TEST(ProfileTransform, DivisionByBackgroundLines) {
  // A profile that is exactly a line becomes 1 everywhere, its end points included.
  std::vector<double> xs(100), ys(100);
  for (int i = 0; i < 100; ++i) {
    xs[i] = i;
    ys[i] = 5 + 0.5 * i;
  }
  profili p = make(xs, ys);
  p.divide_by_line(10, 90);
  for (double v : ys_of(p)) EXPECT_NEAR(v, 1.0, 1e-12);
  // side_side_line(-1) on 100 points uses points 10 and 90: a bump elsewhere stays.
  ys[50] += 10;
  p = make(xs, ys);
  p.side_side_line(-1);
  EXPECT_NEAR(p.get_y(10), 1.0, 1e-12);
  EXPECT_NEAR(p.get_y(90), 1.0, 1e-12);
  EXPECT_NEAR(p.get_y(50), 1.0 + 10.0 / 30.0, 1e-12);
  ys[50] -= 10;

  // The end means over a = (j - i) / 4 points before i and from j on, each placed at the middle of
  // its points (12 and 87): a line is divided by itself.
  p = make(xs, ys);
  p.divide_by_end_means(20, 80);
  for (int k : {0, 20, 50, 99}) EXPECT_NEAR(p.get_y(k), 1.0, 1e-12) << k;
  // At the profile's start the left mean comes from the points from i on: still the line itself.
  profili edge = make(xs, ys);
  EXPECT_TRUE(edge.divide_by_end_means(0, 99));
  EXPECT_NEAR(edge.get_y(5), 1.0, 1e-12);
  // Past the end there is no right mean, and a baseline of zeros divides nothing: left unchanged.
  edge = make(xs, ys);
  EXPECT_FALSE(edge.divide_by_end_means(20, 100));
  EXPECT_EQ(edge.get_y(5), ys[5]);
  profili zeros = make(xs, std::vector<double>(xs.size(), 0.0));
  EXPECT_FALSE(zeros.divide_by_end_means(20, 80));
  EXPECT_EQ(zeros.get_y(50), 0.0);

  p = make(xs, ys);
  const int idx[2] = {0, 10};
  const double w[2] = {5, 10};
  testing::internal::CaptureStdout();
  p.divide_by_two_points(idx, w);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "m=0.500000 yy1=10.000000 yy0=5.000000\t");
  EXPECT_NEAR(p.get_y(99), 1.0, 1e-12);
}

TEST(ProfileTransform, OutlierRejectionAndPolynomialFlattening) {
  std::vector<double> xs(21), ys(21), fit(21);
  for (int i = 0; i < 21; ++i) {
    xs[i] = i;
    ys[i] = fit[i] = 1.0;
  }
  ys[10] = 5.0;  // an outlier in the middle half
  ys[1] = 5.0;   // one in the outer quarter stays
  profili r;
  EXPECT_EQ(r.reject_outliers(make(xs, ys), make(xs, fit)), 1);
  EXPECT_EQ(r.get_len(), 20);
  EXPECT_EQ(r.get_x(10), 11.0);

  // A quadratic background with a few spikes is divided out to 1 away from the spikes.
  set_profile_fit_error(0);
  for (int i = 0; i < 21; ++i) ys[i] = 10 + 0.5 * i + 0.05 * i * i;
  ys[8] *= 3;
  ys[12] *= 3;
  profili q = make(xs, ys);
  q.flatten_quadratic();
  EXPECT_NEAR(q.get_y(0), 1.0, 1e-9);
  EXPECT_NEAR(q.get_y(20), 1.0, 1e-9);
  EXPECT_NEAR(q.get_y(8), 3.0, 1e-9);
  EXPECT_STREQ(q.name_text(), "s");

  for (int i = 0; i < 21; ++i) ys[i] = 4 + 2.0 * i;
  profili l = make(xs, ys);
  l.flatten_linear();
  for (double v : ys_of(l)) EXPECT_NEAR(v, 1.0, 1e-9);
}
