// SPDX-License-Identifier: GPL-3.0-or-later
// Lengths of a point of an image's picture from its centre, as the pointer read-out gives them:
// one mapping for the read-out under the pointer and for the commands that measure a picked point.
#pragma once

class immagini;

struct view_lengths {
  double lx = 0, ly = 0;  // along the columns and along the rows of the picture
};

// The lengths of the point at column x, row y of the picture as drawn (fractional positions
// allowed; the pixel's value sits at its whole index): from the zero frequency for a transform,
// from the image's centre otherwise.
view_lengths picture_lengths(const immagini& image, double x, double y);
