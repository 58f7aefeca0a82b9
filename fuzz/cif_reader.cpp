// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: CIF cells (tags, loops, quoted values, operators, symbols, template expansion).
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "sample/slicelist.h"
#include "sample/unitcell_cl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  setenv("DOZERU", "build/suite", 0);  // the space-group templates
  const std::string path = fuzz::scratch(data, size, ".cif");
  SliceList s;
  unitcell_cl cell;
  s.read_cif(path, cell);
  return 0;
}
