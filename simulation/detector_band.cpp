// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/detector_band.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/slice_numerics.h"

double band_limit_mrad(double kev, double px, double py) {
  if (!(kev > 0) || !(px > 0) || !(py > 0) || !std::isfinite(px) || !std::isfinite(py)) return 0.0;
  const double nyquist = 1.0 / (2.0 * std::max(px, py));
  return wavelength(kev) * (2.0 / 3.0) * nyquist * 1000.0;
}

void report_rings_past_band_limit(const std::vector<detector_ring>& rings, double limit_mrad) {
  if (!(limit_mrad > 0)) return;
  int past = 0;
  const detector_ring* first = nullptr;
  for (const detector_ring& r : rings)
    if (r.outer_mrad > limit_mrad) {
      if (first == nullptr) first = &r;
      past++;
    }
  if (first == nullptr) return;
  char more[64] = "";
  if (past > 1) std::snprintf(more, sizeof more, " (and %d more rings)", past - 1);
  if (first->inner_mrad >= limit_mrad)
    std::printf("detector ring %g-%g mrad lies past the band limit of %.1f mrad: it detects nothing%s\n",
                first->inner_mrad, first->outer_mrad, limit_mrad, more);
  else
    std::printf(
        "detector ring %g-%g mrad reaches past the band limit: its effective outer angle is %.1f mrad%s\n",
        first->inner_mrad, first->outer_mrad, limit_mrad, more);
}
