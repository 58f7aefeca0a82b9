// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration relations of the command sweep. A command run again on operands whose pixels
// are 3 times larger gives results whose lengths are 3 times larger (reciprocal lengths 3 times
// smaller) and whose pixel values stay; an operand in pixel units (no calibration) gives results
// in pixel units; an operand whose extent is exactly 1 A is a calibration like any other (it
// scales as the others do).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/sweep/command_sweep.h"

class TForm1;

namespace sweep::calibration_relation {

// The operands' calibration for a run: as the variant made them, their extents times 3, in pixel
// units, of an extent of exactly 1 A on both axes, or of 3 A.
enum class grid { as_is = 0, scaled, pixel_units, unit_extent, unit_extent_scaled };
const char* grid_name(grid g);

// Sets the calibration of arg1, arg2 and arg3 (in the child, after the operands are made).
void prepare(TForm1& f, grid g);

// Watches one run in the child: built before the command; `after` writes "calib ..." lines that
// describe what it added (images and curves, with their extents and pixel values).
class watch {
 public:
  explicit watch(TForm1& f);
  void after(TForm1& f, bool refused, std::string& lines) const;

 private:
  int images1_, images2_, curves_;
};

// Why a row's faults under these relations are parked (seen, not mended yet), or nullptr.
const char* parked(const std::string& path);

// Runs the row once on the operands of a grid and gives the run's "calib" lines (the run's own
// faults go with the case).
using runner = std::function<std::vector<std::string>(grid)>;

// The faults of the relations for a row whose standard run gave `standard` ("calib" lines);
// `values_comparable`: the run read no typed field and no parameter slot, so its pixel values must
// stay when only the pixel size changes.
std::vector<std::string> faults(const row& r, const std::vector<std::string>& standard, bool values_comparable,
                                const runner& run);

}  // namespace sweep::calibration_relation
