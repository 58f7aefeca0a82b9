// SPDX-License-Identifier: GPL-3.0-or-later
// Detector rings against the band limit of a multislice grid: the propagator keeps spatial
// frequencies below two thirds of the smaller Nyquist frequency, so a ring reaching past that angle
// detects only up to it.
#pragma once

#include <vector>

struct detector_ring {
  double inner_mrad = 0, outer_mrad = 0;
};

// The band limit (mrad) of a wave on pixels of px x py angstrom at kev: lambda times two thirds of
// the smaller Nyquist frequency 1 / (2 max(px, py)). 0 when the pixels or the energy are not positive.
double band_limit_mrad(double kev, double px, double py);

// One console line when a ring reaches past the band limit, naming its effective outer angle; the
// run goes on. A ring that lies wholly past the limit would detect nothing: a message names it and
// the count of such rings is returned, so that the caller refuses the run before it starts. 0 when
// every ring detects something or the limit is not positive.
int report_rings_past_band_limit(const std::vector<detector_ring>& rings, double limit_mrad);

// A condenser aperture passes the band from inner to outer (mrad): 0 <= inner < outer, or both 0
// for a plane wave (the zero frequency alone). NaN passes nothing.
inline bool condenser_aperture_ok(double inner, double outer) {
  return inner >= 0 && (outer > inner || (inner == 0 && outer == 0));
}
