// SPDX-License-Identifier: GPL-3.0-or-later
// The checks two images pass before they are stitched on their regions.
#pragma once

#include <string>

class immagini;

// Why a and b cannot be stitched (types, pixel sizes, regions of different sizes), or empty.
// immagini::stitch returns -1 and immagini::stitch2 leaves its image as it was when there is one.
std::string stitch_refusal(const immagini& a, const immagini& b);
