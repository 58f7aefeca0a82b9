// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep's check that a command which says it did nothing did nothing, in every variant: a
// message such as "...: nothing done" or "...: nothing set" with a result added, a store changed or
// a field of its tool window changed is a fault.
#pragma once

#include <string>
#include <vector>

namespace ui {
class Form;
}

namespace sweep::said_no {

// Whether the message tells that the command did nothing ("nothing done", "nothing set", "nothing
// added", "nothing written", ...).
bool says_nothing_done(const std::string& message);

// The values a user sees in the window's fields (edits, spin edits, choices, check boxes), one
// "name=value" line each, in a fixed order.
std::string field_values(const ui::Form& form);

// The fields of the tool window whose button a case clicked, just before and just after the
// click (both empty when no window button was clicked).
struct window_fields {
  std::string before, after;
};
window_fields& last_window_fields();

// The names of the fields whose values differ between two field_values texts.
std::vector<std::string> changed_fields(const std::string& before, const std::string& after);

// The fault of a run whose message says it did nothing while it added a result, changed a store
// or changed a field of its window (`changed` names what changed); empty when there is none.
std::string fault(const std::vector<std::string>& messages, bool added, const std::vector<std::string>& changed);

// The first console line that holds a number (a result printed to the console), or empty: what a
// command printed from operands it should have refused.
std::string console_result(const std::string& console);

}  // namespace sweep::said_no
