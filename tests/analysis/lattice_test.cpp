// SPDX-License-Identifier: GPL-3.0-or-later
// Neighbour links along lattice directions, their repair, and the lattice indexing walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "analysis/max_list.h"
#include "platform/headless/answers.h"

namespace {

std::string quiet(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// n x n maxima at (10 + 20 i, 10 + 20 j), row-major.
void square_lattice(max_list& l, int n) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) l.add(10 + 20 * i, 10 + 20 * j, 1.0);
}

// Links along V0 = (20, 0) and V1 = (0, 20): the neighbour of direction k lies at -Vk.
void search_square_printing(max_list& l, double tolerance) {
  const double angles[3] = {0.0, M_PI / 2, 0.0}, lengths[3] = {20, 20, 0};
  const double t[3] = {tolerance, tolerance, tolerance};
  l.check_angles(angles, lengths, t);
}

void search_square(max_list& l, double tolerance) {
  quiet([&] { search_square_printing(l, tolerance); });
}

std::vector<int> links_of(const max_list& l, int k) {
  std::vector<int> v;
  for (int i = 0; i < l.get_count(); i++) v.push_back(l.at(i).links[k]);
  return v;
}

}  // namespace

TEST(Links, SearchFindsLatticeNeighboursMaximumZeroIncluded) {
  max_list l;
  square_lattice(l, 4);
  search_square(l, 3.0);
  // Maximum 5 is at (30, 30): its direction-0 neighbour at (10, 30) is maximum 1, direction 1 at
  // (30, 10) maximum 4.
  EXPECT_EQ(l.at(5).links[0], 1);
  EXPECT_EQ(l.at(5).links[1], 4);
  EXPECT_EQ(l.at(0).links[0], -1);
  // (30, 10) and (10, 30) take maximum 0 (10, 10) like any other.
  EXPECT_EQ(l.at(4).links[0], 0);
  EXPECT_EQ(l.at(1).links[1], 0);
  EXPECT_LT(l.at(5).scores[0], 1e-9);
  // The same search again changes nothing.
  const std::vector<int> l0 = links_of(l, 0), l1 = links_of(l, 1);
  EXPECT_EQ(quiet([&] { search_square_printing(l, 3.0); }), "");
  EXPECT_EQ(links_of(l, 0), l0);
  EXPECT_EQ(links_of(l, 1), l1);
}

TEST(Links, TolerancesAreStrictAndZeroLinksNothing) {
  max_list l;
  l.add(0, 0, 1);    // 0: far from every direction
  l.add(50, 50, 1);  // 1
  l.add(28, 50, 1);  // 2: exactly 22 away, length tolerance 2 of 20
  l.add(29, 50, 1);  // 3: 21 away
  const double angles[3] = {0, 0, 0}, lengths[3] = {20, 20, 20}, t[3] = {2, 2, 2};
  quiet([&] { l.check_angles(angles, lengths, t); });
  EXPECT_EQ(l.at(1).links[0], 3);
  max_list m;
  m.add(0, 0, 1);
  m.add(50, 50, 1);
  m.add(28, 50, 1);
  quiet([&] { m.check_angles(angles, lengths, t); });
  EXPECT_EQ(m.at(1).links[0], -1);
  // Cancelled tolerances (0) link nothing.
  max_list z;
  square_lattice(z, 3);
  search_square(z, 0.0);
  for (int i = 0; i < z.get_count(); i++) EXPECT_EQ(z.at(i).links[0], -1);
  EXPECT_DOUBLE_EQ(z.direction_lengths[1], 20.0);
}

TEST(Links, ManualLinksAndRepairByParallelograms) {
  max_list l;
  l.add(5, 5, 1);
  l.add(25, 5, 1);
  l.link(1, 1, 0);  // onto itself: its own neighbour while the slot is free
  EXPECT_EQ(l.at(1).links[0], 1);
  l.link(0, 1, 1);
  EXPECT_EQ(l.at(0).links[1], 1);
  l.link(1, 0, 1);  // 0 already points at 1 in this direction: 1's slot takes nothing
  EXPECT_EQ(l.at(1).links[1], -1);
  EXPECT_EQ(l.link(-1, 0, 0), 0);

  max_list full;
  square_lattice(full, 5);
  search_square(full, 3.0);
  max_list broken;
  square_lattice(broken, 5);
  search_square(broken, 3.0);
  // Single links missing from different cells, in both directions.
  broken.at(5 * 2 + 2).links[0] = -1;
  broken.at(5 * 3 + 3).links[1] = -1;
  broken.at(5 * 4 + 1).links[0] = -1;
  broken.at(5 * 1 + 4).links[1] = -1;
  int made = 0;
  const std::string out = quiet([&] {
    for (int n; (n = broken.repair_links()) != 0;) made += n;
  });
  EXPECT_NE(out.find("recovered 0 links"), std::string::npos);
  EXPECT_GT(made, 0);
  EXPECT_EQ(links_of(broken, 0), links_of(full, 0));
  EXPECT_EQ(links_of(broken, 1), links_of(full, 1));
}

TEST(Indexing, FullyLinkedBlockInOneSubLattice) {
  max_list l;
  l.add(50, 50, 1);  // s
  l.add(30, 50, 1);  // a = s - V0
  l.add(50, 30, 1);  // b = s - V1
  l.add(30, 30, 1);  // d
  l.add(90, 90, 1);  // alone
  l.at(0).links[0] = 1;
  l.at(0).links[1] = 2;
  l.at(1).links[1] = 3;
  l.at(2).links[0] = 3;
  l.set_mode(1);
  const std::string out = quiet([&] { l.index_lattice(50, 50); });
  EXPECT_NE(out.find("extended to 2 new points"), std::string::npos);
  const int expected[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(l.get_index(0, i), expected[i][0]) << i;
    EXPECT_EQ(l.get_index(1, i), expected[i][1]) << i;
    EXPECT_EQ(l.at(i).label, 1);
  }
  EXPECT_EQ(l.get_index(0, 4), maximas::unset_index);
  EXPECT_EQ(l.index_extent[0], 1);
  EXPECT_EQ(l.index_extent[1], 1);
  EXPECT_EQ(l.find_index(1, 1), 3);
  EXPECT_EQ(l.find_index(7, 7), -1);
  // Again without clearing: the start takes 0 anew and the shift restores the same indices.
  quiet([&] { l.index_lattice(50, 50); });
  for (int i = 0; i < 4; i++) EXPECT_EQ(l.get_index(0, i), expected[i][0]) << i;
}

TEST(Indexing, TwoSubLatticesGetEvenAndOddIndices) {
  // A centred square lattice: corners (20 i, 20 j), centres (20 i + 10, 20 j + 10), linked only
  // within each sub-lattice.
  max_list l;
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) {
      l.add(20 + 20 * i, 20 + 20 * j, 2.0);
      if (i < 4 && j < 4) l.add(30 + 20 * i, 30 + 20 * j, 1.0);
    }
  search_square(l, 3.0);
  l.set_mode(0);
  quiet([&] { l.index_lattice(60, 60); });
  for (int i = 0; i < l.get_count(); i++) {
    const bool corner = static_cast<int>(l.at(i).pos.x) % 20 == 0;
    const int first = l.get_index(0, i), second = l.get_index(1, i);
    ASSERT_GT(first, -900) << i;
    EXPECT_EQ(std::abs(first % 2), corner ? 0 : 1) << i;
    EXPECT_EQ(std::abs(second % 2), corner ? 0 : 1) << i;
    EXPECT_EQ(l.at(i).label, corner ? 0 : 1) << i;
    // Indices grow against the directions: position = p0 - (first / 2) V0 - (second / 2) V1.
    const int j = l.at(i).links[0];
    if (j >= 0) {
      EXPECT_EQ(l.get_index(0, j), first + 2) << i;
    }
  }
  // The corner sub-lattice starts at 2.
  int lowest = 1000;
  for (int i = 0; i < l.get_count(); i++)
    if (l.at(i).label == 0 && l.get_index(0, i) < lowest) lowest = l.get_index(0, i);
  EXPECT_EQ(lowest, 2);

  // Keeping the sub-lattice that a maximum with an odd index does not belong to: the even one.
  int odd = -1;
  for (int i = 0; i < l.get_count() && odd < 0; i++)
    if (l.at(i).label == 1) odd = i;
  l.at(odd).indices[0] = -3;
  l.reorder(odd);
  EXPECT_EQ(l.get_count(), 25);
  for (int i = 0; i < l.get_count(); i++) {
    EXPECT_EQ(static_cast<int>(l.at(i).pos.x) % 20, 0);
    EXPECT_EQ(l.at(i).label, -1);
    const int j = l.at(i).links[0];
    if (j >= 0) {
      EXPECT_EQ(l.at(j).pos.x, l.at(i).pos.x - 20) << i;
    }
  }
}

TEST(Indexing, NeighbourSearchesAndIndexHelpers) {
  max_list l;
  l.add(10, 10, 1);
  l.add(10, 13, 1);
  l.add(10, 15, 1);
  l.add(10, 20, 1);
  EXPECT_EQ(l.nearest_other(0), 1);
  EXPECT_EQ(l.kth_nearest(0, 1), 0);  // the first pass finds the maximum itself
  EXPECT_EQ(l.kth_nearest(0, 2), 1);
  EXPECT_EQ(l.kth_nearest(0, 4), 3);
  EXPECT_EQ(l.kth_nearest(0, 9), 3);
  l.free_index();
  EXPECT_EQ(l.get_index(1, 2), 2);
  EXPECT_EQ(l.next_unindexed(0), -1000);
  l.clear_indices();
  EXPECT_EQ(l.next_unindexed(2), 2);
  // A maximum linked to itself, walked from an index below the unset mark, is taken once.
  max_list self;
  self.add(10, 10, 1);
  self.add(30, 10, 1);
  self.at(0).links[0] = 0;
  self.at(0).links[1] = 1;
  const std::string out = quiet([&] { EXPECT_EQ(self.propagate_2sb(0, -1001, 0), 0); });
  EXPECT_EQ(out, "errore\nextended to 1 new pointsextended to 0 new points");
  EXPECT_EQ(self.get_index(0, 0), -1001);
  EXPECT_EQ(self.get_index(0, 1), -10010);  // reached with an index still unset: reported and marked
  max_list lone;
  lone.add(10, 10, 1);
  lone.set_mode(0);
  EXPECT_EQ(lone.extend_from(0), 0);
  EXPECT_EQ(lone.get_index(0, 0), maximas::unset_index);
}

TEST(Indexing, TwoSubLatticesFromTheLastMaximumIndexEveryOne) {
  // The same centred square lattice; the start is the last maximum of the list, so the other
  // sub-lattice has to be started from before it. All 41 maxima get indices of their parity.
  max_list l;
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) {
      l.add(20 + 20 * i, 20 + 20 * j, 2.0);
      if (i < 4 && j < 4) l.add(30 + 20 * i, 30 + 20 * j, 1.0);
    }
  ASSERT_EQ(l.at(l.get_count() - 1).pos.x, 100);
  search_square(l, 3.0);
  l.set_mode(0);
  quiet([&] { l.index_lattice(100, 100); });
  int indexed = 0;
  for (int i = 0; i < l.get_count(); i++) {
    const bool corner = static_cast<int>(l.at(i).pos.x) % 20 == 0;
    if (l.get_index(0, i) < -900 || l.get_index(1, i) < -900) continue;
    indexed++;
    EXPECT_EQ(std::abs(l.get_index(0, i) % 2), corner ? 0 : 1) << i;
    EXPECT_EQ(std::abs(l.get_index(1, i) % 2), corner ? 0 : 1) << i;
  }
  EXPECT_EQ(indexed, 41);
}

namespace {

// A square lattice of corners (20 + 20 i, 20 + 20 j), 5 x 5, and a second one shifted by `offset`
// (4 x 4), linked within each sub-lattice only.
void two_sublattices(max_list& l, int dr, int dc) {
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) {
      l.add(20 + 20 * i, 20 + 20 * j, 2.0);
      if (i < 4 && j < 4) l.add(20 + 20 * i + dr, 20 + 20 * j + dc, 1.0);
    }
  search_square(l, 3.0);
  l.set_mode(0);
}

}  // namespace

// Indexed from the links, the two sub-lattices keep one label each, whatever the parity of the
// indices the second one takes: the reference lattice fitted to them (one origin per label) then
// leaves every maximum of the perfect lattice where it is, and the extent covers the indices of
// both.
TEST(Indexing, TwoSubLatticesOfAnyOffsetKeepTheirLabelsAndExtent) {
  const int offsets[][2] = {{10, 10}, {5, -3}, {5, 3}, {6, 1}, {9, 5}};
  for (const auto& o : offsets) {
    max_list l;
    two_sublattices(l, o[0], o[1]);
    std::vector<vettore> truth;
    for (int i = 0; i < l.get_count(); i++) truth.push_back(l.at(i).position());
    quiet([&] { l.index_lattice(60, 60); });
    int most[2] = {0, 0};
    for (int i = 0; i < l.get_count(); i++) {
      const bool corner = static_cast<int>(truth[static_cast<size_t>(i)].x) % 20 == 0;
      ASSERT_GT(l.get_index(0, i), -900) << o[0] << "," << o[1] << " maximum " << i;
      EXPECT_EQ(l.at(i).label, corner ? 0 : 1) << o[0] << "," << o[1] << " maximum " << i;
      for (int k = 0; k < 2; k++) most[k] = std::max(most[k], l.get_index(k, i));
    }
    EXPECT_EQ(l.index_extent[0], most[0]) << o[0] << "," << o[1];
    EXPECT_EQ(l.index_extent[1], most[1]) << o[0] << "," << o[1];
    ASSERT_EQ(l.make_reference_lattice(0, 0, 200, 200), 0);
    for (int i = 0; i < l.get_count(); i++) {
      EXPECT_NEAR(l.at(i).pos.x, truth[static_cast<size_t>(i)].x, 1e-6) << o[0] << "," << o[1] << " maximum " << i;
      EXPECT_NEAR(l.at(i).pos.y, truth[static_cast<size_t>(i)].y, 1e-6) << o[0] << "," << o[1] << " maximum " << i;
    }
  }
}

// Indexing again without Clear gives the same indices as the first time, every pair held by one
// maximum only.
TEST(Indexing, IndexingAgainStartsFromNoIndices) {
  max_list l;
  two_sublattices(l, 10, 10);
  quiet([&] { l.index_lattice(60, 60); });
  std::vector<std::pair<int, int>> first;
  for (int i = 0; i < l.get_count(); i++) first.emplace_back(l.get_index(0, i), l.get_index(1, i));
  quiet([&] { l.index_lattice(60, 60); });
  std::vector<std::pair<int, int>> again;
  for (int i = 0; i < l.get_count(); i++) again.emplace_back(l.get_index(0, i), l.get_index(1, i));
  EXPECT_EQ(again, first);
  std::vector<std::pair<int, int>> sorted = again;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

// 40 000 maxima (a 200 x 200 lattice, once 88 s of pair tests): each is compared only with the
// maxima within reach of the vectors, so the search ends at once with every link of the lattice:
// maximum (i, j) has (i - 1, j) along direction 0 and (i, j - 1) along direction 1. Vectors as long
// as the lattice itself would compare every pair (1.6e9 pairs): refused up front, nothing linked.
TEST(Links, SearchOverManyMaximaComparesOnlyNeighbours) {
  const int n = 200;
  max_list l;
  square_lattice(l, n);
  search_square(l, 3.0);
  for (int i = 0; i < n; i += 7)
    for (int j = 0; j < n; j += 5) {
      const int m = i * n + j;
      EXPECT_EQ(l.at(m).links[0], i > 0 ? m - n : -1) << i << " " << j;
      EXPECT_EQ(l.at(m).links[1], j > 0 ? m - 1 : -1) << i << " " << j;
    }
  max_list far;
  square_lattice(far, n);
  const double angles[3] = {0.0, M_PI / 2, 0.0}, lengths[3] = {4000, 4000, 0}, t[3] = {3, 3, 3};
  marvitel::testing::respond_message(ui::mrOk, "40000 maxima with vectors up to 4003 pixels long asks for");
  bool searched = true;
  quiet([&] { searched = far.check_angles(angles, lengths, t); });
  EXPECT_FALSE(searched);
  for (int m = 0; m < far.get_count(); m += 997) EXPECT_EQ(far.at(m).links[0], -1);
}
