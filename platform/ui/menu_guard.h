// SPDX-License-Identifier: GPL-3.0-or-later
// While a program runs (os::running_program(), whichever window started it) the event loop keeps
// turning; the commands marked with Component::SetRefusedDuringRuns, those that start a program or
// write the files one reads, are refused at the user's click, before they write or remove
// anything, with a message naming the running program. Everything else stays usable.
#pragma once

#include <string>

namespace ui {

class Component;

// True when no program runs; otherwise false after the message box "<what> cannot start while
// <program> is running: wait until it has ended". For a command reached by other input than a
// click (a double click on a table whose click only selects).
bool may_start_now(const std::string& what);
// The same for a click on a component: true at once when `marked` (the clicked control, or the
// menu item or a menu above it) is not refused during runs.
bool may_run_now(const Component& marked, const std::string& what);

}  // namespace ui
