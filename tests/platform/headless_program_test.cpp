// SPDX-License-Identifier: GPL-3.0-or-later
// The program started headless: its start lines, and the main window's run ending with status 0.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// The child gets this environment, read at spawn time, so MARVITEL_HEADLESS set just before
// reaches it.
extern char** environ;

namespace {

// Runs the built program with stdout on a pipe, reads until end of file and expects exit status 0
// with output starting with its start lines; it skips when the program is absent.
TEST(Program, StartsHeadlessPrintsItsStartLinesAndEndsWithStatusZero) {
  std::filesystem::path program = std::filesystem::path(MARVITEL_SUITE_DIR) / ".." / "app" / "marvitel";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "program not built: " << program;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  setenv("MARVITEL_HEADLESS", "1", 1);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  unsetenv("MARVITEL_HEADLESS");
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so read sees end of file once the child exits.
  close(out[1]);
  ASSERT_EQ(rc, 0);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // rfind from position 0 matches only at the start, so 0 means the output begins with this text.
  EXPECT_EQ(text.rfind("\nNEVER CLOSE THIS WINDOW !!!!!\n\nto exit close the main graphical window \n", 0), 0u)
      << text;
}

}  // namespace
