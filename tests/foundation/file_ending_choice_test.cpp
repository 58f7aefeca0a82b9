// SPDX-License-Identifier: GPL-3.0-or-later
// A file's kind is chosen by its ending without regard to case ("cell.TXT" is a ".txt" file), and
// the one place that compares endings is foundation/file_patterns. This scan of the sources finds
// every other comparison of a name with a literal ending (a ".txt"-like text after ends_with, ==,
// !=, compare or strcmp): each one would take "ux.TXT" for another kind, or ignore it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A literal ending: a dot and one to five letters or digits.
const std::regex& case_sensitive_ending() {
  static const std::regex pattern(
      R"re(ends_with\s*\(\s*"\.[A-Za-z0-9]{1,5}"|(==|!=)\s*"\.[A-Za-z0-9]{1,5}"|"\.[A-Za-z0-9]{1,5}"\s*(==|!=))re"
      R"re(|\b(str|strn|mem)cmp\s*\([^;]*"\.[A-Za-z0-9]{1,5}"|\.compare\s*\([^;]*"\.[A-Za-z0-9]{1,5}")re");
  return pattern;
}

// Comparisons that stay, each with its reason.
const std::set<std::string>& allowed() {
  static const std::set<std::string> lines = {
      // The program's own job files, named by itself: no user chose the name.
      "suite/remotescript/main.cpp:    if (file.size() > name.size() + 4 && file.compare(0, name.size() + 4, name + \".job\") == 0) "
      "stale.push_back(entry.path());",
  };
  return lines;
}

bool flagged(const std::string& line) { return std::regex_search(line, case_sensitive_ending()); }

// The folders of the program, the stand-in programs and the data generators; not the tests, the
// fuzz targets, the benchmarks, nor the build.
bool scanned(const fs::path& relative) {
  const std::string first = relative.begin()->string();
  if (first == "tests" || first == "fuzz" || first == "bench" || first.rfind("build", 0) == 0 || first.front() == '.' ||
      first == "Testing")
    return false;
  const std::string text = relative.generic_string();
  if (text.rfind("platform/qt/", 0) == 0 || text.rfind("foundation/file_patterns.", 0) == 0) return false;
  const std::string ext = relative.extension().string();
  return ext == ".cpp" || ext == ".h";
}

TEST(FileEndingChoice, ScanFlagsCaseSensitiveComparisonsOfEndingsOnly) {
  const struct {
    const char* line;
    bool flagged;
  } cases[] = {
      {"  if (!path.ends_with(\".txt\")) return;", true},
      {"  if (name.ends_with( \".DM3\")) {", true},
      {"  if (ext == \".tif\") {", true},
      {"  if (\".bin\" != kind) return;", true},
      {"  if (std::strcmp(p + n - 4, \".ser\") == 0) {", true},
      {"  if (e.size() == 4 && e.compare(0, 3, \".xy\") == 0) return;", true},
      {"  if (!ends_with_nocase(path, \".txt\")) return;", false},
      {"  if (ending_is(ending, \".tif\")) {", false},
      {"    timed_out = ends_with(\"timed out\");", false},
      {"  std::printf(\"written to %s.txt\\n\", name);", false},
      {"  const std::string dm3 = base + \".dm3\";", false},
  };
  for (const auto& c : cases) EXPECT_EQ(flagged(c.line), c.flagged) << c.line;
}

TEST(FileEndingChoice, EveryChoiceByEndingGoesThroughTheCaseFoldingComparison) {
  const fs::path root(MARVITEL_SOURCE_DIR);
  int files = 0;
  std::string found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    if (it->is_directory()) {
      if (!scanned(relative / "x.cpp")) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || !scanned(relative)) continue;
    ++files;
    std::ifstream in(it->path());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (!flagged(line) || allowed().count(relative.generic_string() + ":" + line)) continue;
      found += relative.generic_string() + ":" + std::to_string(number) + ": " + line + "\n";
    }
  }
  EXPECT_GT(files, 300) << "the scan found too few sources under " << root;
  EXPECT_EQ(found, "") << "compare endings with ending_is or ends_with_nocase (foundation/file_patterns.h)";
}

}  // namespace
