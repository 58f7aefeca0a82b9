// SPDX-License-Identifier: GPL-3.0-or-later
// Sweep result tables: reading "detected", writing tables, the detector set of a detector-angle
// series and its answer-file section, and the loop log blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/headless/answers.h"
#include "simulation/loop_cl.h"
#include "simulation/results.h"
#include "../support/file_text.h"

namespace mt = marvitel::testing;

namespace {
void put(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
using testfiles::slurp;
}  // namespace

TEST(LoopVariable, FreshValuesAndAppendedLogBlocks) {
  loop_cl l;
  float a, b, c;
  l.get_range(a, b, c);
  EXPECT_EQ(l.get_kind(), 0);
  EXPECT_EQ(a, 1.f);
  EXPECT_EQ(b, 1.f);
  EXPECT_EQ(c, 100.f);
  l.set(3, 33, 200, 5.82f);
  l.write("diario.txt");
  l.write("diario.txt");
  const std::string block = "scanning 3\nfrom 33.000000 to 200.000000 step 5.820000\n\n";
  EXPECT_EQ(slurp("diario.txt"), block + block);
}

// The rows are the lines of numbers after "signal": a final line feed or trailing empty lines add
// no row of zeros (they once gave uscita.dat a row "0 0").
TEST(ResultTable, CountsTheRowsAfterSignal) {
  testing::internal::CaptureStdout();
  struct Case {
    const char* text;
    int rows;
  } cases[] = {
      {"# rings 1 positions 4\nslices thickness signal\n2 10.5 0.25\n4 21 0.5\n6 31.5 0.75", 3},
      {"# rings 1 positions 4\nslices thickness signal\n2 10.5 0.25\n4 21 0.5\n6 31.5 0.75\n", 3},
      {"slices thickness signal\n2 10.5 0.25\n\n\n", 1},
      {"a signal 1 2 3\n4 5 6\n7 8 9", 3},  // numbers on the signal line are a row
      {"signal", 0},
  };
  for (const Case& c : cases) {
    put("detected", c.text);
    result r;
    EXPECT_GT(r.read_header("detected", 2), 0) << c.text;
    EXPECT_EQ(r.rows(), c.rows) << c.text;
  }
  put("detected", cases[0].text);
  result r;
  r.read_header("detected", 2);
  r.read_column("detected", 1);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(r.cell(2, 0), 21.0);
  EXPECT_DOUBLE_EQ(r.get(3), 0.75);
}

TEST(ResultTable, UnreadableOrSignalFreeFilesLeaveNoTable) {
  testing::internal::CaptureStdout();
  result r;
  r.read_column("detected", 1);  // before any header: nothing happens
  EXPECT_EQ(r.rows(), 0);
  mt::respond_message(ui::mrOk, "non riesco ad aprire detected");
  EXPECT_EQ(r.read_header("missing", 2), 0);
  put("detected", "no marker here\n1 2 3\n");
  mt::respond_message(ui::mrOk, "cannot find selected string in results file");
  EXPECT_EQ(r.read_header("detected", 2), -1);
  r.read_column("detected", 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.rows(), 0);
  EXPECT_EQ(r.cell(1, 1), 0.0);
}

TEST(ResultTable, WritesMarkerSweptValuesAndCells) {
  result r(3, 2);
  for (int j = 1; j <= 3; j++) r.set_column_value(j, static_cast<float>(j));
  r.set_row_value(1, 10);
  r.set_row_value(2, 20);
  r.fill({{1.5, 2.5}, {3, 4}, {5, 6}});
  EXPECT_EQ(r.divide_column(3, 2), 3);
  r.write("table.dat");
  char line2[200], line3[200];
  std::snprintf(line2, sizeof line2, "%14.7g\t%14.7g\t%14.7g\t%14.7g\t\n", 10.0, 1.5, 3.0, 2.5);
  std::snprintf(line3, sizeof line3, "%14.7g\t%14.7g\t%14.7g\t%14.7g\t\n", 20.0, 2.5, 4.0, 3.0);
  EXPECT_EQ(slurp("table.dat"), std::string("***\tv1\tv2\tv3\t\n") + line2 + line3);
  // Swept values keep their digits: 0.005 .. 0.02 are not "v 0.00 v 0.01 v 0.01 v 0.02".
  result small(4, 1);
  const float swept[] = {0.005f, 0.01f, 0.015f, 0.02f};
  for (int j = 1; j <= 4; j++) small.set_column_value(j, swept[j - 1]);
  small.write("small.dat");
  EXPECT_EQ(slurp("small.dat").substr(0, slurp("small.dat").find('\n')), "***\tv0.005\tv0.01\tv0.015\tv0.02\t");
  mt::respond_message(ui::mrOk, "problems with results file");
  r.write("no/such/folder/table.dat");
}

TEST(ResultsList, DetectorSeriesAndAnswerSection) {
  loop_cl series;
  series.set(1, 33, 200, 5.82f);
  results_list list(series, 84, 220);
  ASSERT_EQ(list.detector_count(), 29);
  EXPECT_DOUBLE_EQ(list.detector(0).inner_angle, 33);
  EXPECT_NEAR(list.detector(0).outer_angle, 86.43, 0.005);
  EXPECT_NEAR(list.detector(28).inner_angle, 33 + 28 * 5.82, 1e-3);
  EXPECT_EQ(list.detector(5).input_name, "detected5");
  EXPECT_EQ(list.detector(5).output_name, "uscita_det5.dat");

  loop_cl off;
  off.set(0, 33, 200, 5.82f);
  results_list single(off, 84, 220);
  ASSERT_EQ(single.detector_count(), 1);
  EXPECT_EQ(single.detector(0).output_name, "uscita.dat");
  std::FILE* f = std::fopen("ans", "w");
  single.write_detectors(f);
  std::fclose(f);
  EXPECT_EQ(slurp("ans"), "1\ndetected\n84.0 220.0\n");

  // An inner angle of 0 has no ratio to keep: the rings keep the set-up's width (no inf or nan).
  results_list from_zero(series, 0, 50);
  EXPECT_DOUBLE_EQ(from_zero.detector(0).outer_angle, 83);
  EXPECT_NEAR(from_zero.detector(1).outer_angle, 88.82, 1e-4);

  loop_cl bad;  // a zero step must not loop forever
  bad.set(1, 10, 20, 0);
  EXPECT_EQ(results_list(bad, 1, 2).detector_count(), 1);
}

TEST(ResultsList, AccumulatesRunsPerDetectorAndDivides) {
  testing::internal::CaptureStdout();
  loop_cl series;
  series.set(1, 40, 60, 10);  // three detectors
  results_list list(series, 40, 120);
  ASSERT_EQ(list.detector_count(), 3);
  put("detected", "# rings 3\nslices thickness signal\n2 10 0.1 0.2 0.3\n4 20 0.4 0.5 0.6");
  list.accumulate(1, 0, 2, 7.5);
  put("detected", "# rings 3\nslices thickness signal\n2 10 0.3 0.2 0.1\n4 20 0.6 0.5 0.4");
  list.accumulate(1, 1, 2, 7.5);
  list.divide(1, 2);
  list.write();
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(list.detector(0).cell(0, 1), 7.5);
  EXPECT_DOUBLE_EQ(list.detector(0).cell(2, 0), 20);
  EXPECT_NEAR(list.detector(0).cell(1, 1), 0.2, 1e-12);
  EXPECT_NEAR(list.detector(1).cell(2, 1), 0.5, 1e-12);
  EXPECT_NEAR(list.detector(2).cell(2, 1), 0.5, 1e-12);
  EXPECT_EQ(list.detector(0).rows(), 2);
  EXPECT_NE(slurp("uscita_det2.dat").find("v7.5\t"), std::string::npos);
}

// A later value's run that reaches fewer or more thicknesses than the first: its column holds its
// own records, nothing where it did not reach, and the rows it adds are kept whole.
TEST(ResultsList, LaterRunsOfOtherLengthsKeepTheirOwnRows) {
  testing::internal::CaptureStdout();
  loop_cl off;
  results_list list(off, 40, 120);
  put("detected", "# rings 1\nslices thickness signal\n2 10 0.1\n4 20 0.2\n6 30 0.3\n");
  ASSERT_TRUE(list.accumulate(1, 0, 3, 1));
  put("detected", "# rings 1\nslices thickness signal\n2 10 0.4\n");
  ASSERT_TRUE(list.accumulate(2, 0, 3, 2));
  put("detected", "# rings 1\nslices thickness signal\n2 10 0.5\n4 20 0.6\n6 30 0.7\n8 40 0.8\n");
  ASSERT_TRUE(list.accumulate(3, 0, 3, 3));
  testing::internal::GetCapturedStdout();
  const result& r = list.detector(0);
  ASSERT_EQ(r.rows(), 4);
  EXPECT_TRUE(std::isnan(r.cell(2, 2)));  // the second run did not reach 20 A
  EXPECT_TRUE(std::isnan(r.cell(3, 2)));
  EXPECT_NEAR(r.cell(1, 2), 0.4, 1e-12);
  EXPECT_TRUE(std::isnan(r.cell(4, 1)));  // nor did the first reach 40 A
  EXPECT_NEAR(r.cell(4, 3), 0.8, 1e-12);
  EXPECT_DOUBLE_EQ(r.cell(4, 0), 40);
  EXPECT_NEAR(r.cell(3, 1), 0.3, 1e-12);
}

// A run that wrote its header and no record (or was cut before its first) is no result: refused,
// named, and every table keeps what the earlier runs put there (once the rows turned NaN and run
// 0's value was lost).
TEST(ResultsList, HeaderOnlyFileIsRefusedAndTheTablesKept) {
  testing::internal::CaptureStdout();
  loop_cl off;
  results_list list(off, 40, 120);
  put("detected", "# rings 1\nslices thickness signal\n2 10 0.1\n4 20 0.2\n");
  ASSERT_TRUE(list.accumulate(1, 0, 2, 1));
  for (const char* cut : {"# rings 1\nslices thickness signal\n", "# rings 1\nslices thickness signal", "# rings 1\nslices thickness signal\n\n  \n"}) {
    put("detected", cut);
    mt::respond_message(ui::mrOk, "detected: no record follows 'signal'");
    EXPECT_FALSE(list.accumulate(1, 1, 2, 1));
    EXPECT_NEAR(list.detector(0).cell(1, 1), 0.1, 1e-12);
    EXPECT_NEAR(list.detector(0).cell(2, 1), 0.2, 1e-12);
  }
  result r;
  put("detected", "# rings 1\nslices thickness signal\n2 10 0.1\n");
  r.read_header("detected", 2);
  ASSERT_TRUE(r.read_column("detected", 1));
  put("detected", "slices thickness signal\n");
  mt::respond_message(ui::mrOk, "detected: no record follows 'signal'");
  EXPECT_FALSE(r.read_column("detected", 1));
  EXPECT_NEAR(r.get(1), 0.1, 1e-12);
  testing::internal::GetCapturedStdout();
}

// A later run of the same value cut short after 2 of its 3 records, or a file of another ring
// count than the detector list, is refused and the tables keep run 0's 0.1 0.2 0.3 (once the column
// became 0.22 0.42 NaN, or rings 0 and 1 of five were taken).
TEST(ResultsList, CutRunsAndOtherRingCountsAreRefused) {
  testing::internal::CaptureStdout();
  loop_cl off;
  results_list list(off, 40, 120);
  put("detected", "# rings 1\nslices thickness signal\n1 27 0.10\n2 54 0.20\n3 81 0.30\n");
  ASSERT_TRUE(list.accumulate(1, 0, 2, 1));
  put("detected", "# rings 1\nslices thickness signal\n1 27 0.12\n2 54 0.22\n");
  mt::respond_message(ui::mrOk, "detected: 2 records where the first run of this value wrote 3");
  EXPECT_FALSE(list.accumulate(1, 1, 2, 1));
  put("detected", "# rings 5\nslices thickness signal\n1 27 0.1 0.1 0.1 0.1 0.1\n2 54 0.2 0.2 0.2 0.2 0.2\n"
                  "3 81 0.3 0.3 0.3 0.3 0.3\n");
  mt::respond_message(ui::mrOk, "detected: the file holds 5 rings, the detector list 1");
  EXPECT_FALSE(list.accumulate(1, 1, 2, 1));
  list.divide(1, 1);
  for (int row = 1; row <= 3; row++) EXPECT_NEAR(list.detector(0).cell(row, 1), 0.1 * row, 1e-12) << row;
  // A whole second run is taken: (0.1 + 0.12) / 2 at 27 A.
  put("detected", "# rings 1\nslices thickness signal\n1 27 0.12\n2 54 0.22\n3 81 0.32\n");
  ASSERT_TRUE(list.accumulate(1, 1, 2, 1));
  list.divide(1, 2);
  EXPECT_NEAR(list.detector(0).cell(1, 1), 0.11, 1e-12);
  EXPECT_NEAR(list.detector(0).cell(3, 1), 0.31, 1e-12);
  testing::internal::GetCapturedStdout();
}

// The record of the thickness a run was asked for: the nearest thickness among those the last read
// took (the later on a tie); NaN before any.
TEST(ResultTable, RecordAtTheAskedThickness) {
  testing::internal::CaptureStdout();
  result r;
  EXPECT_TRUE(std::isnan(r.at_thickness(60)));
  put("detected", "# rings 1\nslices thickness signal\n2 6 0.2010073\n20 60 0.19662724\n");
  r.read_header("detected", 2);
  ASSERT_TRUE(r.read_column("detected", 1));
  EXPECT_DOUBLE_EQ(r.at_thickness(60), 0.19662724);
  EXPECT_DOUBLE_EQ(r.at_thickness(6), 0.2010073);
  EXPECT_DOUBLE_EQ(r.at_thickness(62), 0.19662724);
  testing::internal::GetCapturedStdout();
}

// A value that reads as nan or infinity is named with its line and leaves the tables as they were.
TEST(ResultTable, ValuesThatAreNoNumbersAreRefusedAndTheTablesKept) {
  testing::internal::CaptureStdout();
  const std::string good = "# rings 1\nslices thickness signal\n2 10 0.25\n4 20 0.5\n";
  put("detected", good);
  result r;
  r.read_header("detected", 2);
  ASSERT_TRUE(r.read_column("detected", 1));
  for (const char* bad : {"nan", "-inf", "1e999"}) {
    put("detected", "# rings 1\nslices thickness signal\n2 10 0.3\n4 20 " + std::string(bad) + "\n");
    mt::respond_message(ui::mrOk, std::string("detected: line 4 holds '") + bad + "', which is not a finite number");
    EXPECT_FALSE(r.read_column("detected", 1)) << bad;
    EXPECT_DOUBLE_EQ(r.get(1), 0.25);  // the first record was not taken either
    EXPECT_DOUBLE_EQ(r.get(2), 0.5);
  }
  put("detected", "# rings 1\nslices thickness signal\n2 nan 0.3\n4 20 0.5\n");
  mt::respond_message(ui::mrOk, "detected: line 3 holds 'nan'");
  EXPECT_FALSE(r.read_column("detected", 1));
  EXPECT_DOUBLE_EQ(r.cell(1, 0), 10);

  loop_cl series;
  series.set(1, 40, 50, 10);  // two detectors
  results_list list(series, 40, 120);
  put("detected", "# rings 2\nslices thickness signal\n2 10 0.1 0.2\n4 20 0.4 0.5");
  ASSERT_TRUE(list.accumulate(1, 0, 2, 7.5));
  put("detected", "# rings 2\nslices thickness signal\n2 10 0.1 0.2\n4 20 0.4 inf");
  mt::respond_message(ui::mrOk, "detected: line 4 holds 'inf'");
  EXPECT_FALSE(list.accumulate(1, 1, 2, 7.5));
  EXPECT_NEAR(list.detector(1).cell(2, 1), 0.5, 1e-12);  // the main table kept its first run only
  EXPECT_NEAR(list.scratch(1).cell(2, 1), 0.5, 1e-12);

  // A megabyte of digits is one token, beyond the double range: refused, and the refused run of a
  // new value sets no column header.
  put("detected", "# rings 2\nslices thickness signal\n2 10 0.1 0.2\n4 20 0.4 " + std::string(1 << 20, '7') + "\n");
  mt::respond_message(ui::mrOk, "detected: line 4 holds '7777");
  EXPECT_FALSE(list.accumulate(2, 0, 2, 9.5));
  EXPECT_DOUBLE_EQ(list.detector(0).cell(0, 2), 0.0);
  EXPECT_DOUBLE_EQ(list.detector(1).cell(0, 2), 0.0);
  EXPECT_NEAR(list.scratch(1).cell(2, 1), 0.5, 1e-12);
  testing::internal::GetCapturedStdout();
}
