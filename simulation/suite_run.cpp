// SPDX-License-Identifier: GPL-3.0-or-later
// Running a program of the outside suite with its answer file, and checking what it left.
#include "simulation/suite_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/os/process.h"
#include "platform/ui/application.h"

namespace suite_run {

namespace {
std::string failure;

int fail(const std::string& text, int code) {
  failure = text;
  std::printf("%s\n", text.c_str());
  ::Application.message_box(text, "guarda", ui::mbOk);
  return code;
}

// Runs the program; meanwhile the event loop turns, and the commands marked as refused during
// runs (the main window's Sample, Simulate and Sim_driver menus, the tool windows' run buttons)
// refuse, naming it (platform/ui/menu_guard.h).
int run_guarded(const std::string& path, const std::vector<std::string>& args,
                const std::string& answer_file) {
  return os::run_program(path, args, answer_file);
}

// The message of a run that could not start because another program is running.
std::string busy_text(const std::string& program) {
  return program + " was not started: " + os::running_program() +
         " is still running; start it once that has ended";
}

}  // namespace

const std::string& last_failure() { return failure; }

command generation_variant(const std::string& family, int generation, int cores) {
  if (generation == 2) return {family, {}};
  if (generation == 3) return {family + "2", {}};
  command c{family + "3", {}};
  if (family == "autoslic" || family == "autostem") c.args.push_back(std::to_string(cores));
  return c;
}

void remove_files(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ec))) std::filesystem::remove(name, ec);
  }
}

int run(const command& cmd, const std::string& answer_file, const std::vector<std::string>& results) {
  failure.clear();
  const char* folder = std::getenv("DOZERU");
  if (folder == nullptr || *folder == '\0')
    return fail("DOZERU is not set: the simulation programs cannot be found, nothing was run", -1);
  // A run asked for while another program runs (from a command started during its wait) is refused
  // before it removes anything: the results it names may be the running program's.
  if (!os::running_program().empty()) return fail(busy_text(cmd.program), -2);
  remove_files(results);
  const std::string path = (std::filesystem::path(folder) / cmd.program).string();
  std::printf("\"%s\"<%s", path.c_str(), answer_file.c_str());
  for (const std::string& a : cmd.args) std::printf(" %s", a.c_str());
  std::printf("\n");
  std::fflush(stdout);
  const int status = run_guarded(path, cmd.args, answer_file);
  if (status == os::run_no_program) return fail(cmd.program + " not found in " + folder, -2);
  if (status == os::run_no_input) return fail(cmd.program + ": answer file " + answer_file + " cannot be read", -2);
  if (status < 0) return fail(cmd.program + " could not be started", -2);
  std::string missing;
  for (const std::string& r : results)
    if (!std::filesystem::exists(r)) missing += (missing.empty() ? "" : ", ") + r;
  if (status != 0)
    return fail(cmd.program + " ended with exit status " + std::to_string(status) +
                    (missing.empty() ? std::string() : "; " + missing + " not written"),
                -3);
  if (!missing.empty()) return fail(cmd.program + " ended with exit status 0 but " + missing + " not written", -4);
  failure.clear();  // a run refused while this one waited left its text
  return 0;
}

int run_tool(const command& cmd, const std::vector<std::string>& results) { return run_tool(cmd, "", results); }

int run_tool(const command& cmd, const std::string& answer_file, const std::vector<std::string>& results) {
  failure.clear();
  if (!os::running_program().empty()) return fail(busy_text(cmd.program), -2);
  remove_files(results);
  const std::string path = os::sibling_tool_path(cmd.program);
  std::printf("%s", path.c_str());
  if (!answer_file.empty()) std::printf("<%s", answer_file.c_str());
  for (const std::string& a : cmd.args) std::printf(" %s", a.c_str());
  std::printf("\n");
  std::fflush(stdout);
  const int status = run_guarded(path, cmd.args, answer_file);
  if (status == os::run_no_program) return fail(cmd.program + " not found in the current folder nor in DOZERU", -2);
  if (status == os::run_no_input) return fail(cmd.program + ": answer file " + answer_file + " cannot be read", -2);
  if (status < 0) return fail(cmd.program + " could not be started", -2);
  std::string missing;
  for (const std::string& r : results)
    if (!std::filesystem::exists(r)) missing += (missing.empty() ? "" : ", ") + r;
  if (status != 0)
    return fail(cmd.program + " ended with exit status " + std::to_string(status) +
                    (missing.empty() ? std::string() : "; " + missing + " not written"),
                -3);
  if (!missing.empty()) return fail(cmd.program + " ended with exit status 0 but " + missing + " not written", -4);
  failure.clear();  // a run refused while this one waited left its text
  return 0;
}

}  // namespace suite_run
