// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of numbered file names: runs of a marker replaced by a number, and read back.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/file_patterns.h"

TEST(FilePatterns, FillAndReplaceRuns) {
  struct Case { const char* pattern; long n; const char* filled; const char* replaced; };
  const Case cases[] = {
      {"img###.tif", 7, "img007.tif", "img7.tif"},
      {"img###.tif", 12, "img012.tif", "img12.tif"},
      {"img#.tif", 7, "img7.tif", "img7.tif"},
      {"img#.tif", 1234, "img1234.tif", "img1234.tif"},  // more digits than markers: all kept
      {"a##_b###", 5, "a05_b005", "a5_b5"},
      {"plain.tif", 3, "plain.tif", "plain.tif"},
      {"###", 120, "120", "120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(fill_number_pattern(c.pattern, c.n, '#'), c.filled);
    EXPECT_EQ(replace_run_by_number(c.pattern, c.n, '#'), c.replaced);
  }
}

TEST(FilePatterns, InPlaceFormsReportLengthAndStayInTheBuffer) {
  char text[32] = "im_***.tif";
  EXPECT_EQ(replace_run_by_number(text, 7, '*'), 8);
  EXPECT_STREQ(text, "im_7.tif");
  char ends_in_run[32] = "img***";
  EXPECT_EQ(replace_run_by_number(ends_in_run, 7, '*'), 6);  // the old length, as documented
  EXPECT_STREQ(ends_in_run, "img7");

  char tiny[6] = "a#b#c";
  replace_run_by_number(tiny, 123456, '#');
  EXPECT_EQ(std::strlen(tiny), 5u);  // cut to the buffer, never past it
  EXPECT_STREQ(tiny, "a1234");

  char series[16] = "im_**.tif";
  fill_number_pattern(series, 3, '*');
  EXPECT_STREQ(series, "im_03.tif");
}

TEST(FilePatterns, MarkDifferencesThenReadTheNumberBack) {
  char pattern[32] = "img_011.tif";
  // The last common position is not compared.
  EXPECT_EQ(mark_differences(pattern, "img_012.tif", '*'), 10);
  EXPECT_STREQ(pattern, "img_01*.tif");
  mark_differences(pattern, "img_023.tif", '*');
  EXPECT_STREQ(pattern, "img_0**.tif");
  EXPECT_EQ(number_from_marked(pattern, "img_023.tif", '*'), 23);
  EXPECT_EQ(number_from_marked(pattern, "img_0", '*'), 0);  // marks past the name are ignored

  char shorter[8] = "ab";
  EXPECT_EQ(mark_differences(shorter, "", '*'), 0);
  EXPECT_STREQ(shorter, "ab");
}
