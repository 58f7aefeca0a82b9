// SPDX-License-Identifier: GPL-3.0-or-later
// What the remote script needs to start an MPI job: the process count of MARVITEL_MPI_RANKS, the
// lookup of mpirun on PATH, and mpirun's argument vector (no shell is involved).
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
};

// The whole count of a process-count text (1 to 100000); 0 for a null or empty text; exit 1
// naming `variable` otherwise.
int process_count(const char* text, const char* variable);

// The first executable regular file `program` in the folders of a PATH list; "" when none.
// Empty entries (which would mean the working folder) are skipped.
std::string find_on_path(const char* path_list, const std::string& program);

// mpirun's arguments for the job. On one machine: any number of ranks on its cores
// (--oversubscribe) and shared memory only; on the hosts of a host file: that file. Always: no
// binding to cores (a rank may run threads) and no kernel cross-process copy (refused in many
// containers).
std::vector<std::string> mpirun_arguments(const mpi_job& job);

}  // namespace suite
