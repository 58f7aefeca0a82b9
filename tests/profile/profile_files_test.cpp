// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "profile/profili.h"
#include "profile/proflist.h"

namespace {

void write(const char* path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProfileFiles, SaveWritesGeneralFormatPairs) {
  profili p;
  p.add_point(0, 1e-7);
  p.add_point(0.5, 3);
  p.save_as("p.txt");
  EXPECT_EQ(read("p.txt"), "0 1e-07\n0.5 3\n");
}

TEST(ProfileFiles, CommaSeparatedColumnsRead) {
  write("csv.txt", "1,10\n2.5, -20\n3 ,3e2\n");
  profili p;
  EXPECT_EQ(p.import_ascii("csv.txt", 2, ','), 1);
  ASSERT_EQ(p.get_len(), 3);
  const double xs[3] = {1, 2.5, 3}, ys[3] = {10, -20, 300};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p.get_x(i), xs[i]);
    EXPECT_EQ(p.get_y(i), ys[i]);
  }
  // A line with a missing value is still refused with its line.
  write("csv_short.txt", "1,10\n2,\n");
  profili q;
  testing::internal::CaptureStdout();
  EXPECT_EQ(q.import_ascii("csv_short.txt", 2, ','), profile_file_malformed);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("csv_short.txt: line"), std::string::npos);
  EXPECT_EQ(q.get_len(), 0);
}

TEST(ProfileFiles, OneAndTwoColumnImports) {
  write("two.txt", "1 2\n3 4\n");
  profili p;
  EXPECT_EQ(p.import_ascii("two.txt", 2, ' '), 1);
  ASSERT_EQ(p.get_len(), 2);
  EXPECT_EQ(p.get_x(1), 3);
  EXPECT_EQ(p.get_y(1), 4);
  EXPECT_STREQ(p.name_text(), "two.txt");
  profili q;
  EXPECT_EQ(q.import_ascii("two.txt", 1, ' '), -2);
  EXPECT_EQ(q.get_len(), 0);

  write("tabs.txt", "1\t2\n3\t4\n5\t6");  // the last line has no line end and is read all the same
  profili t;
  EXPECT_EQ(t.import_ascii("tabs.txt", 2, '\t'), 1);
  ASSERT_EQ(t.get_len(), 3);
  EXPECT_EQ(t.get_y(2), 6);

  write("one.txt", "7\n8\n9\n");
  profili u;
  u.init_uniform(3, 0.5, 0);
  EXPECT_EQ(u.import_ascii("one.txt", 1, ' '), 0);
  EXPECT_EQ(u.get_x(2), 1.0);
  EXPECT_EQ(u.get_y(2), 9.0);

  profili v;
  EXPECT_EQ(v.import_ascii("missing.txt", 2, ' '), profile_file_unreadable);
}

TEST(ProfileFiles, MalformedTwoColumnFileLeavesProfileUnchanged) {
  write("bad.txt", "1 2\nx y\n");
  profili p;
  p.add_point(9, 9);
  testing::internal::CaptureStdout();
  EXPECT_EQ(p.import_ascii("bad.txt", 2, ' '), profile_file_malformed);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("line 2"), std::string::npos);
  ASSERT_EQ(p.get_len(), 1);
  EXPECT_EQ(p.get_x(0), 9);
}

TEST(ProfileFiles, ColumnImportWithAndWithoutHeader) {
  write("h.txt", "pos I1 I2\n0 1 10\n1 2 20\n");
  profili p;
  EXPECT_EQ(p.import_column("h.txt", 3), 3);
  EXPECT_STREQ(p.name_text(), "I2");
  ASSERT_EQ(p.get_len(), 2);
  EXPECT_EQ(p.get_x(1), 1);
  EXPECT_EQ(p.get_y(1), 20);

  // A first line that reads as numbers is data, whatever its first character; one that does not
  // is a header naming the curve.
  struct first_line_case {
    const char* text;
    int points;
    double x0, y0;
    const char* name;
  };
  for (const first_line_case& c : {first_line_case{"-10 5.69117\n2 6\n", 2, -10, 5.69117, "first.txt"},
                                   first_line_case{" 1 5\n2 6\n", 2, 1, 5, "first.txt"},
                                   first_line_case{".5 5\n2 6\n", 2, 0.5, 5, "first.txt"},
                                   first_line_case{"+1e1 5\n2 6\n", 2, 10, 5, "first.txt"},
                                   first_line_case{"2theta counts\n2 6\n", 1, 2, 6, "counts"},
                                   first_line_case{"x y\n2 6\n", 1, 2, 6, "y"}}) {
    SCOPED_TRACE(c.text);
    write("first.txt", c.text);
    profili s;
    EXPECT_EQ(s.import_column("first.txt", 2), 2);
    ASSERT_EQ(s.get_len(), c.points);
    EXPECT_DOUBLE_EQ(s.get_x(0), c.x0);
    EXPECT_DOUBLE_EQ(s.get_y(0), c.y0);
    EXPECT_STREQ(s.name_text(), c.name);
  }

  write("two.txt", "1 2\n3 4\n5 6\n");
  profili m;
  EXPECT_EQ(m.import_column("two.txt", 3), -3);
  EXPECT_EQ(m.get_len(), 0);
  // An empty file, or a header alone, is refused with its reason (no question about a step follows).
  write("empty.txt", "");
  EXPECT_EQ(m.import_column("empty.txt", 1), profile_file_malformed);
  EXPECT_EQ(profile_file_problem(), "profile file empty.txt holds no data lines");
  write("header.txt", "\npos I\n\n");
  EXPECT_EQ(m.import_column("header.txt", 2), profile_file_malformed);
  EXPECT_EQ(profile_file_problem(), "profile file header.txt holds no data lines under its header (line 2)");
  EXPECT_EQ(m.import_column("none.txt", 1), -20);
}

// "1,5" is one and a half written with a decimal comma, not 1: the imports refuse it and name the line.
TEST(ProfileFiles, DecimalCommaIsRefusedWithItsLine) {
  write("comma_column.txt", "pos I\n0 2.5\n1 1,5\n");
  write("comma_row.txt", "1.5 2,25 3\n");
  write("csv_points.txt", "0 1.5,2.5\n");
  profili p;
  p.add_point(9, 9);
  testing::internal::CaptureStdout();
  EXPECT_EQ(p.import_column("comma_column.txt", 2), profile_file_malformed);
  EXPECT_EQ(p.import_row("comma_row.txt"), profile_file_malformed);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("comma_column.txt: line 3 has the number \"1,5\""), std::string::npos) << console;
  EXPECT_NE(console.find("comma_row.txt: line 1 has the number \"2,25\""), std::string::npos) << console;
  ASSERT_EQ(p.get_len(), 1);
  EXPECT_EQ(p.get_y(0), 9);
  // A comma after a number with a decimal point separates values: that file still reads, as the
  // three columns 0, 1.5 and 2.5.
  EXPECT_EQ(p.import_column("csv_points.txt", 2), 3);
  EXPECT_EQ(p.get_y(0), 1.5);

  // The plain-column import, one column and two: blank-separated files are refused at the line
  // of the comma (not read as 1 or stopped one line later); with the comma as separator the
  // separator count refuses the file with the negative line count, and the message names the number.
  write("comma_single.txt", "0.5\n1,5\n2.5\n");
  write("comma_pairs.txt", "0 0.5\n1 1,25\n");
  write("comma_sep.txt", "1,5\n2,5\n3,5\n");
  const struct {
    const char* file;
    int columns;
    char separator;
    int result;
    const char* message;
  } cases[] = {
      {"comma_single.txt", 1, ' ', profile_file_malformed, "comma_single.txt: line 2 has the number \"1,5\""},
      {"comma_pairs.txt", 2, ' ', profile_file_malformed, "comma_pairs.txt: line 2 has the number \"1,25\""},
      {"comma_sep.txt", 1, ',', -3, "comma_sep.txt: line 1 has the number \"1,5\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    profili q;
    q.add_point(9, 9);
    testing::internal::CaptureStdout();
    EXPECT_EQ(q.import_ascii(c.file, c.columns, c.separator), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    ASSERT_EQ(q.get_len(), 1);
    EXPECT_EQ(q.get_y(0), 9);
  }
  write("points_single.txt", "0.5\n\n-1.25\n2\n");
  profili good;
  EXPECT_EQ(good.import_ascii("points_single.txt", 1, ' '), 0);
  ASSERT_EQ(good.get_len(), 3);
  EXPECT_EQ(good.get_y(1), -1.25);
}

// Values that read as nan or infinity (or beyond the double range) are refused by every text
// reader with the line they stand on, counted with blank lines; the curve keeps what it held.
TEST(ProfileFiles, ValuesThatAreNoNumbersAreRefusedWithTheirLine) {
  write("nan_pairs.txt", "1 2\n\n\n3 nan\n");
  write("inf_single.txt", "0.5\n\n-inf\n");
  write("huge_pairs.txt", "1 2\n1e999 4\n");
  write("nan_cr.txt", "1 2\r3 inf\r");
  write("nan_column.txt", "a b\n1 2\n\n3 nan\n");
  write("inf_column.txt", "1 2\n-inf 4\n");
  write("nan_row.txt", "1 nan 3\n");
  write("nan_serie.txt", "x a b\n0 1 2\n\n1 inf 4\n");
  write("blank_bad.txt", "1 2\n\n\n3 x\n");
  write("zero_column.txt", std::string("1 2\n3\0 4\n", 10));
  const struct {
    const char* what;
    std::function<int(profili&)> read;
    const char* message;
  } cases[] = {
      {"two columns", [](profili& p) { return p.import_ascii("nan_pairs.txt", 2, ' '); }, "nan_pairs.txt: line 4 holds a value that is not a finite number"},
      {"one column", [](profili& p) { return p.import_ascii("inf_single.txt", 1, ' '); }, "inf_single.txt: line 3 holds a value"},
      {"beyond range", [](profili& p) { return p.import_ascii("huge_pairs.txt", 2, ' '); }, "huge_pairs.txt: line 2 holds a value"},
      {"other line end", [](profili& p) { return p.import_ascii_alt("nan_cr.txt", 2, '\r'); }, "nan_cr.txt: line 2 holds a value"},
      {"blank lines counted", [](profili& p) { return p.import_ascii("blank_bad.txt", 2, ' '); }, "blank_bad.txt: line 4 does not hold"},
      {"column with header", [](profili& p) { return p.import_column("nan_column.txt", 2); }, "nan_column.txt: line 4 holds a value"},
      {"column", [](profili& p) { return p.import_column("inf_column.txt", 2); }, "inf_column.txt: line 2 holds a value"},
      {"zero byte", [](profili& p) { return p.import_column("zero_column.txt", 2); }, "zero_column.txt: line 2 holds a zero byte"},
      {"row", [](profili& p) { return p.import_row("nan_row.txt"); }, "nan_row.txt: line 1 holds a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    profili p;
    p.add_point(9, 9);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.read(p), profile_file_malformed);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    ASSERT_EQ(p.get_len(), 1);
    EXPECT_EQ(p.get_y(0), 9);
  }
  proflist list;
  testing::internal::CaptureStdout();
  EXPECT_EQ(list.import_serie("nan_serie.txt"), profile_file_malformed);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("nan_serie.txt: line 4 holds a value that is not a finite number"), std::string::npos) << out;
  EXPECT_EQ(list.get_count(), 0);
}

TEST(ProfileFiles, RowImport) {
  write("row.txt", "1.5 2.5\t3.5\n4 5 6\n");
  profili p;
  EXPECT_EQ(p.import_row("row.txt"), 3);
  ASSERT_EQ(p.get_len(), 3);
  EXPECT_EQ(p.get_x(2), 2);
  EXPECT_EQ(p.get_y(1), 2.5);
  EXPECT_STREQ(p.name_text(), "rows");
}

TEST(ProfileFiles, SerieTableGivesOneProfilePerValueColumn) {
  // A blank before the line end of the header adds no column.
  for (const char* header : {"x y1 y2 y3\n", "x y1 y2 y3 \n"}) {
    SCOPED_TRACE(header);
    write("serie.txt", std::string(header) + "0 1 10 100\n1 2 20 200\n");
    proflist list;
    EXPECT_EQ(list.import_serie("serie.txt"), 0);
    ASSERT_EQ(list.get_count(), 3);
    EXPECT_STREQ(list.get_item(2).name_text(), "serie.txt_2");
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(list.get_item(k).get_len(), 2);
      EXPECT_EQ(list.get_item(k).get_x(1), 1);
      EXPECT_EQ(list.get_item(k).get_y(1), 2 * std::pow(10.0, k));
    }
  }

  write("broken.txt", "0 1 2 3\n1 a 2 3\n");
  proflist other;
  testing::internal::CaptureStdout();
  EXPECT_EQ(other.import_serie("broken.txt"), profile_file_malformed);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(other.get_count(), 0);
}

}  // namespace
