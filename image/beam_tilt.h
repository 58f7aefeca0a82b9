// SPDX-License-Identifier: GPL-3.0-or-later
// A beam tilt applied to a wave: the plane wave of frequency tilt / wavelength.
#pragma once

class immagini;

// img times exp(i 2 pi (ka x + kb y)) with ka = a / lambda, kb = b / lambda (a, b in mrad, lambda
// in A, x and y the lengths of the rows and columns from pixel (0, 0)); a real image becomes complex.
void beam_tilt(immagini& img, double a, double b, double lambda);
