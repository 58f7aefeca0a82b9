// SPDX-License-Identifier: GPL-3.0-or-later
// Exchange files in the current folder, through std::filesystem.
#include "platform/os/files.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace os {

// symlink_status judges a link itself: a link to a folder is removed as a link, while a real
// folder is refused.
bool remove_file(const std::string& name) {
  std::error_code ec;
  const auto st = fs::symlink_status(name, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return false;
  return fs::remove(name, ec) && !ec;
}

bool copy_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) {
    std::printf("cannot copy %s: no such file\n", from.c_str());
    return false;
  }
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::printf("cannot copy %s to %s: %s\n", from.c_str(), to.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
  // Iterative match with one backtrack point for the last '*'.
  std::size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    // Example: "*.out" on "a.OUT": '*' sets star 0; '.' fails on 'a', so the star takes 'a', and
    // ".OUT" then matches case-blind with p reaching 5.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string::npos) {
      // The last '*' absorbs one more name character and the rest of the pattern is tried again.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

int remove_matching(const std::string& pattern) {
  if (pattern.empty() || pattern.find_first_of("/\\") != std::string::npos ||
      pattern.find("..") != std::string::npos) {
    return -1;
  }
  std::error_code ec;
  // Gathered first, removed after the walk: removing entries during a directory_iterator walk
  // leaves unspecified which entries it still yields.
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    const auto st = it->symlink_status(ec);
    // Links are skipped, even links to regular files; entries whose status cannot be read are
    // skipped too.
    if (ec || !fs::is_regular_file(st)) continue;
    const std::string name = it->path().filename().string();
    if (wildcard_match(pattern, name)) doomed.push_back(it->path());
  }
  int removed = 0;
  for (const auto& path : doomed) {
    // Files that cannot be removed are passed over silently and not counted.
    if (fs::remove(path, ec) && !ec) ++removed;
  }
  return removed;
}

std::string current_folder() {
  std::error_code ec;
  const auto here = fs::current_path(ec);
  return ec ? std::string() : here.string();
}

void print_current_folder() { std::printf("%s\n", current_folder().c_str()); }

}  // namespace os
