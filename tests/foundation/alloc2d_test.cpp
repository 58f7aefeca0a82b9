// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/alloc2d.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "tests/support/sanitizer.h"

namespace {

using marvitel::testing::kSanitized;

void limit_address_space(rlim_t bytes) {
  rlimit lim{bytes, bytes};
  setrlimit(RLIMIT_AS, &lim);
}

TEST(Alloc2D, MakesRowsOfTheRequestedSizeAndReleases) {
  float** f = float2D(3, 5, "im");
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 5; j++) f[i][j] = float(i * 5 + j);
  EXPECT_FLOAT_EQ(f[2][4], 14.f);
  EXPECT_NE(f[0], f[1]);
  free2D<float>(3, f);

  double** d = float2D<double>(2, 2, "pix");
  d[1][1] = 2.5;
  free2D<double>(2, d);
  int** l = long2D(2, 3, "lpix");
  l[1][2] = 7;
  EXPECT_EQ(l[1][2], 7);
  for (int i = 0; i < 2; i++) std::free(l[i]);
  std::free(l);
}

TEST(Alloc2D, ReleaseOfNothingLeavesTheArrayAlone) {
  // Zero rows: nothing is released, not even the row table, so the array stays whole and usable
  // (the address sanitizer build reports any use after a release).
  float** f = float2D(2, 3, "im");
  f[1][2] = 4.5f;
  float* row = f[1];
  free2D<float>(0, f);
  EXPECT_EQ(f[1], row);
  EXPECT_EQ(f[1][2], 4.5f);
  f[0][0] = 1.f;
  free2D<float>(2, f);
  // A null array is left alone whatever the row count (a dereference would crash the test).
  for (int rows : {0, 3}) {
    free2D<float>(rows, nullptr);
    free2D<double>(rows, nullptr);
    free2D<long>(rows, nullptr);
  }
}


// A size whose memory cannot be had is thrown as allocation_refused carrying the allocator's line;
// the process goes on (a child under a 512 MiB address-space limit, so the failure is real).
TEST(Alloc2DLimits, FailureIsThrownWithItsLineAndTheProcessGoesOn) {
  if (kSanitized) GTEST_SKIP() << "address-space limit conflicts with the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto refused = [](auto fn, const char* line) {
    try {
      fn();
    } catch (const allocation_refused& e) {
      return std::string(e.what()) == line;
    }
    return false;
  };
  EXPECT_EXIT(
      {
        limit_address_space(512u << 20);
        int ok = 0;
        ok += refused([] { float2D<long>(1000, 300000, "im"); }, "float2D cannot allocate arrays, size=300000: im");
        ok += refused([] { long2D(1000, 300000, "lpix"); }, "long2D cannot allocate arrays, size=300000 : lpix");
        ok += refused([] { double2D(1000, 300000, "deriv"); }, "double2D cannot allocate arrays, size=300000: deriv");
        ok += refused([] { int1D(400000000, "occup"); }, "int1D() cannot allocate memory size=400000000: occup");
        ok += refused([] { alloc3D_double(100, 1000, 1000); }, "alloc3D_double cannot allocate 100 x 1000 x 1000");
        // What was released on the way out is there again for a size that fits.
        float** f = float2D(1000, 1000, "im");
        f[999][999] = 1;
        free2D<float>(1000, f);
        std::exit(ok == 5 ? 7 : 8);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
