// SPDX-License-Identifier: GPL-3.0-or-later
// Debye-Waller table: start without a table file, reading, writing, listing and the negative marker.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "simulation/param_cl.h"
#include "simulation/waller_cl.h"

namespace {

void write_text(const char* name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// Points DOZERU at the empty working folder, so no shipped table is found there.
class WallerTable : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("DOZERU");
    saved_ = old ? old : "";
    setenv("DOZERU", std::filesystem::current_path().c_str(), 1);
  }
  void TearDown() override { setenv("DOZERU", saved_.c_str(), 1); }
  std::string saved_;
};

}  // namespace

TEST_F(WallerTable, MissingStandardFileLeavesDefaultsAndSaysSo) {
  testing::internal::CaptureStdout();
  waller_cl table;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file waller not found\n");
  for (int z = 0; z < waller_cl::table_size; ++z) EXPECT_DOUBLE_EQ(table.get(z), 0.05);
  EXPECT_EQ(table.all_non_negative(), 1);
}

TEST_F(WallerTable, ConstructorLoadsStandardFileOfWorkingFolder) {
  write_text("waller_std.dat", "6 0.042108\n79 0.088614\n");
  waller_cl table;
  EXPECT_DOUBLE_EQ(table.get(6), 0.042108);
  EXPECT_DOUBLE_EQ(table.get(79), 0.088614);
  EXPECT_DOUBLE_EQ(table.get(14), 0.05);
}

TEST_F(WallerTable, SuiteTableIsTheFallbackAndTheConsoleNamesIt) {
  namespace fs = std::filesystem;
  const fs::path suite = fs::current_path() / "suite_folder";
  fs::create_directory(suite);
  write_text((suite / "waller_std.dat").c_str(), "14 0.076\n79 0.088614\n");
  setenv("DOZERU", suite.c_str(), 1);
  testing::internal::CaptureStdout();
  waller_cl table;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Debye-Waller table read from " + (suite / "waller_std.dat").string() + "\n");
  EXPECT_DOUBLE_EQ(table.get(14), 0.076);
  EXPECT_DOUBLE_EQ(table.get(79), 0.088614);
  EXPECT_DOUBLE_EQ(table.get(6), 0.05);
  // A table in the working folder comes first and needs no line.
  write_text("waller_std.dat", "14 0.09\n");
  testing::internal::CaptureStdout();
  waller_cl own;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_DOUBLE_EQ(own.get(14), 0.09);
  EXPECT_DOUBLE_EQ(own.get(79), 0.05);
}

// A file sets the elements it lists. An atomic number outside 1 to 109 refuses the file naming the
// line, the table unchanged (a "0 -1" line once went to entry 0, never shown, and turned every
// STEM loop away as a negative marker; 200 and -1 were skipped without a word).
TEST_F(WallerTable, FileSetsListedElementsOnlyAndRefusesNumbersOutsideTable) {
  testing::internal::CaptureStdout();
  waller_cl table;
  testing::internal::GetCapturedStdout();
  table.set(0.2, 29);
  write_text("t.dw", "6 0.08\n14 0.1\n");
  EXPECT_EQ(table.read("t.dw"), 2);
  EXPECT_DOUBLE_EQ(table.get(6), 0.08);
  EXPECT_DOUBLE_EQ(table.get(14), 0.1);
  EXPECT_DOUBLE_EQ(table.get(29), 0.2);
  EXPECT_DOUBLE_EQ(table.get(7), 0.05);
  for (const char* bad : {"0 -1", "0 -0.5", "200 0.3", "-1 0.4", "110 0.1"}) {
    write_text("bad.dw", std::string(bad) + "\n6 0.07\n");
    std::string why;
    testing::internal::CaptureStdout();
    EXPECT_EQ(table.read("bad.dw", &why), 0) << bad;
    testing::internal::GetCapturedStdout();
    EXPECT_NE(why.find(std::string("bad.dw: line 1 \"") + bad + "\": atomic number"), std::string::npos) << why;
    EXPECT_DOUBLE_EQ(table.get(6), 0.08) << bad;
    EXPECT_EQ(table.all_non_negative(), 1) << bad;
  }
}

// Comment lines, blank lines and a last line without its line feed are read; a line that holds no
// pair ("14 abc", "29 0.1abc", "5.5 0.1") refuses the whole file, naming the line, and the table
// keeps every value it had.
TEST_F(WallerTable, ALineWithoutAPairRefusesTheFileNamingIt) {
  testing::internal::CaptureStdout();
  waller_cl table;
  write_text("good.dw", "# my table\n6 0.08\n\n8 0.2\n79 0.09");
  EXPECT_EQ(table.read("good.dw"), 3);
  EXPECT_DOUBLE_EQ(table.get(79), 0.09);  // the last line, no line feed
  for (const char* bad : {"14 abc", "29 0.1abc", "5.5 0.1", "2"}) {
    write_text("bad.dw", std::string("# my table\n6 0.01\n") + bad + "\n8 0.3\n");
    EXPECT_EQ(table.read("bad.dw"), 0) << bad;
  }
  EXPECT_EQ(table.read("none.dw"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("bad.dw: line 3 \"14 abc"), std::string::npos) << out;
  EXPECT_NE(out.find("bad.dw: line 3 \"29 0.1abc"), std::string::npos) << out;
  EXPECT_NE(out.find("file waller not found\n"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(table.get(6), 0.08);
  EXPECT_DOUBLE_EQ(table.get(8), 0.2);
  EXPECT_DOUBLE_EQ(table.get(14), 0.05);
}

// A saved table holds every element, so loading it gives that table back, defaults included.
TEST_F(WallerTable, SavedDefaultsRestoreTheDefaults) {
  testing::internal::CaptureStdout();
  waller_cl table;
  testing::internal::GetCapturedStdout();
  table.write("defaults.dw");
  table.set(0.3, 5);
  EXPECT_EQ(table.read("defaults.dw"), waller_cl::table_size - 1);
  EXPECT_DOUBLE_EQ(table.get(5), 0.05);
}

TEST_F(WallerTable, WriteReadRoundTripAndListing) {
  testing::internal::CaptureStdout();
  waller_cl a;
  a.set(0.08, 6);
  a.set(0.125, 109);
  a.write("round.dw");
  waller_cl b;
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(b.read("round.dw"), waller_cl::table_size - 1);
  EXPECT_DOUBLE_EQ(b.get(6), 0.08);
  EXPECT_DOUBLE_EQ(b.get(109), 0.125);
  testing::internal::CaptureStdout();
  b.print();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Debye waller\n6 [C] 0.080000\n", 0), 0u) << out;
  EXPECT_NE(out.find("109 [xx] 0.125000\n"), std::string::npos) << out;
}

TEST_F(WallerTable, ElementZeroIsNeverSetAndNegativeEntryFollowsSlot26) {
  testing::internal::CaptureStdout();
  waller_cl table;
  testing::internal::GetCapturedStdout();
  table.set(0.9, 0);
  EXPECT_DOUBLE_EQ(table.get(0), 0.05);
  table.set(-1, 31);
  EXPECT_EQ(table.all_non_negative(), -1);
  EXPECT_DOUBLE_EQ(table.get_or(31, 0.07), 0.07);
  EXPECT_DOUBLE_EQ(table.get_or(30, 0.07), 0.05);
  Param_cl params;
  params.set(26, 0.11f);
  EXPECT_DOUBLE_EQ(table.get_or_param(31, params), static_cast<double>(0.11f));
  waller_cl copy;
  copy.copy(table);
  EXPECT_EQ(copy.all_non_negative(), -1);
}

TEST(WallerShippedTable, ConstructorFallsBackToTheDozeruFolder) {
  // The test main points DOZERU at the built suite, which ships the standard table.
  testing::internal::CaptureStdout();
  waller_cl table;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Debye-Waller table read from " + (std::filesystem::path(std::getenv("DOZERU")) / "waller_std.dat").string() +
                "\n");
  EXPECT_NEAR(table.get(14), 0.0769, 1e-4);  // silicon
  EXPECT_NEAR(table.get(79), 0.0886, 1e-4);  // gold
}
