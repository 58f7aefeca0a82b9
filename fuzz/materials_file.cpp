// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the materials file (cubic and hexagonal compound lines, section and comment lines),
// then the strain factors of a mix taken from what was read.
#include "fuzz/fuzz_support.h"
#include "sample/matprop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".txt");
  matproplist list;
  list.read_file(path.c_str());
  const float conc[4] = {0.5f, 0.5f, 1, 0};
  for (int type = 0; type < 2; ++type) {
    const matprop m = list.mix("Ga", "Al", "As", "N", conc, type);
    (void)m.strained_factor(5.65);
    (void)m.c_ratio_factor(3.1);
  }
  list.print();
  return 0;
}
