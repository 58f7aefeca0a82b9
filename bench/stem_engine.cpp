// SPDX-License-Identifier: GPL-3.0-or-later
// The STEM engine per probe position at 256 x 256, 100 slices, single precision, against the
// transform bound: the 201 bare FFTW transforms of a position (the probe to real space, then a
// pair per slice), planned with FFTW_MEASURE at the same size and precision on one thread each.
// Ours and the reference run in alternation, round by round, in one process, and the medians of
// the per-round ratios are printed:
//   - one thread: the suite's scan engine and the in-process configurations run (50 periods of
//     two slices) as positions per second over the bound's (goal at least 0.85), by wall time
//     and by the thread's CPU time (steadier on a machine that other work shares);
//   - T threads (default: the cores): the engine's positions per second over T times its own one
//     thread figure, beside the same figure of the bare transforms (goal: at least 0.85 T where
//     the bare transforms reach it).
// Usage: bench_stem_engine [rounds (default 7)] [threads] [positions per thread and round (4)].
#include "suite/common/stem_engine.h"

#include <fftw3.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "bench/bare_fftw.h"
#include "bench/quiet_console.h"
#include "bench/rounds.h"
#include "mainwindow/form1.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/application.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"

namespace {

constexpr int kSize = 256, kSlices = 100;
constexpr double kPixel = 0.2;  // angstrom

using seconds = std::chrono::duration<double>;
double now() { return seconds(std::chrono::steady_clock::now().time_since_epoch()).count(); }
// CPU time of the calling thread: on a machine shared with other work, the one-thread figures
// are compared by it too, as it leaves out the time the thread waited for a core.
double thread_cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct timing {
  double wall = 0, cpu = 0;  // cpu: of the calling thread, for runs on one thread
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

// The 201 bare transforms of one position on the caller's buffer. Each forward-backward pair
// multiplies the values by 256 x 256 = 2^16, so the data start at 2^-60 of their size and are
// scaled by 2^-96 (exact) every six pairs, outside the timed spans: the values stay between 2^-90
// and 2^50, far from overflow and from subnormal numbers. Returns the time of the transforms.
class bare_position {
 public:
  bare_position() : forward_(kSize, kSize, FFTW_FORWARD, 1), backward_(kSize, kSize, FFTW_BACKWARD, 1) {}
  timing run(fftwf_complex* data, const fftwf_complex* start) {
    const size_t n = static_cast<size_t>(kSize) * kSize;
    const float first = 0x1p-60f;
    for (size_t k = 0; k < n; k++) data[k][0] = start[k][0] * first, data[k][1] = start[k][1] * first;
    double t0 = now(), c0 = thread_cpu();
    forward_.execute_on(data);
    timing spent;
    for (int s = 0; s < kSlices; s++) {
      backward_.execute_on(data);
      forward_.execute_on(data);
      if (s % 6 == 5 || s == kSlices - 1) {
        spent.wall += now() - t0;
        spent.cpu += thread_cpu() - c0;
        float* f = &data[0][0];
        bool finite = true;
        for (size_t k = 0; k < 2 * n; k++) finite = finite && std::isfinite(f[k]), f[k] *= 0x1p-96f;
        if (!finite) {
          std::printf("the reference transforms overflowed: no figures\n");
          std::exit(1);
        }
        t0 = now();
        c0 = thread_cpu();
      }
    }
    return spent;
  }
  fftwf_complex* pristine() { return forward_.data(); }

 private:
  bench::bare_transform forward_, backward_;
};

// Time of count positions over `threads` threads, each thread with its own buffer: the wall time
// times the share of the threads' busy time spent in transforms (the scaling passes left out).
timing bare_positions(bare_position& bare, int count, int threads, std::vector<fftwf_complex*>& buffers) {
  const fftwf_complex* start = bare.pristine();
  std::atomic<int> next{0};
  std::vector<timing> spent(static_cast<size_t>(threads));
  std::vector<double> busy(static_cast<size_t>(threads), 0.0);
  auto worker = [&](int t) {
    const double t0 = now();
    for (int i; (i = next.fetch_add(1)) < count;) {
      const timing one = bare.run(buffers[static_cast<size_t>(t)], start);
      spent[static_cast<size_t>(t)].wall += one.wall;
      spent[static_cast<size_t>(t)].cpu += one.cpu;
    }
    busy[static_cast<size_t>(t)] = now() - t0;
  };
  const double t0 = now();
  bench::run_on_threads(threads, worker);
  const double wall = now() - t0;
  double s = 0, b = 0;
  for (int t = 0; t < threads; t++)
    s += spent[static_cast<size_t>(t)].wall, b += busy[static_cast<size_t>(t)];
  return {b > 0 ? wall * s / b : wall, spent[0].cpu};
}

timing engine_positions(suite::stem_scan& scan, int count, int threads) {
  std::vector<int> slices(kSlices);
  for (int i = 0; i < kSlices; i++) slices[static_cast<size_t>(i)] = i % 2;
  const std::vector<suite::ring> rings = {{40, 200}};
  const double t0 = now(), c0 = thread_cpu();
  suite::for_each_index(count, threads, [&](int p, int worker) {
    const auto sig = scan.run_probe(5 + 0.37 * p, 12 + 0.11 * p, slices, {kSlices}, rings, worker);
    if (sig.empty()) std::abort();
  });
  return {now() - t0, thread_cpu() - c0};
}

// The main window's configurations run: two pools of four transmissions, 50 periods of two
// slices of 2 angstrom (200 angstrom).
bool prepare_configurations() {
  headless::install(false);
  {
    quiet_console q;
    Form1 = new TForm1(&::Application);
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "marvitel-bench-stem";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  for (const char* name : {"cella1.dat", "cella2.dat"})
    std::ofstream(name) << kSize * kPixel << " " << kSize * kPixel
                        << " 2\n0\n14\n1 0.25 0.25 0.08\n1 0.75 0.5 0.08\n\n\n";
  Param_cl& P = Form1->param_table;
  const Param_cl base = engine_table();
  for (int s = 0; s < 160; s++) P.set(s, base.get(s));
  P.set(7, 4 * 1.41421356f);  // a / sqrt 2 = 4: dz = 2 angstrom
  P.set(2, 200);              // 50 periods of two slices
  P.set(41, 4);
  P.set(132, 1);
  Form1->loops[3].set(0, 1, 1, 1);
  quiet_console q;
  Form1->stem_driver.setup_scan();
  return Form1->stem_driver.make_pools();
}

timing configuration_positions(int count, int first) {
  const double t0 = now(), c0 = thread_cpu();
  for (int p = 0; p < count; p++) Form1->stem_driver.run_configurations(10 + 0.1 * (first + p), 12);
  return {now() - t0, thread_cpu() - c0};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

void print_load(const char* when) {
  double load[3] = {0, 0, 0};
  std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
  std::printf("load average %s: %.2f %.2f %.2f on %u cores\n", when, load[0], load[1], load[2],
              std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  // The scattering factors of the potential builder come from the built suite folder.
  if (std::getenv("DOZERU") == nullptr) {
    const std::filesystem::path suite =
        std::filesystem::absolute(std::filesystem::path(argv[0])).parent_path().parent_path() / "suite";
    setenv("DOZERU", suite.c_str(), 1);
  }
  const int rounds = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  const int threads =
      std::max(1, argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency()));
  const int per_thread = std::max(1, argc > 3 ? std::atoi(argv[3]) : 4);

  bare_position bare;
  std::vector<fftwf_complex*> buffers;
  for (int t = 0; t < threads; t++)
    buffers.push_back(fftwf_alloc_complex(static_cast<size_t>(kSize) * kSize));
  std::unique_ptr<suite::stem_scan> scan;
  {
    quiet_console q;
    scan = make_scan(threads);
  }
  const bool configurations = prepare_configurations();
  if (!configurations) std::printf("the pools of the configurations run could not be built: not measured\n");

  print_load("at the start");
  // Warm-up: plans, buffers and caches of every thread.
  bare_positions(bare, threads, threads, buffers);
  engine_positions(*scan, threads, threads);

  std::vector<double> engine_ratio, engine_cpu_ratio, config_ratio, config_cpu_ratio;
  std::vector<double> engine_scaling, bare_scaling, threaded_ratio;
  // The fastest single position of each (CPU time): the least disturbed by other work.
  double fastest_bare = 1e30, fastest_engine = 1e30, fastest_config = 1e30;
  const int n1 = per_thread, nT = per_thread * threads;
  std::printf("%5s %14s %14s %14s %10s %10s   (ms per position; one thread: wall / CPU)\n", "round", "bare 1",
              "engine 1", "config 1", "bare T", "engine T");
  for (int r = 0; r < rounds; r++) {
    // One thread: the three alternate position by position.
    timing b1, e1, c1;
    for (int p = 0; p < n1; p++) {
      const timing b = bare_positions(bare, 1, 1, buffers), e = engine_positions(*scan, 1, 1);
      const timing c = configurations ? configuration_positions(1, r * n1 + p) : timing{};
      b1.wall += b.wall, b1.cpu += b.cpu, e1.wall += e.wall, e1.cpu += e.cpu, c1.wall += c.wall,
          c1.cpu += c.cpu;
      fastest_bare = std::min(fastest_bare, b.cpu);
      fastest_engine = std::min(fastest_engine, e.cpu);
      fastest_config = std::min(fastest_config, c.cpu);
    }
    const timing bT = threads > 1 ? bare_positions(bare, nT, threads, buffers) : b1;
    const timing eT = threads > 1 ? engine_positions(*scan, nT, threads) : e1;
    auto ms = [](double t, int n) { return 1e3 * t / n; };
    std::printf("%5d %6.1f / %5.1f %6.1f / %5.1f %6.1f / %5.1f %10.2f %10.2f\n", r + 1, ms(b1.wall, n1),
                ms(b1.cpu, n1), ms(e1.wall, n1), ms(e1.cpu, n1), ms(c1.wall, n1), ms(c1.cpu, n1),
                ms(bT.wall, nT), ms(eT.wall, nT));
    engine_ratio.push_back(b1.wall / e1.wall);
    engine_cpu_ratio.push_back(b1.cpu / e1.cpu);
    if (configurations) {
      config_ratio.push_back(b1.wall / c1.wall);
      config_cpu_ratio.push_back(b1.cpu / c1.cpu);
    }
    // Positions per second on T threads over T times those on one thread.
    engine_scaling.push_back(e1.wall / n1 / (eT.wall / nT));
    bare_scaling.push_back(b1.wall / n1 / (bT.wall / nT));
    threaded_ratio.push_back(bT.wall / eT.wall);
  }
  std::printf("medians of %d rounds, %d position(s) per thread and round:\n", rounds, per_thread);
  std::printf(
      "  engine, 1 thread: %.3f (wall) %.3f (CPU) of the transform bound's positions per second"
      " (goal 0.85)\n",
      median(engine_ratio), median(engine_cpu_ratio));
  if (configurations)
    std::printf("  configurations run, 1 thread: %.3f (wall) %.3f (CPU) of the transform bound (goal 0.85)\n",
                median(config_ratio), median(config_cpu_ratio));
  std::printf(
      "  fastest single positions (CPU): bare %.2f ms, engine %.2f ms (%.3f), configurations %.2f ms "
      "(%.3f)\n",
      1e3 * fastest_bare, 1e3 * fastest_engine, fastest_bare / fastest_engine, 1e3 * fastest_config,
      configurations ? fastest_bare / fastest_config : 0.0);
  std::printf("  %d threads: engine %.2f T, bare transforms %.2f T; engine / bare at %d threads %.3f\n",
              threads, median(engine_scaling) / threads, median(bare_scaling) / threads, threads,
              median(threaded_ratio));
  print_load("at the end");
  for (fftwf_complex* b : buffers) fftwf_free(b);
  return 0;
}
