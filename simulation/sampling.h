// SPDX-License-Identifier: GPL-3.0-or-later
// Copies the sampling of a diffractogram into a parameter table so that a probe built from the
// table lands on the diffractogram's frequency grid.
#pragma once

class immagini;
class Param_cl;

// Slots 54 and 55 take the pixel counts along x (rows) and y (columns); slots 52 and 53 the
// real-space widths, pixel count over the image's extent (1/A) along each axis. A zero extent
// leaves its width slot as it was (a width of infinity would poison every later probe).
void sampling_into_params(const immagini& image, Param_cl& table);
