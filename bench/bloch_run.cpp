// SPDX-License-Identifier: GPL-3.0-or-later
// The Bloch-wave tool nolt2 for 400 beams of gallium arsenide along [0 0 1], run as the workbench
// runs it (a process reading the crystal file and writing the result file and listing), against
// the bare LAPACK eigen-decomposition of the same structure matrix.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "bench/bare_fftw.h"
#include "platform/os/process.h"
#include "suite/common/bloch_engine.h"

namespace {

namespace bw = suite::bloch;
constexpr int kBeams = 400;

// A scratch folder with "GaAs.ug" and the run's answers, made once by the built nolt1.
const std::string& folder() {
  static const std::string dir = [] {
    const std::string d = (std::filesystem::temp_directory_path() / "marvitel-bench-bloch").string();
    std::filesystem::create_directories(d);
    std::filesystem::current_path(d);
    std::ofstream("input.inp") << "proj\nGaAs\n7\n0.565\n225\nGa,0,0,0,0.005,1\nAs,0.25,0.25,0.25,0.005,1\n*\n300\n7,7,7\n";
    std::ofstream("input2.inp") << "proj\nGaAs\n300,0\n0,0,1\n0.1,0.05,0\n" << kBeams << "\n*\n";
    os::run_program(os::suite_program_path("nolt1"), {}, "input.inp", "pippo");
    return d;
  }();
  return dir;
}

void BM_Nolt2Run(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    const int status = os::run_program(os::suite_program_path("nolt2"), {}, "input2.inp", "pippo2");
    if (status != 0) state.SkipWithError("nolt2 failed");
  }
}

void BM_BareZheevd(benchmark::State& state) {
  folder();
  std::ifstream f("GaAs.ug");
  std::stringstream text;
  text << f.rdbuf();
  bw::crystal c;
  std::string why;
  if (!bw::parse_crystal_file(text.str(), c, why)) {
    state.SkipWithError("no crystal file");
    return;
  }
  const int zone[3] = {0, 0, 1};
  const double clc[3] = {0.1, 0.05, 0};
  bw::solution s;
  bw::complex_array A, work;
  bw::build_structure_matrix(c, zone, clc, kBeams, s, A);
  std::vector<double> values;
  bw::set_eigensolver_threads(1);  // as nolt2 runs by default
  for (auto _ : state) {
    state.PauseTiming();
    work = A;
    state.ResumeTiming();
    benchmark::DoNotOptimize(bw::hermitian_eigen(kBeams, work, values));
  }
}

}  // namespace

BENCHMARK(BM_Nolt2Run)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_BareZheevd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);

int main(int argc, char** argv) {
  // The bare call runs on one BLAS thread, as nolt2 does; the count must be set before OpenBLAS
  // loads, so the program starts again with it.
  if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr) {
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    execv("/proc/self/exe", argv);
  }
  // The tools live in the built suite folder unless DOZERU names another.
  setenv("DOZERU", MARVITEL_SUITE_DIR, 0);
  // Both sides run on one core (the tool inherits the setting): the cores of a virtual machine can
  // differ in speed by a third, which would otherwise decide the ratio.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
  sched_setaffinity(0, sizeof one, &one);
  // The repetitions of the two alternate, so that a change of the machine's load in between
  // falls on both; the medians are compared.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_Nolt2Run", "BM_BareZheevd", 1.5);
  return bench::run(count, args.data(), reporter);
}
