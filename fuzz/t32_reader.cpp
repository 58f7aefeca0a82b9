// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: T32 reading (float directory search, float pixels, parameter block).
#include "fuzz/fuzz_support.h"
#include "image/immagini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".t32");
  immagini image;
  immagini::set_roi_source(size > 0 ? data[0] % 3 : 0);
  image.read_t32(path.c_str());
  return 0;
}
