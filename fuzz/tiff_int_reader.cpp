// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: 8/16-bit TIFF reading through the image class.
#include "fuzz/fuzz_support.h"
#include "image/immagini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".tif");
  immagini image;
  image.read_tiff_int(path.c_str());
  return 0;
}
