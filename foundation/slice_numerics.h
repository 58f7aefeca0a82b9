// SPDX-License-Identifier: GPL-3.0-or-later
// Electron wavelength and interaction constant, splines, the multislice frequency axis and
// propagator step, the processor clock and the line reader of the input files.
#pragma once

#include <cstdio>

// Relativistic electron wavelength in A for a beam energy in keV.
double wavelength(double kev);
// Interaction constant in rad/(kV A) for a beam energy in keV.
double interaction_sigma(double kev);

// Value at x0 of the cubic spline with knots x (ascending), y and coefficients b, c, d.
double spline_eval(const double* x, const double* y, const double* b, const double* c, const double* d, int n,
                   double x0);
// Akima spline coefficients b, c, d of n points (n - 1 intervals); does nothing when n < 4.
void akima_coeffs(const double* x, const double* y, double* b, double* c, double* d, int n);

// Frequency axis of n samples over a length (A): k in 1/A with the negative half above n/2,
// k2 = k^2, xpos the sample positions.
void freq_axis(float* k, float* k2, float* xpos, int n, float length);
// Multiplies the wave (nx rows, ny columns) by py[j] then px[i] inside the aperture
// kx2[i] + ky2[j] < k2max and clears it outside.
void propagate(float** wave_re, float** wave_im, const float* px_re, const float* px_im, const float* py_re,
               const float* py_im, const float* kx2, const float* ky2, float k2max, int nx, int ny);

// Processor time used by the program, in seconds.
double cpu_time();
