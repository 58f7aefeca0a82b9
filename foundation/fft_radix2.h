// SPDX-License-Identifier: GPL-3.0-or-later
// The own power-of-two complex FFT in one and two dimensions and its real-input 2-D variant.
// Planes are row arrays re[row][column]; nx rows, ny columns. Sign: direction >= 0 is the
// unscaled transform with exp(+2 pi i ...); direction < 0 uses exp(-2 pi i ...) and divides by nx ny.
#pragma once

// Smallest power of two that is at least n, and at least 2.
int next_pow2(int n);

// Whether v (a grid size as a parameter slot holds it) is a whole power of two from least to most.
bool whole_power_of_two(double v, long least, long most);

// In-place 1-D transform X[k] = sum x[j] exp(+2 pi i jk/n), unscaled, with cached twiddle tables.
// Returns 0, or -1 (with a console line) when n is not a power of two.
int fft1D(float* re, float* im, int n);
// The same transform with the twiddles made by recurrence in each stage (no tables).
int fft1D_plain(float* re, float* im, int n);

// In-place 2-D complex transform. Returns 0; -1 after its console line when a size is not a
// power of two of at least 2 or the work storage cannot be had (the data are left unchanged).
int fft2D(float** re, float** im, long nx, long ny, int direction);

// In-place 2-D transform of a real nx x ny image held in nx + 2 rows of ny floats (the last two
// rows are workspace). direction > 0: real to half spectrum, frequency k along the rows (0..nx/2)
// in rows 2k (real part) and 2k + 1 (imaginary part); direction <= 0: back to the real image,
// divided by nx ny. Returns 0, or -1 as fft2D does.
int fft2D_real(float** rows, long nx, long ny, int direction);
