// SPDX-License-Identifier: GPL-3.0-or-later
// The crystal of the Bloch-wave tests: primitive cubic copper, a = 4 A.
#pragma once

#include "sample/unitcell_cl.h"

namespace testfiles {
inline void set_primitive_cubic_copper(unitcell_cl& cell) {
  cell.space_group = 221;
  cell.a = cell.b = cell.c = 4;
  atom_ cu;
  cu.set_symbol("Cu");
  cell.asym_atoms = {cu};
  cell.n_asym = 1;
  cell.atoms = cell.asym_atoms;
  cell.n_atoms = 1;
  cell.set_bases();
}
}  // namespace testfiles
