// SPDX-License-Identifier: GPL-3.0-or-later
// Rules shared by the FIB export commands.
#pragma once

// Lowest level a full FIB export keeps for a given maximum level: levels up to 1000 keep every
// point above 0, larger scales drop the levels below 5.
int fib_minimum_level(int max_level);

class immagini;
// The address step along the columns over the one down the rows: the column pitch over the row
// pitch in lengths, so that oblong pixels keep the pattern's shape (1 in pixel units).
double fib_column_step_factor(const immagini& img);
// The largest step that spreads the image over `span` addresses along both axes (0 when none).
int fib_proposed_step(const immagini& img, int span);
