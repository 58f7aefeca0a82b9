// SPDX-License-Identifier: GPL-3.0-or-later
// A polynomial degree beyond any memory ends the fit, never the program: run in a child process
// under a 2 GiB address-space limit, the command is refused and the curves stay as they were.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/profiletools/workbench_fixture.h"
#include "tests/support/sanitizer.h"

using namespace workbench_test;

namespace {

TEST_F(Workbench, PolynomialOfTheLargestDegreeIsRefusedAndTheProgramGoesOn) {
  if (marvitel::testing::kSanitized) GTEST_SKIP() << "an address-space limit conflicts with the sanitizer";
  list().clear();
  put(curve("quad", 21, [](int i) { return i * 0.5 - 5; }, [](double x) { return 1 + 2 * x + 3 * x * x; }));
  Tprofchooser* w = open();
  w->arg1 = 0;
  w->refresh_list();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(90);
    const int curves = count();
    const float y5 = static_cast<float>(at(0).get_y(5));
    answer({"2147483647"});
    ::testing::internal::CaptureStdout();
    w->MainMenu1->find_item("polinomial2")->Click();
    const std::string console = ::testing::internal::GetCapturedStdout();
    int code = 0;
    if (console.find("[guarda]") == std::string::npos) code |= 1;
    if (count() != curves || static_cast<float>(at(0).get_y(5)) != y5) code |= 2;
    if (marvitel::testing::unused_answers() != "") code |= 4;
    if (code != 0) std::fprintf(stderr, "child console:\n%s\n", console.c_str());
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no message, 2: the curves changed, 4: the question was not asked";
}

}  // namespace
