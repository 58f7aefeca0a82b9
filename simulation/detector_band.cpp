// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/detector_band.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/slice_numerics.h"
#include "platform/ui/application.h"

// Example: pixels of 0.5 x 0.25 angstrom give a Nyquist frequency of 1 / (2 x 0.5) = 1 per
// angstrom, so a wavelength of 0.025 angstrom gives 0.025 x 2/3 x 1 x 1000 = 16.7 mrad.
double band_limit_mrad(double kev, double px, double py) {
  // The negated comparisons also turn NaN into 0.
  if (!(kev > 0) || !(px > 0) || !(py > 0) || !std::isfinite(px) || !std::isfinite(py)) return 0.0;
  const double nyquist = 1.0 / (2.0 * std::max(px, py));
  return wavelength(kev) * (2.0 / 3.0) * nyquist * 1000.0;
}

int report_rings_past_band_limit(const std::vector<detector_ring>& rings, double limit_mrad) {
  if (!(limit_mrad > 0)) return 0;
  int past = 0;
  const detector_ring* first = nullptr;
  const detector_ring* dead = nullptr;
  int dead_count = 0;
  for (const detector_ring& r : rings) {
    // A ring whose inner angle equals the limit counts as detecting nothing. A ring wholly inside
    // the limit is neither counted nor reported.
    if (r.inner_mrad >= limit_mrad) {
      if (dead == nullptr) dead = &r;
      dead_count++;
    } else if (r.outer_mrad > limit_mrad) {
      if (first == nullptr) first = &r;
      past++;
    }
  }
  // Rings that detect nothing take precedence: when there are any, rings that only reach past the
  // limit are not reported.
  if (dead != nullptr) {
    char more[64] = "";
    if (dead_count > 1) std::snprintf(more, sizeof more, " (and %d more rings)", dead_count - 1);
    char text[400];
    std::snprintf(text, sizeof text,
                  "detector ring %g-%g mrad lies past the band limit of %.1f mrad: it detects nothing%s. "
                  "Sample the wave more finely or choose a smaller angle: no run",
                  dead->inner_mrad, dead->outer_mrad, limit_mrad, more);
    std::printf("%s\n", text);
    Application.message_box(text, "guarda", ui::mbOk);
    return dead_count;
  }
  if (first == nullptr) return 0;
  char more[64] = "";
  if (past > 1) std::snprintf(more, sizeof more, " (and %d more rings)", past - 1);
  std::printf("detector ring %g-%g mrad reaches past the band limit: its effective outer angle is %.1f mrad%s\n",
              first->inner_mrad, first->outer_mrad, limit_mrad, more);
  return 0;
}
