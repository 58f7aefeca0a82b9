// SPDX-License-Identifier: GPL-3.0-or-later
// Lengths typed in angstrom on arg1's grid. The syntheses take their lengths in the units of the
// template's extents; the commands that ask for angstrom hand them a template of arg1's size whose
// extents are in angstrom, so that an image calibrated in nm or um, or with its two axes in
// different length units, gets the lengths typed. An image left in pixel units (extents of 1 x 1)
// counts a typed angstrom as one pixel.
#pragma once

#include <string>

#include "image/immagini.h"

namespace typed_lengths {

// The pixel pitch of an axis (0: rows, 1: columns) in angstrom; 1 on an image left in pixel
// units; 0 when the axis is not a length (1/A, mrad, ...) or has no extent.
double pitch_in_angstrom(const immagini& image, int axis);

// A length typed in angstrom, in pixels along the first axis (0 when that axis is not a length).
double length_in_pixels(const immagini& image, double length);

// True when both axes of the image are lengths; otherwise a message names the command and the
// image's units, and the command does nothing.
bool lengths_on_both_axes(const immagini& image, const char* command);

// A real image of image's size whose extents are its own in angstrom (unit "A"); its plane values
// are not set. Check lengths_on_both_axes first.
immagini angstrom_template(const immagini& image);

// Gives a result made on angstrom_template(image) the calibration of image itself.
void recalibrate(immagini& result, const immagini& image);

// The shorter of the image's two sides in angstrom (0 when an axis is not a length): the scale a
// dialog proposes its lengths from, so that the proposed pattern lies within the image.
double shorter_side_in_angstrom(const immagini& image);

// The radius a synthesis proposes on this image: a tenth of its shorter side in angstrom, as
// the shortest text that reads back to it. "1" where an axis is no length, so that Ok reaches the
// command's own message on the image's units.
std::string proposed_radius_text(const immagini& image);

}  // namespace typed_lengths

namespace typed_lengths {

// Runs make(template) on image's grid with lengths in angstrom and gives the result image's
// calibration. make returns false when the synthesis refused (its message given). False, with
// nothing made, when an axis of image is no length.
template <class Make>
bool made_in_angstrom(const immagini& image, const char* command, immagini& result, Make make) {
  if (!lengths_on_both_axes(image, command)) return false;
  const immagini grid = angstrom_template(image);
  if (!make(grid)) return false;
  recalibrate(result, image);
  return true;
}

}  // namespace typed_lengths
