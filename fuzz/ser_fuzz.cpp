// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the SER series reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/fei_cl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fei_cl reader;
  reader.verbose = false;
  std::string error;
  if (reader.read_buffer(data, size, error) == 1) {
    if (reader.nx < 1 || reader.ny < 1 || reader.nx > 4096 || reader.ny > 4096) __builtin_trap();
    volatile float last = reader.re[reader.nx - 1][reader.ny - 1];
    (void)last;
  }
  return 0;
}
