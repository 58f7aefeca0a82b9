// SPDX-License-Identifier: GPL-3.0-or-later
// The remote script and its MPI worker: the share of each rank, mpirun's arguments, the thermal
// average over 1, 2 and 3 ranks against the driver, a failing rank, and the one-process run
// without mpirun.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/os/process.h"
#include "suite/common/answers.h"
#include "suite/common/mpi_launch.h"
#include "suite/common/stem_job.h"
#include "../support/file_text.h"
#include "../support/paths.h"

namespace fs = std::filesystem;

namespace {

void put(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// Runs a built program of the suite with its arguments, standard output and error into files;
// the exit status.
int run(const std::string& program, const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 2);
  close(file);
  const int status = os::run_program(testpaths::suite(program), args, "/dev/null", "stdout.txt");
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return status;
}

// Open MPI as root in a container, on a machine with fewer cores than ranks.
void allow_mpi() {
  setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
  setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
  unsetenv("MARVITEL_MPI_HOSTFILE");
}

// Si [001]: two half-cell slices of 2.715 A, each holding four atoms of the diamond structure,
// 64 x 64 potentials with thermal displacements at 300 K; a 4 x 3 image scan of 3 x 2 slices,
// two rings over 30-60 mrad, records every 2.715 A.
void silicon() {
  put("cella1.dat", "5.43 5.43 2.715\n0\n14\n1 0 0 0.08\n1 0.5 0.5 0.08\n1 0.25 0.25 0.08\n1 0.75 0.75 0.08\n\n\n");
  put("cella2.dat", "5.43 5.43 2.715\n0\n14\n1 0 0.5 0.08\n1 0.5 0 0.08\n1 0.25 0.75 0.08\n1 0.75 0.25 0.08\n\n\n");
  for (int k : {1, 2}) {
    const std::string n = std::to_string(k);
    put(("pot" + n + "t.sc").c_str(), "cella" + n + ".dat\npot" + n + "t.tif\n64 64\n1 1 1\ny\n300.00\n");
  }
  put("stem_th", "3[2]\npot1t.tif\npot2t.tif\n200.0 0.000 0.0 0.00 20.00\n0.00 0.00\n0.00 0.00\n64 64\n"
                 "0.000 0.000\nn\n2.715\n-2\n30.000000 60.000000\ndetected.tif\n0 5.43 0 5.43 4 3\n\n\n");
}

// The largest difference between two images of one size, against the largest value of the first.
void expect_equal_images(const immagini& reference, const immagini& got, const std::string& label) {
  ASSERT_EQ(got.nx, reference.nx) << label;
  ASSERT_EQ(got.ny, reference.ny) << label;
  double largest = 0, diff = 0;
  for (int i = 0; i < reference.nx; i++)
    for (int j = 0; j < reference.ny; j++) {
      largest = std::max(largest, std::fabs(double(reference.re[i][j])));
      diff = std::max(diff, std::fabs(double(reference.re[i][j]) - got.re[i][j]));
    }
  EXPECT_GT(largest, 1e-3) << label;  // a dark-field signal, not an empty image
  EXPECT_LE(diff, 1e-6 * largest) << label;
  EXPECT_FLOAT_EQ(got.params[33], reference.params[33]) << label;
  EXPECT_FLOAT_EQ(got.params[29], reference.params[29]) << label;
}

}  // namespace

TEST(RemoteScriptShares, EveryUnitOnceRankZeroBusyWholeConfigurationsFirst) {
  struct Case {
    int configurations, rows, ranks;
  };
  const Case cases[] = {{4, 3, 1}, {4, 3, 2}, {4, 3, 3}, {2, 4, 3}, {8, 32, 4}, {1, 2, 3}, {5, 7, 4}, {3, 1, 8}};
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.configurations) + " x " + std::to_string(c.rows) + " on " +
                              std::to_string(c.ranks);
    std::vector<int> seen(static_cast<size_t>(c.configurations * c.rows), 0);
    for (int rank = 0; rank < c.ranks; rank++) {
      const auto pieces = suite::pieces_of_rank(c.configurations, c.rows, rank, c.ranks);
      if (rank == 0) {
        EXPECT_FALSE(pieces.empty()) << label;
      }
      std::set<int> configurations;
      for (const suite::stem_piece& p : pieces) {
        ASSERT_LT(p.row0, p.row1) << label;  // no piece without rows: no potential built in vain
        ASSERT_GE(p.row0, 0) << label;
        ASSERT_LE(p.row1, c.rows) << label;
        EXPECT_TRUE(configurations.insert(p.configuration).second) << label;  // one piece per configuration
        for (int r = p.row0; r < p.row1; r++) seen[static_cast<size_t>(p.configuration * c.rows + r)]++;
      }
      // Ranks that divide the configurations run whole ones, as many each.
      if (c.configurations % c.ranks == 0) {
        EXPECT_EQ(static_cast<int>(pieces.size()), c.configurations / c.ranks) << label;
        for (const suite::stem_piece& p : pieces) EXPECT_EQ(p.row1 - p.row0, c.rows) << label;
      }
    }
    for (size_t u = 0; u < seen.size(); u++) EXPECT_EQ(seen[u], 1) << label << " unit " << u;
  }
}

TEST(RemoteScriptLaunch, MpirunArgumentsForOneMachineAndForAHostFile) {
  suite::mpi_job job;
  job.folder = "/shared/run";
  job.worker = "/opt/suite/stemworker";
  job.configurations = 8;
  job.ranks = 3;
  job.forwarded = {"DOZERU"};
  using args = std::vector<std::string>;
  EXPECT_EQ(suite::mpirun_arguments(job),
            (args{"--bind-to", "none", "--mca", "btl_vader_single_copy_mechanism", "none", "--wdir", "/shared/run",
                  "--oversubscribe", "--mca", "btl", "self,vader", "-x", "DOZERU", "-np", "3",
                  "/opt/suite/stemworker", "8"}));
  // A host file: its hosts and transports, and its slots when no count is given.
  job.hostfile = "hosts.txt";
  job.ranks = 0;
  job.forwarded.clear();
  EXPECT_EQ(suite::mpirun_arguments(job),
            (args{"--bind-to", "none", "--mca", "btl_vader_single_copy_mechanism", "none", "--wdir", "/shared/run",
                  "--hostfile", "hosts.txt", "/opt/suite/stemworker", "8"}));

  // Process counts: unset is 0; anything but a whole count from 1 is refused.
  EXPECT_EQ(suite::process_count(nullptr, "R"), 0);
  EXPECT_EQ(suite::process_count("", "R"), 0);
  EXPECT_EQ(suite::process_count("12", "R"), 12);
  for (const char* bad : {"0", "-2", "2.5", "two", "3 4", "1e9"})
    EXPECT_THROW(suite::process_count(bad, "R"), suite::exit_error) << bad;

  // mpirun on PATH: the first executable one, empty entries skipped.
  fs::create_directories("a");
  fs::create_directories("b");
  put("a/mpirun", "not executable");
  put("b/mpirun", "#!/bin/sh\n");
  fs::permissions("b/mpirun", fs::perms::owner_all);
  const std::string a = (fs::current_path() / "a").string(), b = (fs::current_path() / "b").string();
  EXPECT_EQ(suite::find_on_path((":" + a + "::" + b).c_str(), "mpirun"), b + "/mpirun");
  EXPECT_EQ(suite::find_on_path(a.c_str(), "mpirun"), "");
  EXPECT_EQ(suite::find_on_path(nullptr, "mpirun"), "");
}

// Configurations and ranks: one rank, whole configurations per rank, configurations cut in rows
// between two ranks (4 on 3), and fewer configurations than ranks (2 on 3).
class RemoteScriptRanks : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(RemoteScriptRanks, GiveTheDriversAverage) {
  if (!fs::exists(testpaths::suite("stemworker"))) GTEST_SKIP() << "built without MPI";
  const auto [configurations, ranks] = GetParam();
  silicon();
  allow_mpi();
  setenv("MARVITEL_SUITE_SEED", "7", 1);
  const std::string n = std::to_string(configurations);
  ASSERT_EQ(run("driver", {n}), 0) << testfiles::slurp("stderr.txt");
  immagini driver;
  ASSERT_EQ(driver.read_t32("config.tif"), 0);

  setenv("MARVITEL_MPI_RANKS", std::to_string(ranks).c_str(), 1);
  const int status = run("remotescript", {n});
  unsetenv("MARVITEL_MPI_RANKS");
  unsetenv("MARVITEL_SUITE_SEED");
  ASSERT_EQ(status, 0) << testfiles::slurp("stderr.txt");
  const std::string console = testfiles::slurp("stdout.txt");
  EXPECT_NE(console.find(n + " configurations on " + std::to_string(ranks) + " ranks on this machine"),
            std::string::npos) << console;
  // Rank 0 reports every configuration once, counting them as they complete.
  for (int k = 1; k <= configurations; k++)
    EXPECT_NE(console.find("configuration " + std::to_string(k) + " of " + n + " done"), std::string::npos) << console;
  EXPECT_EQ(console.find("configuration " + std::to_string(configurations + 1) + " of"), std::string::npos);
  immagini remote;
  ASSERT_EQ(remote.read_t32("detected.tif"), 0);
  expect_equal_images(driver, remote, n + " on " + std::to_string(ranks));
  EXPECT_TRUE(fs::exists("detected.cub"));
  EXPECT_FALSE(fs::exists("detected.tif.part"));
}

INSTANTIATE_TEST_SUITE_P(OnThisMachine, RemoteScriptRanks,
                         testing::Values(std::pair{4, 1}, std::pair{4, 2}, std::pair{4, 3}, std::pair{2, 3}));

TEST(RemoteScript, AFailingRankEndsTheJobWithItsReasonAndNoResult) {
  silicon();
  allow_mpi();
  setenv("MARVITEL_MPI_RANKS", "2", 1);
  struct Case {
    const char* missing;
    int status;
    const char* reason;
  };
  // The crystal-data file is first needed by the ranks; the ".sc" file already by the script.
  const Case cases[] = {{"cella2.dat", 2, "crystal-data file cella2.dat missing"},
                        {"pot2t.sc", 2, "answer file pot2t.sc of pot2t.tif missing"}};
  for (const Case& c : cases) {
    silicon();
    fs::remove(c.missing);
    put("detected.tif", "stale");
    EXPECT_EQ(run("remotescript", {"4"}), c.status) << c.missing;
    EXPECT_NE(testfiles::slurp("stderr.txt").find(c.reason), std::string::npos) << testfiles::slurp("stderr.txt");
    EXPECT_FALSE(fs::exists("detected.tif")) << c.missing;
    EXPECT_FALSE(fs::exists("detected.cub")) << c.missing;
  }
  // A count that is not one, and ranks that are not a count: refused before any run.
  silicon();
  EXPECT_EQ(run("remotescript", {"0"}), 1);
  setenv("MARVITEL_MPI_RANKS", "two", 1);
  EXPECT_EQ(run("remotescript", {"2"}), 1);
  EXPECT_NE(testfiles::slurp("stderr.txt").find("MARVITEL_MPI_RANKS"), std::string::npos);
  unsetenv("MARVITEL_MPI_RANKS");
}

TEST(RemoteScript, WithoutMpirunTheWorkRunsInOneProcess) {
  silicon();
  setenv("MARVITEL_SUITE_SEED", "7", 1);
  ASSERT_EQ(run("driver", {"2"}), 0);
  immagini driver;
  ASSERT_EQ(driver.read_t32("config.tif"), 0);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", fs::current_path().c_str(), 1);  // a folder without mpirun
  const int status = run("remotescript", {"2"});
  setenv("PATH", path.c_str(), 1);
  unsetenv("MARVITEL_SUITE_SEED");
  ASSERT_EQ(status, 0) << testfiles::slurp("stderr.txt");
  EXPECT_NE(testfiles::slurp("stdout.txt").find("remotescript: no mpirun on the PATH, running the 2 configurations in this process"),
            std::string::npos);
  immagini remote;
  ASSERT_EQ(remote.read_t32("detected.tif"), 0);
  expect_equal_images(driver, remote, "one process");
}
