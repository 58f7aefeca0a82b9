// SPDX-License-Identifier: GPL-3.0-or-later
// stemworker N [IMAGE CUBE]: the driver's thermal average over N configurations as one MPI job,
// started by the remote script through mpirun. Every rank reads "stem_th" and the entries'
// "potKt.sc" and crystal-data files from the working folder (shared by the hosts), runs its share
// of the configurations x rows (pieces_of_rank), and sends its ring sums to rank 0, which divides
// them by N and writes the image IMAGE and the cube CUBE (default "detected.tif" and
// "detected.cub") as the driver writes "config.tif" and "config.cub"; a line scan's text goes to
// IMAGE too when it is given. The remote script passes temporary names and publishes the files
// once the whole job has ended well. Rank 0 draws the run seed and hands it to the others, so
// configuration c has the driver's displacements of configuration c.
//
// A rank that fails prints its reason on standard error and ends the whole job with the suite's
// exit status (MPI_Abort); nothing is written then.
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "suite/common/answers.h"
#include "suite/common/tem_answers.h"
#include "suite/common/stem_job.h"

// Sanitizer builds check this program for memory errors but not for leaks: Open MPI keeps what its
// initialisation and its plug-ins allocate until the process ends, and the plug-ins are unloaded by
// then, so those blocks cannot be told apart from ours. The job's own code is checked for leaks in
// the tests that run it in process.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kProgressTag = 1;
int rank = 0, ranks = 1;

// Waits for a request without spinning: Open MPI's blocking calls poll a core at full speed, which
// a rank that is done early would take from the ranks still working on the same machine.
void wait_idle(MPI_Request& request) {
  for (int done = 0;;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Rank 0's count of the rows done per configuration, and the progress lines as configurations
// complete.
struct progress {
  int configurations, rows;
  std::vector<int> done;
  int complete = 0;
  long long units = 0;

  progress(int n, int r) : configurations(n), rows(r), done(static_cast<size_t>(n), 0) {}

  void add(int c, int count) {
    units += count;
    if (c < 0 || c >= configurations) return;
    done[static_cast<size_t>(c)] += count;
    if (done[static_cast<size_t>(c)] == rows) {
      complete++;
      if (configurations > 1) {
        std::printf("stemworker: configuration %d of %d done\n", complete, configurations);
        std::fflush(stdout);
      }
    }
  }
  // Takes the reports that have arrived, or (wait) every report still due.
  void receive(bool wait) {
    const long long all = static_cast<long long>(configurations) * rows;
    while (units < all) {
      int flag = 0;
      MPI_Iprobe(MPI_ANY_SOURCE, kProgressTag, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
      if (!flag) {
        if (!wait) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      int report[2];
      MPI_Recv(report, 2, MPI_INT, MPI_ANY_SOURCE, kProgressTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      add(report[0], report[1]);
    }
  }
};

int body(int argc, char** argv) {
  const int configurations = suite::count_argument(argc, argv, "the number of thermal configurations");
  const std::string image = argc > 2 ? argv[2] : "", cube = argc > 3 ? argv[3] : "";
  if ((argc > 2 && image.empty()) || (argc > 3 && cube.empty()) || argc > 4)
    suite::fail(suite::bad_answer, "expected the count and at most an image and a cube name as arguments");
  int threads = 1;
  threads = suite::thread_count(threads);

  std::string text;
  if (!suite::read_whole_file("stem_th", text))
    suite::fail(suite::bad_input, "answer file stem_th missing in the current folder");
  suite::answers a("stemworker (stem_th)", text);
  suite::stem_job job("stemworker", a, true, true);

  unsigned seed = rank == 0 ? suite::run_seed() : 0;
  MPI_Bcast(&seed, 1, MPI_UNSIGNED, 0, MPI_COMM_WORLD);
  job.set_seed(seed);

  // The pieces of this rank; rank 0 follows everybody's rows between its own.
  const int rows = job.rows();
  progress follow(configurations, rows);
  suite::scan_sums sums;
  for (const suite::stem_piece& piece : suite::pieces_of_rank(configurations, rows, rank, ranks)) {
    if (rank == 0) {
      job.run(piece.configuration, piece.row0, piece.row1, sums, threads, [&](int) { follow.receive(false); });
      follow.add(piece.configuration, piece.row1 - piece.row0);
    } else {
      job.run(piece.configuration, piece.row0, piece.row1, sums, threads);
      int report[2] = {piece.configuration, piece.row1 - piece.row0};
      MPI_Send(report, 2, MPI_INT, 0, kProgressTag, MPI_COMM_WORLD);
    }
  }
  if (rank == 0) follow.receive(true);

  // Sum on rank 0. Rank 0 always has run a piece, so it knows the record count; a rank without
  // work adds zeros.
  unsigned long long records = job.record_count();
  MPI_Request request;
  MPI_Ibcast(&records, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD, &request);
  wait_idle(request);
  const size_t P = static_cast<size_t>(job.positions()), R = static_cast<size_t>(records), D = job.ring_count();
  std::vector<double> flat(P * R * D, 0.0);
  if (!sums.empty())
    for (size_t p = 0; p < P; p++)
      for (size_t k = 0; k < R; k++)
        for (size_t d = 0; d < D; d++) flat[(p * R + k) * D + d] = sums[p][k][d];
  constexpr size_t kChunk = size_t{1} << 24;
  for (size_t at = 0; at < flat.size(); at += kChunk) {
    const int count = static_cast<int>(std::min(kChunk, flat.size() - at));
    if (rank == 0)
      MPI_Ireduce(MPI_IN_PLACE, flat.data() + at, count, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD, &request);
    else
      MPI_Ireduce(flat.data() + at, nullptr, count, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD, &request);
    wait_idle(request);
  }
  if (rank != 0) return 0;
  sums.assign(P, std::vector<std::vector<double>>(R, std::vector<double>(D, 0.0)));
  for (size_t p = 0; p < P; p++)
    for (size_t k = 0; k < R; k++)
      for (size_t d = 0; d < D; d++) sums[p][k][d] = flat[(p * R + k) * D + d];
  job.write_results(sums, configurations, image.empty() ? "detected.tif" : image, cube.empty() ? "detected.cub" : cube,
                    image);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  const std::string name = "stemworker (rank " + std::to_string(rank) + " of " + std::to_string(ranks) + ")";
  const int status = suite::run_main(name, body, argc, argv);
  std::fflush(stdout);
  if (status != 0) {
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, status);
  }
  MPI_Finalize();
  return 0;
}
