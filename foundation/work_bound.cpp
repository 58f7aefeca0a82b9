// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/work_bound.h"

#include <cmath>
#include <cstdio>

#include "platform/ui/application.h"

namespace work_bound {

double seconds_per_unit(family f) {
  // Taken from the program's own kernels on one core, rounded up about twofold so that a slower
  // machine still ends within the bound.
  switch (f) {
    case family::pair_distances: return 8e-9;     // 40 000 atoms pushed by 40 000: 6.2 s
    case family::transform_points: return 1.5e-9;  // FFTW: 4 transforms of 64 x 64 in 30 us
    case family::model_pixels: return 3e-8;       // 2000 models of 15 segments on 256 x 256: 54 s
    case family::bessel_terms: return 8e-8;       // one J0 and its product
    case family::bloch_beams: return 1e-4;        // 9 beams: 68.5 ms per scan point
  }
  return 1.0;
}

double seconds(family f, double units) {
  if (!std::isfinite(units)) return HUGE_VAL;
  return (units > 0 ? units : 0.0) * seconds_per_unit(f);
}

std::string refusal(family f, double units, const std::string& value, const std::string& unit_name) {
  const double s = seconds(f, units);
  if (s <= seconds_limit) return {};
  char text[600];
  std::snprintf(text, sizeof text,
                "%s asks for %.3g %s, about %.3g s of work, more than the %g s a command may run without progress "
                "or a stop: nothing done",
                value.c_str(), units, unit_name.c_str(), s, seconds_limit);
  return text;
}

bool fits(family f, double units, const std::string& value, const std::string& unit_name) {
  const std::string why = refusal(f, units, value, unit_name);
  if (why.empty()) return true;
  Application.message_box(why.c_str(), "guarda", ui::mbOk);
  return false;
}

}  // namespace work_bound
