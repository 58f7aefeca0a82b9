// SPDX-License-Identifier: GPL-3.0-or-later
// Lengths of a point of an image's picture from its centre, as the pointer read-out gives them:
// one mapping for the read-out under the pointer and for the commands that measure a picked point.
#pragma once

class immagini;

struct view_lengths {
  double lx = 0, ly = 0;  // along the columns and along the rows of the picture
};

// The one mapping from a view position (scrolling included) to the image: the picture position
// drawn there, fractions of a pixel included (x the column, y the row), its pixel, and the stored
// pixel a centred display shows there (-1 off the image). Every pick, mark and read-out uses it.
struct view_pick {
  double fx = 0, fy = 0;
  int px = 0, py = 0;
  int column = -1, row = -1;
};
view_pick pick_of_view(const immagini& image, int vx, int vy);

// The picture position the read-out measures from along an axis (0 the columns, 1 the rows): the
// image's own centre.
double readout_origin(const immagini& image, int axis);

// The lengths of the point at column x, row y of the picture as drawn (fractional positions
// allowed; the pixel's value sits at its whole index), from the image's centre.
view_lengths picture_lengths(const immagini& image, double x, double y);
