// SPDX-License-Identifier: GPL-3.0-or-later
// The table of every command a user can start (main window menus, workbench menus), with the
// operands each takes, the geometry of what it adds and the stores it may change, for the sweep
// that runs each one on standard and degenerate operands and checks what it leaves behind.
#pragma once

#include <string>
#include <vector>

namespace sweep {

// What a command works on.
enum class operands {
  none,       // nothing chosen (or the whole archive)
  arg1,       // one image
  arg12,      // two images of the same size and type, or a rule of its own (combines)
  arg123,     // three images
  curve,      // the workbench's arg1 curve
  curves2,    // the workbench's arg1 and arg2 curves
  supercell,  // the supercell
};

// The geometry of an image it adds, where it differs from the operand's.
enum class geometry {
  same,        // arg1's pixels and calibration, pixel by pixel (a 1 x 1 operand gives 1 x 1)
  neighbours,  // arg1's pixels and calibration, from neighbouring pixels (a 1 x 1 operand has none)
  reciprocal,  // a transform of arg1: the extent is 1 / arg1's pixel size
  resampled,   // another pixel count or size
  cropped,     // a region of arg1
  curve,       // adds curves, not images
  any,         // a new image of its own (made from a file, the table or a question)
};

// Stores besides the archive and the profile list that the command may change.
enum store : unsigned {
  none_else = 0,
  params = 1u << 0,     // the parameter table
  options = 1u << 1,    // the options
  supercell = 1u << 2,  // the supercell
  waller = 1u << 3,     // the Debye-Waller table
  view = 1u << 4,       // display state of an image (zoom, contrast, marks) kept in the archive
  archive_edit = 1u << 5,  // changes an image of the archive in place, or removes one
  profiles_edit = 1u << 6, // changes or removes curves of the list
};

struct row {
  const char* path;                 // "Main > Profiles > r_profile"
  operands takes = operands::arg1;
  geometry gives = geometry::same;
  unsigned changes = none_else;
  // How two operands that differ in size or type are combined (nullptr: they must be refused).
  const char* combines = nullptr;
  // Why the sweep does not start it (nullptr: it is started).
  const char* not_started = nullptr;
  // A fault the sweep still sees in it ("known, mended elsewhere: ..." or "not mended here: ..."):
  // the case is skipped with that note while the fault shows (nullptr: none).
  const char* known = nullptr;
};

const std::vector<row>& table();

}  // namespace sweep
