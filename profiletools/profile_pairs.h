// SPDX-License-Identifier: GPL-3.0-or-later
// Reader of a text file of numbers taken in reading order as (x, y) pairs.
#pragma once

#include "profile/profili.h"

// The curve becomes the pairs read (an odd last number is dropped); returns their count, -1 when
// the file cannot be opened and -2, after a console line naming the line, when a token is not a
// finite number (the curve is then unchanged).
int read_number_pairs(const char* path, profili& p);
