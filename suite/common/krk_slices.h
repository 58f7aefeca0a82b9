// SPDX-License-Identifier: GPL-3.0-or-later
// A supercell atom file sliced for the programs that slice the specimen themselves (autostem,
// autoslic): read, resliced with a slice thickness, and each slice turned into its projected
// potential exactly as the slice-potential program builds it from a crystal-data file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sample/slicelist.h"
#include "simulation/potenziale.h"

namespace suite {

struct krk_specimen {
  SliceList cell;
  double width_x = 0, width_y = 0, depth = 0;  // the box, angstrom
  int slices = 0;
  double dz = 0;
};

// Reads the atom file with the identity permutation; exit 2 when it is missing, short or holds
// no atoms or no box.
krk_specimen read_krk_specimen(const std::string& path);

// Slices the box with thickness dz: the count is the nearest whole number of depth / dz when
// within 1e-3 of it, else the truncated quotient (at least 1); the slices then tile the box.
void reslice_specimen(krk_specimen& s, double dz);

// The projected potentials (units of the slice-potential program) of every slice on an N x N grid
// over rx x ry boxes; thermal displacements at temperature T from seed (one draw per slice).
// exit 2 for an unknown element, 3 for too many atoms.
std::vector<std::unique_ptr<potenziale>> slice_potentials(const krk_specimen& s, int N, int rx, int ry, bool thermal,
                                                          double T, unsigned seed);

// The whole count of x: the engine's whole_count (foundation/whole_count.h).
long whole_count(double x);

}  // namespace suite
