// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the profile inversions and composition through a calibration curve.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "profile/profili.h"

namespace {

profili make(std::vector<double> xs, std::vector<double> ys) {
  profili p;
  p.set_data(xs.data(), ys.data(), static_cast<int>(xs.size()));
  return p;
}

std::vector<double> ys_of(const profili& p) {
  std::vector<double> v;
  for (int i = 0; i < p.get_len(); ++i) v.push_back(p.get_y(i));
  return v;
}

}  // namespace

TEST(ProfileInverse, CrossingsOfALevel) {
  const profili tent = make({0, 1, 2}, {0, 2, 0});
  double o[3];
  EXPECT_EQ(tent.find_crossings(1.0f, o, 3), 2);
  EXPECT_EQ(o[0], 0.5);
  EXPECT_EQ(o[1], 1.5);
  EXPECT_EQ(o[2], -1e10);
  // A level equal to a point's y crosses there, once.
  EXPECT_EQ(tent.find_crossings(2.0f, o, 3), 1);
  EXPECT_EQ(o[0], 1.0);
  EXPECT_EQ(tent.find_crossings(0.0f, o, 3), 2);
  EXPECT_EQ(o[0], 0.0);
  EXPECT_EQ(o[1], 2.0);
  EXPECT_EQ(tent.find_crossings(1.0f, o, 1), 1);
  EXPECT_EQ(profili::crossing_index(0, tent, 1.0), 0);
  EXPECT_EQ(profili::crossing_index(0, tent, -5.0), -1);
  // y = 25 - (x - 5)^2 on x = 0..10 reaches 16 exactly at x = 2 and x = 8.
  std::vector<double> xs, ys;
  for (int i = 0; i <= 10; ++i) {
    xs.push_back(i);
    ys.push_back(25 - (i - 5.0) * (i - 5.0));
  }
  EXPECT_EQ(make(xs, ys).find_crossings(16.0f, o, 2), 2);
  EXPECT_EQ(o[0], 2.0);
  EXPECT_EQ(o[1], 8.0);
}

TEST(ProfileInverse, MappingAndFirstCrossingInversion) {
  // P: y = x^2 on x = 0..10; numpy.interp(v, y, x) for the inversion, numpy.interp(v, x, y) for
  // the mapping; the inversion clamps levels at the curve's ends.
  std::vector<double> xs, ys;
  for (int i = 0; i <= 10; ++i) {
    xs.push_back(i);
    ys.push_back(i * i);
  }
  const profili P = make(xs, ys);
  profili v = make({0, 1, 2, 3, 4}, {4, 2, 150, 0, 30.25});
  EXPECT_EQ(v.fast_invert_to_x(P), 5);
  const double inverted[] = {2, 1.3333333333333333, 10, 0, 5.4772727272727275};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(v.get_y(i), inverted[i], 1e-12) << i;

  // The mapping keeps the values inside P's x range 0..10 and drops -3 and 12.
  profili m = make({0, 1, 2, 3}, {2.5, 0.3, -3, 12});
  testing::internal::CaptureStdout();
  m.map_through(P);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(m.get_len(), 2);
  const double mapped[] = {6.5, 0.3};
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(m.get_y(i), mapped[i], 1e-12) << i;
  EXPECT_EQ(m.get_x(1), 1.0);
  EXPECT_NE(out.find("val[0]=2.500000,pos=2\n"), std::string::npos);
}

TEST(ProfileInverse, TwoBranchInversions) {
  // A parabola y = (x - 5)^2 sampled on 0..10: every level below 25 has two crossings.
  std::vector<double> px, py;
  for (int i = 0; i <= 10; ++i) {
    px.push_back(i);
    py.push_back((i - 5.0) * (i - 5.0));
  }
  const profili P = make(px, py);
  // Values of y along x = 1, 2, 3, 4: the left branch.
  profili v = make({0, 1, 2, 3}, {16.5, 9.5, 4.5, 1.5});
  testing::internal::CaptureStdout();
  v.multi_invert2(P, nullptr, 0);
  testing::internal::GetCapturedStdout();
  for (int i = 0; i < 4; ++i) EXPECT_LT(v.get_y(i), 5.0) << i;  // stays on the first branch
  // A switch index flips to the other branch from that point on.
  profili w = make({0, 1, 2, 3}, {16.5, 9.5, 4.5, 1.5});
  const int sw[1] = {2};
  testing::internal::CaptureStdout();
  w.multi_invert2(P, sw, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_LT(w.get_y(1), 5.0);
  EXPECT_GT(w.get_y(2), 5.0);
  EXPECT_NE(out.find("inverto\n"), std::string::npos);

  // By continuity: a smooth path down the left branch and up the right one is followed.
  profili c = make({0, 1, 2, 3, 4, 5}, {16.5, 9.5, 4.5, 4.5, 9.5, 16.5});
  testing::internal::CaptureStdout();
  c.multi_invert_to_x(P);
  testing::internal::GetCapturedStdout();
  for (double y : ys_of(c)) EXPECT_TRUE(std::isfinite(y));
  EXPECT_LT(c.get_y(1), 5.0);
}

TEST(ProfileInverse, LevelsTheCurveNeverReachesAreDropped) {
  // Level 50 lies above the curve (0 .. 40): it has no x, and none is invented for it (it used to be
  // bridged from its neighbours); the other points keep their x and take x = y / 10.
  const profili P = make({0, 1, 2, 3, 4}, {0, 10, 20, 30, 40});
  profili v = make({0, 1, 2, 3, 4, 5}, {5, 15, 50, 25, 35, 38});
  testing::internal::CaptureStdout();
  v.multi_invert_to_x(P);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(v.get_len(), 5);
  const double xs[5] = {0, 1, 3, 4, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(v.get_x(i), xs[i]) << i;
  const double expect[5] = {0.5, 1.5, 2.5, 3.5, 3.8};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(v.get_y(i), expect[i], 1e-5) << i;
}

TEST(ProfileInverse, SplineRootInversion) {
  std::vector<double> px, py;
  for (int i = 0; i <= 4; ++i) {
    px.push_back(i);
    py.push_back(i * i);
  }
  profili P = make(px, py);
  profili v = make({0, 1}, {4, 9});
  v.x_from_y(P);
  EXPECT_NEAR(v.get_y(0), 2.0, 0.02);  // tol = 0.01 of the step
  EXPECT_NEAR(v.get_y(1), 3.0, 0.02);
  EXPECT_EQ(P.get_x(0), 0.0);  // an increasing curve is not reversed

  // A decreasing x order is reversed first: sqrt(2.25) = 1.5.
  profili Q = make({4, 3, 2, 1, 0}, {16, 9, 4, 1, 0});
  profili w = make({0, 1}, {2.25, 6.25});
  EXPECT_EQ(w.x_from_y(Q), "");
  EXPECT_EQ(Q.get_x(0), 0.0);
  EXPECT_NEAR(w.get_y(0), 1.5, 0.02);
  EXPECT_NEAR(w.get_y(1), 2.5, 0.02);
  // A level the curve never reaches has no x: refused with the level and the range, nothing changed.
  profili outside = make({0, 1}, {2.25, 100});
  EXPECT_EQ(outside.x_from_y(Q), "x_from_y: the level 100 lies outside the curve's range 0 .. 16");
  EXPECT_EQ(outside.get_y(1), 100);
  // A repeated or turning x has no single root: refused, the levels left alone.
  struct Case {
    std::vector<double> x, y;
    const char* message;
  } cases[] = {
      {{0, 1, 1, 2}, {0, 1, 4, 9}, "x_from_y: the curve's x is not strictly increasing (x = 1 then 1 at point 2): sort it first"},
      {{0, 2, 1, 3}, {0, 4, 1, 9}, "x_from_y: the curve's x is not strictly increasing (x = 2 then 1 at point 2): sort it first"},
  };
  for (const Case& c : cases) {
    profili R = make(c.x, c.y);
    profili levels = make({0, 1}, {2, 3});
    EXPECT_EQ(levels.x_from_y(R), c.message);
    EXPECT_EQ(ys_of(levels), (std::vector<double>{2, 3}));
  }
}

TEST(ProfileInverse, CompositionInterpolatesTheOuterCurve) {
  // numpy.interp(Q.y, P.x, P.y) at the y of Q within P's x range 0..2: 5.5 and 6.7; Q's -3 and 9
  // have no value (they were given P's end values 5 and 7).
  const profili P = make({0, 1, 2}, {5, 6, 7});
  profili Q = make({10, 20, 30, 40}, {0.5, 1.7, -3, 9});
  Q.set_name("q");
  profili R;
  R.compose(P, Q);
  EXPECT_STREQ(R.name_text(), "compose");
  ASSERT_EQ(R.get_len(), 2);
  EXPECT_EQ(R.get_x(1), 20.0);
  const double expected[] = {5.5, 6.7};
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(R.get_y(i), expected[i], 1e-12) << i;
  Q.compose(P, Q);  // the result may be an operand
  EXPECT_NEAR(Q.get_y(1), 6.7, 1e-12);
}
