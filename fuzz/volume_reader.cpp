// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: volume files of image stacks (with the 16-bit header, headerless levels, and floats
// after two skipped words), then the stack's transform, section and projection of what was read.
#include "fuzz/fuzz_support.h"
#include "image/fft_plans.h"
#include "image/image3D.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  // Plans of throw-away sizes: no measuring, nothing written to the user's settings.
  fft_plans::set_planner(fft_plans::planner::estimate);
  const std::string path = fuzz::scratch(data, size, ".bih");
  const int mode = size > 0 ? static_cast<int>(data[0] % 3) - 1 : 1;  // -1, 0 or 1
  const int dims[3] = {size > 1 ? data[1] % 17 : 4, size > 2 ? data[2] % 17 : 4, size > 3 ? data[3] % 9 : 2};
  image3D stack;
  if (stack.read_bin(path.c_str(), dims, mode) == 0 && stack.slice_rows * stack.slice_cols * stack.slices() < 4096) {
    immagini cut;
    stack.section(cut, 0, 1);
    stack.projection(cut, 2);
    image3D ft;
    ft.fft3d_power(stack);
  }
  return 0;
}
