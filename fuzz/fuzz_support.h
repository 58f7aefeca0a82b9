// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the file-reader fuzz targets: a quiet, answering headless backend and a scratch file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/headless/headless_backend.h"

namespace fuzz {

// Installs the non-strict headless backend once and silences the readers' console lines.
inline void init() {
  static bool done = false;
  if (done) return;
  done = true;
  headless::install(false);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("freopen");
}

// Writes the input to a file of this process and returns its path.
inline std::string scratch(const std::uint8_t* data, std::size_t size, const char* ending) {
  const std::string path = "/tmp/marvitel-fuzz-" + std::to_string(getpid()) + ending;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace fuzz
