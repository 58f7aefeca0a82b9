// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of profile arithmetic, value transforms, normalisations and statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "profile/profili.h"

namespace {

profili make(std::vector<double> xs, std::vector<double> ys, const char* name = "") {
  profili p;
  p.set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  p.set_name(name);
  return p;
}

std::vector<double> ys_of(const profili& p) {
  std::vector<double> v;
  for (int i = 0; i < p.get_len(); ++i) v.push_back(p.get_y(i));
  return v;
}

// Restores the interpolation flag whatever a test sets.
class ProfileArith : public testing::Test {
 protected:
  void TearDown() override { set_x_interp(0); }
};

}  // namespace

TEST_F(ProfileArith, PairedOperationsByIndexAndByInterpolation) {
  const profili a = make({2, 3}, {1, 2}, "a");
  const profili b = make({0, 1, 2, 3}, {0, 10, 20, 30}, "b");
  set_x_interp(1);
  const profili sum = a + b;
  EXPECT_EQ(ys_of(sum), (std::vector<double>{21, 32}));
  EXPECT_EQ(sum.get_x(0), 2.0);
  EXPECT_STREQ(sum.name_text(), "a");

  set_x_interp(0);
  const profili five = make({0, 1, 2, 3, 4}, {1, 2, 3, 4, 5}, "five");
  const profili three = make({0, 1, 2}, {2, 2, 2}, "three");
  EXPECT_EQ((five + three).get_len(), 3);
  EXPECT_EQ(ys_of(five - three), (std::vector<double>{-1, 0, 1}));
  const profili prod = five * three;
  EXPECT_EQ(prod.get_len(), 3);
  EXPECT_EQ(ys_of(prod), (std::vector<double>{2, 4, 6}));
  EXPECT_STREQ(prod.name_text(), "five * three");
  // With interpolation every operation covers the x range both curves have (0 to 2 here): the sum
  // no longer extends the second curve past its end.
  set_x_interp(1);
  EXPECT_EQ((five * three).get_len(), 3);
  EXPECT_EQ((five + three).get_len(), 3);
  EXPECT_EQ((five - three).get_len(), 3);
  set_x_interp(0);

  const profili tiny = make({0, 1, 2}, {0, 2, -4}, "t");
  const profili ratio = five / tiny;
  EXPECT_STREQ(ratio.name_text(), "ratio");
  EXPECT_EQ(ys_of(ratio), (std::vector<double>{0, 1, -0.75}));

  // The result may be an operand.
  profili self = make({0, 1}, {3, 4});
  self = self + self;
  EXPECT_EQ(ys_of(self), (std::vector<double>{6, 8}));
}

TEST_F(ProfileArith, ConstantsAndNamedChangesOfAxes) {
  const profili s = make({1, 2}, {3, 5}, "s");
  profili r;
  r.const_minus(s, 10);
  EXPECT_EQ(ys_of(r), (std::vector<double>{7, 5}));
  r.add_const(s, 1);
  EXPECT_EQ(ys_of(r), (std::vector<double>{4, 6}));
  r.scale(s, 2);
  EXPECT_EQ(ys_of(r), (std::vector<double>{6, 10}));
  r.divide_by(2);
  r.weighted_average(3);
  EXPECT_EQ(ys_of(r), (std::vector<double>{9, 15}));

  struct Case {
    double c, m;
    const char* name;
  };
  for (const Case& c : {Case{0, 2, "s(x)*  2"}, Case{1, 1, "s(x)+  1"}, Case{1, 2, "(s(x)*  2+  1"}}) {
    r.rescale_x(s, c.c, c.m);
    EXPECT_STREQ(r.name_text(), c.name);
    EXPECT_EQ(r.get_x(1), 2 * c.m + c.c);
  }
  r.translate(s, 0, 1.5);
  EXPECT_STREQ(r.name_text(), "s+1.5(y)");
  r.translate(s, 2, 1);
  EXPECT_STREQ(r.name_text(), "s+  2(x)+  1(y)");
  EXPECT_EQ(r.get_x(0), 3.0);
  EXPECT_EQ(r.get_y(0), 4.0);
  r.translate(s, 2, 0);
  EXPECT_STREQ(r.name_text(), "s+  2(x)");

  // s is read at q's x where it covers it: only q's x = 2 lies in s's x range, so one point
  // (s(2) = 5, q(2) = 8); a q over no x of s gives nothing.
  const profili q = make({0, 2, 4}, {7, 8, 9}, "q");
  EXPECT_EQ(r.arg1_vs_arg2(s, q), 0);
  EXPECT_STREQ(r.name_text(), "q vs s");
  ASSERT_EQ(r.get_len(), 1);
  EXPECT_EQ(r.get_x(0), 5.0);
  EXPECT_EQ(r.get_y(0), 8.0);
  EXPECT_EQ(r.arg1_vs_arg2(s, make({10, 20}, {1, 2}, "far")), -1);
  EXPECT_EQ(r.get_len(), 0);
}

TEST_F(ProfileArith, ValueTransformsKeepTheResultName) {
  const profili s = make({0, 1, 2}, {4, -1, 0}, "src");
  profili r = make({9}, {9}, "keep");
  r.set_plot_style(2);
  r.sqrt_of(s);
  EXPECT_EQ(ys_of(r), (std::vector<double>{2, 0, 0}));
  EXPECT_STREQ(r.name_text(), "keep");
  EXPECT_EQ(r.get_plot_style(), 2);
  EXPECT_EQ(r.get_x(2), 2.0);
  r.log_of(s);
  EXPECT_NEAR(r.get_y(0), std::log(4.0), 1e-15);
  EXPECT_EQ(r.get_y(1), 0.0);
  r.power(s, 2);
  EXPECT_EQ(ys_of(r), (std::vector<double>{16, 1, 0}));

  // A jump of more than the half period is unwrapped.
  const profili phase = make({0, 1, 2, 3}, {3.0, -3.0, -2.9, -2.8});
  testing::internal::CaptureStdout();
  EXPECT_EQ(r.unwrap(phase), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(r.get_y(1), -3.0 + 2 * M_PI, 1e-5);  // numpy.unwrap: a whole turn of 2 pi

  profili t = make({0, 1, 2}, {-5, 0.5, 5});
  t.threshold(-1, 1);
  EXPECT_EQ(ys_of(t), (std::vector<double>{-1, 0.5, 1}));

  profili u = make({3, 1, 2}, {0.1, 0.2, 0.3});
  u.sort_x();
  EXPECT_EQ(u.get_x(0), 1.0);
  EXPECT_EQ(u.get_x(2), 3.0);
  EXPECT_EQ(ys_of(u), (std::vector<double>{0.2, 0.3, 0.1}));  // exact copies

  double row0[2] = {1, 1}, row1[2] = {0, 2};
  double* M[2] = {row0, row1};
  profili mt = make({0, 0}, {0, 0});
  mt.matrix_times(M, make({5, 6}, {1, 2}));
  EXPECT_EQ(ys_of(mt), (std::vector<double>{3, 4}));
  EXPECT_EQ(mt.get_x(1), 6.0);
  const double v[2] = {8, 9};
  mt.copy_with_values(make({5, 6}, {1, 2}, "c"), v);
  EXPECT_EQ(ys_of(mt), (std::vector<double>{8, 9}));
}

TEST_F(ProfileArith, Normalisations) {
  std::vector<double> xs(40), ys(40);
  for (int i = 0; i < 40; ++i) {
    xs[i] = i;
    ys[i] = i + 1;
  }
  profili p = make(xs, ys, "p");
  p.normalize_first();  // mean of the first trunc(40 * 0.05) + 1 = 3 values: 2
  EXPECT_EQ(p.get_y(0), 0.5);
  EXPECT_STREQ(p.name_text(), "pnorm");
  p = make(xs, ys, "p");
  p.normalize_last();  // mean of 38, 39, 40
  EXPECT_EQ(p.get_y(38), 1.0);
  p = make(xs, ys);
  p.normalize_max();
  EXPECT_EQ(p.get_y(39), 1.0);
  p.normalize(2, 1);
  EXPECT_EQ(p.get_y(39), 0.0);
  // A zero divisor is refused: the values and the name stay as they were.
  profili z = make({0, 1}, {0, 0}, "z");
  EXPECT_FALSE(z.normalize_max());
  EXPECT_FALSE(z.normalize_first());
  EXPECT_FALSE(z.normalize_last());
  EXPECT_EQ(ys_of(z), (std::vector<double>{0, 0}));
  EXPECT_STREQ(z.name_text(), "z");
  // A name at the limit is cut, not overrun.
  profili longname = make({0}, {1}, std::string(118, 'n').c_str());
  longname.normalize(1, 0);
  EXPECT_EQ(std::string(longname.name_text()), std::string(118, 'n') + "n");
}

TEST_F(ProfileArith, Statistics) {
  const profili p = make({0, 1, 3}, {2, 4, 9});
  EXPECT_EQ(p.area(), 16.0);  // numpy.trapz([2, 4, 9], [0, 1, 3])
  EXPECT_EQ(make({0}, {5}).area(), 0.0);
  double xm, ym;
  make({0, 1, 2}, {1, 3, 3}).find_max(xm, ym);
  EXPECT_EQ(xm, 1.0);
  make({0, 1, 2}, {1, -3, -3}).find_min(xm, ym);
  EXPECT_EQ(xm, 1.0);
  EXPECT_EQ(ym, -3.0);
  double lo, hi;
  make({0, 1, 2}, {4, -2, 7}).y_range(lo, hi);
  EXPECT_EQ(lo, -2.0);
  EXPECT_EQ(hi, 7.0);
  EXPECT_EQ(profili().mean_y(), 0.0);
  EXPECT_EQ(p.mean_y(), 5.0);

  double w, c, sum, mean, dev;
  make({0, 1, 2}, {1, -2, 1}).moments(w, c, sum, mean, dev);
  EXPECT_DOUBLE_EQ(sum, 4.0);
  EXPECT_DOUBLE_EQ(c, 1.0);
  EXPECT_DOUBLE_EQ(mean, 4.0 / 3.0);  // of abs(y)
  EXPECT_NEAR(w, std::sqrt(0.5), 1e-7);
  const double m = 4.0 / 3.0;
  EXPECT_NEAR(dev, std::sqrt(((1 - m) * (1 - m) * 2 + (-2 - m) * (-2 - m)) / 3), 1e-7);  // of y itself
  profili().moments(w, c, sum, mean, dev);
  EXPECT_EQ(w + c + sum + mean + dev, 0.0);

  EXPECT_NEAR(make({0, 1, 2, 3}, {1, 1, 1, 1}).entropy(), std::log(4.0), 1e-12);
  EXPECT_NEAR(make({0, 1}, {0, 3}).entropy(), 0.0, 1e-12);

  const profili a = make({0, 1, 2, 3}, {1, 2, 3, 5});
  EXPECT_NEAR(a.cross_correlation(a), 1.0, 1e-12);
  const profili neg = make({0, 1, 2, 3}, {-1, -2, -3, -5});
  EXPECT_NEAR(a.cross_correlation(neg), -1.0, 1e-12);
}

TEST_F(ProfileArith, RandomIndexFollowsWeightsAndHasAGuard) {
  random_seed(12345);
  const profili w = make({0, 1, 2, 3}, {0, 1, 0, 3});
  int counts[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4000; ++k) ++counts[w.random_index_by_weight()];
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[2], 0);
  EXPECT_NEAR(counts[3] / double(counts[1]), 3.0, 0.4);
  // Without a positive weight it still returns an index instead of looping for ever.
  const profili none = make({0, 1, 2}, {0, -1, 0});
  for (int k = 0; k < 20; ++k) {
    const int i = none.random_index_by_weight();
    EXPECT_GE(i, 0);
    EXPECT_LT(i, 3);
  }
  EXPECT_EQ(profili().random_index_by_weight(), -1);
}
