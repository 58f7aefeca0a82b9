// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: raw binary and text-matrix readers; the first 6 bytes give reader, sizes, header and switches.
#include "fuzz/fuzz_support.h"
#include "image/immagini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  fuzz::init();
  const std::string path = fuzz::scratch(data + 6, size - 6, ".raw");
  immagini image;
  const int dim_x = data[1] % 64 - 2, dim_y = data[2] % 64 - 2, header = data[3] % 32, swap = data[4] & 1;
  switch (data[0] % 5) {
    case 0: image.read_raw(path.c_str(), dim_x, dim_y, header, data[5] % 2 ? 4 : 8, swap); break;
    case 1: image.read_raw_int(path.c_str(), dim_x, dim_y, header, 8, swap); break;
    case 2: image.read_raw_int(path.c_str(), dim_x, dim_y, header, 16, swap); break;
    case 3: image.read_raw_int(path.c_str(), dim_x, dim_y, header, data[5], swap); break;
    default: image.read_ascii(path.c_str(), dim_x, dim_y, data[5] % 8); break;
  }
  return 0;
}
