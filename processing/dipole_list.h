// SPDX-License-Identifier: GPL-3.0-or-later
// The dipole list "dipoli.txt": one dipole a line, its strength and its angle in radians.
#pragma once

#include <string>

// A dipole chain holds at most this many points, so at most one fewer dipoles.
constexpr int dipole_chain_capacity = 40;

// Reads the first n pairs of the text into V and A (each printed "%f %f\n"): dipole k takes the k-th
// line that holds a pair (a header or comment line takes no place); dipoles past the last pair read
// keep it, and with no pair at all the entries keep their values. Returns the number of pairs read. A pair that reads as nan or infinity (or beyond
// the double range) gives a message naming its line and dipole_list_not_finite, nothing changed.
int parse_dipole_list(const std::string& text, int n, double* V, double* A);
constexpr int dipole_list_not_finite = -2;
// The same from a file; -1 when it cannot be opened (nothing changed).
int read_dipole_list(const char* path, int n, double* V, double* A);
