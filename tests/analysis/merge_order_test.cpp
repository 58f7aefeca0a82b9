// SPDX-License-Identifier: GPL-3.0-or-later
// Merging close maxima keeps the same maxima whatever the order of the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "analysis/max_list.h"

namespace {

struct found {
  int row, column;
  double value;
};

std::set<std::pair<int, int>> merged(const std::vector<found>& order, double distance) {
  max_list l;
  for (const found& f : order) l.add(f.row, f.column, f.value);
  ::testing::internal::CaptureStdout();
  l.merge_close(distance);
  ::testing::internal::GetCapturedStdout();
  std::set<std::pair<int, int>> kept;
  for (int k = 0; k < l.get_count(); k++)
    kept.insert({static_cast<int>(l.get_maximum(k).x), static_cast<int>(l.get_maximum(k).y)});
  return kept;
}

// A chain within 6.33 pixels: (0, 0) of 0.096 lies 5 from (0, 5) of 0.448, which lies 5.1 from
// (5, 6) of 0.957; (0, 0) is 7.8 from (5, 6). Taken brightest first, a maximum stays unless one
// kept before it lies within the distance: (5, 6) stays, (0, 5) goes, (0, 0) stays (nothing kept
// lies within 6.33 of it), and (20, 20) far off, in each of the 24 orders (the merge in list order
// dropped (0, 0) for (0, 5) when (0, 0) came first); a copy of a maximum is dropped.
TEST(MergeOrder, EveryOrderOfTheListKeepsTheSameMaxima) {
  std::vector<found> list = {{0, 0, 0.096}, {0, 5, 0.448}, {5, 6, 0.957}, {20, 20, 0.5}};
  std::sort(list.begin(), list.end(), [](const found& a, const found& b) { return a.value < b.value; });
  const std::set<std::pair<int, int>> expected = {{5, 6}, {0, 0}, {20, 20}};
  do {
    EXPECT_EQ(merged(list, 6.3333335), expected);
  } while (std::next_permutation(list.begin(), list.end(), [](const found& a, const found& b) { return a.value < b.value; }));
  EXPECT_EQ(merged({{5, 6, 0.957}, {0, 5, 0.448}, {5, 6, 0.957}, {0, 0, 0.096}}, 6.3333335),
            (std::set<std::pair<int, int>>{{5, 6}, {0, 0}}));
  max_list copies;
  for (int k = 0; k < 2; k++) copies.add(5, 6, 0.957);
  ::testing::internal::CaptureStdout();
  copies.merge_close(6.3333335);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(copies.get_count(), 1);
}

}  // namespace
