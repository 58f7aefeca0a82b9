// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/typed_lengths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/value_text.h"
#include "image/axis_units.h"
#include "image/result_geometry.h"
#include "platform/ui/application.h"

namespace typed_lengths {

// Divides the extent by the pixel count and multiplies by the unit's length in angstrom: 512 rows
// over 51.2 of a unit worth 10 A give 1 A. A zero, negative or non-finite result becomes 0, the
// value every caller takes to mean the axis is not a length.
double pitch_in_angstrom(const immagini& image, int axis) {
  if (image.in_pixel_units()) return 1.0;
  const int n = axis == 0 ? image.nx : image.ny;
  const double extent = axis == 0 ? image.size_x : image.size_y;
  const double unit = axis_units::length_in_angstrom(axis == 0 ? image.unit_x : image.unit_y);
  // The n > 0 test keeps an empty axis from dividing by zero.
  const double p = n > 0 ? extent / n * unit : 0.0;
  return p > 0.0 && std::isfinite(p) ? p : 0.0;
}

// Only the rows' pitch is used, so the columns' pitch plays no part here: with a pitch of 2 A, a
// typed 10 A gives 5 pixels.
double length_in_pixels(const immagini& image, double length) {
  const double p = pitch_in_angstrom(image, 0);
  return p > 0.0 ? length / p : 0.0;
}

// Both pitches must be positive, and only then does any command go on; the message shows the raw
// extents and units so the user sees which axis failed.
bool lengths_on_both_axes(const immagini& image, const char* command) {
  if (pitch_in_angstrom(image, 0) > 0.0 && pitch_in_angstrom(image, 1) > 0.0) return true;
  char text[240];
  std::snprintf(text, sizeof text,
                "%s takes lengths in A: arg1 needs extents above 0 in A, nm or um (it has %g %s x %g %s); nothing done",
                command, image.size_x.value(), image.unit_x, image.size_y.value(), image.unit_y);
  Application.message_box(text, "guarda", ui::mbOk);
  return false;
}

// Each extent is the pixel count times the pitch, so one template pixel spans exactly one pitch in
// angstrom; an image in pixel units (pitch 1) gets extents of nx x ny A.
immagini angstrom_template(const immagini& image) {
  immagini t(image.nx, image.ny, 1);
  t.set_size(image.nx * pitch_in_angstrom(image, 0), image.ny * pitch_in_angstrom(image, 1));
  std::strcpy(t.unit_x, "A");
  std::strcpy(t.unit_y, "A");
  return t;
}

// The result must already lie on image's grid, which holds when it was made on
// angstrom_template(image), whose pixel counts are image's own.
void recalibrate(immagini& result, const immagini& image) {
  result_geometry::apply(result, image, result_geometry::kind::same);
}

// 200 rows and 300 columns at 0.5 A give sides of 100 and 150 A, so 100; a non-length axis makes
// its side 0 and the answer 0.
double shorter_side_in_angstrom(const immagini& image) {
  const double rows = image.nx * pitch_in_angstrom(image, 0), columns = image.ny * pitch_in_angstrom(image, 1);
  return rows > 0.0 && columns > 0.0 ? std::min(rows, columns) : 0.0;
}

// A shorter side of 100 A proposes a radius of 10 A.
std::string proposed_radius_text(const immagini& image) {
  const double side = shorter_side_in_angstrom(image);
  return side > 0.0 ? value_text(side / 10) : std::string("1");
}

}  // namespace typed_lengths
