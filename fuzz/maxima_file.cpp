// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the maxima file ("max.max") read into a list, then its links walked and drawn.
#include "analysis/max_list.h"
#include "fuzz/fuzz_support.h"
#include "image/immagini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return 0;
  fuzz::init();
  const std::string path = fuzz::scratch(data, size, ".max");
  static immagini image(64, 64, 1);
  max_list list;
  if (list.load(path, image) != 0) return 0;
  list.draw_links(image);
  list.set_mode(static_cast<int>(size % 5));
  list.index_lattice(32, 32);
  list.repair_links();
  list.merge_third_links();
  if (list.get_count() > 0) list.reorder(0);
  list.remove(1);
  return 0;
}
