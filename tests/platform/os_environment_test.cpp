// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the persistent user variables ("setx") and their loading at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "os_test_env.h"
#include "platform/os/environment.h"
#include "../support/file_text.h"

namespace fs = std::filesystem;

namespace {
using testfiles::slurp;
}  // namespace

// The store is XDG_CONFIG_HOME/marvitel/environment when that variable holds an absolute path;
// unset, empty or relative values fall back to HOME/.config.
TEST(UserEnvironment, StoreLivesUnderXdgConfigHomeOrHome) {
  const std::string config = fs::absolute("config").string();
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    EXPECT_EQ(os::user_environment_file(), fs::path(config) / "marvitel" / "environment");
  }
  ScopedEnv home("HOME", "/home/someone");
  for (const char* xdg_value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", xdg_value);
    EXPECT_EQ(os::user_environment_file(), fs::path("/home/someone/.config/marvitel/environment"));
  }
}

// setx writes NAME=value lines, replacing an existing name in place, so DOZERU keeps the first
// line; the value is stored verbatim with its spaces, quotes, = and ;, and the process environment
// is left alone.
TEST(UserEnvironment, SetxStoresReplacesAndKeepsAwkwardValues) {
  const std::string config = fs::absolute("config").string();
  ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  ScopedEnv dozeru("DOZERU", "/running/value");

  EXPECT_EQ(os::setx("DOZERU", "/first/folder"), 0);
  EXPECT_EQ(os::setx("OTHER", "a=b c  \"d\";e"), 0);
  EXPECT_EQ(os::setx("DOZERU", "/data/my suite"), 0);
  EXPECT_EQ(slurp(fs::path(config) / "marvitel" / "environment"),
            "DOZERU=/data/my suite\nOTHER=a=b c  \"d\";e\n");
  EXPECT_STREQ(std::getenv("DOZERU"), "/running/value");  // the running program is unchanged

  // read_user_environment returns pairs in file order, so index 1 is OTHER.
  const auto vars = os::read_user_environment();
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[1].second, "a=b c  \"d\";e");
}

// Values with \n or \r and names that are empty or contain = are refused with -1 and a printed
// reason, and the stored file stays as it was.
TEST(UserEnvironment, SetxRefusesLineEndsAndBadNames) {
  const std::string config = fs::absolute("config").string();
  ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  ASSERT_EQ(os::setx("DOZERU", "/kept"), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(os::setx("DOZERU", "/a\nEVIL=1"), -1);
  EXPECT_EQ(os::setx("DOZERU", "/a\r"), -1);
  EXPECT_EQ(os::setx("A=B", "x"), -1);
  EXPECT_EQ(os::setx("", "x"), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("line end"), std::string::npos);
  EXPECT_EQ(slurp(fs::path(config) / "marvitel" / "environment"), "DOZERU=/kept\n");
}

// The store mixes a CRLF line, a line with no = and a name already set: the \r is dropped, the
// value splits at the first = and keeps "=1", the bad line is skipped, and only the unset name is
// exported, so the count is 1.
TEST(UserEnvironment, LoadExportsOnlyWhatTheEnvironmentLacks) {
  const std::string config = fs::absolute("config").string();
  ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  ScopedEnv a("MARVITEL_TEST_A", nullptr);
  ScopedEnv b("MARVITEL_TEST_B", "from environment");
  fs::create_directories(fs::path(config) / "marvitel");
  std::ofstream(fs::path(config) / "marvitel" / "environment")
      << "MARVITEL_TEST_A=/stored path=1\r\nnot a setting\nMARVITEL_TEST_B=stored\n";

  EXPECT_EQ(os::load_user_environment(), 1);
  EXPECT_STREQ(std::getenv("MARVITEL_TEST_A"), "/stored path=1");
  EXPECT_STREQ(std::getenv("MARVITEL_TEST_B"), "from environment");
  // getenv_or gives its fallback for a name that is not set.
  EXPECT_EQ(os::getenv_or("MARVITEL_TEST_UNSET_X", "fallback"), "fallback");
}

// With no store file nothing is loaded and the list is empty.
TEST(UserEnvironment, NoStoreLoadsNothing) {
  const std::string config = fs::absolute("empty_config").string();
  ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  EXPECT_EQ(os::load_user_environment(), 0);
  EXPECT_TRUE(os::read_user_environment().empty());
}
