// SPDX-License-Identifier: GPL-3.0-or-later
// The remote script's MPI job against the driver on one machine: the same 8-configuration thermal
// average of a 32 x 32 scan (Si [001], 2 x 2 cells on 128 x 128 samples, 16 slices), by `driver 8`
// and by `remotescript 8` on 1, 2 and 4 ranks, interleaved round by round. Prints the wall times
// and the CPU seconds of every run (all its processes), then the medians of time(1 rank) /
// time(R ranks) (aim: at least 0.75 R) and of time(1 rank) / time(driver) (aim: at most 1.1), with
// the machine's load and cores. The CPU seconds show the work done: equal for every rank count
// when no rank repeats another's work or polls while it waits. On a machine shared with other
// sessions' work the wall times of several ranks are bounded by the session's share of the CPU.
// Usage: bench_remotescript_scaling [rounds, default 5]. Runs as root only with
// OMPI_ALLOW_RUN_AS_ROOT=1 and OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 set.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/process.h"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string load() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

double children_cpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Wall seconds of one run of a suite program, its CPU seconds in cpu; exits on a failed run.
double timed(const std::string& program, const std::string& ranks, double& cpu) {
  if (ranks.empty())
    unsetenv("MARVITEL_MPI_RANKS");
  else
    setenv("MARVITEL_MPI_RANKS", ranks.c_str(), 1);
  const double c0 = children_cpu();
  const auto t0 = std::chrono::steady_clock::now();
  const int status = os::run_program(std::string(MARVITEL_SUITE_DIR) + "/" + program, {"8"}, "/dev/null", "console.txt");
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  cpu = children_cpu() - c0;
  if (status != 0) {
    std::fprintf(stderr, "%s (ranks %s) failed with status %d; see %s\n", program.c_str(), ranks.c_str(), status,
                 (fs::current_path() / "console.txt").c_str());
    std::exit(1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path folder = fs::temp_directory_path() / ("marvitel-bench-remotescript-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::current_path(folder);
  setenv("DOZERU", MARVITEL_SUITE_DIR, 0);
  setenv("MARVITEL_SUITE_SEED", "1", 1);
  setenv("MARVITEL_FFT_PLANNER", "estimate", 0);
  unsetenv("MARVITEL_SUITE_THREADS");
  unsetenv("MARVITEL_MPI_HOSTFILE");

  put("cella1.dat", "5.43 5.43 2.715\n0\n14\n1 0 0 0.08\n1 0.5 0.5 0.08\n1 0.25 0.25 0.08\n1 0.75 0.75 0.08\n\n\n");
  put("cella2.dat", "5.43 5.43 2.715\n0\n14\n1 0 0.5 0.08\n1 0.5 0 0.08\n1 0.25 0.75 0.08\n1 0.75 0.25 0.08\n\n\n");
  put("pot1t.sc", "cella1.dat\npot1t.tif\n128 128\n2 2 1\ny\n300.00\n");
  put("pot2t.sc", "cella2.dat\npot2t.tif\n128 128\n2 2 1\ny\n300.00\n");
  put("stem_th", "8[2]\npot1t.tif\npot2t.tif\n200.0 0.000 0.0 0.00 20.00\n0.00 0.00\n0.00 0.00\n128 128\n"
                 "0.000 0.000\nn\n2.715\n-2\n30.000000 60.000000\ndetected.tif\n0 5.43 0 5.43 32 32\n\n\n");

  std::printf("remotescript scaling: 8 configurations, 32 x 32 positions, 16 slices of 128 x 128; %u cores\n",
              std::thread::hardware_concurrency());
  std::printf("round  wall s: driver  1 rank  2 ranks  4 ranks   CPU s: driver  1 rank  2 ranks  4 ranks   "
              "load before the round\n");
  std::vector<double> s2, s4, vs_driver;
  for (int r = 0; r < rounds; r++) {
    const std::string before = load();
    double cd, c1, c2, c4;
    const double d = timed("driver", "", cd), t1 = timed("remotescript", "1", c1), t2 = timed("remotescript", "2", c2),
                 t4 = timed("remotescript", "4", c4);
    std::printf("%5d %15.2f %7.2f %8.2f %8.2f %14.2f %7.2f %8.2f %8.2f   %s\n", r + 1, d, t1, t2, t4, cd, c1, c2, c4,
                before.c_str());
    std::fflush(stdout);
    s2.push_back(t1 / t2);
    s4.push_back(t1 / t4);
    vs_driver.push_back(t1 / d);
  }
  std::printf("median time(1)/time(2) = %.2f (aim >= 1.50), time(1)/time(4) = %.2f (aim >= 3.00), "
              "time(1 rank)/time(driver) = %.3f (aim <= 1.10); load now %s\n",
              median(s2), median(s4), median(vs_driver), load().c_str());
  fs::current_path(folder.parent_path());
  std::error_code ec;
  fs::remove_all(folder, ec);
  return 0;
}
