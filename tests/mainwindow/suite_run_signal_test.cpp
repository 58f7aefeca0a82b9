// SPDX-License-Identifier: GPL-3.0-or-later
// A stop signal (a logout, a session manager, `kill`) sent to the window while a suite program
// runs: the window ends the program first and then itself, so no program is left running and no
// result appears in the folder afterwards. The window runs in a child process of this test (the
// same test executable, its run test below), which the test ends with SIGTERM.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <thread>

#include "platform/headless/headless_backend.h"
#include "platform/os/process.h"
#include "tem_commands_fixture.h"
#include "tests/support/console_to_file.h"

extern char** environ;

namespace fs = std::filesystem;
using tem_testing::TemCommands;

namespace {

const char* const child_variable = "MARVITEL_STOP_SIGNAL_REPORT";

// Every file of the folder with its size and time of last change.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing(const fs::path& folder) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec)) out[e.path().filename().string()] = {e.file_size(ec), e.last_write_time(ec)};
  return out;
}

}  // namespace

// The window's side: a thermal autostem of about two seconds through its menu; once the program
// runs, its process id and the working folder go to the report file the test named.
TEST_F(TemCommands, StopSignalWindowRun) {
  const char* report = std::getenv(child_variable);
  if (!report || !*report) GTEST_SKIP() << "the window side of StopSignalEndsTheRunningProgramFirst";
  long_autostem(2);
  bool told = false;
  headless::set_turn_watcher([&] {
    if (told || os::running_program_pid() <= 0) return;
    told = true;
    std::ofstream out(std::string(report) + ".part");
    out << os::running_program_pid() << "\n" << fs::current_path().string() << "\n";
    out.close();
    fs::rename(std::string(report) + ".part", report);
  });
  testfiles::ConsoleToFile console("console.txt");
  find(form->MainMenu1->Items(), {"Sim_driver", "STEM", "autostem"})->Click();
  headless::set_turn_watcher(nullptr);
  ADD_FAILURE() << "the run ended without the stop signal";
}

TEST(StopSignal, StopSignalEndsTheRunningProgramFirst) {
  // A program the window leaves behind would become this process's child: it can be seen and
  // cleaned up here.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const fs::path report = fs::temp_directory_path() / ("marvitel_stop_signal_" + std::to_string(::getpid()));
  fs::remove(report);
  const std::string variable = std::string(child_variable) + "=" + report.string();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=TemCommands.StopSignalWindowRun"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e; e++) env.push_back(*e);
  env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t window = 0;
  ASSERT_EQ(::posix_spawn(&window, self.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Wait until the window's program runs.
  const auto start = std::chrono::steady_clock::now();
  while (!fs::exists(report) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(report)) << "the window's program never ran";
  pid_t program = 0;
  std::string folder;
  {
    std::ifstream in(report);
    in >> program >> folder;
  }
  fs::remove(report);
  ASSERT_GT(program, 0);
  ASSERT_EQ(::kill(program, 0), 0) << "the program runs when the signal is sent";

  ASSERT_EQ(::kill(window, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(window, &status, 0), window);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  const auto after_signal = listing(folder);

  // The program is gone: not running, and not left as an orphan (it would be this process's child
  // now, still running or waiting to be reaped).
  int program_status = 0;
  const pid_t orphan = ::waitpid(program, &program_status, WNOHANG);
  const bool left_running = orphan == 0;
  const bool left_ended = orphan == program;
  if (left_running) {
    ::kill(program, SIGKILL);
    ::waitpid(program, &program_status, 0);
  }
  EXPECT_FALSE(left_running) << "the program was left running";
  EXPECT_FALSE(left_ended) << "the program outlived the window";
  EXPECT_NE(::kill(program, 0), 0);

  // Nothing is written afterwards: the run would have ended within about two seconds.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(listing(folder), after_signal);
  for (const char* result : {"detected.tif", "detected.cub", "uscita.dat"})
    EXPECT_FALSE(fs::exists(fs::path(folder) / result)) << result;
  const std::string console = testfiles::slurp((fs::path(folder) / "console.txt").string());
  EXPECT_NE(console.find("the workbench is being closed: ending autostem first"), std::string::npos) << console;
  EXPECT_NE(console.find("autostem ended; its results were not written"), std::string::npos) << console;
  std::error_code ec;
  fs::remove_all(folder, ec);
}
