// SPDX-License-Identifier: GPL-3.0-or-later
// The STEM engine of the suite: a probe scanned over a stack of slice transmissions, with ring
// detectors read from every slice's reciprocal wave.
//
// Pairing: the wave goes to reciprocal space with the unscaled positive-exponent transform and
// back with the negative exponent scaled by 1/(n n), as in process; make_probe leaves the
// reciprocal wave with a total intensity of 1.
#pragma once

#include <memory>
#include <vector>

#include "simulation/param_cl.h"
#include "simulation/potenziale.h"

namespace suite {

struct ring {
  double inner_mrad, outer_mrad;
};

// One scan: the table holds the optics (slots 1, 6, 8, 11, 14-18, 27/28, 30/31 tilt, 32/33,
// 52-55 probe window); slices lists, per slice of the stack, the index of its transmission.
class stem_scan {
 public:
  // transmissions: complex band-limited transmission functions on one grid (the potentials'),
  // dz the slice thickness; the probe window is n x n samples of that grid.
  stem_scan(const Param_cl& table, std::vector<std::unique_ptr<potenziale>> transmissions, double dz);
  ~stem_scan();

  // Ring signals at (x, y) angstrom after each slice count listed in records (ascending, each 1 ..
  // slices.size()); result[r][k] = ring k after records[r] slices.
  std::vector<std::vector<double>> run_probe(double x, double y, const std::vector<int>& slices,
                                             const std::vector<int>& records, const std::vector<ring>& rings);

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

// Turns real slice potentials (in the units of atompot: phase = lambda gamma V) into band-limited
// transmissions for the probe of the table. The potentials are replaced in place.
void make_transmissions(const Param_cl& table, std::vector<std::unique_ptr<potenziale>>& potentials);

}  // namespace suite
