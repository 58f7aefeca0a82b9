// SPDX-License-Identifier: GPL-3.0-or-later
// The table of every command a user can start (main window menus, workbench menus), with the
// operands each takes, the geometry of what it adds and the stores it may change, for the sweep
// that runs each one on standard and degenerate operands and checks what it leaves behind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/result_geometry.h"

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

// What an image it adds is made as: one of result_geometry's kinds (its calibration is checked
// against arg1's by that kind), or what the sweep needs beyond them.
struct geometry {
  enum class source {
    kind,        // the kind's calibration, built from arg1
    neighbours,  // arg1's grid, from neighbouring pixels (a 1 x 1 operand has none)
    own,         // a new image of its own (made from a file, the table or a question)
  };
  result_geometry::kind kind = result_geometry::kind::same;
  source from = source::kind;
  // On arg1's grid: whether the centre stays where arg1's is (false: it moves with the pixels, or
  // to the origin where a transform there and back puts it).
  bool centre_kept = true;
  bool operator==(const geometry&) const = default;
};

namespace made {
using k = result_geometry::kind;
inline constexpr geometry same{k::same};              // arg1's grid, pixel by pixel (1 x 1 gives 1 x 1)
inline constexpr geometry transposed{k::transposed};  // rows and columns exchanged
inline constexpr geometry resampled{k::resampled};    // another count over resampled content
inline constexpr geometry rebinned{k::rebinned};      // blocks of k x k pixels made one: pixel k d
inline constexpr geometry cropped{k::cropped};        // arg1's pixels over another count
inline constexpr geometry reciprocal{k::reciprocal};  // a transform: pixels of 1 / (n d)
inline constexpr geometry polar{k::polar};            // rows are radii in arg1's unit, columns angles
inline constexpr geometry over_extent{k::over_extent};  // any count over arg1's field
inline constexpr geometry curve{k::curve};            // adds curves, not images
inline constexpr geometry neighbours{k::same, geometry::source::neighbours};
inline constexpr geometry rearranged{k::same, geometry::source::kind, false};  // arg1's grid, the centre moved
inline constexpr geometry neighbours_moved{k::same, geometry::source::neighbours, false};
inline constexpr geometry own{k::same, geometry::source::own};
}  // namespace made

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

// The disagreements of two operands that a command combines by a rule of its own (any other is
// refused), and what its result keeps all the same.
enum combine : unsigned {
  real_complex = 1u << 0,   // a real arg1 with a complex arg2
  complex_real = 1u << 1,   // a complex arg1 with a real arg2
  types = real_complex | complex_real,
  sizes = 1u << 2,          // arg2 of another count
  pixels = 1u << 3,         // arg2 of arg1's count over other pixels
  x_step = 1u << 4,         // curves on other x steps
  x_overlap = 1u << 5,      // curves over partly overlapping x ranges
  x_disjoint = 1u << 6,     // curves sharing no x
  // The curve it adds lies on arg1's x, within the x range arg2 covers.
  on_arg1_x = 1u << 7,
  // What it adds carries its kind's calibration built from arg2's grid, not arg1's.
  on_arg2_grid = 1u << 8,
};

struct combination {
  unsigned allows = 0;       // combine flags
  const char* how = nullptr;  // the rule, as a user reads it
  bool excuses(unsigned disagreement) const { return (allows & disagreement) != 0; }
};

struct row {
  const char* path;                 // "Main > Profiles > r_profile"
  operands takes = operands::arg1;
  geometry gives = made::same;
  unsigned changes = none_else;
  // Which disagreements of two operands it combines, and how (none: every one must be refused).
  // What it adds from them still carries the calibration `gives` declares.
  combination combines = {};
  // Why the sweep does not start it (nullptr: it is started).
  const char* not_started = nullptr;
  // A fault the sweep sees in it and that is not mended yet (what is wrong): the case is skipped
  // with this note and what was seen while the fault shows (nullptr: none).
  const char* known_fault = nullptr;
  // The kind of the images it adds to the second list, where that differs from `gives`.
  std::optional<geometry> gives2 = std::nullopt;
  // Why a result of it may be all zero or constant from operands that are not (nullptr: it may not).
  const char* flat = nullptr;
  // Why what it adds from an arg1 holding a NaN may hold one (nullptr: it refuses such an
  // operand or gives finite numbers).
  const char* nan_passes = nullptr;
  // The stores it reads besides its operands (options, supercell, waller), as the recording shows;
  // set by path after the table is written (with_reads). A row that takes the supercell reads it.
  unsigned reads = none_else;
};

const std::vector<row>& table();

// Notes set on rows by path after the table is written: `known_fault` (a fault seen and not mended
// yet) and `flat` (why a result may be constant). Every path must name a row.
struct row_note {
  const char* path;
  const char* text;
};
std::vector<row> with_notes(std::vector<row> rows, const std::vector<row_note>& known_faults,
                            const std::vector<row_note>& flat);
// The stores each row named reads besides its operands (row::reads). Every path must name a row.
struct row_reads {
  const char* path;
  unsigned reads;
};
std::vector<row> with_reads(std::vector<row> rows, const std::vector<row_reads>& reads);
// The rows of `first` followed by those of `more`.
std::vector<row> appended(std::vector<row> first, const std::vector<row>& more);
// The paths of notes that name no row (empty when all do).
std::vector<std::string>& unmatched_notes();

}  // namespace sweep
