// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks and the heap in 2 MiB pages: alignment, zeroed contents, the kernel's record of the
// mappings (/proc/self/smaps: the "hg" flag marks ranges asked for 2 MiB pages), release.
#include "foundation/large_pages.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/sanitizer.h"

namespace {

using marvitel::testing::kSanitized;

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct mapping {
  bool found = false;
  std::uintptr_t from = 0, to = 0;
  std::string name, flags;
};

// The mapping of /proc/self/smaps that holds address a.
mapping mapping_of(const void* a) {
  const auto at = reinterpret_cast<std::uintptr_t>(a);
  std::ifstream f("/proc/self/smaps");
  std::string line;
  mapping m, current;
  bool inside = false;
  while (std::getline(f, line)) {
    const std::size_t dash = line.find('-');
    if (dash != std::string::npos && dash > 0 && line.find(' ') > dash &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      std::istringstream s(line);
      std::string range, perms, offset, dev, inode;
      s >> range >> perms >> offset >> dev >> inode;
      current = mapping{};
      current.from = std::stoull(range.substr(0, dash), nullptr, 16);
      current.to = std::stoull(range.substr(dash + 1), nullptr, 16);
      std::getline(s >> std::ws, current.name);
      inside = current.from <= at && at < current.to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      m = current;
      m.found = true;
      m.flags = line.substr(8);
    }
  }
  return m;
}

bool asks_for_large_pages(const mapping& m) { return (" " + m.flags + " ").find(" hg ") != std::string::npos; }

}  // namespace

TEST(LargePages, BlocksAreAlignedZeroedAndMappedInLargePagesFromAMegabyteOn) {
  struct block_case {
    std::size_t bytes;
    bool mapped;
  };
  for (const block_case c : {block_case{100, false}, block_case{kMiB - 8, false}, block_case{kMiB, true},
                             block_case{8 * kMiB + 12, true}}) {
    SCOPED_TRACE(c.bytes);
    auto* p = static_cast<unsigned char*>(large_block(c.bytes));
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    EXPECT_EQ(at % 64, 0u);
    if (c.mapped) {
      EXPECT_EQ(at % (2 * kMiB), 0u);
      std::size_t nonzero = 0;
      for (std::size_t k = 0; k < c.bytes; k++) nonzero += p[k] != 0;
      EXPECT_EQ(nonzero, 0u);
      const mapping m = mapping_of(p);
      ASSERT_TRUE(m.found);
      EXPECT_TRUE(asks_for_large_pages(m)) << m.flags;
      // Whole 2 MiB pages are marked.
      const std::size_t length = (c.bytes + 2 * kMiB - 1) / (2 * kMiB) * (2 * kMiB);
      EXPECT_GE(m.to, at + length);
    }
    for (std::size_t k = 0; k < c.bytes; k += 4096) p[k] = 7;
    p[c.bytes - 1] = 9;
    EXPECT_EQ(p[c.bytes - 1], 9);
    release_large_block(p, c.bytes);
    if (c.mapped) {
      EXPECT_FALSE(mapping_of(p).found);  // handed back to the system
    }
  }
  release_large_block(nullptr, 8 * kMiB);  // nothing happens

  large_vector<double> v(3 * kMiB / sizeof(double), 1.5);
  v.push_back(2.5);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % (2 * kMiB), 0u);
  EXPECT_DOUBLE_EQ(v[12345], 1.5);
  EXPECT_DOUBLE_EQ(v.back(), 2.5);
  EXPECT_EQ(v.size(), 3 * kMiB / sizeof(double) + 1);
}

TEST(LargePages, HeapGrownInLargePagesServesLaterAllocations) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator does not use the heap";
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  heap_in_large_pages(48 * kMiB);
  // A block of 8 MiB now comes from the heap: its start may lie in free memory of the old heap
  // below the range marked for 2 MiB pages, its middle and end inside it; the range has whole pages.
  auto* p = static_cast<char*>(std::malloc(8 * kMiB));
  ASSERT_NE(p, nullptr);
  const mapping m = mapping_of(p + 4 * kMiB);
  ASSERT_TRUE(m.found);
  EXPECT_EQ(m.name, "[heap]");
  EXPECT_TRUE(asks_for_large_pages(m)) << m.flags;
  EXPECT_GE(m.to - m.from, 32 * kMiB);
  EXPECT_EQ(m.from % (2 * kMiB), 0u);
  EXPECT_EQ(m.to % (2 * kMiB), 0u);
  EXPECT_GE(m.to, reinterpret_cast<std::uintptr_t>(p) + 8 * kMiB);
  std::free(p);
}
