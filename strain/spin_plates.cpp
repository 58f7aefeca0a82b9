// SPDX-License-Identifier: GPL-3.0-or-later
// Multipole phase maps and their field images for the spin runs.
#include "strain/spin_plates.h"

#include "image/immagini.h"

namespace spin_plates {

int plate_map(immagini& map, const immagini& grid, int order, double radius, double amplitude) {
  const double strength = amplitude * 1e-10;
  if (order == 0 || order == 1) return map.quadrupole(grid, radius, strength) == 0 ? 0 : -1;
  if (order == 2) return map.hexapole(grid, radius, strength) == 0 ? 0 : -1;
  return 1;
}

void field_image(immagini& field, const immagini& map) {
  immagini dx, dy;
  dx.derivative(map, 0, 1);
  dy.derivative(map, 1, 1);
  dx.scale_inplace_d(1e10);
  dy.scale_inplace_d(-1e10);
  field.complex_from(dx, dy);
  field.size_x = map.size_x;
  field.size_y = map.size_y;
}

}  // namespace spin_plates
