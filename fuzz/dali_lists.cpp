// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: point-list files (".ask" values, ".asc" node indices) and their indexed drawing.
#include "fuzz/fuzz_support.h"
#include "strain/dali_im_cl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  static dali_im_cl image;
  const std::string values = fuzz::scratch(data, size, ".ask");
  image.read_values(values.c_str());
  const std::string indices = fuzz::scratch(data, size, ".asc");
  image.read_indices(indices.c_str());
  image.make_indexed_image(size % 4);
  return 0;
}
