// SPDX-License-Identifier: GPL-3.0-or-later
// Running a program of the outside suite: the program from the DOZERU folder (never a shell or a
// PATH search), its answer file on standard input, stale results removed first, then the exit
// status and every expected result checked. A run that fails says which program, with what
// status, and which result is missing.
#pragma once

#include <string>
#include <vector>

namespace suite_run {

struct command {
  std::string program;            // name in the DOZERU folder
  std::vector<std::string> args;  // each one argument, literally
};

// The variant a family runs for a program generation: 2 the plain name, 3 the name with "2",
// any other value the name with "3"; autoslic3 and autostem3 also take the core count.
command generation_variant(const std::string& family, int generation, int cores);

// Removes the named files from the current folder (regular files only; missing ones are fine).
void remove_files(const std::vector<std::string>& names);

// Runs DOZERU/program with answer_file on standard input after removing `results`, then checks
// that it exited with 0 and that each result exists. 0 on success; otherwise negative after a
// message box (caption "guarda"): DOZERU unset (nothing is run), the program missing, a non-zero
// status, or a result not written. While the program runs the event loop keeps turning; the
// commands that would start another program are refused at the click, naming it
// (platform/ui/menu_guard.h), and a run asked for during the wait is refused (-2) before it removes
// anything.
int run(const command& cmd, const std::string& answer_file, const std::vector<std::string>& results);

// The text of the last failure ("" after a success), as shown in the message box.
const std::string& last_failure();

}  // namespace suite_run

namespace suite_run {

// Runs a program of the current folder, else of the DOZERU folder (never a shell or a PATH
// search), with the arguments as given and no answer file, after removing `results`; then checks
// the exit status and each result as run does. 0, or negative after a message box.
int run_tool(const command& cmd, const std::vector<std::string>& results);
// The same with answer_file on standard input.
int run_tool(const command& cmd, const std::string& answer_file, const std::vector<std::string>& results);

}  // namespace suite_run
