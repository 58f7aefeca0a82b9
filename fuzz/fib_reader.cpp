// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: FIB stream import (text lines of level and position).
#include "fuzz/fuzz_support.h"
#include "image/immagini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".txt");
  static immagini image;
  image.read_fib(path.c_str());
  return 0;
}
