// SPDX-License-Identifier: GPL-3.0-or-later
// Environment variables and the user's persistent variable store.
#include "platform/os/environment.h"

#include "foundation/text_lines.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace os {

std::string getenv_or(const char* name, const std::string& fallback) {
  // The fallback is used only when the variable is unset; a variable set to an empty value gives
  // "".
  const char* v = std::getenv(name);
  return v ? std::string(v) : fallback;
}

std::filesystem::path user_settings_folder() {
  const std::string xdg = getenv_or("XDG_CONFIG_HOME", "");
  // XDG_CONFIG_HOME counts only when it is an absolute path, as the XDG base-directory rules
  // require. Otherwise HOME/.config is used, and an empty path means there is no folder.
  if (!xdg.empty() && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "marvitel";
  const std::string home = getenv_or("HOME", "");
  if (!home.empty()) return std::filesystem::path(home) / ".config" / "marvitel";
  return {};
}

std::filesystem::path user_environment_file() {
  const auto folder = user_settings_folder();
  // An empty folder stays empty, so callers test for an empty path rather than getting a bare file
  // name.
  return folder.empty() ? folder : folder / "environment";
}

std::vector<std::pair<std::string, std::string>> read_user_environment() {
  std::vector<std::pair<std::string, std::string>> vars;
  const auto file = user_environment_file();
  if (file.empty()) return vars;
  std::vector<std::string> lines;
  // A missing or unreadable store gives an empty list.
  if (!read_text_lines(file.string(), lines)) return vars;
  for (const std::string& line : lines) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;  // not a NAME=value line
    // Only the first '=' splits, so "A=b=c" gives name "A" and value "b=c".
    vars.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return vars;
}

namespace {
bool has_line_end(const std::string& s) {
  // NUL is checked on its own because the "\r\n" literal ends at its terminator.
  return s.find_first_of("\r\n", 0) != std::string::npos || s.find('\0') != std::string::npos;
}
}  // namespace

int setx(const std::string& name, const std::string& value) {
  // A name with '=' or a line end would break the NAME=value line format of the store.
  if (name.empty() || name.find('=') != std::string::npos || has_line_end(name)) {
    std::printf("setx: invalid variable name \"%s\"\n", name.c_str());
    return -1;
  }
  if (has_line_end(value)) {
    std::printf("setx: the value of %s holds a line end; not stored\n", name.c_str());
    return -1;
  }
  const auto file = user_environment_file();
  if (file.empty()) {
    std::printf("setx: no settings folder (neither XDG_CONFIG_HOME nor HOME is set)\n");
    return -1;
  }
  auto vars = read_user_environment();
  bool replaced = false;
  // Every entry with that name gets the new value, so duplicates already in the store remain. A
  // new name is added at the end, and the order of the file is kept.
  for (auto& [n, v] : vars) {
    if (n == name) {
      v = value;
      replaced = true;
    }
  }
  if (!replaced) vars.emplace_back(name, value);

  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Written beside the store and renamed over it, so an interrupted write loses nothing.
  const auto temp = file.parent_path() / ("environment.tmp" + std::to_string(::getpid()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const auto& [n, v] : vars) out << n << '=' << v << '\n';
    out.flush();
    if (!out) {
      std::printf("setx: cannot write %s\n", temp.string().c_str());
      std::filesystem::remove(temp, ec);
      return -1;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    std::printf("setx: cannot write %s: %s\n", file.string().c_str(), ec.message().c_str());
    std::filesystem::remove(temp, ec);
    return -1;
  }
  return 0;
}

// Variables already in the environment win over the store, and setenv is told not to overwrite.
// The result counts only the variables actually set.
int load_user_environment() {
  int exported = 0;
  for (const auto& [name, value] : read_user_environment()) {
    if (std::getenv(name.c_str()) != nullptr) continue;
    if (::setenv(name.c_str(), value.c_str(), 0) == 0) ++exported;
  }
  return exported;
}

}  // namespace os
