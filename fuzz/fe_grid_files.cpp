// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: finite-element grid files (".evl" text, FEMLAB text, binary ".bfe" with its trailer).
// Every input goes through each reader, so that no file length keeps a reader's paths out of reach.
#include "fuzz/fuzz_support.h"
#include "strain/evl_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".grid");
  {
    evl_object grid;
    grid.read_evl(path.c_str());
  }
  {
    evl_object grid;
    grid.read_femlab_txt(path.c_str(), static_cast<int>(size % 7));
  }
  {
    evl_object grid;
    if (grid.read_bfe(path.c_str()) == 0) {
      // A grid read is one the integrations and the mirrors can take.
      grid.flip_x();
      int axes[3];
      grid.component_axes(axes);
    }
  }
  return 0;
}
