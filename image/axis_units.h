// SPDX-License-Identifier: GPL-3.0-or-later
// Units of an image axis as the file formats store them: a numeric code for the formats that hold
// a number per axis, and the length of a unit in angstrom for the formats that hold lengths only.
#pragma once

#include <cstring>

namespace axis_units {

// Codes of the units a file can carry in one number (T32 header slots 57/58, the .bih header).
// 0 and 1 are the codes of older files (angstrom and 1/angstrom); the others were added later.
inline constexpr const char* coded_units[] = {"A", "1/A", "nm", "1/nm", "um", "1/um", "mrad", "rad", "eV"};
inline constexpr int code_count = static_cast<int>(sizeof coded_units / sizeof coded_units[0]);

// The code of a unit, -1 for one without a code.
inline int code_of(const char* unit) {
  for (int k = 0; k < code_count; ++k)
    if (std::strcmp(unit, coded_units[k]) == 0) return k;
  return -1;
}

// The unit of a code; a code out of the table (a file from elsewhere) is angstrom.
inline const char* unit_of(int code) { return code >= 0 && code < code_count ? coded_units[code] : "A"; }

// Length of one unit in angstrom: "A" 1, "nm" 10, "um" 1e4; 0 for a unit that is not a length.
inline double length_in_angstrom(const char* unit) {
  if (std::strcmp(unit, "A") == 0) return 1.0;
  if (std::strcmp(unit, "nm") == 0) return 10.0;
  if (std::strcmp(unit, "um") == 0) return 1e4;
  return 0.0;
}

// Reciprocal length of one unit in 1/angstrom: "1/A" 1, "1/nm" 0.1, "1/um" 1e-4; 0 for any other unit.
inline double reciprocal_in_angstrom(const char* unit) {
  if (std::strcmp(unit, "1/A") == 0) return 1.0;
  if (std::strcmp(unit, "1/nm") == 0) return 0.1;
  if (std::strcmp(unit, "1/um") == 0) return 1e-4;
  return 0.0;
}

// Extent of a real-space axis in angstrom: the extent times the length of its unit; 0 for an axis
// whose unit is no length.
inline double extent_in_angstrom(double extent, const char* unit) { return extent * length_in_angstrom(unit); }

// Length of one unit of a diffractogram's axis in 1/angstrom: a reciprocal unit converted; "A", the
// unit an image carries when nothing calibrated it, read as 1/A with its extent as it stands; 0 for
// any other unit (a real-space length in nm or um, an angle, an energy).
inline double frequency_unit_in_reciprocal_angstrom(const char* unit) {
  if (const double r = reciprocal_in_angstrom(unit); r > 0) return r;
  return std::strcmp(unit, "A") == 0 ? 1.0 : 0.0;
}

}  // namespace axis_units
