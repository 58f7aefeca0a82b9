// SPDX-License-Identifier: GPL-3.0-or-later
// A printf-style string for building expected console and status-bar text in tests.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace testtext {
inline std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* f, ...) {
  char text[300];
  va_list args;
  va_start(args, f);
  std::vsnprintf(text, sizeof text, f, args);
  va_end(args);
  return text;
}
}  // namespace testtext
