// SPDX-License-Identifier: GPL-3.0-or-later
// Rules shared by the FIB export commands.
#pragma once

// Lowest level a full FIB export keeps for a given maximum level: levels up to 1000 keep every
// point above 0, larger scales drop the levels below 5.
int fib_minimum_level(int max_level);
