// SPDX-License-Identifier: GPL-3.0-or-later
// The dipole list: which line feeds which dipole.
#include <gtest/gtest.h>

#include <string>

#include "processing/dipole_list.h"

namespace {

// Dipole k takes the k-th line of two numbers: a header line takes no dipole's place, so dipole 1
// is the first pair and the last line is read; dipoles past the pairs keep the last one.
TEST(DipoleList, PairsFillTheDipolesInOrderPastHeaderLines) {
  struct Case {
    const char* text;
    int read;
    double v[4], a[4];
  } cases[] = {
      {"V A\n1 10\n2 20\n3 30\n4 40\n", 4, {1, 2, 3, 4}, {10, 20, 30, 40}},
      {"1 10\n# comment\n2 20\n", 2, {1, 2, 2, 2}, {10, 20, 20, 20}},
      {"header\nonly text\n", 0, {-7, -7, -7, -7}, {-8, -8, -8, -8}},
  };
  for (const Case& c : cases) {
    double V[4] = {-7, -7, -7, -7}, A[4] = {-8, -8, -8, -8};
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_dipole_list(c.text, 4, V, A), c.read) << c.text;
    testing::internal::GetCapturedStdout();
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(V[k], c.v[k]) << c.text << " dipole " << k;
      EXPECT_EQ(A[k], c.a[k]) << c.text << " dipole " << k;
    }
  }
}

}  // namespace
