// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: potential cell files (cell line, symmetry records, element blocks of atom lines)
// through the reciprocal-space and real-space builders and the magnetic map. The first byte picks
// the builder, the thermal switch and the repetitions; the grid stays small to keep each run short.
#include "fuzz/fuzz_support.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::init();
  const std::string path = fuzz::scratch(data + 1, size - 1, ".cel");
  static Param_cl table;
  table.set(56, 16.f);
  table.set(0, 300.f);
  table.set(132, (data[0] & 4) ? 1.f : 0.f);
  table.set(50, static_cast<float>(1 + (data[0] >> 3 & 1)));
  table.set(51, static_cast<float>(1 + (data[0] >> 4 & 1)));
  potenziale potential(table);
  switch (data[0] % 3) {
    case 0: potential.build_reciprocal(path.c_str(), 1); break;
    case 1: potential.build_real(path.c_str(), 2); break;
    default: potential.make_magnetic(path.c_str()); break;
  }
  return 0;
}
