// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry: every test runs in a fresh temporary working folder with DOZERU at the built suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

class TempFolderPerTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& info) override {
    original_ = std::filesystem::current_path();
    std::random_device rd;
    folder_ = std::filesystem::temp_directory_path() /
              ("marvitel-test-" + std::string(info.name()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  void OnTestEnd(const testing::TestInfo&) override {
    std::filesystem::current_path(original_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::filesystem::path original_, folder_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("DOZERU", MARVITEL_SUITE_DIR, 1);
  testing::UnitTest::GetInstance()->listeners().Append(new TempFolderPerTest);
  return RUN_ALL_TESTS();
}
