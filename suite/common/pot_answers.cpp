// SPDX-License-Identifier: GPL-3.0-or-later
// Reading "pot%dt.sc" and building the potential it asks for.
#include "suite/common/pot_answers.h"

#include <cmath>
#include <filesystem>

namespace suite {

pot_request read_pot_request(answers& a) {
  pot_request r;
  // Both names are read before the empty check, so an empty cell-file line is reported after the
  // output line has been taken.
  r.cell_file = a.line("the crystal-data file");
  r.output = a.line("the output name");
  if (r.cell_file.empty()) a.error("the crystal-data file", "");
  const std::vector<double> n = a.numbers(2, "the grid 'N N'", true);
  // The grid must be square, with both counts equal.
  if (n[0] != n[1]) fail(bad_answer, "unequal grid counts " + std::to_string(n[0]) + " and " + std::to_string(n[1]));
  // The grid must lie from 2 to 16384 and be a power of two. For example, 512 passes and 500 exits
  // as unsupported.
  if (!(n[0] >= 2 && n[0] <= 16384) || !power_of_two(static_cast<long>(n[0])))
    fail(unsupported, "grid of " + std::to_string(static_cast<long>(n[0])) + " samples is not a power of two");
  r.n = static_cast<int>(n[0]);
  const std::vector<double> rep = a.numbers(3, "the repeats 'rx ry 1'", true);
  // Each of the first two repeats must lie from 1 to 1024.
  if (rep[0] < 1 || rep[1] < 1 || rep[0] > 1024 || rep[1] > 1024) a.error_last("the repeats 'rx ry 1'", "out of range");
  if (rep[2] != 1) fail(unsupported, "only one repeat along the beam is supported");
  r.rx = static_cast<int>(rep[0]);
  r.ry = static_cast<int>(rep[1]);
  r.thermal = a.yes_no("'y' or 'n' (thermal displacements)");
  if (r.thermal) {
    // The temperature line is present only when thermal displacements are asked for.
    r.temperature = a.numbers(1, "the temperature")[0];
    // The negated test also refuses a NaN temperature.
    if (!(r.temperature >= 0)) a.error_last("a temperature of at least 0", std::to_string(r.temperature));
  }
  if (!a.at_end()) a.error("the end of the answers", a.peek());
  return r;
}

Param_cl pot_table(const pot_request& r) {
  Param_cl P;
  // The request goes into slots 56, 50, 51, 132 and 0, stored as floats.
  P.set(56, static_cast<float>(r.n));
  P.set(50, static_cast<float>(r.rx));
  P.set(51, static_cast<float>(r.ry));
  P.set(132, r.thermal ? 1.f : 0.f);
  P.set(0, static_cast<float>(r.temperature));
  return P;
}

std::unique_ptr<potenziale> build_pot(const pot_request& r, unsigned seed) {
  // Checks that the file exists before the potential is allocated.
  if (!std::filesystem::is_regular_file(r.cell_file)) fail(bad_input, "crystal-data file " + r.cell_file + " missing");
  auto pot = std::make_unique<potenziale>(pot_table(r));
  // The seed is stored on the potential before build_reciprocal is called.
  pot->thermal_seed = seed;
  const int rc = pot->build_reciprocal(r.cell_file.c_str(), 1);
  // Nonzero codes are mapped to exits: -2 and -3 are unsupported, as is -6; -1 is bad input; any
  // other nonzero code is reported with its number.
  if (rc == -2 || rc == -3) fail(unsupported, "too many atoms in " + r.cell_file);
  if (rc == -6) fail(unsupported, "grid not a power of two");
  if (rc == -1) fail(bad_input, "no scattering factors (fparams.dat) for an atom of " + r.cell_file);
  if (rc != 0) fail(bad_input, "crystal-data file " + r.cell_file + " unreadable or malformed (code " + std::to_string(rc) + ")");
  return pot;
}

}  // namespace suite
