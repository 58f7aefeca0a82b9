// SPDX-License-Identifier: GPL-3.0-or-later
// The program started as a user starts it, its console read through a pipe: every line arrives as
// soon as it is printed, so a killed process loses none and lines keep their order.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Starts the program with `argument`, reads its standard output until `until` shows or the time
// runs out, then kills it. Returns what was read.
std::string console_until_killed(const std::string& argument, const std::string& until,
                                 const std::vector<std::string>& extra_env = {}) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // The off-screen window system keeps the window's event loop running until the kill.
  std::vector<std::string> env_text = {"QT_QPA_PLATFORM=offscreen", "MARVITEL_HEADLESS=0"};
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  auto overridden = [&](const std::string& v) {
    for (const std::string& x : env_text)
      if (v.rfind(x.substr(0, x.find('=') + 1), 0) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (!overridden(v)) env_text.push_back(v);
  }
  std::vector<char*> env;
  for (std::string& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  std::string path = MARVITEL_APP_PATH, arg = argument;
  char* argv[] = {path.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (spawned == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;  // the program ended
      out.append(buffer, static_cast<size_t>(n));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  return out;
}

}  // namespace

TEST(Console, LinesArriveWhileTheProgramRunsAndInOrder) {
  const std::string line =
      "x.dm4 not opened: only .tif, .tiff (T32) and .dm3 files, in capitals or not, open at start; use the File menu";
  const std::string out = console_until_killed("x.dm4", line);
  const size_t banner = out.find("NEVER CLOSE THIS WINDOW !!!!!");
  const size_t check = out.find("initialize check\n");
  const size_t count = out.find("\n2\n");
  const size_t refused = out.find(line);
  ASSERT_NE(refused, std::string::npos) << out;
  ASSERT_NE(banner, std::string::npos) << out;
  EXPECT_LT(banner, check);
  EXPECT_LT(check, count);
  EXPECT_LT(count, refused);
}

// A settings file holding "DOZERU=" (what storing an empty folder leaves) and no DOZERU in the
// environment: the program still finds its data files in the built suite, where it used to look
// nowhere and start without the Debye-Waller table.
TEST(Console, AnEmptyStoredSuiteFolderFallsBackToTheBuiltSuite) {
  char folder[] = "/tmp/marvitel_config_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = std::string(folder) + "/marvitel";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  FILE* f = std::fopen((dir + "/environment").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("DOZERU=\n", f);
  std::fclose(f);
  const std::string out = console_until_killed("", "initialize check", {std::string("XDG_CONFIG_HOME=") + folder, "DOZERU="});
  std::remove((dir + "/environment").c_str());
  rmdir(dir.c_str());
  rmdir(folder);
  EXPECT_NE(out.find("Debye-Waller table read from"), std::string::npos) << out;
}
