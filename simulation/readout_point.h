// SPDX-License-Identifier: GPL-3.0-or-later
// The point at which the STEM runs read the wave intensity against thickness ("save at x, y",
// slots 62 to 64): it must lie in the probe window (slots 52 and 53), whose pixels the wave has.
#pragma once

#include <string>

class Param_cl;

// The read-out point (x along the rows, y along the columns, A) lies in the probe window of
// window_x x window_y A when it is from 0 up to but not at the far edges. Empty when it does;
// otherwise a sentence that says where it lies and where the window is.
std::string readout_point_outside(double x, double y, double window_x, double window_y);

// True when the table asks no wave-intensity read-out (slot 62) or its point (slots 63, 64) lies in
// the probe window; otherwise shows why (no STEM run) and returns false.
bool readout_point_ok(const Param_cl& table);
