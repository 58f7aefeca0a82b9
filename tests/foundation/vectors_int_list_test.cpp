// SPDX-License-Identifier: GPL-3.0-or-later
// The growing integer list, random draws and picks, factorials and the Poisson probability.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/int_list.h"
#include "foundation/random.h"
#include "foundation/small_numeric.h"

namespace {

TEST(IntList, GrowsInStepsOfTenKeepingOrder) {
  int_list l;
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.capacity, 10);
  for (int i = 0; i < 10; i++) l.add(100 + i);
  EXPECT_EQ(l.capacity, 10);
  l.add(110);
  EXPECT_EQ(l.capacity, 20);
  EXPECT_EQ(l.count, 11);
  for (int i = 0; i < 11; i++) EXPECT_EQ(l[i], 100 + i);
  for (int i = 0; i < 10; i++) l.add(7);
  EXPECT_EQ(l.capacity, 30);
  EXPECT_EQ(l.find(7), 11);  // the first of equal items
  EXPECT_EQ(l.find(-5), -1);

  int_list copy(l);
  l.clear();
  EXPECT_EQ(l.capacity, 10);
  EXPECT_EQ(l.find(100), -1);
  EXPECT_EQ(copy.find(110), 10);  // a copy owns its own items
  copy = l;
  EXPECT_EQ(copy.count, 0);
}

TEST(SharedRandom, SeedRepeatsAndRangesHold) {
  random_seed(1234);
  int first[50];
  for (int& v : first) v = rand_int(1000);
  random_seed(1234);
  for (int v : first) EXPECT_EQ(rand_int(1000), v);

  for (int i = 0; i < 2000; i++) {
    EXPECT_EQ(rand_int(1), 0);
    const int r = rand_int(7);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 7);
    const double u = rand_uniform(123.0);
    EXPECT_GE(u, 0);
    EXPECT_LT(u, 1.0);
  }
}

// Whole numbers are equally likely for every n, including ranges that do not divide the
// generator's and ranges above 32767. Pearson chi-square bounds at p = 1e-6 (scipy chi2.ppf):
// 3381.6 for 2999 degrees of freedom, 180.8 for 99.
TEST(SharedRandom, WholeNumbersHaveNoModuloBias) {
  random_seed(2026);
  std::vector<int> hits(3000);
  for (int t = 0; t < 3000000; t++) hits[static_cast<size_t>(rand_int(3000))]++;
  double chi2 = 0;
  for (int h : hits) chi2 += (h - 1000.0) * (h - 1000.0) / 1000.0;
  EXPECT_LT(chi2, 3381.6);

  // 100000 values in 100 bands of 1000: bands past 32767 are hit as often as the others.
  std::vector<int> bands(100);
  for (int t = 0; t < 200000; t++) {
    const int r = rand_int(100000);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 100000);
    bands[static_cast<size_t>(r / 1000)]++;
  }
  chi2 = 0;
  for (int h : bands) chi2 += (h - 2000.0) * (h - 2000.0) / 2000.0;
  EXPECT_LT(chi2, 180.8);
}

TEST(SharedRandom, PickMarksExactlyMinOfKAndN) {
  random_seed(99);
  struct Case {
    int n, k, expected;
  };
  for (const Case& c : {Case{12, 0, 0}, Case{12, 5, 5}, Case{12, 12, 12}, Case{12, 40, 12}, Case{1, 1, 1}}) {
    int flags[12];
    for (int& f : flags) f = -1;
    random_pick(flags, c.n, c.k);
    int marked = 0;
    for (int i = 0; i < c.n; i++) {
      EXPECT_TRUE(flags[i] == 0 || flags[i] == 1);
      marked += flags[i];
    }
    EXPECT_EQ(marked, c.expected) << "n=" << c.n << " k=" << c.k;
  }
  // The pick is the sequential rule rand_int(n - i) < k on the same draws.
  for (const auto& [n, k] : {std::pair{1000, 800}, {32767, 5}, {97, 96}, {70000, 35000}}) {
    std::vector<int> flags(static_cast<size_t>(n));
    random_seed(4242);
    random_pick(flags.data(), n, k);
    random_seed(4242);
    int left = k;
    for (int i = 0; i < n; i++) {
      const int take = rand_int(n - i) < left;
      ASSERT_EQ(flags[static_cast<size_t>(i)], take) << n << " " << i;
      left -= take;
    }
  }
  // each slot is chosen with probability k/n
  int hits[10] = {};
  for (int t = 0; t < 4000; t++) {
    int flags[10];
    random_pick(flags, 10, 3);
    for (int i = 0; i < 10; i++) hits[i] += flags[i];
  }
  for (int h : hits) EXPECT_NEAR(h / 4000.0, 0.3, 0.04);
}

TEST(Factorials, ValuesAndOverflow) {
  EXPECT_EQ(factorial(0), 1);
  EXPECT_EQ(factorial(1.5), 1);
  EXPECT_EQ(factorial(5), 120);
  EXPECT_EQ(factorial(5.9), 120);
  EXPECT_NEAR(factorial(170) / 7.257415615307994e306, 1, 1e-12);
  testing::internal::CaptureStdout();
  EXPECT_EQ(factorial(171), 1e306);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "factorial overflow error\n");

  EXPECT_EQ(lfactorial(20), 2432902008176640000.0L);
  testing::internal::CaptureStdout();
  EXPECT_EQ(lfactorial(2001), 1e306L);
  EXPECT_EQ(lfactorial(1800), 1e306L);  // beyond the extended range
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "lfactorial overflow error\nlfactorial overflow error\n");
}

TEST(Factorials, BinomialStaysFiniteForLargeN) {
  EXPECT_NEAR(static_cast<double>(binomial(10, 3)), 120, 1e-12);
  EXPECT_NEAR(static_cast<double>(binomial(52, 5)), 2598960, 1e-6);
  // C(1800, 2) = 1800 * 1799 / 2; the factorials themselves are out of range
  EXPECT_NEAR(static_cast<double>(binomial(1800, 2)) / (1800.0 * 1799 / 2), 1, 1e-12);
}

TEST(PoissonProb, ExactAtEveryMeanAndInTheTail) {
  EXPECT_DOUBLE_EQ(poisson_prob(0, 0), 1);
  EXPECT_EQ(poisson_prob(2, 0), 0);
  EXPECT_EQ(poisson_prob(-1, 3), 0);
  // scipy.stats.poisson.pmf(k, mean): the tail beyond three deviations and means above 12 included
  const struct {
    float k, mean;
    double p;
  } cases[] = {{3, 0.5f, 0.012636055410679865}, {5, 1, 0.00306566200976202}, {10, 13, 0.08587015077390658},
               {12, 4, 0.00064151232441456}, {15, 13, 0.08847537432372098}};
  for (const auto& c : cases) EXPECT_NEAR(poisson_prob(c.k, c.mean) / c.p, 1, 1e-6) << c.k << " " << c.mean;
  double total = 0;
  for (int k = 0; k < 60; k++) total += poisson_prob(float(k), 6);
  EXPECT_NEAR(total, 1, 1e-12);
}

TEST(RadialWeights, Shapes) {
  EXPECT_FLOAT_EQ(gauss_weight(2, 2), std::exp(-1.0f));
  EXPECT_FLOAT_EQ(gauss4_weight(2, 1), std::exp(-16.0f));
  EXPECT_EQ(step_weight(1.999f, 2), 1);
  EXPECT_EQ(step_weight(2, 2), 0);
}

}  // namespace
