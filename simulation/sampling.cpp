// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/sampling.h"

#include <cstdio>

#include "image/axis_units.h"
#include "image/immagini.h"
#include "platform/ui/application.h"
#include "simulation/param_cl.h"

bool extents_in_angstrom(const immagini& image, double& x, double& y) {
  const double ux = axis_units::length_in_angstrom(image.unit_x), uy = axis_units::length_in_angstrom(image.unit_y);
  // Written as negations so that a NaN unit factor fails here too, not only zero or negative ones;
  // both outputs are assigned only after this test, so a refusal leaves them as they were.
  if (!(ux > 0) || !(uy > 0)) return false;
  x = image.size_x * ux;
  y = image.size_y * uy;
  return true;
}

bool frequency_extents(const immagini& image, double& kx, double& ky) {
  const double ux = axis_units::frequency_unit_in_reciprocal_angstrom(image.unit_x);
  const double uy = axis_units::frequency_unit_in_reciprocal_angstrom(image.unit_y);
  if (!(ux > 0) || !(uy > 0)) return false;
  kx = image.size_x * ux;
  ky = image.size_y * uy;
  return true;
}

std::string units_refusal(const char* command, const immagini& image, bool frequencies) {
  char text[320];
  // The name is cut at 60 characters so that the command and both unit strings still fit the
  // 320-byte buffer.
  std::snprintf(text, sizeof text,
                frequencies ? "%s: %.60s has axes in %s x %s, not spatial frequencies (1/A, 1/nm, 1/um): give a "
                              "diffractogram. Nothing done"
                            : "%s: %.60s has axes in %s x %s, not lengths (A, nm, um): give a real-space image. "
                              "Nothing done",
                command, image.name, image.unit_x, image.unit_y);
  return text;
}

bool axes_are_lengths(const immagini& image, const char* command) {
  double x = 0, y = 0;
  // The extents are computed only to test the units; the values are discarded.
  if (extents_in_angstrom(image, x, y)) return true;
  Application.message_box(units_refusal(command, image, false), "guarda");
  return false;
}

bool sampling_into_params(const immagini& image, Param_cl& table) {
  double extent_x = 0, extent_y = 0;
  if (!frequency_extents(image, extent_x, extent_y)) return false;
  table.set(55, static_cast<float>(image.ny));
  table.set(54, static_cast<float>(image.nx));
  // The real-space width is the sample count over the frequency extent: 256 samples over 2.56 1/A
  // give a 100 A window.
  if (extent_x != 0) table.set(52, static_cast<float>(image.nx / extent_x));
  if (extent_y != 0) table.set(53, static_cast<float>(image.ny / extent_y));
  return true;
}
