// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/sweep/header_operands.h"

#include "image/immagini.h"

namespace sweep::header_operands {

namespace {

int clamp(int k) { return k < 0 ? 0 : k > 2 ? 2 : k; }

}  // namespace

// Three values that are not evenly spaced, so that a parabola through them is not fixed by symmetry.
float series_value(int k) {
  constexpr float values[] = {1.5f, 4.0f, 7.5f};
  return values[clamp(k)];
}

float dwell_value(int k) {
  constexpr float values[] = {0.5f, 0.75f, 1.0f};
  return values[clamp(k)];
}

float tds_count(int k) {
  constexpr float values[] = {3.0f, 5.0f, 8.0f};
  return values[clamp(k)];
}

void carry(immagini& a, int k) {
  a.set_param(series_value(k), series_slot);
  a.set_param(dwell_value(k), dwell_slot);
  a.set_param(tds_count(k), tds_slot);
}

}  // namespace sweep::header_operands
