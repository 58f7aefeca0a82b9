// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/beam_energy.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/slice_numerics.h"
#include "platform/ui/application.h"

bool beam_wavelength(double kev, const char* command, double& lambda) {
  // A refused energy becomes 0, so the single test below catches both bad input and a wavelength
  // that comes out infinite, not a number or not above 0.
  const double l = std::isfinite(kev) && kev > 0 ? wavelength(kev) : 0.0;
  if (std::isfinite(l) && l > 0) {
    lambda = l;
    return true;
  }
  // The %g form of any double fits in 40 bytes.
  char value[40];
  std::snprintf(value, sizeof value, "%g", kev);
  const std::string text = std::string(command) + ": the beam energy (parameter 18) is " + value +
                           " keV; a wavelength needs a finite energy above 0: nothing was done";
  Application.message_box(text.c_str(), "guarda", ui::mbOk);
  return false;
}
