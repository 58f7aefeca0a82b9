// SPDX-License-Identifier: GPL-3.0-or-later
#include "suite/common/mpi_launch.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "suite/common/answers.h"

namespace suite {

namespace {

// The whole number of a text from 1 to `most`; false otherwise.
bool whole_number(const char* text, double most, int& value) {
  std::vector<double> n;
  // Requires exactly one number that is at least 1 (the negated test also refuses NaN), at most
  // `most`, and whole. For example, "4" passes and "2.5" or "0" fail.
  if (!parse_numbers(text, n) || n.size() != 1 || !(n[0] >= 1) || n[0] > most || n[0] != static_cast<int>(n[0]))
    return false;
  value = static_cast<int>(n[0]);
  return true;
}

}  // namespace

int process_count(const char* text, const char* variable) {
  // An unset or empty variable gives 0, which is not an error.
  if (text == nullptr || *text == '\0') return 0;
  int n = 0;
  if (!whole_number(text, 100000, n))
    fail(bad_answer, std::string(variable) + " must be a whole number of processes, got '" + text + "'");
  return n;
}

int connect_timeout(const char* text) {
  // Defaults to 30 seconds when the variable is unset or empty.
  if (text == nullptr || *text == '\0') return 30;
  int seconds = 0;
  if (!whole_number(text, 86400, seconds))
    fail(bad_answer, std::string("MARVITEL_MPI_CONNECT_TIMEOUT must be a whole number of seconds, got '") + text + "'");
  return seconds;
}

std::vector<std::string> worker_variables() {
  std::vector<std::string> names;
  // Only variables that are set are named, and only their names are returned, not their values.
  for (const char* variable : {"DOZERU", "MARVITEL_SUITE_THREADS", "MARVITEL_SUITE_SEED", "MARVITEL_FFT_PLANNER",
                               "XDG_CONFIG_HOME"})
    if (std::getenv(variable) != nullptr) names.emplace_back(variable);
  return names;
}

std::string rsh_arguments(const char* user_args, const char* agent, int timeout) {
  if (agent != nullptr && *agent != '\0') {
    // Open MPI's agent is a list of alternatives ("ssh : rsh"); the first word names the program.
    const std::string text = agent;
    const size_t start = text.find_first_not_of(" \t");
    // Takes the first word up to a blank, tab or colon. For example, "/usr/bin/ssh : rsh" gives
    // "/usr/bin/ssh".
    const std::string first = start == std::string::npos ? "" : text.substr(start, text.find_first_of(" \t:", start) - start);
    // Compares only the file-name part, so any path to ssh keeps the options. An agent of only
    // blanks gives an empty word and so returns "".
    if (std::filesystem::path(first).filename() != "ssh") return "";
  }
  std::string args = user_args != nullptr ? user_args : "";
  if (!args.empty()) args += ' ';
  // For example, user arguments "-p 2222" with timeout 30 give "-p 2222 -o ConnectTimeout=30 -o
  // BatchMode=yes".
  return args + "-o ConnectTimeout=" + std::to_string(timeout) + " -o BatchMode=yes";
}

std::string find_on_path(const char* path_list, const std::string& program) {
  if (path_list == nullptr) return "";
  const std::string list = path_list;
  // Running while at <= size also visits the empty entry after a trailing colon. Each pass moves
  // at one past the colon, so the loop ends at size + 1.
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(at, end - at);
    at = end + 1;
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / program;
    std::error_code ec;
    // The error_code overload keeps an unreadable folder from throwing. access with X_OK checks
    // that this process may execute the file.
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  return "";
}

std::vector<std::string> mpirun_arguments(const mpi_job& job) {
  // These options lead every command; the working folder is the same path on every host.
  std::vector<std::string> args = {"--bind-to", "none", "--mca", "btl_vader_single_copy_mechanism", "none",
                                   "--wdir", job.folder};
  if (!job.hostfile.empty()) {
    args.insert(args.end(), {"--hostfile", job.hostfile});
    // The ssh options are passed only with a host file, because local runs use the isolated
    // launcher.
    if (!job.rsh_args.empty()) args.insert(args.end(), {"--mca", "plm_rsh_args", job.rsh_args});
  } else {
    // This machine even inside a scheduler's allocation or with a default host file of Open
    // MPI's: the local launcher, no resource manager's node list, no default hosts.
    args.insert(args.end(), {"--oversubscribe", "--mca", "btl", "self,vader", "--mca", "plm", "isolated", "--mca", "ras",
                             "^slurm,gridengine,tm,lsf,alps", "--mca", "orte_default_hostfile", "none"});
  }
  // Each forwarded variable gets its own -x.
  for (const std::string& variable : job.forwarded) args.insert(args.end(), {"-x", variable});
  // With ranks at 0, -np is left out.
  if (job.ranks > 0) args.insert(args.end(), {"-np", std::to_string(job.ranks)});
  // The worker comes after all mpirun options, followed by its configuration count and then the
  // output names.
  args.insert(args.end(), {job.worker, std::to_string(job.configurations)});
  args.insert(args.end(), job.outputs.begin(), job.outputs.end());
  return args;
}

bool unreachable_host(const std::string& text, std::string& host, bool& timed_out) {
  std::string line = text;
  // Drops a carriage return so lines ending in CRLF match the same patterns.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The host of "PREFIX host SEPARATOR...", nonempty and without blanks.
  const auto between = [&](const std::string& prefix, const std::string& separator) {
    if (line.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t end = line.find(separator, prefix.size());
    // An empty host, where the separator follows the prefix directly, does not count.
    if (end == std::string::npos || end == prefix.size()) return false;
    const std::string name = line.substr(prefix.size(), end - prefix.size());
    if (name.find_first_of(" \t") != std::string::npos) return false;
    host = name;
    return true;
  };
  const auto ends_with = [&](const std::string& tail) {
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  // For example, "ssh: connect to host node7 port 22: Connection timed out" gives host node7 and
  // timed_out true; "...: Connection refused" gives false.
  if (between("ssh: connect to host ", " port ")) {
    timed_out = ends_with("timed out");
    return true;
  }
  // This form counts only when the line ends in " timed out".
  if (between("Connection to ", " port ") && ends_with(" timed out")) {
    timed_out = true;
    return true;
  }
  // For example, "ssh: Could not resolve hostname nodeX: Name or service not known" gives host
  // nodeX and timed_out false.
  if (between("ssh: Could not resolve hostname ", ": ")) {
    timed_out = false;
    return true;
  }
  return false;
}

int job_failure_line(const std::string& text, std::string& reason) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\r' || line.back() == '.' || line.back() == ' ')) line.pop_back();
  const auto starts = [&](const std::string& prefix) { return line.compare(0, prefix.size(), prefix) == 0; };
  const std::string noticed = "mpirun noticed that process ";
  // The reason is the rest of the line after the prefix, such as "rank 3 with PID 12 on node n1
  // exited on signal 9 (Killed)".
  if (starts(noticed) && line.size() > noticed.size()) {
    reason = line.substr(noticed.size());
    return 2;
  }
  if (starts("MPI_ABORT was invoked on ")) {
    reason = line;
    return 2;
  }
  // Both parts must appear, the prefix at the start and the phrase anywhere after it.
  if (starts("Primary job") && line.find("terminated normally, but") != std::string::npos) {
    reason = "a process returned a non-zero exit code";
    return 1;
  }
  if (starts("mpirun detected that one or more processes exited with non-zero status")) {
    reason = "one or more processes exited with non-zero status";
    return 1;
  }
  return 0;
}

}  // namespace suite
