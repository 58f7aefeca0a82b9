// SPDX-License-Identifier: GPL-3.0-or-later
// Reader of a text file of numbers taken in reading order as (x, y) pairs.
#pragma once

#include "profile/profili.h"

// The curve becomes the pairs read (an odd last number is dropped); returns their count, or -1
// when the file cannot be opened (the curve is then unchanged).
int read_number_pairs(const char* path, profili& p);
