// SPDX-License-Identifier: GPL-3.0-or-later
// The cell-builder answer file "ans": the cell-type count, the lattice constant, one line of site
// symbols per cell type, the rule count and the rules "symbol type site c1 c2".
#pragma once

#include "sample/sample_cl1.h"
#include "suite/common/answers.h"

namespace suite {

// Fills a default-lattice recipe and the lattice constant; exit 1 for malformed lines, 2 for an
// unknown element, 3 for a negative occupancy (which would name parameter slots the file lacks).
void read_cell_recipe(answers& a, Sample_cl1& recipe, double& lattice_constant);

}  // namespace suite
