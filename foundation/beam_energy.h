// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a command takes its electron wavelength: from the beam energy of the parameter
// table (slot 18, keV), refused when it can make no wavelength.
#pragma once

// The relativistic wavelength (angstrom, `wavelength` of slice_numerics.h) of the beam energy kev
// for the named command. An energy that is not finite or not above 0 (or so large that no finite
// wavelength above 0 follows) is refused: a message naming the command, false, lambda unchanged.
bool beam_wavelength(double kev, const char* command, double& lambda);
