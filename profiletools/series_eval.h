// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluations of images and of through-focus series held in the image archive: the search of an
// image for its flattest region, the contrast and mean of Wiener-filtered images against defocus,
// and the power-spectrum sums against defocus.
#pragma once

#include <string>

#include "image/immagini.h"

class gestore;
class profili;

// A rectangle of an image with the statistics measured in it.
struct regione : image_rect {
  // mean, sigma, maximum, minimum, background, sum, view row and column of the maximum
  float stats[8] = {};

  regione() = default;
  explicit regione(const image_rect& r) : image_rect(r) {}
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  float mean() const { return stats[0]; }
  float sigma() const { return stats[1]; }
  // The left and right halves (split at left + width / 2, integer division).
  void split_x(regione& left_half, regione& right_half) const;
  // Makes the region the image's ROI and measures it (statistics printed).
  void measure(immagini& image);
};

// 0 when the means differ by less than tolerance x sqrt(sigma_a^2 + sigma_b^2); else +1 when
// a is the noisier region, -1 otherwise.
int compare_regions(const regione& a, const regione& b, float tolerance);

// Halves the image's ROI along x, keeping the quieter half, while the halves stay wider than
// min_width; the quietest region met becomes the image's ROI. result = its (mean, sigma);
// returns its sigma.
float region_minimise(immagini& image, int min_width, float result[2]);

// For each image i of the archive's first list (a through-focus series, defocus step x i):
// Wiener-filters it with its own power spectrum as noise spectrum, the threshold taken at
// exp(sigma_factor sigma + mean) of the quietest region of the logarithmic spectrum, and adds the
// sigma (contrast) and mean of the quietest region of the filtered image, inside operand 1's ROI,
// to `contrast` ("contr vs def") and `mean` ("med vs def").
void stem_defocus_series(gestore& archive, float step, int sigma_factor, profili& contrast, profili& mean);
void stem_defocus_series(float step, int sigma_factor, profili& contrast, profili& mean);

// For each selected image of the archive's first list (k-th selected at defocus step x k): the sum
// of the power spectrum (quadrants swapped) inside that image's own ROI into p1 ("fft1 vs def") and
// the zero-frequency power into p2 ("med vs def"), both divided by 100000 when mode is 1. The
// archive's selection is released afterwards. The k-th selected image (from 1) is at step x k; one
// that is not a power of two in size gives no point. Returns the number of images so skipped, or
// -1, with p1 and p2 untouched and the reason in refused, when a selected image's ROI holds none of
// its pixels (a ROI not set is the whole image) or when no selected image gives a point.
int fft_method_series(gestore& archive, float step, int mode, profili& p1, profili& p2,
                      std::string* refused = nullptr);
int fft_method_series(float step, int mode, profili& p1, profili& p2);
// What the FFT_method commands tell the user when images were skipped.
std::string fft_method_skip_message(int skipped);
