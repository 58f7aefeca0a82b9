// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file can be read, and the lookup of data files in the current and DOZERU folders.
#include "foundation/data_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/environment.h"
#include "platform/ui/application.h"

namespace {

// A folder opens with fopen on Linux but cannot be read as a file, so it does not count.
bool opens_for_reading(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

void report_missing(const char* path, int show) {
  const std::string text = std::string("file ") + path + " not found";
  if (show == 1) Application.message_box(text, "guarda", ui::mbOk);
}

}  // namespace

bool check_file(const char* path, int show) {
  if (opens_for_reading(path)) return true;
  report_missing(path, show);
  return false;
}

std::string dozeru_path(const std::string& name) {
  const std::string folder = os::getenv_or("DOZERU", "");
  if (folder.empty()) return name;
  return (std::filesystem::path(folder) / name).string();
}

std::string find_data_file(const std::string& name) {
  if (opens_for_reading(name)) return name;
  if (os::getenv_or("DOZERU", "").empty()) return std::string();
  const std::string in_suite = dozeru_path(name);
  if (opens_for_reading(in_suite)) return in_suite;
  return std::string();
}

bool check_data_file(const char* path, int show) {
  if (!find_data_file(path).empty()) return true;
  report_missing(path, show);
  return false;
}
