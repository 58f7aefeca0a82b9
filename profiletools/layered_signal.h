// SPDX-License-Identifier: GPL-3.0-or-later
// Quantities of the layered sample recipe: the high-angle detector signal of one cell type from
// the thermal-diffuse cross sections of its sites, and the stack height against composition.
#pragma once

class Sample_cl1;
class profili;

// Estimated detector signal of cell type `cell` for a thickness t (A): the sum over its sites of
// the absorbed fraction over t of the site's annulus cross section (detector angles from slots 4
// and 5), per cell volume. Sites without scattering factors (empty sites, unknown elements)
// contribute nothing.
// Returns -1 (after calc_c_ready's message, nothing printed) when the cell has no volume.
float calc_c(const Sample_cl1& sample, double thickness, int cell);

// True when the recipe's cell has a volume: the lattice constant (slot 7 of the analysis table)
// above 0 and the scaled axes giving a positive volume. Otherwise a message naming what is missing
// and false.
bool calc_c_ready(const Sample_cl1& sample);

// The lattice y scale of the main window's recipe for d = i / steps, i = 0 .. steps - 1, taken as
// the composition slot 23 ("sample1 par1") of a copy of the main table; named "strain calib.".
profili& strain_calibration_curve(profili& result, int steps);
