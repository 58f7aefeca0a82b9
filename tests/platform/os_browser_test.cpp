// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of opening a web page: the address goes to the launcher as one argument, no shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/browser.h"

namespace fs = std::filesystem;

TEST(OpenUrl, AddressIsOneLiteralArgument) {
  // touch stands in for the launcher: it creates a file named exactly by its argument.
  const std::string url = "page;touch pwned $(id) 'x' \"y\"";
  EXPECT_TRUE(os::open_url_with("/usr/bin/touch", url, true));
  EXPECT_TRUE(fs::exists(url));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(OpenUrl, MissingLauncherOrAddressIsReported) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(os::open_url_with("/nonexistent/xdg-open", "http://example.invalid/", false));
  EXPECT_FALSE(os::open_url(""));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("cannot open http://example.invalid/: xdg-open is not installed\n"), std::string::npos);
  EXPECT_NE(out.find("no web address is set\n"), std::string::npos);
}
