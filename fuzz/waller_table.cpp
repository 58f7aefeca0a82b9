// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: Debye-Waller table files ("Z value" lines, blank and "#" comment lines).
#include "fuzz/fuzz_support.h"
#include "simulation/waller_cl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".dat");
  static waller_cl table(false);
  double before[waller_cl::table_size];
  for (int z = 0; z < waller_cl::table_size; z++) before[z] = table.get(z);
  if (table.read(path.c_str()) == 0) {
    // A file that gives no pair leaves the table as it was.
    for (int z = 0; z < waller_cl::table_size; z++)
      if (!(table.get(z) == before[z] || (table.get(z) != table.get(z) && before[z] != before[z]))) __builtin_trap();
  }
  return 0;
}
