// SPDX-License-Identifier: GPL-3.0-or-later
// The remote script and its MPI worker: the share of each rank, mpirun's arguments, the thermal
// average over 1, 2 and 3 ranks against the driver, a failing rank, the one-process run without
// mpirun, and the ends of a job: a signal to the script, a killed mpirun or rank, a host that
// never answers, a folder that cannot be written or an old result that cannot be removed, a result
// that cannot be put in place, a batch scheduler's allocation around a job without a host file.
// The processes of a job are found in the process table by their working folder, each test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>
#include <linux/fs.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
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

// Open MPI as root in a container, on a machine with fewer cores than ranks; this machine only.
void allow_mpi() {
  setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
  setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
  for (const char* v : {"MARVITEL_MPI_HOSTFILE", "MARVITEL_MPI_CONNECT_TIMEOUT", "OMPI_MCA_plm_rsh_args", "OMPI_MCA_plm_rsh_agent"})
    unsetenv(v);
}

// Si [001]: two half-cell slices of 2.715 A, each holding four atoms of the diamond structure,
// potentials of `samples` x `samples` with thermal displacements at 300 K; an nx x ny image scan
// (default 4 x 3) of 3 x 2 slices, two rings over 30-60 mrad, records every 2.715 A; or (line) a
// line scan of nx points with detectors of 30-60 and 60-90 mrad into "detected_line.dat".
void silicon(int samples = 64, int nx = 4, int ny = 3, bool line = false) {
  put("cella1.dat", "5.43 5.43 2.715\n0\n14\n1 0 0 0.08\n1 0.5 0.5 0.08\n1 0.25 0.25 0.08\n1 0.75 0.75 0.08\n\n\n");
  put("cella2.dat", "5.43 5.43 2.715\n0\n14\n1 0 0.5 0.08\n1 0.5 0 0.08\n1 0.25 0.75 0.08\n1 0.75 0.25 0.08\n\n\n");
  const std::string size = std::to_string(samples) + " " + std::to_string(samples);
  for (int k : {1, 2}) {
    const std::string n = std::to_string(k);
    put(("pot" + n + "t.sc").c_str(), "cella" + n + ".dat\npot" + n + "t.tif\n" + size + "\n1 1 1\ny\n300.00\n");
  }
  const std::string scan = line ? "y\n2\ndetected_line.dat\n30 60\n60 90\n0 5.43 0 5.43 " + std::to_string(nx)
                                : "n\n2.715\n-2\n30.000000 60.000000\ndetected.tif\n0 5.43 0 5.43 " + std::to_string(nx) +
                                      " " + std::to_string(ny);
  put("stem_th", "3[2]\npot1t.tif\npot2t.tif\n200.0 0.000 0.0 0.00 20.00\n0.00 0.00\n0.00 0.00\n" + size +
                     "\n0.000 0.000\n" + scan + "\n\n\n");
}

// A job of a few seconds on two ranks: 4 configurations of a 32 x 32 scan on 128 x 128 samples
// (half as many for a short one), 1 to 3 s of the ranks' work on an idle machine.
constexpr int kLongSamples = 128, kLongScan = 32;

// Starts a suite program in `folder` (standard output and error into "stdout.txt" and
// "stderr.txt" of the test's own folder), with the stop signals at their defaults whatever this
// test was started with; `dropped`: capabilities the program loses (as root: the power to write
// where the permission bits forbid it, to remove another user's file from a sticky folder). The
// process id; a child that could not drop them exits 99.
pid_t start(const std::string& program, const std::vector<std::string>& args, const fs::path& folder,
            const std::vector<int>& dropped = {}) {
  const std::string path = testpaths::suite(program), out = (fs::current_path() / "stdout.txt").string(),
                    err = (fs::current_path() / "stderr.txt").string();
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
              e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || chdir(folder.c_str()) != 0) _exit(98);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
    for (int capability : dropped)
      if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) _exit(99);
    execv(path.c_str(), argv.data());
    _exit(97);
  }
  return pid;
}

// Waits up to `seconds` for pid; false (and the process killed) when it did not end in time.
bool wait_exit(pid_t pid, double seconds, int& status) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

struct process {
  pid_t pid, parent;
  std::string name;
};

// The processes working in `folder` (mpirun, its ranks, ssh), but this test itself.
std::vector<process> processes_in(const fs::path& folder) {
  std::vector<process> found;
  std::error_code ec;
  const fs::path want = fs::canonical(folder, ec);
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    std::error_code e;
    if (pid == getpid() || fs::read_symlink(entry.path() / "cwd", e) != want || e) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2 || state == 'Z') continue;
    found.push_back({pid, parent, line.substr(open + 1, close - open - 1)});
  }
  return found;
}

std::string names(const std::vector<process>& list) {
  std::string text;
  for (const process& p : list) text += p.name + " (" + std::to_string(p.pid) + ") ";
  return text;
}

// Waits up to `seconds` until `count` ranks of the job in `folder` run; false at once when the
// script `script` has ended.
bool ranks_running(const fs::path& folder, size_t count, double seconds, pid_t script) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(script), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == script)
      return false;
    const auto list = processes_in(folder);
    if (static_cast<size_t>(std::count_if(list.begin(), list.end(), [](const process& p) { return p.name == "stemworker"; })) >= count)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Watches `folder` for `seconds`: the first file named "detected..." that appears, or "".
std::string result_appearing(const fs::path& folder, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.path().filename().string().rfind("detected", 0) == 0) return entry.path().filename().string();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return "";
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
  job.outputs = {"detected.tif.job7", "detected.cub.job7"};
  job.rsh_args = "-o ConnectTimeout=30 -o BatchMode=yes";
  using args = std::vector<std::string>;
  // One machine: no ssh, so no ssh options; the local launcher whatever allocation is around.
  EXPECT_EQ(suite::mpirun_arguments(job),
            (args{"--bind-to", "none", "--mca", "btl_vader_single_copy_mechanism", "none", "--wdir", "/shared/run",
                  "--oversubscribe", "--mca", "btl", "self,vader", "--mca", "plm", "isolated", "--mca", "ras",
                  "^slurm,gridengine,tm,lsf,alps", "--mca", "orte_default_hostfile", "none", "-x", "DOZERU", "-np", "3",
                  "/opt/suite/stemworker", "8", "detected.tif.job7", "detected.cub.job7"}));
  // A host file: its hosts, the ssh options, and its slots when no count is given; the launcher
  // and the host lists are the user's Open MPI settings.
  job.hostfile = "hosts.txt";
  job.ranks = 0;
  job.forwarded.clear();
  job.outputs.clear();
  EXPECT_EQ(suite::mpirun_arguments(job),
            (args{"--bind-to", "none", "--mca", "btl_vader_single_copy_mechanism", "none", "--wdir", "/shared/run",
                  "--hostfile", "hosts.txt", "--mca", "plm_rsh_args", "-o ConnectTimeout=30 -o BatchMode=yes",
                  "/opt/suite/stemworker", "8"}));

  // The ssh options: the caller's first (ssh keeps the first value of an option), none for a
  // launcher agent that is not ssh.
  EXPECT_EQ(suite::rsh_arguments(nullptr, nullptr, 30), "-o ConnectTimeout=30 -o BatchMode=yes");
  EXPECT_EQ(suite::rsh_arguments("-p 2222", "ssh : rsh", 5), "-p 2222 -o ConnectTimeout=5 -o BatchMode=yes");
  EXPECT_EQ(suite::rsh_arguments("", "/usr/local/bin/ssh -q", 5), "-o ConnectTimeout=5 -o BatchMode=yes");
  EXPECT_EQ(suite::rsh_arguments("-x", "rsh", 5), "");
  EXPECT_EQ(suite::rsh_arguments(nullptr, "qrsh -inherit", 5), "");
  EXPECT_EQ(suite::connect_timeout(nullptr), 30);
  EXPECT_EQ(suite::connect_timeout(""), 30);
  EXPECT_EQ(suite::connect_timeout("5"), 5);
  for (const char* bad : {"0", "-1", "2.5", "soon", "1e6"})
    EXPECT_THROW(suite::connect_timeout(bad), suite::exit_error) << bad;

  // The variables the worker reads go to every rank, when set here.
  setenv("MARVITEL_FFT_PLANNER", "estimate", 1);
  setenv("MARVITEL_SUITE_SEED", "7", 1);
  const std::vector<std::string> forwarded = suite::worker_variables();
  unsetenv("MARVITEL_SUITE_SEED");
  for (const char* v : {"DOZERU", "MARVITEL_FFT_PLANNER", "MARVITEL_SUITE_SEED"})
    EXPECT_NE(std::find(forwarded.begin(), forwarded.end(), v), forwarded.end()) << v;
  const std::vector<std::string> unset = suite::worker_variables();
  EXPECT_EQ(std::find(unset.begin(), unset.end(), "MARVITEL_SUITE_SEED"), unset.end());

  // ssh's lines about a host it cannot reach, and lines that only look alike.
  struct Line {
    const char* text;
    const char* host;  // nullptr: not such a line
    bool timed_out;
  };
  const Line lines[] = {
      {"ssh: connect to host node7 port 22: Connection timed out", "node7", true},
      {"ssh: connect to host 10.1.2.3 port 22: No route to host\r", "10.1.2.3", false},
      {"Connection to 127.0.0.2 port 40111 timed out", "127.0.0.2", true},
      {"ssh: Could not resolve hostname nodex: Name or service not known", "nodex", false},
      {"Connection timed out during banner exchange", nullptr, false},
      {"Connection to node7 port 22 closed.", nullptr, false},
      {"ssh: connect to host  port 22: x", nullptr, false},
      {"stemworker (rank 1 of 2): crystal-data file cella2.dat missing", nullptr, false},
      {"", nullptr, false}};
  for (const Line& l : lines) {
    std::string host;
    bool timed_out = false;
    EXPECT_EQ(suite::unreachable_host(l.text, host, timed_out), l.host != nullptr) << l.text;
    if (l.host == nullptr) continue;
    EXPECT_EQ(host, l.host) << l.text;
    EXPECT_EQ(timed_out, l.timed_out) << l.text;
  }

  // mpirun's lines reporting the job's failure, in short (2: naming the process, 1: a summary),
  // and lines that only look alike.
  struct Report {
    const char* line;
    int detail;
    const char* reason;
  };
  const Report reports[] = {
      {"mpirun noticed that process rank 1 with PID 0 on node vm exited on signal 9 (Killed).", 2,
       "rank 1 with PID 0 on node vm exited on signal 9 (Killed)"},
      {"MPI_ABORT was invoked on rank 0 in communicator MPI_COMM_WORLD\r", 2,
       "MPI_ABORT was invoked on rank 0 in communicator MPI_COMM_WORLD"},
      {"Primary job  terminated normally, but 1 process returned", 1, "a process returned a non-zero exit code"},
      {"mpirun detected that one or more processes exited with non-zero status, thus causing", 1,
       "one or more processes exited with non-zero status"},
      {"mpirun noticed that process ", 0, ""},
      {"stemworker: configuration 1 of 4 done", 0, ""},
      {"", 0, ""}};
  for (const Report& r : reports) {
    std::string got;
    EXPECT_EQ(suite::job_failure_line(r.line, got), r.detail) << r.line;
    if (r.detail != 0) {
      EXPECT_EQ(got, r.reason) << r.line;
    }
  }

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

// Configurations and ranks: one rank, whole configurations per rank (2 and 4), configurations cut in rows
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
  // Published under their names: no temporary file is left.
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string().find(".job"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(OnThisMachine, RemoteScriptRanks,
                         testing::Values(std::pair{4, 1}, std::pair{4, 2}, std::pair{4, 3}, std::pair{2, 3},
                                         std::pair{4, 4}));

TEST(RemoteScript, AFailingRankEndsTheJobWithItsReasonAndNoResult) {
  silicon();
  allow_mpi();
  setenv("MARVITEL_MPI_RANKS", "2", 1);
  struct Case {
    const char* missing;
    int status;
    const char* reason;
    bool line, here;  // a line scan; in this process (no mpirun on the PATH)
  };
  // The crystal-data file is first needed by the ranks; the ".sc" file already by the script. A
  // line scan's old result goes as the image's does.
  const Case cases[] = {{"cella2.dat", 2, "crystal-data file cella2.dat missing", false, false},
                        {"pot2t.sc", 2, "answer file pot2t.sc of pot2t.tif missing", false, false},
                        {"cella2.dat", 2, "crystal-data file cella2.dat missing", true, false},
                        {"cella2.dat", 2, "remotescript: crystal-data file cella2.dat missing", true, true}};
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  for (const Case& c : cases) {
    const std::string label = std::string(c.missing) + (c.line ? ", line scan" : "") + (c.here ? ", in process" : "");
    silicon(64, 4, 3, c.line);
    fs::remove(c.missing);
    const std::string old = c.line ? "detected_line.dat" : "detected.tif";
    put(old.c_str(), "stale");
    put((old + ".job1").c_str(), "left by a script killed outright");
    if (c.here) setenv("PATH", fs::current_path().c_str(), 1);  // a folder without mpirun
    EXPECT_EQ(run("remotescript", {"4"}), c.status) << label;
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(testfiles::slurp("stderr.txt").find(c.reason), std::string::npos) << label << testfiles::slurp("stderr.txt");
    EXPECT_EQ(result_appearing(".", 0), "") << label;  // neither a result, an old one nor a temporary one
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

// Kills what a test's job left in its folder when the test ends, so a failing test does not leave
// processes to the next.
struct leftovers_killed {
  fs::path folder = fs::current_path();
  ~leftovers_killed() {
    for (const process& p : processes_in(folder)) kill(p.pid, SIGKILL);
  }
};

// remotescript 4 on two ranks over the long silicon job, started in folder.
pid_t start_long_job(const fs::path& folder) {
  silicon(kLongSamples, kLongScan, kLongScan);
  setenv("MARVITEL_MPI_RANKS", "2", 1);
  const pid_t script = start("remotescript", {"4"}, folder);
  unsetenv("MARVITEL_MPI_RANKS");
  return script;
}

// A signal to the script alone, as a batch scheduler or a terminal sends it, mid-run: the whole job
// ends with the script, which reports an interrupted run, and no result appears afterwards.
class RemoteScriptStop : public testing::TestWithParam<int> {};

TEST_P(RemoteScriptStop, EndsTheWholeJobAndNoResultAppears) {
  if (!fs::exists(testpaths::suite("stemworker"))) GTEST_SKIP() << "built without MPI";
  const int signal_number = GetParam();
  allow_mpi();
  leftovers_killed guard;
  const fs::path here = fs::current_path();
  const pid_t script = start_long_job(here);
  ASSERT_TRUE(ranks_running(here, 2, 30, script)) << testfiles::slurp("stderr.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(script, signal_number), 0);
  int status = 0;
  ASSERT_TRUE(wait_exit(script, 20, status)) << "the script did not end";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string name = signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
  EXPECT_NE(testfiles::slurp("stderr.txt").find("remotescript: interrupted by " + name), std::string::npos)
      << testfiles::slurp("stderr.txt");
  EXPECT_EQ(names(processes_in(here)), "");  // nothing of the job outlives the script
  EXPECT_EQ(result_appearing(here, 5), "");
  EXPECT_EQ(names(processes_in(here)), "");
}

INSTANTIATE_TEST_SUITE_P(ToTheScript, RemoteScriptStop, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP";
                         });

// mpirun killed outright at varying moments of a short job: its ranks are ended with it, and the
// result that rank 0 would write a moment later never appears.
TEST(RemoteScript, AKilledMpirunNeverLeavesAResult) {
  if (!fs::exists(testpaths::suite("stemworker"))) GTEST_SKIP() << "built without MPI";
  silicon(kLongSamples, kLongScan, kLongScan);
  allow_mpi();
  leftovers_killed guard;
  const fs::path here = fs::current_path();
  setenv("MARVITEL_MPI_RANKS", "2", 1);
  for (int round = 0; round < 10; round++) {
    const pid_t script = start("remotescript", {"2"}, here);
    ASSERT_TRUE(ranks_running(here, 2, 30, script)) << round << testfiles::slurp("stderr.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(30 * round));
    pid_t mpirun = 0;
    for (const process& p : processes_in(here))
      if (p.parent == script && (p.name == "mpirun" || p.name == "orterun")) mpirun = p.pid;
    ASSERT_GT(mpirun, 0) << round;
    ASSERT_EQ(kill(mpirun, SIGKILL), 0);
    int status = 0;
    ASSERT_TRUE(wait_exit(script, 20, status)) << round;
    ASSERT_TRUE(WIFEXITED(status)) << round;
    EXPECT_EQ(WEXITSTATUS(status), 4) << round << testfiles::slurp("stderr.txt");
    EXPECT_NE(testfiles::slurp("stderr.txt").find("mpirun ended by signal 9"), std::string::npos) << round;
    EXPECT_EQ(names(processes_in(here)), "") << round;
    EXPECT_EQ(result_appearing(here, 1.5), "") << round;
  }
  unsetenv("MARVITEL_MPI_RANKS");
}

// A host that takes the connection and never speaks (a listener on a loopback address, reached by
// ssh through the launcher's arguments): the start-up ends after the connect timeout with a line
// naming the host, and no ssh or mpirun is left waiting.
TEST(RemoteScript, AHostThatNeverAnswersEndsTheStartUpWithinTheConnectTimeout) {
  if (!fs::exists(testpaths::suite("stemworker"))) GTEST_SKIP() << "built without MPI";
  if (suite::find_on_path(std::getenv("PATH"), "ssh").empty()) GTEST_SKIP() << "no ssh";
  silicon();
  allow_mpi();
  leftovers_killed guard;
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2: loopback, not this machine's own name
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 16), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0};
  std::thread listener([&] {
    std::vector<int> silent;
    while (!stop) {
      pollfd fd{server, POLLIN, 0};
      if (poll(&fd, 1, 50) == 1) {
        const int c = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) silent.push_back(c), accepted++;
      }
    }
    for (int c : silent) close(c);
  });

  put("hosts", "127.0.0.2 slots=1\n");
  setenv("MARVITEL_MPI_HOSTFILE", (fs::current_path() / "hosts").c_str(), 1);
  setenv("MARVITEL_MPI_CONNECT_TIMEOUT", "2", 1);
  // No user configuration, the listener's port: ssh reaches nothing but the listener.
  setenv("OMPI_MCA_plm_rsh_args", ("-F /dev/null -p " + std::to_string(ntohs(address.sin_port))).c_str(), 1);
  setenv("OMPI_MCA_plm_rsh_agent", "ssh", 1);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t script = start("remotescript", {"2"}, fs::current_path());
  int status = 0;
  const bool ended = wait_exit(script, 2 + 10, status);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  allow_mpi();
  const std::vector<process> left = processes_in(fs::current_path());
  stop = true;
  listener.join();
  close(server);

  ASSERT_TRUE(ended) << "still waiting after " << seconds << " s";
  EXPECT_GE(accepted.load(), 1);  // ssh did reach the silent host
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string errors = testfiles::slurp("stderr.txt");
  EXPECT_NE(errors.find("remotescript: host 127.0.0.2 did not answer within 2 s"), std::string::npos) << errors;
  EXPECT_EQ(names(left), "");
  EXPECT_FALSE(fs::exists("detected.tif"));
}

// A working folder that cannot be written is refused before the job starts, and the old result
// that could not be removed is named as such.
TEST(RemoteScript, AFolderThatCannotBeWrittenIsRefusedBeforeTheJob) {
  allow_mpi();
  fs::create_directories("locked");
  fs::current_path("locked");
  silicon();
  put("detected.tif", "stale");
  fs::current_path("..");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const pid_t script = start("remotescript", {"2"}, "locked",
                             geteuid() == 0 ? std::vector<int>{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH} : std::vector<int>{});
  int status = 0;
  const bool ended = wait_exit(script, 60, status);
  fs::permissions("locked", fs::perms::owner_all);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot give up the power to write anywhere";
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string errors = testfiles::slurp("stderr.txt");
  EXPECT_NE(errors.find("remotescript: the working folder " + fs::canonical("locked").string() +
                        " cannot be written (Permission denied); its old detected.tif is not a result of this run"),
            std::string::npos) << errors;
  EXPECT_EQ(testfiles::slurp("stdout.txt").find("configurations on"), std::string::npos);  // no job started
  EXPECT_EQ(testfiles::slurp("locked/detected.tif"), "stale");
}

// A rank killed outright (as the kernel's out-of-memory killer does): mpirun ends the job and exits
// with 137, and the script's last line says just that; no result appears. (Open MPI's mpirun at
// times hangs in its teardown after reporting the dead rank; the script then ends it and says
// what mpirun reported, as the next test shows.)
TEST(RemoteScript, ARankKilledBySignalGivesMpirunsExitStatusAndNoResult) {
  if (!fs::exists(testpaths::suite("stemworker"))) GTEST_SKIP() << "built without MPI";
  allow_mpi();
  leftovers_killed guard;
  const fs::path here = fs::current_path();
  const pid_t script = start_long_job(here);
  ASSERT_TRUE(ranks_running(here, 2, 30, script)) << testfiles::slurp("stderr.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pid_t rank = 0;
  for (const process& p : processes_in(here))
    if (p.name == "stemworker") rank = std::max(rank, p.pid);
  ASSERT_GT(rank, 0);
  ASSERT_EQ(kill(rank, SIGKILL), 0);
  int status = 0;
  ASSERT_TRUE(wait_exit(script, 20, status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string errors = testfiles::slurp("stderr.txt");
  const std::string last = errors.substr(errors.rfind('\n', errors.size() - 2) + 1);
  if (last.find("mpirun did not exit") == std::string::npos) {
    EXPECT_EQ(last, "remotescript: the MPI job failed (mpirun exit status 137)\n") << errors;
  } else {
    EXPECT_NE(last.find("exited on signal 9 (Killed); mpirun did not exit within 5 s and was ended)\n"), std::string::npos)
        << errors;
  }
  EXPECT_EQ(names(processes_in(here)), "");
  EXPECT_EQ(result_appearing(here, 1.5), "");
}

// An mpirun that reports the job's failure and then does not exit (here a stand-in that says a rank
// was killed and sleeps) is ended after a bounded wait; the last line says what mpirun reported, and
// nothing of it is left.
TEST(RemoteScript, AnMpirunThatHangsAfterReportingAFailureIsEnded) {
  if (!fs::exists(testpaths::suite("stemworker"))) GTEST_SKIP() << "built without MPI";
  silicon();
  allow_mpi();
  leftovers_killed guard;
  const fs::path here = fs::current_path();
  fs::create_directories("bin");
  put("bin/mpirun", "#!/bin/sh\necho 'mpirun noticed that process rank 1 with PID 0 on node vm exited on signal 9 (Killed).' >&2\n"
                    "exec sleep 60\n");
  fs::permissions("bin/mpirun", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", ((here / "bin").string() + ":" + path).c_str(), 1);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t script = start("remotescript", {"2"}, here);
  setenv("PATH", path.c_str(), 1);
  int status = 0;
  ASSERT_TRUE(wait_exit(script, 20, status));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(seconds, 5);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string errors = testfiles::slurp("stderr.txt");
  EXPECT_EQ(errors.substr(errors.rfind('\n', errors.size() - 2) + 1),
            "remotescript: the MPI job failed (rank 1 with PID 0 on node vm exited on signal 9 (Killed); mpirun did not "
            "exit within 5 s and was ended)\n") << errors;
  EXPECT_EQ(names(processes_in(here)), "");
  EXPECT_EQ(result_appearing(here, 0), "");
}

// An old result that cannot be removed is refused before any work, named as not this run's: another
// user's "detected.tif" in a sticky shared folder, an immutable "detected.cub".
class RemoteScriptOldResult : public testing::TestWithParam<bool> {};

TEST_P(RemoteScriptOldResult, ThatCannotBeRemovedIsRefusedBeforeTheJob) {
  const bool sticky = GetParam();
  if (geteuid() != 0)
    GTEST_SKIP() << (sticky ? "giving the old result to another user needs root" : "setting the immutable flag needs root");
  allow_mpi();
  const fs::path folder = fs::current_path() / "shared";
  fs::create_directories(folder);
  fs::current_path(folder);
  silicon();
  const std::string old = sticky ? "detected.tif" : "detected.cub";
  put(old.c_str(), "old");
  put(sticky ? "detected.cub" : "detected.tif", "old, and removable");
  fs::current_path("..");
  // Cleared again at the end of the test, so that its folder can be removed.
  struct immutable {
    std::string path;
    ~immutable() {
      if (path.empty()) return;
      const int fd = open(path.c_str(), O_RDONLY);
      int flags = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) close(fd);
    }
  } flag;
  std::vector<int> dropped;
  if (sticky) {
    // Nobody's folder, open to all with the sticky bit, holding nobody's file: as root without the
    // power to override the sticky bit, the script can create files there but not remove that one.
    ASSERT_EQ(chown((folder / old).c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    dropped = {CAP_FOWNER};
  } else {
    const std::string path = (folder / old).string();
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    const int error = errno;
    close(fd);
    if (!set) GTEST_SKIP() << "the immutable flag cannot be set here: " << std::strerror(error);
    flag.path = path;
  }
  const pid_t script = start("remotescript", {"2"}, folder, dropped);
  int status = 0;
  ASSERT_TRUE(wait_exit(script, 60, status));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot give up the power to override the sticky bit";
  EXPECT_EQ(WEXITSTATUS(status), 4);
  EXPECT_EQ(testfiles::slurp("stderr.txt"),
            "remotescript: the old " + old + " cannot be removed (Operation not permitted); it is not a result of this run\n");
  EXPECT_EQ(testfiles::slurp("stdout.txt").find("configurations"), std::string::npos);  // no job started
  EXPECT_EQ(testfiles::slurp(folder / old), "old");
  EXPECT_FALSE(fs::exists(folder / (sticky ? "detected.cub" : "detected.tif")));  // the other one went
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemoteScriptOldResult, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "StickyFolder" : "ImmutableFile"; });

// The image cannot be put in place once the job is done (here a folder of that name appeared
// meanwhile): the cube published just before it is taken away again, so neither result is left,
// through mpirun and in this process.
TEST(RemoteScript, AnImageThatCannotBePutInPlaceTakesTheNewCubeAway) {
  allow_mpi();
  leftovers_killed guard;
  const fs::path here = fs::current_path();
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  for (const bool in_process : {false, true}) {
    if (!in_process && !fs::exists(testpaths::suite("stemworker"))) continue;
    const std::string label = in_process ? "in process" : "through mpirun";
    fs::remove_all("detected.tif");
    silicon(kLongSamples, kLongScan, kLongScan);
    setenv("MARVITEL_MPI_RANKS", "2", 1);
    if (in_process) setenv("PATH", here.c_str(), 1);
    const pid_t script = start("remotescript", {"2"}, here);
    setenv("PATH", path.c_str(), 1);
    unsetenv("MARVITEL_MPI_RANKS");
    // Once the old results are gone and the work runs.
    if (in_process) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (testfiles::slurp("stdout.txt").find("in this process") == std::string::npos &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      ASSERT_TRUE(ranks_running(here, 2, 30, script)) << testfiles::slurp("stderr.txt");
    }
    fs::create_directories("detected.tif");
    put("detected.tif/x", "");
    int status = 0;
    ASSERT_TRUE(wait_exit(script, 30, status)) << label;
    ASSERT_TRUE(WIFEXITED(status)) << label;
    EXPECT_EQ(WEXITSTATUS(status), 4) << label;
    EXPECT_NE(testfiles::slurp("stderr.txt")
                  .find("remotescript: the job's detected.tif cannot be put in place: Is a directory; its new "
                        "detected.cub was removed again"),
              std::string::npos) << label << testfiles::slurp("stderr.txt");
    EXPECT_FALSE(fs::exists("detected.cub")) << label;
    for (const auto& entry : fs::directory_iterator("."))
      EXPECT_EQ(entry.path().filename().string().find(".job"), std::string::npos) << label << entry.path();
  }
}

// Inside a batch scheduler's allocation (its variables set, as in a job script) or with a default
// host file of Open MPI's naming other machines, a job without a host file runs on this machine and
// gives the driver's average.
TEST(RemoteScript, WithoutAHostFileTheJobStaysHereInsideASchedulersAllocation) {
  if (!fs::exists(testpaths::suite("stemworker"))) GTEST_SKIP() << "built without MPI";
  silicon();
  allow_mpi();
  leftovers_killed guard;
  setenv("MARVITEL_SUITE_SEED", "7", 1);
  ASSERT_EQ(run("driver", {"2"}), 0) << testfiles::slurp("stderr.txt");
  immagini driver;
  ASSERT_EQ(driver.read_t32("config.tif"), 0);
  put("pe_hosts", "node1 2 all.q@node1 UNDEFINED\nnode2 2 all.q@node2 UNDEFINED\n");
  put("default_hosts", "node1 slots=2\nnode2 slots=2\n");
  const std::string here = fs::current_path().string();
  using variables = std::vector<std::pair<std::string, std::string>>;
  const std::pair<const char*, variables> cases[] = {
      {"Slurm",
       {{"SLURM_JOB_ID", "4242"}, {"SLURM_JOBID", "4242"}, {"SLURM_NODELIST", "node[1-2]"},
        {"SLURM_JOB_NODELIST", "node[1-2]"}, {"SLURM_TASKS_PER_NODE", "2(x2)"}, {"SLURM_NNODES", "2"}}},
      {"Grid Engine",
       {{"PE_HOSTFILE", here + "/pe_hosts"}, {"JOB_ID", "77"}, {"NSLOTS", "4"}, {"SGE_ROOT", here}, {"ARC", "lx-amd64"}}},
      {"default host file", {{"OMPI_MCA_orte_default_hostfile", here + "/default_hosts"}}}};
  setenv("MARVITEL_MPI_RANKS", "2", 1);
  for (const auto& [label, set] : cases) {
    fs::remove("detected.tif");
    for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
    const int status = run("remotescript", {"2"});
    for (const auto& [name, value] : set) unsetenv(name.c_str());
    ASSERT_EQ(status, 0) << label << testfiles::slurp("stderr.txt");
    EXPECT_NE(testfiles::slurp("stdout.txt").find("2 configurations on 2 ranks on this machine"), std::string::npos) << label;
    immagini remote;
    ASSERT_EQ(remote.read_t32("detected.tif"), 0) << label;
    expect_equal_images(driver, remote, label);
  }
  unsetenv("MARVITEL_MPI_RANKS");
  unsetenv("MARVITEL_SUITE_SEED");
}

// In this process, a stop signal at any moment of the run (during the work, the writing or the
// publishing) leaves all or nothing: exit 0 with every result complete, or exit 4 with no result,
// no old one and no temporary one; an image scan (image and cube) and a line scan.
class RemoteScriptInProcessStop : public testing::TestWithParam<bool> {};

TEST_P(RemoteScriptInProcessStop, LeavesAllOrNothing) {
  const bool line = GetParam();
  silicon(64, line ? 256 : 16, 16, line);
  const fs::path here = fs::current_path();
  const std::vector<std::string> results = line ? std::vector<std::string>{"detected_line.dat"}
                                                : std::vector<std::string>{"detected.tif", "detected.cub"};
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", here.c_str(), 1);  // no mpirun
  // Once the script runs the work (a signal before it answers them would end it by default).
  const auto working = [](pid_t script) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    siginfo_t info{};
    while (testfiles::slurp("stdout.txt").find("in this process") == std::string::npos &&
           std::chrono::steady_clock::now() < until &&
           !(waitid(P_PID, static_cast<id_t>(script), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == script))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  // The complete results, and the moments to stop at: from the start of the work to past its end.
  const auto complete = [&](const std::string& label) {
    for (const std::string& name : results) EXPECT_NE(testfiles::slurp(name), "old") << label << name;
    if (line) {
      EXPECT_NE(testfiles::slurp("detected_line.dat").find("slices thickness signal"), std::string::npos) << label;
    } else {
      immagini image;
      EXPECT_EQ(image.read_t32("detected.tif"), 0) << label;
      EXPECT_NE(testfiles::slurp("detected.cub"), "") << label;
    }
  };
  for (const std::string& name : results) put(name.c_str(), "old");
  pid_t script = start("remotescript", {"2"}, here);
  working(script);
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_TRUE(wait_exit(script, 30, status));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testfiles::slurp("stderr.txt");
  complete("uninterrupted");
  int stopped = 0, finished = 0;
  for (int round = 0; round <= 14; round++) {
    const std::string label = "stopped after " + std::to_string(round) + "/10 of the run: ";
    for (const std::string& name : results) put(name.c_str(), "old");
    fs::remove("stdout.txt");  // the last run's
    script = start("remotescript", {"2"}, here);
    working(script);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds * round / 10));
    kill(script, SIGTERM);
    ASSERT_TRUE(wait_exit(script, 30, status)) << label;
    ASSERT_TRUE(WIFEXITED(status)) << label << status;
    if (WEXITSTATUS(status) == 0) {
      finished++;
      complete(label);
      continue;
    }
    stopped++;
    EXPECT_EQ(WEXITSTATUS(status), 4) << label;
    EXPECT_NE(testfiles::slurp("stderr.txt").find("remotescript: interrupted by SIGTERM: the run was ended, no result written"),
              std::string::npos) << label << testfiles::slurp("stderr.txt");
    for (const auto& entry : fs::directory_iterator("."))
      EXPECT_EQ(entry.path().filename().string().rfind("detected", 0), std::string::npos) << label << entry.path();
  }
  setenv("PATH", path.c_str(), 1);
  EXPECT_GT(stopped, 0);  // some rounds finish first, most when the run takes as long as the first
  std::printf("%d of 15 runs stopped, %d finished first\n", stopped, finished);
}

INSTANTIATE_TEST_SUITE_P(Scans, RemoteScriptInProcessStop, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "LineScan" : "ImageScan"; });
