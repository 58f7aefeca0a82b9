// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the data-cube head read by the catalogue (both integer widths, from bytes and from a
// file), the configuration count of a listed cube, and the position list "xyin.dat".
#include "fuzz/fuzz_support.h"
#include "simulation/cube_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  cube_files::cube_head head;
  cube_files::parse_head(bytes, 8, head);
  cube_files::parse_head(bytes, 4, head);
  const std::string path = fuzz::scratch(data, size, ".cub");
  cube_files::read_head(path.c_str(), size > 0 && (data[0] & 1) ? 4 : 8, head);
  float ntds = 0;
  cube_files::read_configurations(path.c_str(), size > 0 && (data[0] & 2), ntds);
  std::vector<cube_files::position> points;
  std::string fault;
  cube_files::read_positions(path.c_str(), points, fault);
  return 0;
}
