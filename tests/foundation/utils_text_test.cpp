// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the text scanning helpers: tokens, numbers, path stripping, fixed-length lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text_utils.h"

TEST(TextScan, CountsBlanksTabsAndTokens) {
  struct Case { const char* text; int blanks, tabs, blanks_tabs, token; };
  const Case cases[] = {
      {"abc def", 0, 0, 0, 3},
      {"abc\tdef", 0, 0, 0, 3},
      {"\t a", 0, 1, 2, 0},
      {"  x", 2, 0, 2, 0},
      {"", 0, 0, 0, 0},
      {"ab\x80z", 0, 0, 0, 2},  // bytes of 128 and more end a token
      {"ab\nc", 0, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(len_blanks(c.text), c.blanks);
    EXPECT_EQ(count_tabs(c.text), c.tabs);
    EXPECT_EQ(count_blanks(c.text), c.blanks_tabs);
    EXPECT_EQ(len_token(c.text), c.token);
  }
}

TEST(TextScan, FindsAndCopiesUpToACharacter) {
  EXPECT_EQ(index_of_char("key=value", '='), 3);
  EXPECT_EQ(index_of_char("novalue", '='), 7);
  EXPECT_EQ(count_char_run("###7", '#'), 3);
  EXPECT_EQ(count_char_run("7###", '#'), 0);

  char out[16];
  EXPECT_EQ(copy_until_char("key=value", out, '='), 3);
  EXPECT_STREQ(out, "key");
  // A destination too small is filled and terminated, never overrun.
  char small[4];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(copy_until_char("abcdefgh", small, '='), 8);
  EXPECT_STREQ(small, "abc");
}

TEST(TextScan, IsNumberSkipsTheFirstCharacter) {
  struct Case { const char* text; bool number; };
  const Case cases[] = {{"-2.5e1", true}, {"12a", false}, {"", true}, {"x", true},
                        {"+3", true},     {"1 2", false}, {"1E5", false}};
  for (const auto& c : cases) EXPECT_EQ(is_number(c.text), c.number) << c.text;
  EXPECT_TRUE(is_digit('0'));
  EXPECT_TRUE(is_digit('9'));
  EXPECT_FALSE(is_digit('a'));
}

TEST(TextScan, CharsInOrderIsASubsequenceTestIgnoringLineEndAndBlanks) {
  EXPECT_TRUE(chars_in_order("P 21/c\r\n", "P 1 21/c 1"));
  EXPECT_FALSE(chars_in_order("P c 21\r\n", "P 1 21/c 1"));  // order matters
  EXPECT_FALSE(chars_in_order("Fm3m\r\n", "Fm-3c"));
  EXPECT_TRUE(chars_in_order("ab", "zzz"));  // shorter than 3: nothing to test
  EXPECT_TRUE(chars_in_order("aa\r\n", "a a"));
  EXPECT_FALSE(chars_in_order("aa\r\n", "a"));  // each match starts after the previous one
}

TEST(TextScan, StripPathKeepsTheFileName) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"D:\\data\\img.tif", "img.tif"},
      {"/home/u/data/img.tif", "img.tif"},
      {"D:\\data/mixed\\x.dm3", "x.dm3"},
      {"D:\\data\\", "D:\\data\\"},
      {"img.tif", "img.tif"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::strcpy(buf, c.in);
    strip_path(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

namespace {
std::FILE* file_with(const std::string& content) {
  std::FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  std::rewind(f);
  return f;
}
}  // namespace

TEST(TextScan, ReadFixedLineDropsTheLineEnd) {
  std::FILE* f = file_with("abc\r\nlonger line here\nlast");
  char buf[9];
  EXPECT_EQ(read_fixed_line(buf, 8, f), 8);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(read_fixed_line(buf, 8, f), 8);
  EXPECT_STREQ(buf, "");  // the '\n' of the "\r\n" pair is a line of its own
  // A line longer than n: n characters are taken and the n-th gives way to the terminator.
  EXPECT_EQ(read_fixed_line(buf, 8, f), 8);
  EXPECT_STREQ(buf, "longer ");
  EXPECT_EQ(read_fixed_line(buf, 8, f), 8);
  EXPECT_STREQ(buf, "ine her");
  EXPECT_EQ(read_fixed_line(buf, 8, f), 8);
  EXPECT_STREQ(buf, "");
  // The end of the file ends the last line without a line feed.
  EXPECT_EQ(read_fixed_line(buf, 8, f), 8);
  EXPECT_STREQ(buf, "last");
  EXPECT_EQ(read_fixed_line(buf, 8, f), 8);
  EXPECT_STREQ(buf, "");
  std::fclose(f);
}

TEST(TextScan, ReadFixedLineStopsAtATerminatorByte) {
  std::FILE* f = file_with(std::string("ab\0cd", 5));
  char buf[9];
  EXPECT_EQ(read_fixed_line(buf, 8, f), 9);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(buf[8], '\0');
  EXPECT_EQ(buf[5], 'a');  // past the terminator the filler stays
  std::fclose(f);
}

TEST(TextScan, ReadFiniteRefusesWhatIsNoFiniteNumber) {
  struct Case {
    std::string text;
    bool ok;
    double value;
    size_t used;  // characters read when ok
  } cases[] = {
      {" 1.5e2 x", true, 150, 6},   {"-0.25", true, -0.25, 5},        {"1e-400", true, 0, 6},
      {"nan", false, 0, 0},         {"-inf", false, 0, 0},            {"infinity", false, 0, 0},
      {"1e999", false, 0, 0},       {std::string(1 << 20, '9'), false, 0, 0},
      {"", false, 0, 0},            {"x1", false, 0, 0},
  };
  for (const Case& c : cases) {
    double v = -7;
    const char* end = nullptr;
    EXPECT_EQ(read_finite(c.text.c_str(), v, &end), c.ok) << c.text.substr(0, 20);
    EXPECT_EQ(v, c.ok ? c.value : -7) << c.text.substr(0, 20);
    EXPECT_EQ(static_cast<size_t>(end - c.text.c_str()), c.used) << c.text.substr(0, 20);
  }
  // A float also refuses what lies beyond its range.
  float f = 2;
  EXPECT_FALSE(read_finite("1e39", f));
  EXPECT_EQ(f, 2);
  EXPECT_TRUE(read_finite("-3.4e38", f));
  EXPECT_FLOAT_EQ(f, -3.4e38f);
  // Scanning stops at the first field that is no finite number, as a formatted read counts.
  double v[3] = {};
  EXPECT_EQ(scan_finite("1 2\t3", v, 3), 3);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(scan_finite("4 nan 6", v, 3), 1);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(v[1], 2);  // unchanged
  float w[2] = {};
  EXPECT_EQ(scan_finite("0.5 1e40", w, 2), 1);
}

// The shared tokenizer: tokens between white space with the line each starts on, long runs cut
// whole, and what tells "no number" from "not a finite number".
TEST(TextUtils, TokensCarryTheirLineAndLongRunsStayWhole) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const std::string long_run(50, '7');
  const std::string text = "a 1.5\n\n\t-2e3\r\n" + long_run + " z\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  text_tokens tokens(f, 10);
  struct seen {
    std::string token;
    int line;
    bool cut;
  };
  std::vector<seen> got;
  for (std::string t; tokens.next(t);) got.push_back({t, tokens.line(), tokens.cut()});
  std::fclose(f);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1].token, "1.5");
  EXPECT_EQ(got[1].line, 1);
  EXPECT_EQ(got[2].token, "-2e3");
  EXPECT_EQ(got[2].line, 3);
  EXPECT_EQ(got[3].token, long_run.substr(0, 10));
  EXPECT_TRUE(got[3].cut);
  EXPECT_EQ(got[3].line, 4);
  EXPECT_EQ(got[4].token, "z");  // the cut run was not split into more tokens
  EXPECT_FALSE(got[4].cut);
  for (const char* t : {"nan", " -inf", "1e999", "2x"}) EXPECT_TRUE(starts_with_number(t)) << t;
  for (const char* t : {"", "x1", "-", ".", "e5"}) EXPECT_FALSE(starts_with_number(t)) << t;
}

// A typed field is one finite number and nothing else but blanks: "1e9" is 1e9, not 1, and "5abc",
// an empty field or "nan" leave the value as it was.
TEST(TextScan, FieldTextIsOneFiniteNumber) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"5", true, 5},       {" -2.5e1\t", true, -25}, {"1e9", true, 1e9}, {"5abc", false, 0},
               {"", false, 0},       {"   ", false, 0},       {"nan", false, 0},  {"1e400", false, 0},
               {"3 4", false, 0},    {"abc", false, 0}};
  for (const auto& c : cases) {
    double v = -7;
    EXPECT_EQ(read_finite_text(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
  }
  float f = 2;
  EXPECT_FALSE(read_finite_text("1e39", f));
  EXPECT_EQ(f, 2);
}
