// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: unit-cell files (".uce") and sample files in the numbered layout (".krk", ".xyz"
// with a cell line), then the automatic slicing of what was read.
#include "fuzz/fuzz_support.h"
#include "sample/slicelist.h"
#include "sample/unitcell_cl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string uce = fuzz::scratch(data, size, ".uce");
  unitcell_cl cell;
  cell.read_cell_file(uce);
  const std::string krk = fuzz::scratch(data, size, ".krk");
  SliceList sample;
  if (sample.read_krk(krk) != 0 || sample.n_atoms() > 2000) return 0;  // keep each run short
  if (sample.box.nslices == 0) sample.auto_slice(2.0);
  return 0;
}
