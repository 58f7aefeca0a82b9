// SPDX-License-Identifier: GPL-3.0-or-later
// The one bound on the work a command may start when it shows no progress and cannot be stopped.
// Each family of commands counts its work in its own unit (pairs of points compared, points of a
// transform, pixels of a model drawn, ...); the unit's cost, taken on the slow side of what this
// program's kernels take, turns the count into seconds. Beyond the bound the command is refused
// before it allocates or computes anything, naming the value that asks for the work.
#pragma once

#include <string>

namespace work_bound {

// The longest a command may run without progress or a stop, in seconds.
inline constexpr double seconds_limit = 20.0;

enum class family {
  pair_distances,    // one distance between two points of a list (atoms, maxima) and its test
  transform_points,  // one point of a Fourier transform times log2 of its size (n log2 n)
  model_pixels,      // one pixel of one segment of a model image drawn for a fit
  bessel_terms,      // one Bessel-function term of a radial (Hankel) sum
  bloch_beams,       // one beam cubed of a Bloch-wave solution (an eigenproblem of the beams)
};

// The seconds one unit of the family's work takes.
double seconds_per_unit(family f);

// The seconds `units` of the family's work take (infinite for a count that is not finite).
double seconds(family f, double units);

// Empty when the work fits the bound. Otherwise the sentence that refuses it:
// "<value> asks for <units> <unit_name> (about <s> s, more than the 20 s a command may run without
// progress or a stop): nothing done".
std::string refusal(family f, double units, const std::string& value, const std::string& unit_name);

// As refusal, shown to the user in a message box (caption "guarda"). True when the work fits.
bool fits(family f, double units, const std::string& value, const std::string& unit_name);

}  // namespace work_bound
