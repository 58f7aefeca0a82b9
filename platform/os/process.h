// SPDX-License-Identifier: GPL-3.0-or-later
// Running the outside suite and the sibling tools: spawned directly (no shell, no PATH search),
// with an answer file on standard input, sharing the console and the current folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace os {

// Failure results of run_program (exit statuses are 0 to 255).
enum RunFailure : int {
  run_no_program = -1,    // the program does not exist or is not executable
  run_no_input = -2,      // the answer file cannot be opened for reading
  run_spawn_failed = -3,  // the system refused to start the process
  run_wait_failed = -4,   // the process could not be waited for
  run_no_output = -5,     // the standard-output file cannot be created
  run_busy = -6,          // another program is still being waited for (see running_program)
};

// Runs path with the arguments args (each passed as one argument, literally), standard input
// read from stdin_file when it is not empty, and waits for it. Returns the exit status; 128 + the
// signal number when a signal ended it; a RunFailure after printing a one-line reason. When
// stdout_file is not empty the program's standard output goes to that file (created or
// truncated) instead of the console.
int run_program(const std::string& path, const std::vector<std::string>& args = {},
                const std::string& stdin_file = "", const std::string& stdout_file = "");

// A call made at least every 40 ms while run_program waits for its program (the backends turn the
// event loop there, so the window repaints and takes input); an empty hook waits without calls.
// Whatever the hook runs may ask for another program: run_program refuses it (run_busy) while one
// is waited for on this thread.
void set_wait_hook(std::function<void()> hook);

// The file name (no folder) of the program run_program waits for on this thread; "" when none.
const std::string& running_program();
// Its process id; 0 when none.
int running_program_pid();

// While a program runs, SIGTERM, SIGHUP and SIGINT (those not ignored at the first run) end that
// program first, saying so on the console, and then the calling process by the same signal.

// Told by run_program about the wait: `started` once the program runs (before the first call of the
// wait hook), `turned` after each call of the hook, `ended` once it has ended (before run_program
// returns). The command that waits keeps the settings it reads afterwards through these; empty
// functions are skipped.
struct RunWatcher {
  std::function<void()> started, turned, ended;
};
void set_run_watcher(RunWatcher watcher);

// Where a program of the outside suite lives: DOZERU / name (name alone when DOZERU is unset);
// a name ending in ".exe" also finds the program without that ending.
std::string suite_program_path(const std::string& name);
// Where a sibling tool lives: ./name when it is in the current folder, else DOZERU / name.
std::string sibling_tool_path(const std::string& name);

}  // namespace os
