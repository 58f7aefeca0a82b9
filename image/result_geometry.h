// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration of a result image (extent and pixel size per axis, units, centre) built from its
// operand's by the kind of operation that made it. A command sets its result's size (nx, ny) first,
// then takes the calibration from here, so that every command of one kind calibrates alike.
// Axis 0 is the rows (size_x, unit_x, pixel_size(0)), axis 1 the columns (size_y, unit_y).
#pragma once

#include "image/immagini.h"

namespace result_geometry {

enum class kind {
  // Same grid as the operand: its extents, units, axis angle and centre.
  same,
  // Rows and columns exchanged: extents, units and centre swap with the axes.
  transposed,
  // A new count over content resampled with a given pitch per axis: extent = pitch x count, so
  // that a pixel's calibrated size is the distance the content moved per pixel.
  resampled,
  // A region of the operand: its pixel sizes, extent = pixel x count, centre moved by the corner.
  cropped,
  // A Fourier transform (or back): pixel 1 / (n d) per axis, units turned ("A" <-> "1/A").
  reciprocal,
  // A polar map: rows are radii with the pitch the map was sampled at, columns angles.
  polar,
  // Any count spanning the operand's whole field: the operand's extents and units.
  over_extent,
  // A curve along one axis: x in the operand's length units, step the operand's pixel size.
  curve,
  // Blocks of k_rows x k_columns pixels made one: pixel k d per axis, extent over the whole blocks.
  rebinned,
};

// Kinds that need nothing but the operand: same, transposed, reciprocal, over_extent. The result's
// nx and ny must be set. Other kinds have their own functions below.
void apply(immagini& result, const immagini& operand, kind k);

// resampled: pitch_rows, pitch_columns are the operand lengths one result pixel spans.
void resampled(immagini& result, const immagini& operand, double pitch_rows, double pitch_columns);

// cropped: the result holds the operand's pixels from (top, left) on.
void cropped(immagini& result, const immagini& operand, int top, int left);

// polar: rows are radii of radius_pitch operand lengths (in the operand's row unit), columns span
// angle_extent (in angle_unit, e.g. "deg").
void polar(immagini& result, const immagini& operand, double radius_pitch, double angle_extent,
           const char* angle_unit);

// rebinned: each result pixel is a block of k_rows x k_columns operand pixels (result count set).
void rebinned(immagini& result, const immagini& operand, int k_rows, int k_columns);

// curve: the step (operand length per pixel) along axis 0 (rows) or 1 (columns), and its unit.
double curve_step(const immagini& operand, int axis, const char** unit = nullptr);

// The pixel pitch along axis 0 (rows) or 1 (columns) of an image: extent over count, and 1 on an
// axis left in pixel units (no calibration) or with an extent that is no length. An extent of
// exactly 1 A is a calibration like any other.
double pitch(const immagini& im, int axis);

// The same for the real-space image whose transform is T (T's extents are n over the real
// extents): 1 / T's extent, and 1 where the real image was in pixel units.
double real_pitch_of_transform(const immagini& T, int axis);

}  // namespace result_geometry
