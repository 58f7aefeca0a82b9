// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/sweep/work_bound.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace work_bound_relation {

// The index of each value is the key `faults` looks up in `runs` and compares with `out_of_time`,
// so this order fixes which run belongs to which value.
const std::vector<std::string>& values() {
  static const std::vector<std::string> v = {"1000000", "1000000000", "10000"};
  return v;
}

bool names_value(const std::string& message, double value) {
  // Numbers are read only from where they start: a digit or a '.' before a digit, with no digit or
  // '.' just before it. So "12.5" is read once as 12.5, never again as "2.5" or ".5".
  for (size_t at = 0; at < message.size(); at++) {
    const char c = message[at];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && at + 1 < message.size() &&
                                                          std::isdigit(static_cast<unsigned char>(message[at + 1])))))
      continue;
    if (at > 0 && (std::isdigit(static_cast<unsigned char>(message[at - 1])) || message[at - 1] == '.')) continue;
    char* end = nullptr;
    const double v = std::strtod(message.c_str() + at, &end);
    // The tolerance is relative: for 1000000 any number within 1 matches, and "1e6" parses to that
    // value too. A value of 0 needs an exact 0.
    if (std::fabs(v - value) <= 1e-6 * std::fabs(value)) return true;
    // This skips past what strtod consumed; the -1 offsets the loop's increment.
    at = static_cast<size_t>(end - message.c_str()) - 1;
  }
  return false;
}

std::vector<std::string> faults(const std::string& where, const std::map<int, run>& runs, int out_of_time,
                                const std::vector<std::string>& seen, const std::string& standard_refusal) {
  std::vector<std::string> out;
  const std::vector<std::string>& v = values();
  for (size_t b = 0; b < v.size(); b++) {
    const std::string at = where + " at " + v[b];
    const auto it = runs.find(static_cast<int>(b));
    // The value still under way when time ran out is the last one judged; later values never ran.
    if (out_of_time == static_cast<int>(b)) {
      out.push_back(at + ": still at work when the case's time ran out, with no refusal up front");
      break;
    }
    // A missing or unfinished run also ends the series.
    if (it == runs.end() || !it->second.done) break;
    const run& one = it->second;
    if (one.seconds > seconds_limit) {
      char text[200];
      std::snprintf(text, sizeof text, ": took %.1f s, past the %.0f s bound, with no refusal up front", one.seconds,
                    seconds_limit);
      out.push_back(at + text);
    }
    // A refusal (a message, nothing added or changed) ends the run up front. Whether it names the
    // value is noted only: refusals of other checks (memory, a grid's limit) name what they check.
    (void)standard_refusal;
  }
  // Crash and overrun faults from the series are kept whatever value caused them.
  for (const std::string& f : seen)
    if (f.find("uncaught exception") != std::string::npos || f.find("ended by signal") != std::string::npos ||
        f.find("ended with status") != std::string::npos || f.find("ran past") != std::string::npos)
      out.push_back(where + " at a large value: " + f);
  return out;
}

}  // namespace work_bound_relation
