// SPDX-License-Identifier: GPL-3.0-or-later
// Element symbols to atomic numbers and back.
#include <gtest/gtest.h>

#include <string>

#include "sample/element_table.h"

// The cases show that leading or trailing blanks are ignored, and that a blank or underscore ends
// a one-letter symbol ("N_1" and "O 2" give 7 and 8).
TEST(ElementTable, SymbolsGiveTheirAtomicNumber) {
  const struct {
    const char* text;
    int z;
  } cases[] = {{"H", 1}, {"N", 7}, {" N", 7}, {"N ", 7}, {"N_1", 7}, {"Na", 11}, {"Ga", 31}, {"Ca", 20},
               {"Co", 27}, {"Cu", 29}, {"C ", 6}, {"C", 6}, {"U", 92}, {"No", 102}, {"Lr", 103}, {"O 2", 8}};
  for (const auto& c : cases) EXPECT_EQ(z_from_symbol(c.text), c.z) << c.text;
}

// Stdout is captured separately for each text, so each unknown symbol must print exactly one line
// and return 0.
TEST(ElementTable, UnknownSymbolsGiveZeroWithTheConsoleLine) {
  for (const char* text : {"xx", " e", "e", "Q"}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(z_from_symbol(text), 0) << text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("----->problem with ") + text + "\n");
  }
}

TEST(ElementTable, NumbersGiveSymbolsWithoutBlanks) {
  // Eight chars holds a two-letter symbol or "xx" plus its terminator.
  char s[8];
  const struct {
    int z;
    const char* symbol;
  } cases[] = {{1, "H"}, {7, "N"}, {31, "Ga"}, {53, "I"}, {74, "W"}, {103, "Lr"}};
  for (const auto& c : cases) {
    symbol_from_z(c.z, s);
    EXPECT_STREQ(s, c.symbol) << c.z;
  }
  // Every symbol goes back to its number, the last of the table included.
  for (int z = 1; z <= 103; z++) {
    symbol_from_z(z, s);
    EXPECT_EQ(z_from_symbol(s), z) << s;
  }
}

TEST(ElementTable, NumbersOutsideTheTableGiveXx) {
  char s[8];
  // Zero, negatives and numbers above 110 all print the same text, with no newline.
  for (int z : {0, -3, 111, 5000}) {
    testing::internal::CaptureStdout();
    symbol_from_z(z, s);
    EXPECT_STREQ(s, "xx");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "errore z>110");
  }
  // 105 is not above 110 but has no symbol, so it prints a different message ending in a newline.
  testing::internal::CaptureStdout();
  symbol_from_z(105, s);
  EXPECT_STREQ(s, "xx");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no symbol for z=105\n");
}
