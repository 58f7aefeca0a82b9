// SPDX-License-Identifier: GPL-3.0-or-later
// What the remote script needs to start an MPI job: the process count of MARVITEL_MPI_RANKS, the
// ssh connect timeout of MARVITEL_MPI_CONNECT_TIMEOUT, the lookup of mpirun on PATH, mpirun's
// argument vector (no shell is involved), and the reading of ssh's lines about a host it could
// not reach.
#pragma once

#include <string>
#include <vector>

namespace suite {

struct mpi_job {
  std::string hostfile;  // empty: this machine only
  int ranks = 0;         // 0: one per slot of the host file
  std::string folder;    // working folder of every rank (the same path on every host)
  std::string worker;    // absolute path of the worker program
  int configurations = 1;
  std::vector<std::string> forwarded;  // environment variables handed to every rank
  std::string rsh_args;                // the launcher's ssh options (host files only; empty: none)
  std::vector<std::string> outputs;    // the worker's arguments after the count (result names)
};

// The whole count of a process-count text (1 to 100000); 0 for a null or empty text; exit 1
// naming `variable` otherwise.
int process_count(const char* text, const char* variable);

// Seconds of MARVITEL_MPI_CONNECT_TIMEOUT: 30 for a null or empty text, else a whole number from 1
// to 86400; exit 1 otherwise.
int connect_timeout(const char* text);

// The variables of this environment that the worker reads (suite folder, seed, threads, FFT
// planner, settings folder), for mpirun to set on every host.
std::vector<std::string> worker_variables();

// The launcher's ssh options: `user_args` (the caller's OMPI_MCA_plm_rsh_args, may be null) then
// a connect timeout and batch mode, so a dead host or a password prompt cannot hold the start-up;
// ssh keeps the first value of an option, so the caller's own choices win. "" when the launcher
// agent (`agent`, OMPI_MCA_plm_rsh_agent, may be null) is set to a program other than ssh, which
// would not take these options.
std::string rsh_arguments(const char* user_args, const char* agent, int timeout);

// The first executable regular file `program` in the folders of a PATH list; "" when none.
// Empty entries (which would mean the working folder) are skipped.
std::string find_on_path(const char* path_list, const std::string& program);

// mpirun's arguments for the job. On one machine: any number of ranks on its cores
// (--oversubscribe), shared memory only, and the local launcher whatever allocation of a batch
// scheduler (Slurm, Grid Engine, ...) or default host file the environment names; on the hosts of
// a host file: that file and the ssh options, the rest left to the user's Open MPI settings. Always: no binding to cores (a rank may run threads) and no kernel cross-process copy
// (refused in many containers).
std::vector<std::string> mpirun_arguments(const mpi_job& job);

// A line of ssh's on standard error saying that it could not reach a host: "ssh: connect to host
// H port P: REASON", "Connection to H port P timed out" (no answer at the banner exchange) or
// "ssh: Could not resolve hostname H: REASON". Sets host and whether the host did not answer in
// time; false for any other line.
bool unreachable_host(const std::string& line, std::string& host, bool& timed_out);

// A line of mpirun's on standard error saying that the job has ended in failure: 2 for one naming
// the process ("mpirun noticed that process rank R ... exited on signal S (NAME).", "MPI_ABORT was
// invoked on rank R ..."), 1 for a summary ("Primary job  terminated normally, but N process
// returned", "mpirun detected that one or more processes exited with non-zero status..."), with
// what it says in short in `reason`; 0 for any other line.
int job_failure_line(const std::string& line, std::string& reason);

}  // namespace suite
