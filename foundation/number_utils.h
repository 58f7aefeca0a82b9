// SPDX-License-Identifier: GPL-3.0-or-later
// Small number helpers: power-of-two exponent, safe arc tangent, centred index, axis rotation,
// integer shifts and sort, one-dimensional phase unwrapping.
#pragma once

// k when n = 2^k (k >= 0); -1 otherwise, and for n <= 0.
int pow2_exponent(int n);
// atan2(y, x), or 0 when both are 0.
double atan2_safe(double y, double x);
// b brought into the range centred on 0: (b + n/2) mod n - n/2 with C's remainder; b when n <= 0.
int centered_index(int n, int b);
// Rotates the 3-vector v in place about coordinate axis k (0, 1, 2) by angle (radians).
void rotate_about_axis(double* v, double angle, int k);
// offset < 1: dst[i] = src[i - offset]; otherwise dst[offset + i] = src[i]; for i < count.
void shift_copy(int* dst, const int* src, int count, int offset);
// Sorts n integers ascending in place (bubble sort).
void sort_ints(int* a, int n);
// Copies src to dst and removes the jumps larger than x (half the period) by adding or
// subtracting 2x to the rest of dst; prints each jump.
void unwrap_phase_1d(const float* src, float* dst, int n, float x);
