// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the sample tests: building atoms and supercells, reading whole files.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "sample/slicelist.h"


inline atom_ make_atom(const char* symbol, double x, double y, double z, double dw = 0, double occupancy = 1.0) {
  atom_ a;
  a.set_symbol(symbol);
  a.x = x;
  a.y = y;
  a.z = z;
  a.dw = dw;
  a.occupancy = occupancy;
  return a;
}

// A box at the origin with the given sizes, slice thickness and identity permutation.
inline geom_ make_box(double sx, double sy, double sz, double th) {
  geom_ g;
  g.size[0] = sx;
  g.size[1] = sy;
  g.size[2] = sz;
  g.th = th;
  return g;
}

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}
