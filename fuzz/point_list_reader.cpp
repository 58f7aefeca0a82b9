// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: point-list import (".spa": "x y z" per line) through triangles of the points.
#include "fuzz/fuzz_support.h"
#include "image/immagini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The import tries every triple of points for every pixel: keep the lists short and the image
  // small so that each input runs in milliseconds.
  if (size > 1024) return 0;
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".spa");
  static immagini image;
  image.read_points_triangulate(path.c_str(), 5, 4);
  return 0;
}
