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
float calc_c(const Sample_cl1& sample, int thickness, int cell);

// The lattice y scale of the main window's recipe for d = i / steps, i = 0 .. steps - 1, taken as
// the composition slot 23 ("sample1 par1") of a copy of the main table; named "strain calib.".
profili& strain_calibration_curve(profili& result, int steps);
