// SPDX-License-Identifier: GPL-3.0-or-later
// The slice-potential answer file ("pot%dt.sc"): the crystal-data file, the output name, the grid,
// the repeats and the thermal line; and the potential it asks for, built as in process.
#pragma once

#include <memory>
#include <string>

#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "suite/common/answers.h"

namespace suite {

struct pot_request {
  std::string cell_file, output;
  int n = 0;           // grid samples a side
  int rx = 1, ry = 1;  // repeats of the cell
  bool thermal = false;
  double temperature = 0;
};

// Reads the answers; exit 1 for malformed lines or unequal grid counts, 3 for a third repeat
// count other than 1 or a grid that is not a power of two.
pot_request read_pot_request(answers& a);

// The parameter slots the potential builder reads, from the request.
Param_cl pot_table(const pot_request& r);

// The projected potential of the request (units: phase = lambda gamma V) built with the given
// displacement seed; exit 2 for a missing or malformed cell file or scattering-factor table,
// 3 for too many atoms.
std::unique_ptr<potenziale> build_pot(const pot_request& r, unsigned seed);

}  // namespace suite
