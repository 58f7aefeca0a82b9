// SPDX-License-Identifier: GPL-3.0-or-later
// A curve grown point by point is not copied per point: the allocations made while it grows are
// counted (by a replacement of the global allocation function in this test program), not timed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "profile/profili.h"
#include "profile/proflist.h"

namespace {
// Counts the allocations made while counting is on.
bool counting = false;
long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

long allocations_of(const auto& work) {
  allocations = 0;
  counting = true;
  work();
  counting = false;
  return allocations;
}

TEST(ProfileGrowth, PointByPointGrowthAllocatesLogarithmically) {
  constexpr int n = 1000000;
  profili p;
  const long made = allocations_of([&] {
    for (int i = 0; i < n; ++i) p.add_point(i, 2.0 * i);
  });
  ASSERT_EQ(p.get_len(), n);
  EXPECT_EQ(p.get_x(n - 1), n - 1);
  EXPECT_EQ(p.get_y(n - 1), 2.0 * (n - 1));
  EXPECT_EQ(p.get_y(12345), 24690.0);
  // Doubling the room takes about 2 log2(n) = 40 allocations (x and y); a copy per point, 2 n.
  EXPECT_LE(made, 50) << made;

  // A copy is made to size, and growing it again keeps the earlier points.
  profili q(p);
  q.add_point(-1, -2);
  EXPECT_EQ(q.get_len(), n + 1);
  EXPECT_EQ(q.get_y(n), -2.0);
  EXPECT_EQ(q.get_y(n - 1), 2.0 * (n - 1));
  q.remove_point(0);
  q.add_point(7, 8);
  EXPECT_EQ(q.get_len(), n + 1);
  EXPECT_EQ(q.get_x(0), 1.0);
  EXPECT_EQ(q.get_y(n), 8.0);
}

TEST(ProfileGrowth, TableImportAllocatesPerCurveNotPerPoint) {
  constexpr int lines = 200000;
  const std::string path = testing::TempDir() + "growth_table.txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < lines; ++i) std::fprintf(f, "%d %d %d\n", i, 2 * i, 3 * i);
  std::fclose(f);
  proflist list;
  const long made = allocations_of([&] { ASSERT_EQ(list.import_serie(path.c_str()), 0); });
  ASSERT_EQ(list.get_count(), 2);
  EXPECT_EQ(list.get_item(1).get_len(), lines);
  EXPECT_EQ(list.get_item(1).get_y(lines - 1), 3.0 * (lines - 1));
  // Far fewer allocations than points.
  EXPECT_LT(made, lines / 10) << made;
}

}  // namespace
