// SPDX-License-Identifier: GPL-3.0-or-later
// The acquisition header the sweep's operands carry, so that commands that weigh or fit images by
// header values (a dwell time, a count of TDS configurations, a series value such as a tilt or a
// defocus) reach their work on every variant of the operands.
#pragma once

class immagini;

namespace sweep::header_operands {

// Slots set on the k-th operand (0: arg1, 1: arg2, 2: arg3).
constexpr int series_slot = 10;  // differs image to image, so a fit or weighted mean over them means something
constexpr int dwell_slot = 30;   // dwell time
constexpr int tds_slot = 33;     // count of TDS configurations, whole and at least 1

// The header values of the k-th operand: series 1.5, 4, 7.5; dwell 0.5, 0.75, 1; counts 3, 5, 8.
float series_value(int k);
float dwell_value(int k);
float tds_count(int k);

// Writes the three slots of the k-th operand's header (other slots are left as they are).
void carry(immagini& a, int k);

}  // namespace sweep::header_operands
