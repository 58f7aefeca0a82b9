// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/typed_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace {

// One refused input: the text given to the reader, and a piece of wording that its refusal message
// must contain.
struct refused_case {
  const char* text;
  const char* words;  // part of the refusal
};

// Each text must fail in four ways at once. The reader returns false, the target keeps its old
// value, the message starts with the field name and ": ", and the message names the kind of
// failure. Malformed text, blanks, values that are not finite (including the overflow "1e999"),
// fractions in an integer field and values outside 1..4096 each get their own wording.
TEST(TypedNumber, RefusesEveryTextThatIsNotOneNumberOfTheField) {
  const number_field count = integer_field("Nx", 1, 4096);
  const refused_case cases[] = {
      {"abc", "is not a number"},           {"5abc", "is not a number"},
      {"1.5.2", "is not a number"},         {"7e", "is not a number"},
      {"0x10", "is not a number"},          {"", "empty"},
      {"   ", "empty"},                     {"nan", "not a finite number"},
      {"inf", "not a finite number"},       {"-infinity", "not a finite number"},
      {"1e999", "not a finite number"},     {"2.7", "whole number from 1 to 4096"},
      {"1e9", "out of range"},              {"2147483648", "out of range"},
      {"0", "out of range"},                {"-1", "out of range"},
      {"1,5", "is not a number"},           {"+", "is not a number"},
      {".", "is not a number"},             {"1e+", "is not a number"},
  };
  for (const refused_case& c : cases) {
    // The value 77 is not among the inputs, so any write made before a refusal would show here.
    int value = 77;
    std::string why;
    EXPECT_FALSE(read_number(c.text, count, value, why)) << c.text;
    EXPECT_EQ(value, 77) << c.text;
    // Calling rfind with start position 0 can only match at index 0, so this is a "starts with"
    // test.
    EXPECT_EQ(why.rfind("Nx: ", 0), 0u) << why;
    EXPECT_NE(why.find(c.words), std::string::npos) << c.text << " -> " << why;
  }
}

TEST(TypedNumber, ReadsPlainDecimalNumbersOfEveryForm) {
  struct accepted {
    const char* text;
    double value;
  };
  // Surrounding whitespace, a leading '+', a bare leading or trailing dot, and 'e' or 'E'
  // exponents are all accepted.
  const accepted reals[] = {{"2.7", 2.7}, {" -3 ", -3}, {"+.5", 0.5}, {"5.", 5}, {"1e-3", 1e-3},
                            {"6.02E23", 6.02e23}, {"\t42\n", 42}, {"-0", 0}};
  for (const accepted& a : reals) {
    double v = -1;
    std::string why;
    EXPECT_TRUE(read_number(a.text, real_field("E"), v, why)) << a.text << why;
    EXPECT_DOUBLE_EQ(v, a.value) << a.text;
  }
  int n = 0;
  std::string why;
  // An integer field takes exponent notation when the value is whole, so "1e3" reads as 1000.
  EXPECT_TRUE(read_number("1e3", integer_field("N", 1, 4096), n, why));
  EXPECT_EQ(n, 1000);
  long big = 0;
  // 2147483648 is one past the int32 maximum. With a long target and a 1e12 bound it is accepted,
  // while the int field with bound 4096 refused it as out of range.
  EXPECT_TRUE(read_number("2147483648", integer_field("N", 0, 1e12), big, why));
  EXPECT_EQ(big, 2147483648L);
}

TEST(TypedNumber, SinglePrecisionFieldsRefuseWhatAFloatCannotHold) {
  float f = 1.5f;
  std::string why;
  // 1e40 is beyond float's largest finite value (about 3.4e38). Either a float target or a
  // float_field with a double target triggers the single-precision refusal. A real_field read into
  // a double accepts 1e40.
  EXPECT_FALSE(read_number("1e40", real_field("voltage"), f, why));
  EXPECT_EQ(f, 1.5f);
  EXPECT_NE(why.find("single precision"), std::string::npos);
  double d = 0;
  EXPECT_FALSE(read_number("-3.5e38", float_field("Cs"), d, why));
  EXPECT_TRUE(read_number("3e38", float_field("Cs"), d, why));
  EXPECT_TRUE(read_number("1e40", real_field("Cs"), d, why));
}

TEST(TypedNumber, PhysicalRangesAreInclusiveAndNamedInTheRefusal) {
  const number_field energy = real_field("E (kV)", 1e-3, 1e4);
  double e = 200;
  std::string why;
  EXPECT_FALSE(read_number("0", energy, e, why));
  // The refusal prints both bounds in plain decimal: 1e-3 becomes "0.001" and 1e4 becomes "10000".
  EXPECT_NE(why.find("from 0.001 to 10000"), std::string::npos) << why;
  EXPECT_FALSE(read_number("-200", energy, e, why));
  EXPECT_FALSE(read_number("1e30", energy, e, why));
  EXPECT_EQ(e, 200);
  // The upper bound itself is accepted, so the range is closed at both ends.
  EXPECT_TRUE(read_number("10000", energy, e, why));
  EXPECT_EQ(e, 10000);
}

}  // namespace
