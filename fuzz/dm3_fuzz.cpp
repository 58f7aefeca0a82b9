// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the DM3/DM4 tag walker reading arbitrary bytes, and copying them as a writer template.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/gatan_cl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static gatan_cl reader;
  reader.verbose = false;
  dm3_contents contents;
  std::string error;
  if (reader.parse_buffer(data, size, contents, error)) {
    // What the reader hands on must be consistent with the data it holds.
    std::size_t expected = static_cast<std::size_t>(contents.element_count) * (contents.complex_data ? 2 : 1);
    if (contents.has_data && contents.data.size() != expected) __builtin_trap();
  }
  std::vector<unsigned char> out;
  reader.patch_template(data, size, out, error);
  return 0;
}
