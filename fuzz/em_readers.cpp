// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: EM-style and EMS readers; the first byte picks the reader, the rest is the file.
#include "fuzz/fuzz_support.h"
#include "image/immagini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::init();
  const std::string path = fuzz::scratch(data + 1, size - 1, ".em");
  immagini image;
  switch (data[0] % 5) {
    case 0: image.read_em(path.c_str(), 0); break;
    case 1: image.read_em(path.c_str(), 1); break;
    case 2: image.read_ems(path.c_str()); break;
    case 3: image.read_ems2(path.c_str()); break;
    default: image.read_ems3(path.c_str()); break;
  }
  return 0;
}
