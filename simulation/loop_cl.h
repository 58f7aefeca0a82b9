// SPDX-License-Identifier: GPL-3.0-or-later
// Loop variable of the simulation loops: the parameter slot swept and its range.
#pragma once

#include <string>

class loop_cl {
 public:
  loop_cl() = default;
  // Stores the swept kind and the range.
  void set(int kind_in, float from_in, float to_in, float step_in);
  // The parameter slot the loop sweeps (1 defocus, 2 thickness, others).
  int get_kind() const { return kind; }
  void get_range(float& from_out, float& to_out, float& step_out) const;
  // Appends "scanning KIND", "from F to T step S" and an empty line to the named file
  // (the loop log); nothing when the file cannot be opened.
  void write(const char* file_name) const;

 private:
  int kind = 0;
  float from = 1, to = 1, step = 100;
};

// Values a simulation loop takes at most: each one runs a simulation.
constexpr double max_loop_values = 1e6;

// True when the loop values from, from + step, ... up to `to` are finite, at least one and at most
// max_loop_values. Otherwise shows why, naming the loop variable by `which`, and returns false: a
// step of 0, a negative step or one too small to change the value in single precision would repeat
// the runs without end, and `to` below `from` gives no value to run.
bool loop_range_ends(float from, float to, float step, const char* which);

// The number of values a loop from `from` to `to` in steps of `step` runs: the values from + k step
// that do not pass `to` by more than the rounding of single precision (1e-6 of the larger of |from|
// and |to|), since a typed range such as 0.5 .. 1.5 step 0.1 is rarely a whole count in single
// precision, while 10 .. 19.995 step 10 has one value only. 0 for an empty range or a step that is
// not positive. The one count of a range's values: loops and detector series use it.
int loop_value_count(float from, float to, float step);
// Value k of such a loop, from + k step, counted from k rather than added up.
inline float loop_value(float from, float step, int k) {
  return static_cast<float>(static_cast<double>(from) + static_cast<double>(k) * step);
}

// Runs a loop makes at each value at most (slot 3, N TDS run, or slot 35, N config): each one runs
// a simulation.
constexpr double max_runs_per_value = 10000;

// True when `runs`, the runs per value of a loop (the largest a sweep of that slot reaches), is a
// whole number of at most max_runs_per_value; otherwise shows why, naming the count by `what`, and
// returns false.
bool loop_runs_fit(double runs, const char* what);

// A loop that makes one image per value with an outside program (the image loop) and appends every
// image: the values it runs, the work of the runs (values times the points of the grid) and the
// memory of what it appends are bounded before the first run. A run costs a program start (tens of
// milliseconds) plus a few transforms of the grid, about a second at 1024 x 1024 points.
constexpr double max_image_series_values = 1000;
constexpr double image_series_work_limit = 1e8;  // values x points: 100 images of 1024 x 1024

// Empty when `values` images of rows x columns points (real, single precision) may be made and kept;
// otherwise the message that refuses them, starting with `what`.
std::string image_series_refusal(double values, int rows, int columns, const char* what);
