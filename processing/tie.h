// SPDX-License-Identifier: GPL-3.0-or-later
// Transport-of-intensity retrievals that invert the Laplacian by convolution with the logarithmic
// Green function. Focal series: I- and I+ at -df and +df around I0 (real images of one size and
// calibration); E in keV, df in micrometres. Each builds its result into `result`.
#pragma once

class immagini;
class gestore;

// True when a focal series can be scaled: the defocus step df (micrometres) a finite number other
// than 0 and the beam energy (keV) above 0; otherwise shows why and returns false. A zero
// defocus divides the intensity difference by 0 and fills the phase with non-numbers.
bool tie_inputs_usable(double df, double kev);

// True when arg1, arg2 and arg3 of the archive are set and of one size: the focal series is combined
// pixel by pixel. Otherwise a message "<command>: ...: nothing added" names each operand by its role
// ("I- (arg1)") and its size, and false.
bool focal_series_ready(gestore& archive, const char* command, const char* const roles[3]);
// True when both axes of img are calibrated in a length unit (A, nm, um), the retrievals' defocus
// and wavelength being lengths; otherwise a message "<command>: <role> is calibrated in ...".
bool calibrated_in_lengths(const immagini& img, const char* role, const char* command);
// True when every pixel of the in-focus intensity (with any background added) is above 0, as the
// retrievals divide by it; otherwise a message names the first pixel that is not and false. A
// negative I0 gave the phase negated, a row of zeros an infinite one.
bool in_focus_intensity_positive(const immagini& i0, const char* command);

// flag 1: the convolution term; flag 0: the phase by integrating its gradient divided by I0.
void tie_teague(immagini& result, const immagini& i_minus, const immagini& i0, const immagini& i_plus, float E,
                float df, int flag);
// Gradient field of the convolution term divided by I0 (mode 1 plain, else rotated).
void tie_teague_gradient(immagini& result, const immagini& i_minus, const immagini& i0, const immagini& i_plus,
                         float E, float df, int mode);
// flag 1: the convolution term divided by I0; flag 0: after one corrected step.
void tie_teague_iterated(immagini& result, const immagini& i_minus, const immagini& i0, const immagini& i_plus,
                         float E, float df, int flag);
// The difference weighted by W; flag 1: convolution result, flag 0: guarded integration.
void tie_teague_weighted(immagini& result, const immagini& i_minus, const immagini& i0, const immagini& i_plus,
                         const immagini& W, float E, float df, int flag);
// Ratio of the divergence term of the phase phi to the scaled intensity difference.
void tie_check(immagini& result, const immagini& i_minus, const immagini& phi, const immagini& i_plus, float E,
               float df);
