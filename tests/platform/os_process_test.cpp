// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of running programs without a shell: literal arguments, exit status, answer files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "os_test_env.h"
#include "platform/os/process.h"
#include "../support/file_text.h"

namespace fs = std::filesystem;

namespace {
using testfiles::slurp;
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
}  // namespace

TEST(RunProgram, ArgumentsReachTheProgramLiterally) {
  write("decoy.txt", "");  // a shell would expand '*' to this name
  testing::internal::CaptureStdout();
  const int rc = os::run_program("/bin/echo", {"a  b", "\"quoted\"", "x;touch pwned", "$HOME", "*", "it's", "`id`"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "a  b \"quoted\" x;touch pwned $HOME * it's `id`\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(RunProgram, ProgramPathWithSpacesQuotesAndSemicolon) {
  const fs::path folder = "my tools; \"x\"";
  fs::create_directory(folder);
  const fs::path program = folder / "ec ho's";
  fs::copy_file("/bin/echo", program);
  testing::internal::CaptureStdout();
  EXPECT_EQ(os::run_program(program.string(), {"hello"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n");
}

TEST(RunProgram, ExitStatusPropagates) {
  struct Case { const char* program; std::vector<std::string> args; int status; };
  const Case cases[] = {{"/bin/true", {}, 0}, {"/bin/false", {}, 1}, {"/usr/bin/expr", {"1", "+"}, 2}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(os::run_program(c.program, c.args), c.status) << c.program;
    testing::internal::GetCapturedStderr();
  }
}

// While the program runs the wait hook is called every few tens of milliseconds (the backends turn
// the event loop there), no more often than the wait allows; the status is the program's all the
// same, and without a hook nothing is called.
TEST(RunProgram, WaitHookIsCalledWhileTheProgramRuns) {
  int calls = 0;
  os::set_wait_hook([&calls] { calls++; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(os::run_program("/bin/sh", {"-c", "sleep 0.3; exit 3"}), 3);
  const auto elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  os::set_wait_hook(nullptr);
  EXPECT_GE(calls, 4);
  // A loaded machine starts the shell late: the bound follows the time the run really took.
  EXPECT_LE(calls, elapsed_ms / 30 + 2) << elapsed_ms << " ms";
  const int before = calls;
  EXPECT_EQ(os::run_program("/bin/sleep", {"0.1"}), 0);
  EXPECT_EQ(calls, before);
}

TEST(RunProgram, AnswerFileBecomesStandardInput) {
  const std::string answers = "256 256\nline; with $pecial * chars\n";
  write("stem_th", answers);
  // tee copies its input to the named file: both the redirection and the literal name show.
  const std::string out_name = "result file; \"x\".txt";
  testing::internal::CaptureStdout();
  EXPECT_EQ(os::run_program("/usr/bin/tee", {out_name}, "stem_th"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), answers);
  EXPECT_EQ(slurp(out_name), answers);
}

TEST(RunProgram, StandardOutputGoesToAFileWhenNamed) {
  write("answers", "first\nsecond\n");
  write("pippo", "an older, longer console record that must not survive\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(os::run_program("/bin/cat", {}, "answers", "pippo"), 0);
  EXPECT_EQ(os::run_program("/bin/echo", {"to; the file"}, "", "out file.txt"), 0);
  fs::create_directory("a_folder");
  EXPECT_EQ(os::run_program("/bin/echo", {"x"}, "", "a_folder"), os::run_no_output);
  EXPECT_EQ(os::run_program("/bin/echo", {"x"}, "", "no_such_folder/out"), os::run_no_output);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(slurp("pippo"), "first\nsecond\n");  // truncated, then the program's output
  EXPECT_EQ(slurp("out file.txt"), "to; the file\n");
  EXPECT_EQ(console.find("first"), std::string::npos);
  EXPECT_NE(console.find("cannot write its output file a_folder\n"), std::string::npos);
}

TEST(RunProgram, MissingProgramOrInputFailsWithAReason) {
  write("answers", "1\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(os::run_program("./no_such_program", {}, "answers"), os::run_no_program);
  // A bare name is not searched for along PATH.
  EXPECT_EQ(os::run_program("echo", {"x"}), os::run_no_program);
  fs::create_directory("a_folder");
  EXPECT_EQ(os::run_program("a_folder"), os::run_no_program);
  EXPECT_EQ(os::run_program("/bin/cat", {}, "missing_answers"), os::run_no_input);
  EXPECT_EQ(os::run_program("/bin/cat", {}, "a_folder"), os::run_no_input);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("cannot run ./no_such_program: no such program\n"), std::string::npos);
  EXPECT_NE(out.find("cannot read its input file missing_answers\n"), std::string::npos);
}

TEST(ProgramLocation, SuiteFromDozeruSiblingToolsFromHereFirst) {
  fs::create_directory("suite");
  fs::copy_file("/bin/true", "suite/atompot");
  fs::copy_file("/bin/true", "suite/nolt1");
  fs::copy_file("/bin/true", "suite/Kandor8");
  const std::string suite = fs::absolute("suite").string();
  ScopedEnv dozeru("DOZERU", suite.c_str());

  EXPECT_EQ(fs::path(os::suite_program_path("atompot")), fs::path(suite) / "atompot");
  // A name with ".exe" finds the program built without it.
  EXPECT_EQ(fs::path(os::suite_program_path("atompot.exe")), fs::path(suite) / "atompot");
  EXPECT_EQ(fs::path(os::sibling_tool_path("Kandor8.exe")), fs::path(suite) / "Kandor8");

  EXPECT_EQ(fs::path(os::sibling_tool_path("nolt1")), fs::path(suite) / "nolt1");
  fs::copy_file("/bin/true", "nolt1");
  EXPECT_EQ(fs::path(os::sibling_tool_path("nolt1")), fs::path(".") / "nolt1");
  EXPECT_EQ(os::run_program(os::sibling_tool_path("nolt1")), 0);

  ScopedEnv no_dozeru("DOZERU", nullptr);
  EXPECT_EQ(os::suite_program_path("atompot"), "atompot");
}
