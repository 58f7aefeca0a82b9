// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the three STEM data-cube readers in every integer layout.
#include "fuzz/fuzz_support.h"
#include "image/image3D.h"
#include "image/immagini.h"
#include "profile/profili.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".cub");
  // The same two-point profile is handed to both readers that take one, so each run differs only
  // by the file's bytes and its last byte.
  profili response;
  response.add_point(0, 1);
  response.add_point(300, 2);
  // The last byte, not the first, picks the layout, so the cube's leading bytes stay free; a last
  // byte of 5 gives layout 2, swapped with width 8.
  const int layout = size > 0 ? data[size - 1] % 3 : 0;  // wide, narrow, swapped
  const int swapped = layout == 2, width = layout == 1 ? 4 : 8;
  image3D stack;
  stack.read_cube(path.c_str(), 0.02, 0.2, layout, response, swapped, width);
  immagini slice;
  slice.read_cube_slice(path.c_str(), 0.0, 1.0, 1, 1, response);
  immagini series;
  series.read_stem_result(path.c_str(), 0, 0, 2, 2, swapped, layout == 0, width);
  return 0;
}
