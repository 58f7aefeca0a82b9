// SPDX-License-Identifier: GPL-3.0-or-later
// Files that hold part of a table: a parameter file that ends early (a loop-log block, an old or a
// cut file) sets the slots it reaches; a Debye-Waller file keeps every digit and refuses
// displacements no atom can have.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "simulation/param_cl.h"
#include "simulation/waller_cl.h"

namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Slot i holds i + 0.5: exact in single precision and in the six decimals of the loop log.
Param_cl halves() {
  Param_cl p;
  for (int i = 0; i < Param_cl::n_slots; i++) p.set(i, i + 0.5f);
  return p;
}

}  // namespace

// The values of the file's leading lines, up to the end of the file or its first empty line; every
// later slot keeps what the table held (here -(i + 1), which no file line carries).
TEST(PartialParameterFiles, LeadingLinesSetTheirSlotsAndTheRestIsKept) {
  const Param_cl source = halves();
  ASSERT_EQ(source.append_file("one_block.txt", 65), 0);
  ASSERT_EQ(source.append_file("two_blocks.txt", 65), 0);
  ASSERT_EQ(source.append_file("two_blocks.txt", 65), 0);
  ASSERT_EQ(source.save_file("full.par"), 0);
  const std::vector<std::string> full = lines_of("full.par");
  auto first_lines = [&full](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; i++) text += full[i] + "\n";
    return text;
  };
  write_text("short.par", first_lines(40));
  write_text("old.par", first_lines(150) + "\n");
  // A file of an earlier build with lines past slot 149: the detector slots keep theirs.
  std::string long_file = first_lines(150);
  for (int i = 150; i < Param_cl::n_slots; i++) long_file += "############ 7.70000000e+01\n";
  write_text("long.par", long_file + "\n");
  const struct {
    const char* file;
    int slots;  // slots 0 .. slots - 1 are set
  } cases[] = {{"one_block.txt", 65}, {"two_blocks.txt", 65}, {"short.par", 40}, {"old.par", 150}, {"long.par", 150},
               {"full.par", 150}};
  for (const auto& c : cases) {
    Param_cl p;
    for (int i = 0; i < Param_cl::n_slots; i++) p.set(i, -(i + 1.f));
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.load_file(c.file), 0) << c.file;
    const std::string console = testing::internal::GetCapturedStdout();
    for (int i = 0; i < Param_cl::n_slots; i++)
      EXPECT_EQ(p.get(i), i < c.slots ? i + 0.5f : -(i + 1.f)) << c.file << " slot " << i;
    // Fewer slots than a whole file: the console says which were set.
    if (c.slots < 150) {
      EXPECT_NE(console.find("sets slots 0 to " + std::to_string(c.slots - 1)), std::string::npos) << console;
    }
  }
  // A file whose first line is already empty sets nothing: refused with a message.
  write_text("blank_first.par", "\n" + first_lines(150));
  Param_cl p;
  marvitel::testing::respond_message(ui::mrOk, "blank_first.par holds no parameter line");
  EXPECT_EQ(p.load_file("blank_first.par"), -1);
  EXPECT_EQ(p.get(0), 300.f);
  EXPECT_EQ(marvitel::testing::unused_answers(), "");
}

namespace {
// DOZERU at the empty working folder: tables start from 0.05 everywhere.
class WallerDigits : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("DOZERU");
    saved_ = old ? old : "";
    setenv("DOZERU", std::filesystem::current_path().c_str(), 1);
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    setenv("DOZERU", saved_.c_str(), 1);
  }
  std::string saved_;
};
}  // namespace

// Values with digits beyond the sixth decimal come back as the same double: 2.5e-7 once read back
// as 0 and 0.00012345 as 0.000123.
TEST_F(WallerDigits, SavedTableReadsBackEveryValueExactly) {
  const struct {
    int z;
    double value;
  } entries[] = {{79, 2.5e-7}, {6, 0.00012345}, {14, 0.0768904}, {3, -0.0123456}, {26, 1.0 / 3}, {8, 1.0}};
  waller_cl table;
  for (const auto& e : entries) table.set(e.value, e.z);
  table.write("digits.dw");
  waller_cl back;
  EXPECT_EQ(back.read("digits.dw"), waller_cl::table_size - 1);
  for (const auto& e : entries) EXPECT_EQ(back.get(e.z), e.value) << e.z;
  EXPECT_EQ(back.get(7), 0.05);
  // The lines keep the "Z value" layout.
  EXPECT_EQ(lines_of("digits.dw")[78], "79 2.5e-07");
}

// A root-mean-square displacement above 1 A (a B factor above 79 A^2) is no thermal vibration: the
// file is refused naming the line, and the table keeps every value. A negative entry only marks the
// element as following slot 26, and 1 A itself is taken.
TEST_F(WallerDigits, DisplacementsBeyondAnAngstromRefuseTheFile) {
  waller_cl table;
  table.set(0.07, 14);
  for (const char* bad : {"14 1e40", "14 1.5", "14 1e308"}) {
    write_text("big.dw", std::string("6 0.08\n") + bad + "\n");
    std::string why;
    EXPECT_EQ(table.read("big.dw", &why), 0) << bad;
    EXPECT_NE(why.find("line 2"), std::string::npos) << why;
    EXPECT_EQ(table.get(14), 0.07) << bad;
    EXPECT_EQ(table.get(6), 0.05) << bad;
  }
  write_text("edge.dw", "6 -5\n14 1\n");
  EXPECT_EQ(table.read("edge.dw"), 2);
  EXPECT_EQ(table.get(6), -5.0);
  EXPECT_EQ(table.get(14), 1.0);
}
