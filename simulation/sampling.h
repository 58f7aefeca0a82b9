// SPDX-License-Identifier: GPL-3.0-or-later
// The sampling of an image in the units the probe builder takes (angstrom and 1/A), and its copy
// into a parameter table, so that a probe built from the table lands on the image's grid.
#pragma once

#include <string>

class immagini;
class Param_cl;

// The extents of a real-space image in angstrom, each axis through its own unit (A, nm, um).
// False, with x and y unchanged, when an axis is in a unit that is no length.
bool extents_in_angstrom(const immagini& image, double& x, double& y);

// The frequency extents of a diffractogram in 1/A, each axis through its own unit (1/A, 1/nm,
// 1/um; "A", an image nothing calibrated, as it stands). False, with kx and ky unchanged, for an
// axis in another unit.
bool frequency_extents(const immagini& image, double& kx, double& ky);

// The message that refuses an image whose axes are not in the units a command needs: lengths, or
// spatial frequencies when `frequencies`.
std::string units_refusal(const char* command, const immagini& image, bool frequencies);

// True when the image's axes are lengths; otherwise units_refusal is shown and false returned.
bool axes_are_lengths(const immagini& image, const char* command);

// Slots 54 and 55 take the pixel counts along x (rows) and y (columns); slots 52 and 53 the
// real-space widths in A, pixel count over the diffractogram's frequency extent along each axis. A
// zero extent leaves its width slot as it was (a width of infinity would poison every later probe).
// False, with the table unchanged, when the axes are not spatial frequencies.
bool sampling_into_params(const immagini& image, Param_cl& table);
