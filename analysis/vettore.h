// SPDX-License-Identifier: GPL-3.0-or-later
// Two-dimensional vector of doubles (x, y), used for maxima positions and lattice vectors.
// In the analysis code x is the row (first image index) and y the column.
#pragma once

#include <cmath>

class vettore {
 public:
  vettore() = default;
  vettore(double x_in, double y_in) : x(x_in), y(y_in) {}
  vettore(int x_in, int y_in) : x(x_in), y(y_in) {}

  vettore operator+(const vettore& o) const { return {x + o.x, y + o.y}; }
  vettore operator-(const vettore& o) const { return {x - o.x, y - o.y}; }
  vettore operator*(double s) const { return {s * x, s * y}; }
  // A divisor of 0 divides by 1, so an empty weighted sum stays as it is.
  vettore operator/(double s) const {
    if (s == 0.0) s = 1.0;
    return {x / s, y / s};
  }
  double dot(const vettore& o) const { return x * o.x + y * o.y; }
  double norm() const { return std::sqrt(x * x + y * y); }
  double angle() const { return std::atan2(y, x); }

  double x = 0, y = 0;
};

// The smallest of |b - a| and |b - a +- 2 pi|.
inline double angle_difference(double a, double b) {
  const double period = 2.0 * M_PI;
  const double d = std::fabs(b - a), up = std::fabs(b - a + period), down = std::fabs(b - a - period);
  double m = d < up ? d : up;
  return m < down ? m : down;
}
