// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the data-file lookup: the current folder first, then the DOZERU folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/data_files.h"
#include "platform/headless/answers.h"

namespace fs = std::filesystem;

namespace {

// Points DOZERU at a folder (or unsets it) for one test and restores it afterwards.
class ScopedDozeru {
 public:
  explicit ScopedDozeru(const char* value) {
    if (const char* old = std::getenv("DOZERU")) saved_ = old, had_ = true;
    if (value) setenv("DOZERU", value, 1);
    else unsetenv("DOZERU");
  }
  ~ScopedDozeru() {
    if (had_) setenv("DOZERU", saved_.c_str(), 1);
    else unsetenv("DOZERU");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

void touch(const fs::path& p) { std::ofstream(p) << "x\n"; }

}  // namespace

TEST(DataFiles, CheckFileReportsAMissingFile) {
  touch("present.dat");
  EXPECT_TRUE(check_file("present.dat", 1));

  marvitel::testing::respond_message(ui::mrOk, "file absent.dat not found");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(check_file("absent.dat", 1));
  EXPECT_FALSE(check_file("quiet.dat", 0));
  const std::string out = testing::internal::GetCapturedStdout();
  // The headless backend also prints the message box with its caption.
  EXPECT_NE(out.find("guarda"), std::string::npos);
  EXPECT_NE(out.find("file absent.dat not found"), std::string::npos);
  EXPECT_EQ(out.find("quiet.dat"), std::string::npos);  // show 0: no message

  fs::create_directory("a_folder");
  EXPECT_FALSE(check_file("a_folder", 0));  // a folder is not a readable file
}

TEST(DataFiles, LooksInTheCurrentFolderThenInDozeru) {
  fs::create_directory("suite");
  touch("suite/only_there.dat");
  touch("suite/both.dat");
  touch("both.dat");
  const std::string suite = fs::absolute("suite").string();
  ScopedDozeru dozeru(suite.c_str());

  EXPECT_EQ(find_data_file("both.dat"), "both.dat");
  EXPECT_EQ(fs::path(find_data_file("only_there.dat")), fs::path(suite) / "only_there.dat");
  EXPECT_TRUE(check_data_file("only_there.dat", 0));
  EXPECT_EQ(find_data_file("nowhere.dat"), "");

  marvitel::testing::respond_message(ui::mrOk, "file nowhere.dat not found");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(check_data_file("nowhere.dat", 1));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("file nowhere.dat not found"), std::string::npos);
  EXPECT_EQ(fs::path(dozeru_path("templato.txt")), fs::path(suite) / "templato.txt");
}

TEST(DataFiles, UnsetDozeruFailsLikeAMissingFile) {
  fs::create_directory("suite");
  touch("suite/only_there.dat");
  ScopedDozeru dozeru(nullptr);
  EXPECT_FALSE(check_data_file("only_there.dat", 0));
  EXPECT_EQ(find_data_file("only_there.dat"), "");
  EXPECT_EQ(dozeru_path("templato.txt"), "templato.txt");
}
