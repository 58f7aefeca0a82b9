// SPDX-License-Identifier: GPL-3.0-or-later
// What the wait hook may do while a program runs: it learns the program's name, and a program it
// asks for is refused rather than run inside the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "os_test_env.h"
#include "platform/os/process.h"

TEST(RunProgramWait, HookSeesTheRunningProgramAndCannotStartAnother) {
  int calls = 0, nested = 0;
  std::string seen;
  auto last = std::chrono::steady_clock::now();
  double longest_gap_ms = 0;
  os::set_wait_hook([&] {
    const auto now = std::chrono::steady_clock::now();
    if (calls > 0)
      longest_gap_ms =
          std::max(longest_gap_ms, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    calls++;
    seen = os::running_program();
    if (calls == 2) {
      testing::internal::CaptureStdout();
      nested = os::run_program("/bin/true");
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot run /bin/true: sleep is still running\n");
    }
  });
  EXPECT_EQ(os::run_program("/bin/sleep", {"0.4"}), 0);
  os::set_wait_hook(nullptr);
  EXPECT_EQ(seen, "sleep");
  EXPECT_EQ(nested, os::run_busy);
  EXPECT_LT(longest_gap_ms, 100.0);
  EXPECT_EQ(os::running_program(), "");
  EXPECT_EQ(os::run_program("/bin/true"), 0);  // once the wait is over programs run again
}
