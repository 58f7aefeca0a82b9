// SPDX-License-Identifier: GPL-3.0-or-later
// The dipole list: which line feeds which dipole.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/answers.h"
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

// A line that starts with a number but is no pair refuses the list, naming the line, with every
// dipole as it was; a byte-order mark, CR or CRLF ends and blank lines read as the plain file.
TEST(DipoleList, ALineWithOneNumberRefusesTheListAndOtherLineEndsReadAsPlain) {
  for (const char* bad : {"1 10\n2\n3 30\n", "1 10\n2 x\n3 30\n", "1 10\n2 nan\n3 30\n"}) {
    double V[3] = {-7, -7, -7}, A[3] = {-8, -8, -8};
    marvitel::testing::respond_message(ui::mrOk, "dipole list line 2 holds");
    EXPECT_EQ(parse_dipole_list(bad, 3, V, A), dipole_list_not_finite) << bad;
    for (int k = 0; k < 3; k++) EXPECT_TRUE(V[k] == -7 && A[k] == -8) << bad << " dipole " << k;
  }
  for (const char* plain : {"\xEF\xBB\xBF" "1 10\n2 20\n3 30\n", "1 10\r\n2 20\r\n3 30", "1 10\r2 20\r\r3 30\r",
                            "\n1 10\n\n2\t20\n3 30\n\n"}) {
    double V[3] = {}, A[3] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_dipole_list(plain, 3, V, A), 3);
    testing::internal::GetCapturedStdout();
    for (int k = 0; k < 3; k++) EXPECT_TRUE(V[k] == k + 1 && A[k] == 10 * (k + 1)) << k;
  }
}

}  // namespace
