// SPDX-License-Identifier: GPL-3.0-or-later
// The work bound of the sweep: every field and slot a command reads is given, one run each, a large
// value (a count or grid of 1e6, a length of 1e9 A, an angle of 1e4 mrad). Within 20 s the command
// refuses up front, naming the value, or it is done. A run still going at 20 s is a fault; the
// child's time runs out at 60 s, three runs of 20 s, so a command within the bound costs the sweep
// only what it takes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace work_bound_relation {

// What one run of a series left.
struct run {
  double seconds = 0;
  bool done = false, added = false, changed = false, told = false;
  std::vector<std::string> messages;
};

inline constexpr double seconds_limit = 20.0;

// The large values, as typed (whole numbers, so that a count reads them too).
const std::vector<std::string>& values();

// Whether a message names the value: the value's text, or a number in it equal to the value.
bool names_value(const std::string& message, double value);

// The faults of one series at the large values: `where` names the field or slot; `runs` per value;
// `out_of_time` the value under way when the child's time ran out (-1: none); `seen` the promise
// faults of the series, of which the work bound keeps the crashes and exceptions.
// `standard_refusal`: the message the standard run refused with (empty when it did not); a refusal
// the standard run meets as well (memory, a missing program) is not the value's.
std::vector<std::string> faults(const std::string& where, const std::map<int, run>& runs, int out_of_time,
                                const std::vector<std::string>& seen, const std::string& standard_refusal = "");

}  // namespace work_bound_relation
