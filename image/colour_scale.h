// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of the colour-scale labels for a display window, as the scale draws them, and of the
// length scale bars.
#pragma once

#include <string>
#include <vector>

// The value labels (one per tab of the options, at least 3) and the multiplier written after them
// (empty when the labels are not divided by a power of ten). Label k sits where the bar shows the
// value low + k / n (high - low), n labels.
void colour_scale_labels(float low, float high, std::vector<std::string>& labels, std::string& multiplier);

// The label of a length scale bar of `step` in the image's unit: "nm" or "um" for lengths in
// angstrom, "1/nm" for "1/A", and any other unit as itself; stacked puts a line break before the unit.
std::string scale_bar_label(double step, const char* unit, bool stacked);
