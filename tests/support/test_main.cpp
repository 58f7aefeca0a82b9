// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry: every test runs in a fresh temporary working folder with DOZERU at the built suite,
// with the headless backend answering dialogs strictly from the answers the test queued.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/headless/answers.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/application.h"

namespace {

class TempFolderPerTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& info) override {
    // A test may have swapped the backend for one of its own; each test starts headless again.
    headless::install(true);
    original_ = std::filesystem::current_path();
    std::random_device rd;
    folder_ = std::filesystem::temp_directory_path() /
              ("marvitel-test-" + std::string(info.name()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    // Every queued answer must have been used: a leftover means an expected dialog never came.
    std::string unused = marvitel::testing::unused_answers();
    marvitel::testing::clear_answers();
    if (!unused.empty())
      ADD_FAILURE() << "test " << info.test_suite_name() << "." << info.name()
                    << " left dialog answers unused:\n" << unused;
    ::Application.free_released();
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
  // Tests make many plans of throw-away sizes in fresh processes: measuring each would cost seconds
  // per size and write wisdom into the user's settings folder. The measured path has its own test.
  setenv("MARVITEL_FFT_PLANNER", "estimate", 1);
  headless::install(true).responder().on_failure = [](const std::string& message) {
    // Also on standard error: a test capturing standard output would swallow the report.
    std::fprintf(stderr, "dialog: %s\n", message.c_str());
    ADD_FAILURE() << "dialog: " << message;
  };
  testing::UnitTest::GetInstance()->listeners().Append(new TempFolderPerTest);
  int status = RUN_ALL_TESTS();
  // Free the forms while everything they may refer to still exists.
  ::Application.release_forms();
  return status;
}
