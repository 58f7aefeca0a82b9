// SPDX-License-Identifier: GPL-3.0-or-later
// Two-dimensional vector of doubles (x, y), used for maxima positions and lattice vectors.
#pragma once

class vettore {
 public:
  vettore() = default;
  vettore(double x_in, double y_in) : x(x_in), y(y_in) {}

  double x = 0, y = 0;
};
