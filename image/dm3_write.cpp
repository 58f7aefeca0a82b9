// SPDX-License-Identifier: GPL-3.0-or-later
// Save Image as DM3: copies the template "temp.dm3" or "tempc.dm3" with this image's values patched in.
// The output is built in memory and written at once, so a failed save leaves no partial file.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/gatan_cl.h"
#include "platform/ui/application.h"

int gatan_cl::write_dm3(const char* path) {
  const char* template_name = type == 2 ? "tempc.dm3" : "temp.dm3";
  std::filesystem::path chosen = template_name;
  if (!std::filesystem::is_regular_file(chosen)) {
    const char* dozeru = std::getenv("DOZERU");
    chosen = dozeru ? std::filesystem::path(dozeru) / template_name : std::filesystem::path();
    if (!dozeru || !std::filesystem::is_regular_file(chosen)) return -10;
  }
  std::ifstream in(chosen, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> out;
  std::string error;
  if (!in.good() && !in.eof()) error = "the template cannot be read";
  if (error.empty() && !patch_template(bytes.data(), bytes.size(), out, error)) error = "template: " + error;
  if (error.empty()) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      error = "the file cannot be written";
    }
  }
  if (!error.empty()) {
    Application.message_box(std::string("cannot save ") + path + ": " + error, "guarda", ui::mbOk);
    return -1;
  }
  return 0;
}
