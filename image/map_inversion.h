// SPDX-License-Identifier: GPL-3.0-or-later
// Inversion of a pair of signal maps: the pixel of two maps whose pair of values lies nearest to a
// measured pair, reported as physical coordinates.
#pragma once

class immagini;

// The pixel (i, j) of map_a minimising (100 (a(i, j) - target[0]))^2 + (100 (b(i, j) - target[1]))^2
// over the displayed values of both maps, the first in row order on ties; prints
// "i =%d  j=%d dmin=%f\n". result[0] = j x (map_a's extent along columns) / columns,
// result[1] = i x (extent along rows) / rows. Pixels where a distance is not finite are skipped;
// with none left both coordinates are NaN. Returns result.
double* find_xy_from_maps(const double target[2], double result[2], const immagini& map_a, const immagini& map_b);

// Replaces every pixel (i, j) of image_a and image_b (the measured pair) by the two coordinates of
// find_xy_from_maps. Returns 0, or -1 (nothing changed) when image_b is smaller than image_a or
// either map is empty.
int maps_to_xy(immagini& image_a, immagini& image_b, const immagini& map_a, const immagini& map_b);
