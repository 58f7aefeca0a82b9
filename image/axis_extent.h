// SPDX-License-Identifier: GPL-3.0-or-later
// The extent of an image axis: a length in the axis's unit, or no calibration at all (pixel units).
// The state is carried with the value: copying an extent from another image copies whether it is in
// pixel units, and set_length makes it a calibrated length, even a length of exactly 1. An axis in
// pixel units reads as 1.0, the extent the rest of the code has always taken for "no calibration"
// (a pitch of one unit per pixel where a length is typed or shown); so writing a number makes the
// axis calibrated unless it is in pixel units and the number is that 1.0.
#pragma once

class axis_extent {
 public:
  axis_extent() = default;  // pixel units
  // User-provided, so that an extent cannot be handed to printf's "..." by mistake (-Wformat).
  axis_extent(const axis_extent& other) : value_(other.value_), pixels_(other.pixels_) {}
  axis_extent& operator=(const axis_extent& other) = default;
  axis_extent& operator=(double length) {
    pixels_ = pixels_ && length == 1.0;
    value_ = length;
    return *this;
  }
  // A calibrated length, whatever it is.
  void set_length(double length) {
    value_ = length;
    pixels_ = false;
  }
  axis_extent& operator*=(double f) { return *this = value_ * f; }
  axis_extent& operator/=(double f) { return *this = value_ / f; }
  operator double() const { return value_; }
  double value() const { return value_; }
  // No calibration: the axis is counted in pixels.
  bool in_pixels() const { return pixels_; }
  void set_pixels() {
    value_ = 1.0;
    pixels_ = true;
  }
  static axis_extent pixels() { return axis_extent(); }

 private:
  double value_ = 1.0;
  bool pixels_ = true;
};
