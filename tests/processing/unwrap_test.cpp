// SPDX-License-Identifier: GPL-3.0-or-later
// The reliability-sorting unwrapper (its edge rules, its sort and whole maps) and the inverse
// displacement remapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "image/immagini.h"
#include "processing/phase_unwrap_2d.h"
#include "tests/processing/image_fixtures.h"

using fixtures::real_image;

namespace {

float wrapped(double v) { return static_cast<float>(std::remainder(v, 2 * M_PI)); }

// Every pixel equals truth up to one common multiple of 2 pi.
void expect_unwrapped(const std::vector<float>& got, const std::vector<double>& truth, double tol) {
  const double shift = got[0] - truth[0];
  const double turns = std::round(shift / (2 * M_PI));
  EXPECT_NEAR(shift, turns * 2 * M_PI, tol);
  for (size_t k = 0; k < got.size(); k++) ASSERT_NEAR(got[k] - truth[k], turns * 2 * M_PI, tol) << k;
}

}  // namespace

TEST(UnwrapEngine, TurnsCountOnlyStrictlyBeyondPi) {
  const float pi = 3.1415927f;
  EXPECT_EQ(turn_between(pi, 0.0f), 0);
  EXPECT_EQ(turn_between(0.0f, pi), 0);
  EXPECT_EQ(turn_between(3.2f, 0.0f), -1);
  EXPECT_EQ(turn_between(0.0f, 3.2f), 1);
  EXPECT_FLOAT_EQ(wrap_to_pi(4.0f), 4.0f - 6.2831855f);
  EXPECT_FLOAT_EQ(wrap_to_pi(-4.0f), -4.0f + 6.2831855f);
  EXPECT_EQ(wrap_to_pi(1.0f), 1.0f);
}

TEST(UnwrapEngine, SortOrdersAndKeepsRangesOfEqualValuesInFillOrder) {
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> value(0, 20);
  std::vector<unwrap_edge> edges(500);
  for (size_t k = 0; k < edges.size(); k++) edges[k] = unwrap_edge{static_cast<float>(value(gen)), nullptr, nullptr, static_cast<int>(k)};
  unwrap_sort_edges(edges.data(), edges.data() + edges.size() - 1);
  for (size_t k = 1; k < edges.size(); k++) ASSERT_LE(edges[k - 1].reliability, edges[k].reliability);
  std::vector<unwrap_edge> same(7);
  for (int k = 0; k < 7; k++) same[k] = unwrap_edge{3.0f, nullptr, nullptr, k};
  unwrap_sort_edges(same.data(), same.data() + 6);
  for (int k = 0; k < 7; k++) EXPECT_EQ(same[k].turn, k);
  // Three edges 2, 1, 2: pivot 2, the 1 moves to the front by one exchange.
  std::vector<unwrap_edge> three = {{2, nullptr, nullptr, 0}, {1, nullptr, nullptr, 1}, {2, nullptr, nullptr, 2}};
  unwrap_sort_edges(three.data(), three.data() + 2);
  EXPECT_EQ(three[0].turn, 1);
  EXPECT_EQ(three[1].turn, 0);
  EXPECT_EQ(three[2].turn, 2);
}

TEST(UnwrapEngine, SortEndsWithNonNumbersAndOrdersTheRest) {
  // NaN reliabilities among equal and distinct ones: the sort must end, with every number in
  // ascending order ahead of the NaNs.
  const float nan = std::nanf("");
  for (const std::vector<float>& values :
       {std::vector<float>{nan, nan, nan}, std::vector<float>{1, nan, 1, 1, nan}, std::vector<float>{3, nan, 0, 2, nan, 1, 5}}) {
    std::vector<unwrap_edge> e;
    for (size_t k = 0; k < values.size(); k++) e.push_back({values[k], nullptr, nullptr, static_cast<int>(k)});
    unwrap_sort_edges(e.data(), e.data() + e.size() - 1);
    size_t k = 0;
    for (; k < e.size() && !std::isnan(e[k].reliability); k++) {
      if (k > 0) {
        ASSERT_LE(e[k - 1].reliability, e[k].reliability);
      }
    }
    for (; k < e.size(); k++) ASSERT_TRUE(std::isnan(e[k].reliability)) << k;
  }
}

TEST(UnwrapEngine, EqualReliabilitiesFollowThePartitionOrder) {
  // Reliabilities 3, 1, 3, 2, 1 (tagged 0..4): pivot 3 of the median of (3, 3, 1); the partition
  // exchanges 0 with 4 and 2 with 3, giving 1 1 2 | 3 3; the left part takes pivot 2 and splits off
  // its two equal 1s, which keep their places. A stable sort would give 1, 4, 3, 0, 2.
  std::vector<unwrap_edge> e = {{3, nullptr, nullptr, 0}, {1, nullptr, nullptr, 1}, {3, nullptr, nullptr, 2},
                                {2, nullptr, nullptr, 3}, {1, nullptr, nullptr, 4}};
  unwrap_sort_edges(e.data(), e.data() + 4);
  std::vector<int> order;
  for (const unwrap_edge& x : e) order.push_back(x.turn);
  EXPECT_EQ(order, (std::vector<int>{4, 1, 3, 2, 0}));
}

TEST(UnwrapEngine, BumpWithRampsComesBackWithinATenThousandthForEverySeed) {
  // A 30-radian Gaussian bump (sigma 8 pixels) on two ramps, 48 x 64: every neighbour step is
  // below pi, so the unwrapped map is the original up to one common multiple of 2 pi.
  const int W = 48, H = 64;
  std::vector<double> truth(W * H);
  std::vector<float> map(W * H), out(W * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const double dx = x - 23.5, dy = y - 30.0;
      truth[x + W * y] = 30.0 * std::exp(-(dx * dx + dy * dy) / 128.0) + 0.5 * x - 0.3 * y;
      map[x + W * y] = wrapped(truth[x + W * y]);
    }
  double steepest = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      if (x + 1 < W) steepest = std::max(steepest, std::fabs(truth[x + 1 + W * y] - truth[x + W * y]));
      if (y + 1 < H) steepest = std::max(steepest, std::fabs(truth[x + W * (y + 1)] - truth[x + W * y]));
    }
  ASSERT_LT(steepest, M_PI);
  for (const unsigned seed : {1u, 77u, 4242u}) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    unwrap_phase_map(map.data(), out.data(), W, H);
    expect_unwrapped(out, truth, 1e-4);
  }
}

TEST(UnwrapEngine, MapWithoutWrapsComesBackUnchanged) {
  const int W = 9, H = 7;
  std::vector<float> map(W * H), out(W * H);
  for (int k = 0; k < W * H; k++) map[k] = static_cast<float>(std::sin(0.3 * k));
  unwrap_phase_map(map.data(), out.data(), W, H);
  EXPECT_EQ(out, map);
  float one = 2.5f, back = 0.0f;
  unwrap_phase_map(&one, &back, 1, 1);
  EXPECT_EQ(back, 2.5f);
}

TEST(UnwrapEngine, RampsAndBumpReturnExactUpToOneTurn) {
  std::srand(3);
  struct map_case {
    int W, H;
    std::function<double(int, int)> f;
  };
  const std::vector<map_case> cases = {
      {40, 30, [](int x, int y) { return 0.9 * x - 1.7 * y; }},
      {50, 1, [](int x, int) { return 2.9 * x; }},
      {1, 50, [](int, int y) { return -2.2 * y; }},
      // A 20-radian bump of width 12 pixels: its steepest slope is about 2 rad per pixel.
      {64, 64, [](int x, int y) { return 20.0 * std::exp(-((x - 31.5) * (x - 31.5) + (y - 30.0) * (y - 30.0)) / 144.0); }},
  };
  for (const map_case& c : cases) {
    std::vector<float> map(c.W * c.H), out(c.W * c.H);
    std::vector<double> truth(c.W * c.H);
    for (int y = 0; y < c.H; y++)
      for (int x = 0; x < c.W; x++) {
        truth[x + c.W * y] = c.f(x, y);
        map[x + c.W * y] = wrapped(truth[x + c.W * y]);
      }
    unwrap_phase_map(map.data(), out.data(), c.W, c.H);
    expect_unwrapped(out, truth, 2e-4 * 64);
  }
}

TEST(Unwrap, ImageMethodUsesRowsAsWidthAndNamesResult) {
  immagini src = real_image(24, 16, [](int i, int j) { return wrapped(1.1 * i + 0.4 * j); });
  src.set_size(2.0, 3.0);
  src.centred = 1;
  immagini r;
  EXPECT_EQ(r.unwrap(src), 1);
  EXPECT_STREQ(r.name, "unwrap src");
  EXPECT_EQ(r.centred, 1);
  EXPECT_DOUBLE_EQ(r.size_y, 3.0);
  const double base = r.re[0][0] - src.re[0][0];
  for (int i = 0; i < 24; i++)
    for (int j = 0; j < 16; j++) EXPECT_NEAR(r.re[i][j] - (1.1 * i + 0.4 * j), base, 1e-3);
}

TEST(InverseDisplacement, ZeroMapKeepsImageAndUniformShiftMovesRowsDown) {
  immagini src = real_image(12, 5, [](int i, int j) { return 100 * i + j; });
  src.set_size(6.0, 5.0);  // 0.5 per pixel along the rows
  immagini zero = real_image(12, 5, [](int, int) { return 0.0; });
  immagini r;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(r.inverse_displacement(zero, src), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fixtures::max_abs_diff(r, src), 0.0);
  EXPECT_STREQ(r.name, "inv d src");

  immagini three = real_image(12, 5, [](int, int) { return 1.5; });  // 3 pixels
  r.inverse_displacement(three, src);
  for (int i = 3; i < 12; i++)
    for (int j = 0; j < 5; j++) EXPECT_EQ(r.re[i][j], src.re[i - 3][j]);

  immagini small = real_image(11, 5, [](int, int) { return 0.0; });
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(r.inverse_displacement(small, src), -1);
  ::testing::internal::GetCapturedStdout();
}
