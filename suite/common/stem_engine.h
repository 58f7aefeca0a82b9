// SPDX-License-Identifier: GPL-3.0-or-later
// The STEM engine of the suite: a probe scanned over a stack of slice transmissions, with ring
// detectors read from the reciprocal wave after the slices named as records.
//
// Pairing: the wave goes to reciprocal space with the unscaled positive-exponent transform and
// back with the negative exponent, the 1/(n n) folded into the propagator, as in process;
// make_probe leaves the reciprocal wave with a total intensity of 1.
//
// Threads: each worker has its own probe, wave and ring table (made in its own thread at its first
// position); the transmissions, the propagator and the FFT plans are shared read-only, so a
// position gives the same numbers on any worker.
#pragma once

#include <functional>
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
  // dz the slice thickness; the probe window is n x n samples of that grid; `workers` probes and
  // waves are made for as many threads.
  stem_scan(const Param_cl& table, std::vector<std::unique_ptr<potenziale>> transmissions, double dz, int workers = 1);
  ~stem_scan();

  int workers() const;
  // Ring signals at (x, y) angstrom after each slice count listed in records (ascending, each 1 ..
  // slices.size()); result[r][k] = ring k after records[r] slices. worker: 0 .. workers() - 1,
  // one thread at a time each.
  std::vector<std::vector<double>> run_probe(double x, double y, const std::vector<int>& slices,
                                             const std::vector<int>& records, const std::vector<ring>& rings,
                                             int worker = 0);

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

// Turns real slice potentials (in the units of atompot: phase = lambda gamma V) into band-limited
// transmissions for the probe of the table. The potentials are replaced in place.
void make_transmissions(const Param_cl& table, std::vector<std::unique_ptr<potenziale>>& potentials);

// Calls body(index, worker) for index 0 .. count - 1 on `threads` threads (1: in this thread), the
// indices handed out in order; body must write only what belongs to its index.
void for_each_index(int count, int threads, const std::function<void(int index, int worker)>& body);

}  // namespace suite
