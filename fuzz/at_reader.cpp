// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: ".at" crystal files (cell, counts, atoms, operators) and ".vf0"/".vff" pairs.
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "sample/slicelist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".at");
  SliceList s;
  s.read_at(path);
  // The same bytes as both halves of a position/type pair.
  const std::string vff = fuzz::scratch(data, size, ".vff");
  const std::string vf0 = fuzz::scratch(data, size / 2, ".vf0");
  s.read_vff(vff);
  std::remove(vf0.c_str());
  return 0;
}
