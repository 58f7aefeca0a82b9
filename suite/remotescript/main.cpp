// SPDX-License-Identifier: GPL-3.0-or-later
// remotescript N: the remote script of the STEM_2 thermal runs. It does the driver's work (the
// average over N configurations of "stem_th") as one MPI job and leaves "detected.tif" (and
// "detected.cub") in the working folder:
//   - removes a stale "detected.tif" and "detected.cub", then checks N and "stem_th" (with the
//     entries' "potKt.sc") as the driver does;
//   - starts mpirun (no shell) with the worker "stemworker" of this program's folder on the hosts
//     of the file named by MARVITEL_MPI_HOSTFILE (unset: this machine only), with
//     MARVITEL_MPI_RANKS processes (unset: the host file's slots, or the cores of this machine);
//     the working folder must be the same path on every host (a shared file system);
//   - without mpirun (or without the worker) runs the same work in this process and says so.
// mpirun is looked up on PATH only: that is where an Open MPI of the system or of a cluster's
// module sets it, and its remote daemons are found the same way; it is the one program this
// script looks up on PATH.
// Exit statuses are the suite's (1 bad answers or N, 2 a missing or inconsistent input file, 4 no
// result); on any failure no "detected.tif" is left.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/process.h"
#include "suite/common/answers.h"
#include "suite/common/mpi_launch.h"
#include "suite/common/stem_job.h"

namespace fs = std::filesystem;

namespace {

const char* const kResults[] = {"detected.tif", "detected.cub", "detected.tif.part", "detected.cub.part"};

void remove_results() {
  std::error_code ec;
  for (const char* name : kResults) fs::remove(name, ec);
}

// The worker beside this program.
std::string find_worker() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  const fs::path worker = self.parent_path() / "stemworker";
  if (!fs::is_regular_file(worker, ec) || ::access(worker.c_str(), X_OK) != 0) return "";
  return worker.string();
}

// The driver's loop in this process.
int run_here(suite::stem_job& job, int configurations) {
  int threads = 1;
  if (const char* t = std::getenv("MARVITEL_SUITE_THREADS"); t != nullptr && std::atoi(t) > 0)
    threads = std::min(std::atoi(t), 256);
  job.set_seed(suite::run_seed());
  const suite::scan_sums sums = job.run_all(configurations, threads);
  job.write_results(sums, configurations, "detected.tif", "detected.cub");
  return 0;
}

int body(int argc, char** argv) {
  remove_results();  // whatever happens next, no stale result is left to be read
  const int configurations = suite::count_argument(argc, argv, "the number of thermal configurations");
  std::string text;
  if (!suite::read_whole_file("stem_th", text))
    suite::fail(suite::bad_input, "answer file stem_th missing in the current folder");
  suite::answers a("remotescript (stem_th)", text);
  suite::stem_job job("remotescript", a, true, true);

  const int asked = suite::process_count(std::getenv("MARVITEL_MPI_RANKS"), "MARVITEL_MPI_RANKS");
  const char* hostfile = std::getenv("MARVITEL_MPI_HOSTFILE");
  const bool hosts = hostfile != nullptr && *hostfile != '\0';
  if (hosts && !fs::is_regular_file(hostfile)) suite::fail(suite::bad_input, std::string("host file ") + hostfile + " missing");

  const std::string mpirun = suite::find_on_path(std::getenv("PATH"), "mpirun"), worker = find_worker();
  if (mpirun.empty() || worker.empty()) {
    std::printf("remotescript: %s, running the %d configurations in this process\n",
                mpirun.empty() ? "no mpirun on the PATH" : "no MPI worker (stemworker) beside this program", configurations);
    return run_here(job, configurations);
  }

  // Ranks beyond the configurations x rows would have nothing to do.
  const long long units = static_cast<long long>(configurations) * job.rows();
  int ranks = asked;
  if (ranks == 0 && !hosts) ranks = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (ranks > units) ranks = static_cast<int>(units);

  std::error_code ec;
  const std::string folder = fs::current_path(ec).string();
  if (ec) suite::fail(suite::bad_input, "the working folder cannot be named");
  suite::mpi_job mpi;
  if (hosts) mpi.hostfile = hostfile;
  mpi.ranks = ranks;
  mpi.folder = folder;
  mpi.worker = worker;
  mpi.configurations = configurations;
  for (const char* variable : {"DOZERU", "MARVITEL_SUITE_THREADS", "MARVITEL_SUITE_SEED"})
    if (std::getenv(variable) != nullptr) mpi.forwarded.push_back(variable);

  const std::string where = hosts ? std::string("the hosts of ") + hostfile : "this machine";
  const std::string count = ranks > 0 ? std::to_string(ranks) : "the host file's";
  std::printf("remotescript: %d configurations on %s ranks on %s\n", configurations, count.c_str(), where.c_str());
  const int status = os::run_program(mpirun, suite::mpirun_arguments(mpi), "/dev/null");
  std::fflush(stdout);
  if (status != 0) {
    remove_results();
    // The worker's statuses for files and results pass through. The answers were checked here, so
    // a 1 is mpirun's own failure (no hosts, refused to start), as is any other status or a rank
    // killed: a result not written.
    const int code = status >= suite::bad_input && status <= suite::not_written ? status : suite::not_written;
    suite::fail(code, "the MPI job failed (mpirun exit status " + std::to_string(status) + ")");
  }
  const std::string result = job.request().line_scan ? job.request().output : "detected.tif";
  if (!fs::is_regular_file(result)) suite::fail(suite::not_written, "the MPI job wrote no " + result);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return suite::run_main("remotescript", body, argc, argv); }
