// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces of the image transforms for code that drives FFTW itself on an image's planes: which
// transform an image gets, and the moves between planes and FFTW's interleaved rows.
#pragma once

class immagini;

namespace fft_rows {

// True when the image is transformed by the own radix-2 transform: it is chosen and both sizes are
// powers of two of at least 2 (a single row or column goes to FFTW).
bool uses_own_transform(const immagini& image);

// The threads the image's transforms run on: one for the own transform, else the machine's.
int transform_threads(const immagini& image);

// Real and imaginary rows (imaginary null: zeros) into n interleaved complex values b.
void interleave_row(float* __restrict b, const float* __restrict r, const float* __restrict m, int n);

// n interleaved complex values b into real and imaginary rows, times s.
void deinterleave_row(float* __restrict r, float* __restrict m, const float* __restrict b, int n, float s);

}  // namespace fft_rows
