// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the dipole list ("dipoli.txt") read into a chain's strength and angle arrays.
#include "fuzz/fuzz_support.h"
#include "processing/dipole_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return 0;
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".txt");
  double V[dipole_chain_capacity] = {}, A[dipole_chain_capacity] = {};
  const int n = static_cast<int>(size % dipole_chain_capacity);
  read_dipole_list(path.c_str(), n, V, A);
  return 0;
}
