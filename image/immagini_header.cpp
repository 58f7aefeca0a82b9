// SPDX-License-Identifier: GPL-3.0-or-later
// Labels of the image parameter header and its console listings.
#include <cstdio>

#include "image/immagini.h"

// The labels are part of the T32 files and the console listings: kept exactly, misspellings included.
const char param_labels[image_header_slots][20] = {
    "real / complex    ", "maximum refal     ", "maximum imag      ", "minimum real      ",
    "minimum imag      ", "x beam tilt       ", "y beam tilt       ", "cell thickness    ",
    "POT resolution    ", "x cryst tilt      ", "y cryst tilt      ", "defocus           ",
    "astigmatism       ", "astigmatism teta  ", "pix dim x         ", "pix dim y         ",
    "E beam            ", "OBJ aperture      ", "Cs                ", "wavelenght        ",
    "                  ", "COND aperture     ", "DEF spread        ", "                  ",
    "aperture shift x  ", "aperture shift y  ", "x-sect. correction", "probe pos x       ",
    "probe pos x       ", "N slices          ", "dwell time        ", "det min           ",
    "det max           ", "N TDS             ", "                  ", "C5                ",
    "c21a (coma)       ", "c21b (coma)       ", "C23a (3f astig)   ", "C23b (3f astif)   ",
    "C32a (star )      ", "C32b  (star )     ", "C34a (4f astig)   ", "C34b (4f astig)   ",
    "C41a              ", "C41b              ", "C43a              ", "C43b              ",
    "C45a (5f astig)   ", "C45b (5f astig)   ", "C5                ", "C52a              ",
    "C52b              ", "C54a              ", "C54b              ", "C56a (6f astig)   ",
    "C56b (6f astig)   ", "                  ", "                  ", "                  ",
    "rect x0           ", "rect xf           ", "rect y0           ", "rect yf           ",
};

// Prints every header slot as its index, label and value; the labels are padded to the same width,
// so the values line up in a column.
void immagini::print_params() const {
  for (int i = 0; i < image_header_slots; i++) std::printf("[%d]-[%s] %f \n", i, param_labels[i], params[i]);
}

void immagini::print_info() const {
  std::printf("origine=%s\n", name);
  // Steps through the pairs (0, 1) to (34, 35), listing slots 0 to 35 two per line; the last pair
  // is the blank slot 34 and C5.
  for (int i = 0; i <= 34; i += 2)
    std::printf("[%s] = %f \t [%s] = %f\n", param_labels[i], params[i], param_labels[i + 1], params[i + 1]);
  // Cell thickness (slot 7) times the number of slices (slot 29): for example, 2.0 A cells and 50
  // slices print 100.00 A.
  std::printf("thickness=%5.2f A\n\n", params[7] * params[29]);
  // 1000 x wavelength (slot 19) / POT resolution (slot 8) x 2/3, in mrad: a wavelength of 0.025
  // and a resolution of 0.1 give 166.67. A resolution of 0 prints 0 instead of dividing by zero.
  double bw_limit = params[8] == 0.0f ? 0.0 : 1000.0 * params[19] / params[8] * 2.0 / 3.0;
  std::printf("maximum BW limited angle =%f mrad\n", bw_limit);
  // Width first: ny is the column count and nx the row count.
  std::printf("pixels %d x %d\n", ny, nx);
  std::printf("dimensions=%f x %f\n", size_x.value(), size_y.value());
}

void immagini::print_optics() const {
  std::printf("origine=%s\n", name);
  // The label strings repeat slots 11, 12, 13 and 18 exactly, and C5 is slot 35, so these lines
  // match print_params.
  std::printf("[%s]=%5.3g \t\t \n", "defocus           ", params[11]);
  std::printf("[%s]=%5.3g \t [%s]=%5.3g\n", "astigmatism       ", params[12], "astigmatism teta  ", params[13]);
  std::printf("[%s]=%5.3g \t [%s]=%5.3g\n", "Cs                ", params[18], "C5                ", params[35]);
  // Pairs (36, 37) to (58, 59) list the aberration slots, including the blank-labelled slots 57 to
  // 59.
  for (int i = 36; i <= 58; i += 2)
    std::printf("[%s]=%5.3g \t [%s]=%5.3g\n", param_labels[i], params[i], param_labels[i + 1], params[i + 1]);
}
