// SPDX-License-Identifier: GPL-3.0-or-later
// Field plates of the spin-polarised propagation runs, shared by the spin window and the spin
// tools so that both build the same numbers: the phase map of a multipole plate and its field
// image (the transverse gradient of the map per metre).
#pragma once

class immagini;

namespace spin_plates {

// The phase map (radians over the whole plate) of a plate of the given order on grid's size and
// extents: order 0 or 1 a quadrupole, 2 a hexapole, with the radius (angstrom) at which the
// gradient is amplitude * 1e-10. 0 done; 1 for any other order (map left unchanged); -1 when the
// plate builder refused (message shown).
int plate_map(immagini& map, const immagini& grid, int order, double radius, double amplitude);

// field becomes complex: real part d(map)/dx along the first image axis, imaginary part
// -d(map)/dy along the second, both per metre (the extents are angstrom).
void field_image(immagini& field, const immagini& map);

}  // namespace spin_plates
