// SPDX-License-Identifier: GPL-3.0-or-later
// Where a transform keeps its zero frequency, for the filters that work about it.
#pragma once

#include <cmath>
#include <cstring>

#include "image/immagini.h"

// The stored pixel (row, column) of a transform's zero frequency: the centre it records (a
// swapped transform records the middle), or (0, 0) for a transform that records none (centre
// (0, 0), or the middle plus half a pixel) and for an image in real space.
inline void zero_frequency_pixel(const immagini& x, int& row, int& column) {
  row = column = 0;
  const bool reciprocal = std::strncmp(x.unit_x, "1/", 2) == 0 || std::strncmp(x.unit_y, "1/", 2) == 0;
  if (!reciprocal || x.nx < 1 || x.ny < 1) return;
  const bool half_past_middle = x.centre[0] == static_cast<float>(x.ny / 2 + 0.5) &&
                                x.centre[1] == static_cast<float>(x.nx / 2 + 0.5);
  if (half_past_middle) return;
  row = static_cast<int>(std::lround(x.centre[1])) % x.nx;
  column = static_cast<int>(std::lround(x.centre[0])) % x.ny;
  if (row < 0) row += x.nx;
  if (column < 0) column += x.ny;
}


// The frequency of stored index k along an axis of n samples whose zero frequency is at stored
// index `zero`: the signed offset from it taken the short way round (numpy.fft.fftfreq's order),
// in frequency steps.
inline int frequency_index(int k, int zero, int n) {
  if (n <= 0) return 0;
  int d = ((k - zero) % n + n) % n;
  if (d >= n - n / 2) d -= n;
  return d;
}
