// SPDX-License-Identifier: GPL-3.0-or-later
// "import col as profi" on tables of any width and on files it cannot use, and the export of
// several curves that carry one name.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

void write(const char* path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// A table of x and 14 columns (y_k = 100 k + x): every column is a curve, the 14th included.
TEST_F(Workbench, ColumnImportReadsEveryColumnOfAWideTable) {
  std::string text;
  for (int x = 0; x < 3; ++x) {
    text += std::to_string(x);
    for (int k = 1; k <= 14; ++k) text += " " + std::to_string(100 * k + x);
    text += "\n";
  }
  write("wide.dat", text);
  Tprofchooser* w = open();
  mt::respond_open_file("wide.dat");
  run(w, &Tprofchooser::importcolasprofi1Click);
  ASSERT_EQ(count(), 14);
  EXPECT_DOUBLE_EQ(at(13).get_x(2), 2);
  EXPECT_DOUBLE_EQ(at(13).get_y(2), 1402);
  EXPECT_DOUBLE_EQ(at(10).get_y(0), 1100);
}

// A missing file, a single column, a row with a word and an empty file add nothing and say why.
TEST_F(Workbench, ColumnImportRefusesWhatItCannotUse) {
  write("one.dat", "1\n2\n3\n");
  write("word.dat", "0 1 2\n1 x 3\n");
  write("none.dat", "");
  Tprofchooser* w = open();
  const std::pair<const char*, const char*> cases[] = {
      {"missing.dat", "cannot open profile file missing.dat: nothing was added"},
      {"one.dat", "profile file one.dat has one column"},
      {"word.dat", "line 2"},
      {"none.dat", "profile file none.dat holds no data lines: nothing was added"}};
  for (const auto& [file, said] : cases) {
    SCOPED_TRACE(file);
    mt::respond_open_file(file);
    mt::respond_message(ui::mrOk, said);
    run(w, &Tprofchooser::importcolasprofi1Click);
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(count(), 0);
  }
}

// The four curves of "tab4.dat" all carry its name: exported together, none overwrites another or
// the table itself; each goes to the next free numbered name with its own values, and the
// message names them.
TEST_F(Workbench, ExportOfCurvesOfOneNameOverwritesNothing) {
  const std::string table = "0 1 2 3 4\n1 5 6 7 8\n";
  write("tab4.dat", table);
  Tprofchooser* w = open();
  mt::respond_open_file("tab4.dat");
  run(w, &Tprofchooser::importcolasprofi1Click);
  ASSERT_EQ(count(), 4);
  for (int k = 0; k < 4; ++k) EXPECT_STREQ(at(k).name_text(), "tab4.dat");
  select(w, {0, 1, 2, 3});
  mt::respond_message(ui::mrOk, "tab4_1.dat (tab4.dat) tab4_2.dat (tab4.dat) tab4_3.dat (tab4.dat) tab4_4.dat (tab4.dat)");
  run(w, &Tprofchooser::exportprofile1Click);
  EXPECT_EQ(read_file("tab4.dat"), table);
  for (int k = 1; k <= 4; ++k)
    EXPECT_EQ(read_file("tab4_" + std::to_string(k) + ".dat"),
              "0 " + std::to_string(k) + "\n1 " + std::to_string(k + 4) + "\n")
        << k;
}
