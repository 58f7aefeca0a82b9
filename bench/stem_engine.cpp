// SPDX-License-Identifier: GPL-3.0-or-later
// The STEM engine per probe position at 256 x 256, 100 slices, single precision: the suite's scan
// engine on one thread and on T threads, and the in-process configurations run (two pools, 50
// periods of two slices), each against a bare FFTW loop of the same 201 transforms planned with
// FFTW_MEASURE on one thread. Prints the ratios: engine / bare (limit 1 / 0.7 = 1.43), T threads
// doing T times the positions / one thread (limit 1 / 0.75 = 1.33). The threaded runs count the
// CPU time of the whole process, so there the CPU ratio of T threads is T when every worker is as
// fast as a lone one.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "bench/bare_fftw.h"
#include "mainwindow/form1.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/application.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"
#include "suite/common/stem_engine.h"

namespace {

constexpr int kSize = 256, kSlices = 100, kPositionsPerThread = 16;
constexpr double kPixel = 0.2;  // angstrom

struct quiet {
  int saved;
  quiet() {
    std::fflush(stdout);
    saved = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
  }
  ~quiet() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

Param_cl engine_table() {
  Param_cl p;
  p.set(54, kSize);
  p.set(55, kSize);
  p.set(52, kSize * kPixel);
  p.set(53, kSize * kPixel);
  p.set(56, kSize);
  p.set(50, 1);
  p.set(51, 1);
  p.set(18, 200);
  p.set(6, 20);
  p.set(11, 0);
  p.set(4, 40);
  p.set(5, 200);
  return p;
}

// The engine on two random weak-phase slices repeated to 100 slices, with `workers` workers.
std::unique_ptr<suite::stem_scan> make_scan(int workers) {
  const Param_cl table = engine_table();
  std::vector<std::unique_ptr<potenziale>> pots;
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(0.f, 0.05f);
  for (int k = 0; k < 2; k++) {
    auto p = std::make_unique<potenziale>(table);
    p->set_size(kSize * kPixel, kSize * kPixel);
    for (int i = 0; i < kSize; i++)
      for (int j = 0; j < kSize; j++) p->re[i][j] = dist(gen), p->im[i][j] = 0.f;
    pots.push_back(std::move(p));
  }
  suite::make_transmissions(table, pots);
  return std::make_unique<suite::stem_scan>(table, std::move(pots), 2.0, workers);
}

std::vector<int> stack() {
  std::vector<int> s(kSlices);
  for (int i = 0; i < kSlices; i++) s[static_cast<size_t>(i)] = i % 2;
  return s;
}

// 201 bare transforms: the probe to real space, then a pair per slice.
void BM_BareFftw201(benchmark::State& state) {
  bench::bare_transform forward(kSize, kSize, FFTW_FORWARD, 1);
  bench::bare_transform backward(kSize, kSize, FFTW_BACKWARD, 1);
  fftwf_complex* data = forward.data();
  for (auto _ : state) {
    state.PauseTiming();
    forward.reset();
    state.ResumeTiming();
    forward.execute();
    for (int s = 0; s < kSlices; s++) {
      backward.execute_on(data);
      forward.execute_on(data);
    }
    benchmark::DoNotOptimize(data[0][0]);
  }
}

// One position per iteration on one thread.
void BM_StemEngine(benchmark::State& state) {
  std::unique_ptr<suite::stem_scan> scan;
  {
    quiet q;
    scan = make_scan(1);
  }
  const std::vector<int> slices = stack();
  const std::vector<suite::ring> rings = {{40, 200}};
  double x = 10;
  for (auto _ : state) {
    auto sig = scan->run_probe(x, 12, slices, {kSlices}, rings, 0);
    benchmark::DoNotOptimize(sig);
    x += 0.1;
  }
}

// T threads, kPositionsPerThread positions each per iteration: enough positions
// per thread that the tail of the last ones does not dominate, as in a real scan.
void BM_StemEngineThreads(benchmark::State& state) {
  const int T = static_cast<int>(state.range(0));
  std::unique_ptr<suite::stem_scan> scan;
  {
    quiet q;
    scan = make_scan(T);
  }
  const std::vector<int> slices = stack();
  const std::vector<suite::ring> rings = {{40, 200}};
  for (auto _ : state) {
    suite::for_each_index(T * kPositionsPerThread, T, [&](int p, int worker) {
      auto sig = scan->run_probe(5 + 0.3 * p, 12, slices, {kSlices}, rings, worker);
      benchmark::DoNotOptimize(sig);
    });
  }
  state.SetItemsProcessed(state.iterations() * T * kPositionsPerThread);
}

// The configurations run of the main window's driver at one position.
void BM_RunConfigurations(benchmark::State& state) {
  static bool ready = false;
  if (!ready) {
    headless::install(false);
    quiet q;
    Form1 = new TForm1(&::Application);
    ready = true;
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "marvitel-bench-stem";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  for (const char* name : {"cella1.dat", "cella2.dat"})
    std::ofstream(name) << kSize * kPixel << " " << kSize * kPixel << " 2\n0\n14\n1 0.25 0.25 0.08\n1 0.75 0.5 0.08\n\n\n";
  Param_cl& P = Form1->param_table;
  const Param_cl base = engine_table();
  for (int s = 0; s < 160; s++) P.set(s, base.get(s));
  P.set(7, 4 * 1.41421356f);  // a / sqrt 2 = 4: dz = 2 angstrom
  P.set(2, 50);               // 50 periods of two slices
  P.set(41, 4);
  P.set(132, 1);
  Form1->loops[3].set(0, 1, 1, 1);
  bool pools = false;
  {
    quiet q;
    Form1->stem_driver.setup_scan();
    pools = Form1->stem_driver.make_pools();
  }
  if (!pools) {
    state.SkipWithError("the pools of configurations could not be built");
    return;
  }
  double x = 10;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Form1->stem_driver.run_configurations(x, 12));
    x += 0.1;
  }
}

}  // namespace

BENCHMARK(BM_BareFftw201)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StemEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RunConfigurations)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StemEngineThreads)
    ->DenseRange(1, static_cast<int>(std::thread::hardware_concurrency()), 1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2.0);

int main(int argc, char** argv) {
  // The scattering factors of the potential builder come from the built suite folder.
  if (std::getenv("DOZERU") == nullptr) {
    const std::filesystem::path suite =
        std::filesystem::absolute(std::filesystem::path(argv[0])).parent_path().parent_path() / "suite";
    setenv("DOZERU", suite.c_str(), 1);
  }
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_StemEngine", "BM_BareFftw201", 1.43);
  reporter.add_ratio("BM_RunConfigurations", "BM_BareFftw201", 1.43);
  for (unsigned t = 2; t <= std::thread::hardware_concurrency(); t++)
    reporter.add_ratio("BM_StemEngineThreads/" + std::to_string(t), "BM_StemEngineThreads/1", 1.33);
  return bench::run(argc, argv, reporter);
}
