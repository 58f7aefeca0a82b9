// SPDX-License-Identifier: GPL-3.0-or-later
// The image content of one lattice cell resampled onto a fixed 32 x 32 grid, with the four corners
// it was taken between.
#pragma once

#include "analysis/vettore.h"

struct imcella {
  static constexpr int side = 32;
  double data[side][side] = {};  // row index a first, column index b second
  vettore corner[4];             // image coordinates: x along the rows, y along the columns
  int valid = -1;                // 1 usable; -1 when a corner is missing

  // Columns [begin, end) of row r inside the central hexagon and inside the rhombus.
  static void hexagon_row(int r, int& begin, int& end);
  static void rhombus_row(int r, int& begin, int& end);
};
