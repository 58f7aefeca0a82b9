// SPDX-License-Identifier: GPL-3.0-or-later
// Band filter of the angular frequencies of an image in polar layout (rows = radius, columns =
// angle): each row is transformed along the angle, keeps the columns of one band and is
// transformed back.
#pragma once

class immagini;

// Rows 0 .. rows - 3 of P are filtered (the last two keep their values); P becomes complex. The
// band is f - d .. f + d (both included) for f >= 1, and c - f - d .. c - f + d for f < 1, c the
// column count; frequencies are those of a transform with positive exponent. The row plans are
// cached. 0 done; -1 (P unchanged) when the library cannot plan the row size.
int filter_polar_rows(immagini& P, int f, int d);
