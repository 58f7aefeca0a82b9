// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: simulation parameter files (150 or 171 lines of a 12-character label and a value).
#include "fuzz/fuzz_support.h"
#include "simulation/param_cl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".par");
  static Param_cl table;
  const Param_cl before = table;
  if (table.load_file(path.c_str()) != 0) {
    // A refused file leaves the table as it was.
    for (int i = 0; i < Param_cl::n_slots; i++)
      if (table.get(i) != before.get(i)) __builtin_trap();
  }
  return 0;
}
