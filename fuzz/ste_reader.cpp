// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: layered sample recipes (".ste"), then the conversion of what was read.
#include "fuzz/fuzz_support.h"
#include "sample/fs_conversion.h"
#include "sample/sample_cl1.h"
#include "sample/slicelist.h"
#include "simulation/param_cl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".ste");
  Sample_cl1 recipe;
  if (recipe.read_file(path.c_str()) != 0) return 0;
  if (recipe.n_cell_types() > 200) return 0;  // keep each run short
  static Param_cl params;
  static waller_cl dw;
  params.set(7, 5.65f);
  params.set(2, 20.0f);
  fs_load_sample(recipe, params, dw);
  SliceList cell;
  fs_build_atoms_cell(recipe, cell);
  return 0;
}
