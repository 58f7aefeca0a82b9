// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the DM3/DM4 tag walker reading arbitrary bytes, and copying them as a writer template.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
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
  // The whole read as the File menu does it: image, profile and a slice, DM3 and DM4.
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".dm3");
  gatan_cl image, profile, slice;
  image.verbose = profile.verbose = slice.verbose = false;
  image.version = size > 0 && (data[size - 1] & 1) ? 4 : 3;
  image.read_image(path.c_str(), 1);
  profile.read_profile(path.c_str(), 0);
  slice.read_slice(path.c_str(), 1, size > 1 ? data[size - 2] % 4 : 0);
  return 0;
}
