// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: finite-element grid files (".evl" text, FEMLAB text, binary ".bfe").
#include "fuzz/fuzz_support.h"
#include "strain/evl_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".grid");
  evl_object grid;
  switch (size % 3) {
    case 0: grid.read_evl(path.c_str()); break;
    case 1: grid.read_femlab_txt(path.c_str(), static_cast<int>(size % 7)); break;
    default: grid.read_bfe(path.c_str()); break;
  }
  return 0;
}
