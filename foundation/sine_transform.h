// SPDX-License-Identifier: GPL-3.0-or-later
// The sine transform and the radix-2 real and complex FFTs on 1-based double arrays.
// Transforms use the kernel exp(+2 pi i j k / n) for isign = 1, as the callers expect.
#pragma once

// In place: y[k+1] = sum over j = 1..n-1 of y[j+1] sin(pi j k / n), k = 0..n-1 (y[1] is taken as 0).
// Applied twice it gives n/2 times the input. Any n >= 1.
void sine_transform(double* y, int n);
// FFT of n real values data[1..n] (isign 1), packed as: data[1] the k = 0 term, data[2] the
// k = n/2 term (both real), data[2k+1], data[2k+2] real and imaginary parts of term k for
// 0 < k < n/2. isign -1 takes such a packed spectrum back to n/2 times the real values.
void real_fft(double* data, int n, int isign);
// In-place radix-2 FFT of nn complex values data[1..2nn] (re, im interleaved), kernel
// exp(isign 2 pi i j k / nn), no normalisation. nn is a power of 2.
void complex_fft(double* data, int nn, int isign);
