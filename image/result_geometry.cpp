// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/result_geometry.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace result_geometry {

namespace {

// Skips the copy when both are one image, since memcpy must not overlap. Whole fixed-size unit
// arrays are copied.
void copy_units(immagini& r, const immagini& op) {
  if (&r == &op) return;
  std::memcpy(r.unit_x, op.unit_x, sizeof r.unit_x);
  std::memcpy(r.unit_y, op.unit_y, sizeof r.unit_y);
}

}  // namespace

// Sets r's extents, angle, units and centre from op according to how r was derived. r's pixel
// counts must already be set.
void apply(immagini& r, const immagini& op, kind k) {
  switch (k) {
    case kind::same:
    case kind::over_extent:
      r.size_x = op.size_x;
      r.size_y = op.size_y;
      r.axis_angle = op.axis_angle;
      copy_units(r, op);
      // centre[0] pairs with ny and centre[1] with nx. Under over_extent, op.ny = 100 with
      // centre[0] = 50 and r.ny = 200 gives 100.
      if (k == kind::same) {
        r.centre[0] = op.centre[0];
        r.centre[1] = op.centre[1];
      } else {
        // The same point of the field: the centre scales with the count.
        r.centre[0] = op.ny > 0 ? static_cast<float>(op.centre[0] * r.ny / op.ny) : 0.0f;
        r.centre[1] = op.nx > 0 ? static_cast<float>(op.centre[1] * r.nx / op.nx) : 0.0f;
      }
      return;
    case kind::transposed: {
      // Read before written: result and operand may be one image.
      const axis_extent sx = op.size_x, sy = op.size_y;
      // Units, extents and centre are copied first so that the swap also works when r is op.
      char ux[sizeof op.unit_x], uy[sizeof op.unit_y];
      std::memcpy(ux, op.unit_x, sizeof ux);
      std::memcpy(uy, op.unit_y, sizeof uy);
      const float c0 = op.centre[0], c1 = op.centre[1];
      r.size_x = sy;
      r.size_y = sx;
      r.axis_angle = op.axis_angle;
      std::memcpy(r.unit_x, uy, sizeof r.unit_x);
      std::memcpy(r.unit_y, ux, sizeof r.unit_y);
      r.centre[0] = c1;
      r.centre[1] = c0;
      return;
    }
    case kind::reciprocal: {
      // Local copies of the units keep the call valid when r and op are one image.
      char ux[sizeof op.unit_x], uy[sizeof op.unit_y];
      std::memcpy(ux, op.unit_x, sizeof ux);
      std::memcpy(uy, op.unit_y, sizeof uy);
      r.axis_angle = op.axis_angle;
      r.set_fourier_calibration(op.size_x, op.size_y, ux, uy, true);
      return;
    }
    default:
      // Kinds with their own functions: keep the operand's extents as the nearest meaning.
      apply(r, op, kind::over_extent);
      return;
  }
}

void resampled(immagini& r, const immagini& op, double pitch_rows, double pitch_columns) {
  // op's values are saved before r is written, since r may be op. r's counts are already the new
  // ones.
  const float c0 = op.centre[0], c1 = op.centre[1];
  const double p0 = op.pixel_size(0), p1 = op.pixel_size(1);
  const axis_extent e0 = op.size_x, e1 = op.size_y;
  r.axis_angle = op.axis_angle;
  copy_units(r, op);
  // A length is the new pitch times the new count.
  r.size_x.set_length(pitch_rows * r.nx);
  r.size_y.set_length(pitch_columns * r.ny);
  // An axis in pixel units stays so: it has no length to resample.
  if (e0.in_pixels()) r.size_x = e0;
  if (e1.in_pixels()) r.size_y = e1;
  // The centre stays on the same point of the content.
  r.centre[0] = pitch_columns > 0 ? static_cast<float>(c0 * p1 / pitch_columns) : 0.0f;
  r.centre[1] = pitch_rows > 0 ? static_cast<float>(c1 * p0 / pitch_rows) : 0.0f;
}

void rebinned(immagini& r, const immagini& op, int k_rows, int k_columns) {
  // Rebinning by k makes k-fold pixels. A pixel size of 0.2 with k = 4 gives a pitch of 0.8.
  resampled(r, op, op.pixel_size(0) * k_rows, op.pixel_size(1) * k_columns);
}

void cropped(immagini& r, const immagini& op, int top, int left) {
  const float c0 = op.centre[0], c1 = op.centre[1];
  const double p0 = op.pixel_size(0), p1 = op.pixel_size(1);
  r.axis_angle = op.axis_angle;
  const axis_extent e0 = op.size_x, e1 = op.size_y;
  copy_units(r, op);
  r.size_x.set_length(p0 * r.nx);
  r.size_y.set_length(p1 * r.ny);
  // An axis in pixel units stays so.
  if (e0.in_pixels()) r.size_x = e0;
  if (e1.in_pixels()) r.size_y = e1;
  // The centre moves by the crop offset, with left pairing with centre[0]. A centre of 100 with
  // left = 30 gives 70.
  r.centre[0] = c0 - static_cast<float>(left);
  r.centre[1] = c1 - static_cast<float>(top);
}

void polar(immagini& r, const immagini& op, double radius_pitch, double angle_extent, const char* angle_unit) {
  char radius_unit[sizeof op.unit_x];
  std::memcpy(radius_unit, op.unit_x, sizeof radius_unit);
  // Rows are radius at radius_pitch and columns span angle_extent. unit_y is cleared first, so the
  // copied angle unit always ends in a terminating zero.
  r.axis_angle = 90.0;
  r.size_x.set_length(radius_pitch * r.nx);
  r.size_y.set_length(angle_extent);
  std::memcpy(r.unit_x, radius_unit, sizeof r.unit_x);
  std::memset(r.unit_y, 0, sizeof r.unit_y);
  std::strncpy(r.unit_y, angle_unit != nullptr ? angle_unit : "", sizeof r.unit_y - 1);
  r.centre[0] = 0.0f;
  r.centre[1] = 0.0f;
}

double pitch(const immagini& im, int axis) {
  const axis_extent& e = axis == 0 ? im.size_x : im.size_y;
  const double extent = e;
  const int n = axis == 0 ? im.nx : im.ny;
  // Falls back to 1 for pixel units, an empty axis, or an extent that is not positive and finite.
  // An extent of 10 over 200 pixels gives 0.05.
  if (n < 1 || e.in_pixels() || !(extent > 0) || !std::isfinite(extent)) return 1.0;
  return extent / n;
}

double real_pitch_of_transform(const immagini& T, int axis) {
  const double extent = axis == 0 ? T.size_x : T.size_y;
  const int n = axis == 0 ? T.nx : T.ny;
  if (n < 1 || !(extent > 0) || !std::isfinite(extent)) return 1.0;
  // An extent equal to n gives 1, otherwise 1 / extent. An extent of 4 with n = 512 gives 0.25.
  const double real_extent = n / extent;
  return real_extent == 1.0 ? 1.0 : 1.0 / extent;
}

double curve_step(const immagini& op, int axis, const char** unit) {
  // The unit pointer points into op, so it lasts only as long as op does. Any axis other than 0 is
  // treated as axis 1.
  if (unit != nullptr) *unit = axis == 0 ? op.unit_x : op.unit_y;
  return op.pixel_size(axis == 0 ? 0 : 1);
}

}  // namespace result_geometry
