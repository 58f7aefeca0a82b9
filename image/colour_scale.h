// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of the colour-scale labels for a display window, as the scale draws them.
#pragma once

#include <string>
#include <vector>

// The value labels (one per tab of the options, at least 3) and the multiplier written after them
// (empty when the labels are not divided by a power of ten other than 10).
void colour_scale_labels(float low, float high, std::vector<std::string>& labels, std::string& multiplier);
