// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: "|" cell text (group line, atom lines with indices, operators, lattice lines).
#include "fuzz/fuzz_support.h"
#include "sample/slicelist.h"
#include "sample/unitcell_cl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".txt");
  SliceList s;
  unitcell_cl cell;
  s.read_txt_cell(path, cell);
  return 0;
}
