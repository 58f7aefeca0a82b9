// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/value_text.h"

#include <charconv>

namespace {

template <typename T>
std::string shortest(T value) {
  char buffer[64];
  // to_chars with no format gives the shortest text that reads back to exactly this value of type
  // T.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string value_text(float value) { return shortest(value); }
std::string value_text(double value) { return shortest(value); }
