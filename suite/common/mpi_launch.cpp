// SPDX-License-Identifier: GPL-3.0-or-later
#include "suite/common/mpi_launch.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "suite/common/answers.h"

namespace suite {

int process_count(const char* text, const char* variable) {
  if (text == nullptr || *text == '\0') return 0;
  std::vector<double> n;
  if (!parse_numbers(text, n) || n.size() != 1 || !(n[0] >= 1) || n[0] > 100000 || n[0] != static_cast<int>(n[0]))
    fail(bad_answer, std::string(variable) + " must be a whole number of processes, got '" + text + "'");
  return static_cast<int>(n[0]);
}

std::string find_on_path(const char* path_list, const std::string& program) {
  if (path_list == nullptr) return "";
  const std::string list = path_list;
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(at, end - at);
    at = end + 1;
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / program;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  return "";
}

std::vector<std::string> mpirun_arguments(const mpi_job& job) {
  std::vector<std::string> args = {"--bind-to", "none", "--mca", "btl_vader_single_copy_mechanism", "none",
                                   "--wdir", job.folder};
  if (!job.hostfile.empty())
    args.insert(args.end(), {"--hostfile", job.hostfile});
  else
    args.insert(args.end(), {"--oversubscribe", "--mca", "btl", "self,vader"});
  for (const std::string& variable : job.forwarded) args.insert(args.end(), {"-x", variable});
  if (job.ranks > 0) args.insert(args.end(), {"-np", std::to_string(job.ranks)});
  args.insert(args.end(), {job.worker, std::to_string(job.configurations)});
  return args;
}

}  // namespace suite
