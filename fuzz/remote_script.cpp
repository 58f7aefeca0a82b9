// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: what the remote script and its MPI worker read besides the answer readers of
// suite_answers.cpp (which they share): the process count of MARVITEL_MPI_RANKS, the count
// argument, "stem_th" taken into a job whose configurations x rows are then shared out over
// ranks (every unit checked to be run exactly once), the connect timeout of
// MARVITEL_MPI_CONNECT_TIMEOUT with the ssh options made of it and of the caller's own, and
// mpirun's standard-error lines read for a host that ssh could not reach and for its report of
// the job's failure. The first byte picks the reader; a refusal (exit_error) is a normal outcome.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "suite/common/answers.h"
#include "suite/common/mpi_launch.h"
#include "suite/common/stem_job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > 8192) return 0;
  fuzz::init();
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  try {
    switch (data[0] % 5) {
      case 0:
        suite::process_count(text.c_str(), "MARVITEL_MPI_RANKS");
        break;
      case 1: {
        std::string argument = text;
        char* argv[] = {const_cast<char*>("stemworker"), argument.data(), nullptr};
        suite::count_argument(2, argv, "the number of thermal configurations");
        break;
      }
      case 3: {
        // The text up to the first NUL is the caller's ssh options, the rest the launcher agent.
        const std::string user = text.substr(0, text.find('\0'));
        const std::string agent = user.size() < text.size() ? text.substr(user.size() + 1) : "";
        int seconds = 1 + data[1];
        try {
          seconds = suite::connect_timeout(user.c_str());
          if (seconds < 1 || seconds > 86400) std::abort();
        } catch (const suite::exit_error&) {
        }
        const std::string args = suite::rsh_arguments(user.c_str(), agent.c_str(), seconds);
        const std::string ours = "-o ConnectTimeout=" + std::to_string(seconds) + " -o BatchMode=yes";
        if (!args.empty() && (args.size() < ours.size() || args.compare(args.size() - ours.size(), ours.size(), ours) != 0))
          std::abort();
        break;
      }
      case 4: {
        std::string host;
        bool timed_out = false;
        for (size_t at = 0; at <= text.size();) {
          const size_t end = std::min(text.find('\n', at), text.size());
          const std::string line = text.substr(at, end - at);
          if (suite::unreachable_host(line, host, timed_out) &&
              (host.empty() || host.find_first_of(" \t") != std::string::npos || line.find(host) == std::string::npos))
            std::abort();
          std::string reason;
          const int detail = suite::job_failure_line(line, reason);
          if (detail < 0 || detail > 2 || (detail != 0 && reason.empty())) std::abort();
          at = end + 1;
        }
        break;
      }
      default: {
        suite::answers a("fuzz", text);
        suite::stem_job job("fuzz", a, false, true);
        const int configurations = 1 + data[1] * 7, ranks = 1 + data[2] * 16 + data[3];
        const int rows = job.rows();
        std::vector<unsigned char> seen(static_cast<size_t>(configurations) * rows, 0);
        for (int rank = 0; rank < ranks; rank++) {
          const auto pieces = suite::pieces_of_rank(configurations, rows, rank, ranks);
          if (rank == 0 && pieces.empty()) std::abort();
          for (const suite::stem_piece& p : pieces) {
            if (p.row0 < 0 || p.row1 > rows || p.row0 >= p.row1) std::abort();
            for (int r = p.row0; r < p.row1; r++)
              if (seen[static_cast<size_t>(p.configuration) * rows + r]++ != 0) std::abort();
          }
        }
        for (unsigned char s : seen)
          if (s != 1) std::abort();
        break;
      }
    }
  } catch (const suite::exit_error&) {
  }
  return 0;
}
