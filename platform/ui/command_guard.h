// SPDX-License-Identifier: GPL-3.0-or-later
// Every click on a menu item or a control runs its handler through run_command: the command's
// name ("Tools > Mask > Masked average") is known to what the handler calls (the archive names it
// when it refuses a result), and a size whose memory cannot be had ends the command, never the
// program: the allocation failure (or a thread that cannot be started) is caught here, said in a message naming the command, and
// nothing more of the command runs. Commands check their sizes before they replace anything, so
// the images already in the archive stay as they were.
#pragma once

#include <functional>
#include <string>

namespace ui {

// Runs `handler` as the command `name` (nested commands each run through here).
void run_command(const std::string& name, const std::function<void()>& handler);
// The innermost command running ("" outside any).
const std::string& current_command();

}  // namespace ui
