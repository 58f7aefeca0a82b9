// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the exchange-file helpers: delete, copy, wildcard delete, current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/files.h"

namespace fs = std::filesystem;

namespace {
// Writes text as the whole file, in binary so nothing is translated.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
}  // namespace

// * matches any run, even an empty one, and ? exactly one character; the whole name must match,
// and letter case is ignored, as BWCcel* against bwccel3 shows.
TEST(OsFiles, WildcardMatching) {
  struct Case { const char* pattern; const char* name; bool match; };
  const Case cases[] = {
      {"proj*", "proj12", true},   {"proj*", "proj", true},      {"proj*", "xproj", false},
      {"*.blo", "a.blo", true},    {"*.blo", "a.blo.bak", false}, {"*blo", "ablo", true},
      {"BWCcel*", "bwccel3", true}, {"pot?t.tif", "pot2t.tif", true}, {"pot?t.tif", "pot12t.tif", false},
      {"*", "anything", true},     {"a*b*c", "aXbYbZc", true},   {"a*b*c", "aXbYbZ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(os::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// remove_matching deletes only regular files in the current folder whose names match, ignoring
// case: proj1, PROJ2.tif and projects.txt go, while the folder, its contents, the symlink and the
// file it points to stay.
TEST(OsFiles, WildcardDeleteTouchesOnlyMatchingRegularFilesHere) {
  for (const char* name : {"proj1", "PROJ2.tif", "projects.txt", "keep.txt", "bwccel1"}) write(name, "x");
  fs::create_directory("proj_folder");
  write("proj_folder/proj_inner", "x");
  // A sibling of the current folder, named after it, so a file outside can be checked afterwards.
  fs::create_directory("../outside_" + fs::current_path().filename().string());
  const fs::path outside = fs::path("..") / ("outside_" + fs::current_path().filename().string());
  write(outside / "proj_far", "x");
  fs::create_symlink(fs::absolute(outside / "proj_far"), "proj_link");

  EXPECT_EQ(os::remove_matching("proj*"), 3);
  EXPECT_FALSE(fs::exists("proj1"));
  EXPECT_FALSE(fs::exists("PROJ2.tif"));
  EXPECT_FALSE(fs::exists("projects.txt"));
  EXPECT_TRUE(fs::exists("keep.txt"));
  EXPECT_TRUE(fs::exists("proj_folder/proj_inner"));
  EXPECT_TRUE(fs::is_symlink("proj_link"));
  EXPECT_TRUE(fs::exists(outside / "proj_far"));

  EXPECT_EQ(os::remove_matching("BWCcel*"), 1);
  // Patterns with a folder part, with either separator, or empty are refused with -1.
  for (const char* bad : {"../outside*/*", "../*", "proj_folder/*", "..\\*", ""}) {
    EXPECT_EQ(os::remove_matching(bad), -1) << bad;
  }
  EXPECT_TRUE(fs::exists(outside / "proj_far"));
  // No match gives 0, not an error.
  EXPECT_EQ(os::remove_matching("none*"), 0);
  fs::remove_all(outside);
}

// copy_file overwrites an existing destination; remove_file returns false for a file already gone
// and for a folder, which it leaves in place.
TEST(OsFiles, DeleteAndCopyNamedFiles) {
  write("detected.tif", "image");
  write("conf1_l1.tif", "stale");
  EXPECT_TRUE(os::copy_file("detected.tif", "conf1_l1.tif"));  // replaces the old copy
  std::ifstream in("conf1_l1.tif");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "image");

  EXPECT_TRUE(os::remove_file("detected.tif"));
  EXPECT_FALSE(fs::exists("detected.tif"));
  EXPECT_FALSE(os::remove_file("detected.tif"));  // already gone: quietly false
  fs::create_directory("folder");
  EXPECT_FALSE(os::remove_file("folder"));
  EXPECT_TRUE(fs::is_directory("folder"));

  testing::internal::CaptureStdout();
  // A missing source prints one line and creates no destination.
  EXPECT_FALSE(os::copy_file("missing.tif", "x.tif"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot copy missing.tif: no such file\n");
  EXPECT_FALSE(fs::exists("x.tif"));
}

TEST(OsFiles, PrintsTheCurrentFolder) {
  testing::internal::CaptureStdout();
  os::print_current_folder();
  // The folder is printed on one line with a trailing newline.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), fs::current_path().string() + "\n");
}
