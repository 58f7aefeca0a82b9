// SPDX-License-Identifier: GPL-3.0-or-later
// File menu of the workbench: imports of text tables and DM3 spectra, the "dx=" fallback, column
// imports and the exports, with names made safe for the file system.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/profiletools/workbench_fixture.h"
#include "tests/support/paths.h"

using namespace workbench_test;
namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST_F(Workbench, ImportsTheDm3SpectrumItself) {
  Tprofchooser* w = open();
  mt::respond_open_file(testpaths::shared("realdata/dm3/1D_test-2.dm3"));
  run(w, &Tprofchooser::importprofile1Click);
  ASSERT_EQ(count(), 1);
  ASSERT_EQ(last().get_len(), 2);
  EXPECT_FLOAT_EQ(last().get_y(0), 1.0f);
  EXPECT_FLOAT_EQ(last().get_y(1), 2.0f);
  // The file has no calibration: HyperSpy gives scale 1, offset 0, so x = 0 and 1 (not 0 and 0.5).
  EXPECT_DOUBLE_EQ(last().get_x(0), 0.0);
  EXPECT_DOUBLE_EQ(last().get_x(1), 1.0);
  EXPECT_EQ(w->elenco->Count(), 1);
}

TEST_F(Workbench, Dm3SpectrumKeepsItsEnergyOrigin) {
  // 2048 channels of 0.5 eV from -100 eV (values as HyperSpy reads the file).
  Tprofchooser* w = open();
  mt::respond_open_file(testpaths::shared("realdata/dm3/EELS_spectrum.dm3"));
  run(w, &Tprofchooser::importprofile1Click);
  ASSERT_EQ(count(), 1);
  const profili& p = last();
  ASSERT_EQ(p.get_len(), 2048);
  for (int i : {0, 1, 200, 2047}) EXPECT_NEAR(p.get_x(i), -100.0 + 0.5 * i, 1e-6) << i;
  const double first[4] = {-20.679565, -54.752808, 204.568604, 51.325439};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(p.get_y(i), first[i], 1e-4) << i;
  EXPECT_NEAR(p.get_y(2046), -106.732056, 1e-4);
  EXPECT_NEAR(p.get_y(2047), -113.732056, 1e-4);
}

TEST_F(Workbench, TwoColumnTablesImportWithoutADialog) {
  Tprofchooser* w = open();
  write("spec.txt", "1 10\n2 20\n");
  write("counts.dat", "energy counts\n1 5\n2 6\n3 7\n");
  write("upper.TXT", "4 40\n5 50\n");  // an upper-case ending is read as its lower-case twin
  write("signed.dat", "-10 5.69117\n-9 5.5\n-8 5.25\n");  // a negative first x is data, not a header
  for (const char* f : {"spec.txt", "counts.dat", "upper.TXT", "signed.dat"}) {
    mt::respond_open_file(f);
    run(w, &Tprofchooser::importprofile1Click);
  }
  ASSERT_EQ(count(), 4);
  EXPECT_STREQ(at(0).name_text(), "spec.txt");
  EXPECT_EQ(at(0).get_len(), 2);
  EXPECT_DOUBLE_EQ(at(0).get_x(1), 2);
  EXPECT_DOUBLE_EQ(at(0).get_y(1), 20);
  EXPECT_STREQ(at(1).name_text(), "counts");
  EXPECT_EQ(at(1).get_len(), 3);
  EXPECT_DOUBLE_EQ(at(2).get_y(0), 40);
  EXPECT_STREQ(at(3).name_text(), "signed.dat");
  ASSERT_EQ(at(3).get_len(), 3);
  EXPECT_DOUBLE_EQ(at(3).get_x(0), -10);
  EXPECT_DOUBLE_EQ(at(3).get_y(0), 5.69117);
}

TEST_F(Workbench, OneColumnFilesTakeTheStepQuestion) {
  Tprofchooser* w = open();
  write("one.txt", "3\n4\n5\n6\n7\n");
  write("open.txt", "3\n4\n5\n6\n7");  // no line end after the last number
  // Space box, no box (the default) and a last line without its line end: five points each,
  // x = 0, 0.5, .., 2 and y = 3 .. 7.
  const struct {
    const char* file;
    int space_box;
  } cases[] = {{"one.txt", 1}, {"one.txt", 0}, {"open.txt", 1}, {"open.txt", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " box " + std::to_string(c.space_box));
    mt::respond_open_file(c.file);
    answer({"0.5"}, {c.space_box, -1, 0});
    run(w, &Tprofchooser::importprofile1Click);
    ASSERT_EQ(last().get_len(), 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_DOUBLE_EQ(last().get_x(i), 0.5 * i);
      EXPECT_DOUBLE_EQ(last().get_y(i), 3 + i);
    }
  }
  EXPECT_EQ(count(), 4);
  // A step that is no number, empty or 0 is refused: a message, nothing added.
  // ("abc" and "" are refused by the question itself, 0 by the import.)
  for (const char* dx : {"abc", "", "0"}) {
    SCOPED_TRACE(dx);
    mt::respond_open_file("one.txt");
    answer({dx}, {0, -1, 0});
    mt::respond_message(ui::mrOk, std::string(dx) == "0"   ? "is not a step for x"
                                   : std::string(dx) == "" ? "dx=: the field is empty"
                                                           : "dx=: \"abc\" is not a number");
    run(w, &Tprofchooser::importprofile1Click);
    EXPECT_EQ(count(), 4);
  }
  // Cancel reads nothing and adds nothing.
  mt::respond_open_file("one.txt");
  cancel();
  run(w, &Tprofchooser::importprofile1Click);
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(w->elenco->Count(), 4);
}

// Lines of any length are read whole: a table of 12 columns of "%.12e" (228 characters a line).
TEST_F(Workbench, LongTableLinesAreReadWhole) {
  std::string text;
  double value[3][12];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 12; ++c) {
      char v[40];
      std::snprintf(v, sizeof v, "%.12e", 1000.0 * r + c + 0.123456789012);
      value[r][c] = std::strtod(v, nullptr);
      text += std::string(v) + (c < 11 ? " " : "\n");
    }
  }
  write("wide.txt", text);
  Tprofchooser* w = open();
  mt::respond_open_file("wide.txt");
  run(w, &Tprofchooser::importprofile1Click);
  ASSERT_EQ(count(), 1);
  ASSERT_EQ(last().get_len(), 3);
  EXPECT_DOUBLE_EQ(last().get_x(2), value[2][0]);
  EXPECT_DOUBLE_EQ(last().get_y(2), value[2][1]);
  // import serie: 11 curves of 3 points.
  mt::respond_open_file("wide.txt");
  run(w, &Tprofchooser::importserie1Click);
  ASSERT_EQ(count(), 12);
  for (int k = 1; k < 12; ++k) EXPECT_EQ(at(k).get_len(), 3) << k;
  EXPECT_DOUBLE_EQ(last().get_y(2), value[2][11]);
  EXPECT_DOUBLE_EQ(last().get_x(1), value[1][0]);
}

// A file that gives no curve adds none: the message box says why (the DM3 reader gives its own).
TEST_F(Workbench, RefusedImportsAddNoCurveAndSayWhy) {
  Tprofchooser* w = open();
  std::string dm3 = read_file(testpaths::shared("realdata/dm3/1D_test-2.dm3"));
  write("cut.dm3", dm3.substr(0, dm3.size() / 3));
  write("garbage.txt", std::string("\x01\x02\xff\xfe", 4));
  write("empty.txt", "");
  write("nan.txt", "nan\n");
  struct refused {
    const char* file;
    std::vector<int> boxes;  // the "dx=" question's separator boxes; none: no question
    const char* message;
  };
  const refused cases[] = {
      {"cut.dm3", {}, "cut.dm3"},
      // Its one line reads as a header with no row under it.
      {"garbage.txt", {}, "profile file garbage.txt holds no data lines under its header (line 1)"},
      // An empty file is refused before the step question, which it could not answer.
      {"empty.txt", {}, "profile file empty.txt holds no data lines"},
      {"nan.txt", {1, -1, 0}, "profile file nan.txt: line 1 holds a value that is not a finite number"},
      {"nan.txt", {0, -1, 0}, "profile file nan.txt: line 1 holds a value that is not a finite number"},
      {"missing.txt", {0, -1, 1}, "cannot open profile file missing.txt"},
  };
  for (const refused& c : cases) {
    SCOPED_TRACE(c.file);
    mt::respond_open_file(c.file);
    if (!c.boxes.empty()) answer({"1"}, c.boxes);
    mt::respond_message(ui::mrOk, c.message);
    run(w, &Tprofchooser::importprofile1Click);
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(count(), 0);
  }
  // Row import: an empty first line and a value that is no number.
  write("nan_row.txt", "1 nan 3\n");
  for (const auto& [file, message] :
       {std::pair<const char*, const char*>{"empty.txt", "profile file empty.txt holds no row"},
        {"nan_row.txt", "profile file nan_row.txt: line 1 holds a value that is not a finite number"}}) {
    mt::respond_open_file(file);
    mt::respond_message(ui::mrOk, message);
    run(w, &Tprofchooser::importrowsasprofi1Click);
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(count(), 0);
  }
  EXPECT_EQ(w->elenco->Count(), 0);
  // A cancelled open dialog adds nothing and says nothing.
  mt::respond_cancel_file();
  run(w, &Tprofchooser::importprofile1Click);
  EXPECT_EQ(count(), 0);
}

// A value that is no finite number is named with its line and gives only the empty curve, without
// the step question; a file that reads neither as one nor as two columns says so.
TEST_F(Workbench, ImportRefusesValuesThatAreNoNumbersAndTablesOfNoColumn) {
  Tprofchooser* w = open();
  write("nan.txt", "1 10\n2 nan\n");
  write("zero.txt", std::string("1 10\n3\0 4\n", 11));
  write("names.txt", "a b c\n7\n8\n");
  for (const auto& [file, line] : {std::pair<const char*, const char*>{"nan.txt", "nan.txt: line 2 holds a value that is not a finite number"},
                                   {"zero.txt", "zero.txt: line 2 holds a zero byte"}}) {
    mt::respond_open_file(file);
    mt::respond_message(ui::mrOk, line);
    const std::string out = run(w, &Tprofchooser::importprofile1Click);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(count(), 0);
  }
  mt::respond_open_file("names.txt");
  answer({"0.5"}, {1, -1, 0});
  mt::respond_message(ui::mrOk, "names.txt: the first line holds more than one blank, so it reads neither as one nor as two columns");
  run(w, &Tprofchooser::importprofile1Click);
  EXPECT_EQ(count(), 0);
  // The reading-order pairs refuse such a value too.
  write("one_nan.txt", "3\n4\ninf\n6\n");
  mt::respond_open_file("one_nan.txt");
  answer({"0.5"}, {0, -1, 0});
  mt::respond_message(ui::mrOk, "one_nan.txt: line 3 holds a value that is not a finite number");
  const std::string out = run(w, &Tprofchooser::importprofile1Click);
  EXPECT_NE(out.find("one_nan.txt: line 3 holds a value that is not a finite number"), std::string::npos) << out;
  EXPECT_EQ(count(), 0);
}

TEST_F(Workbench, ColumnImportReadsEachDataColumn) {
  Tprofchooser* w = open();
  write("table.txt", "x a b c d\n0 1 2 3 4\n1 5 6 7 8\n");
  mt::respond_open_file("table.txt");
  const std::string out = run(w, &Tprofchooser::importcolasprofi1Click);
  ASSERT_EQ(count(), 4);
  EXPECT_STREQ(at(3).name_text(), "d");
  EXPECT_DOUBLE_EQ(at(3).get_y(1), 8);
  EXPECT_NE(out.find("loading ii=3 nc=5\n"), std::string::npos);
  EXPECT_NE(out.find("loading ii=6 nc=5\n"), std::string::npos);
  EXPECT_EQ(out.find("loading ii=7"), std::string::npos);  // the last column read, no further try
  EXPECT_EQ(w->elenco->Count(), 4);
}

TEST_F(Workbench, ImportSerieAndRowAppendEveryCurve) {
  Tprofchooser* w = open();
  write("serie.txt", "x y1 y2 y3\n0 1 10 100\n1 2 20 200\n");
  mt::respond_open_file("serie.txt");
  run(w, &Tprofchooser::importserie1Click);
  // Every column after x is a curve, y3 included.
  ASSERT_EQ(count(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(std::string(at(k).name_text()), "serie.txt_" + std::to_string(k));
    ASSERT_EQ(at(k).get_len(), 2);
    EXPECT_DOUBLE_EQ(at(k).get_x(1), 1);
    EXPECT_DOUBLE_EQ(at(k).get_y(0), std::pow(10.0, k));
    EXPECT_DOUBLE_EQ(at(k).get_y(1), 2 * std::pow(10.0, k));
  }
  EXPECT_EQ(w->elenco->Count(), 3);
  // The first line of the table is its header, no numbers: the row import refuses it.
  mt::respond_open_file("serie.txt");
  mt::respond_message(ui::mrOk, "serie.txt: line 1 does not hold the expected numbers");
  run(w, &Tprofchooser::importrowsasprofi1Click);
  EXPECT_EQ(count(), 3);

  // A malformed table adds nothing and says why.
  write("short.txt", "x a b\n0 1 2\n1 3\n");
  write("header_only.txt", "x a b\n");
  write("empty.txt", "");
  for (const auto& [file, message] :
       {std::pair<const char*, const char*>{"short.txt", "profile table short.txt: line 3 has 2 values where the first data line has 3"},
        {"header_only.txt", "profile table header_only.txt holds no data lines"},
        {"empty.txt", "profile table empty.txt is empty"},
        {"missing.txt", "cannot open profile table missing.txt"}}) {
    mt::respond_open_file(file);
    mt::respond_message(ui::mrOk, message);
    run(w, &Tprofchooser::importserie1Click);
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(count(), 3);
  }
}

// Values that differ beyond six digits are written apart and read back as the very doubles saved.
TEST_F(Workbench, ExportedCurvesReadBackExactly) {
  const double xs[3] = {1234.5678, 1234.5679, 0.5}, ys[3] = {0.1, 1.0 / 3.0, -2.718281828459045e-300};
  profili p;
  for (int i = 0; i < 3; ++i) p.add_point(xs[i], ys[i]);
  p.set_name("fine");
  put(p);
  Tprofchooser* w = open();
  select(w, {0});
  w->arg1 = 0;
  mt::respond_save_file("fine.dat");
  run(w, &Tprofchooser::exportprofile1Click);
  // One "x y" line per point; values that six digits hold stay as short as "%g" writes them.
  const std::string text = read_file("fine.dat");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "1234.5678 0.1\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  mt::respond_open_file("fine.dat");
  run(w, &Tprofchooser::importprofile1Click);
  ASSERT_EQ(count(), 2);
  ASSERT_EQ(last().get_len(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(last().get_x(i), xs[i]) << i;
    EXPECT_EQ(last().get_y(i), ys[i]) << i;
  }
}

TEST_F(Workbench, ExportWritesPairsAndSafeNames) {
  put(curve("a", 2, [](int i) { return i; }, [](double x) { return 2.5 * x; }));
  put(curve("../up", 1, [](int i) { return i; }, [](double) { return 1; }));
  put(curve("dir/sub\\x\x01", 1, [](int i) { return i; }, [](double) { return 2; }));
  put(curve("", 1, [](int i) { return i; }, [](double) { return 3; }));
  Tprofchooser* w = open();
  at(3).set_name("");
  select(w, {0});
  w->arg1 = 0;
  mt::respond_save_file("one.dat");
  run(w, &Tprofchooser::exportprofile1Click);
  EXPECT_EQ(read_file("one.dat"), "0 0\n1 2.5\n");
  // The selected line is written, whatever arg1 names.
  select(w, {1});
  mt::respond_save_file("two.dat");
  run(w, &Tprofchooser::exportprofile1Click);
  EXPECT_EQ(read_file("two.dat"), "0 1\n");

  select(w, {1, 2, 3});
  run(w, &Tprofchooser::exportprofile1Click);
  EXPECT_FALSE(fs::exists("../up"));
  EXPECT_EQ(read_file("__up"), "0 1\n");
  EXPECT_EQ(read_file("dir_sub_x_"), "0 2\n");
  EXPECT_EQ(read_file("profile_2"), "0 3\n");

  // A name the folder cannot take is reported.
  fs::create_directory("a");
  select(w, {0, 1});
  mt::respond_message(ui::mrOk, "a");
  run(w, &Tprofchooser::exportprofile1Click);
  EXPECT_TRUE(fs::is_directory("a"));
}

// Blank lines add no point; a row whose wanted column is missing or is no number refuses the whole
// file with its line named, and no curve is added.
TEST_F(Workbench, ImportSkipsBlankLinesAndRefusesShortOrWordRows) {
  Tprofchooser* w = open();
  write("blanks.txt", "1 10\n\n2 20\n3 30\n\n \n");
  mt::respond_open_file("blanks.txt");
  run(w, &Tprofchooser::importprofile1Click);
  ASSERT_EQ(count(), 1);
  ASSERT_EQ(last().get_len(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(last().get_x(i), i + 1);
    EXPECT_DOUBLE_EQ(last().get_y(i), 10 * (i + 1));
  }
  const struct {
    const char* file;
    const char* text;
    const char* message;
  } refused[] = {{"short.txt", "1 10\n2\n3 30\n", "short.txt: line 2 does not hold the expected numbers"},
                 {"word.txt", "x y\n1 10\n\n2 abc\n", "word.txt: line 4 does not hold the expected numbers"},
                 {"tail.txt", "1 10\n2 5abc\n", "tail.txt: line 2 does not hold the expected numbers"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.file);
    write(c.file, c.text);
    mt::respond_open_file(c.file);
    mt::respond_message(ui::mrOk, c.message);
    run(w, &Tprofchooser::importprofile1Click);
    EXPECT_EQ(count(), 1);
  }
  // The table and row imports read every token whole as well.
  write("table.txt", "x a b\n1 10 100\n\n2 20\n");
  mt::respond_open_file("table.txt");
  mt::respond_message(ui::mrOk, "table.txt: line 4 has 2 values where the first data line has 3");
  run(w, &Tprofchooser::importserie1Click);
  write("row.txt", "1.5 abc 3.5\n");
  mt::respond_open_file("row.txt");
  mt::respond_message(ui::mrOk, "row.txt: line 1 does not hold the expected numbers");
  run(w, &Tprofchooser::importrowsasprofi1Click);
  EXPECT_EQ(count(), 1);
}
