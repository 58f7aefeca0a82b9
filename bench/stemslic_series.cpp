// SPDX-License-Identifier: GPL-3.0-or-later
// The stemslic programs on one job (Si [001], two slice potentials of 256 x 256 over 2 x 2 cells
// repeated to 40 slices, a 32 x 32 scan over one cell, one ring 70-200 mrad, 200 kV, 25 mrad
// aperture), each run as a process, against bare FFTW doing the same transforms in this process,
// interleaved round by round:
//   - stemslic (one record, at the end) against 80 bare measured transforms per position, one
//     thread (aim: at most 1.05);
//   - stemslic3 1 (the same scan, recording the data cube's thickness series at every block, 20
//     records) against stemslic (aim: at most 1.10);
//   - stemslic3 T (T: the processors) in positions per second over stemslic's (aim: at least 6 at
//     8), beside the gain of a bare multislice (the transforms and two plain complex multiplies per
//     slice, each thread on a wave of its own) from one thread to T.
// Each round prints the wall times, and the CPU seconds of the one-thread runs (steadier on a
// machine that other work shares), with the load average before it; the summary gives the median
// of every ratio with the load.
// Usage: bench_stemslic_series [rounds (default 5)] [threads] [bare positions per run (1024)].
#include <fftw3.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bare_fftw.h"
#include "bench/rounds.h"
#include "platform/os/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 256, kSlices = 40, kPositions = 32 * 32;

void put(const fs::path& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double children_cpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double thread_cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct timing {
  double wall = 0, cpu = 0;
};

// One run of a suite program on the job's answers; exits on a failed run.
timing program(const std::string& name, const std::vector<std::string>& args) {
  const double c0 = children_cpu(), t0 = now();
  const int status = os::run_program(std::string(MARVITEL_SUITE_DIR) + "/" + name, args, "stem_answers.txt", "console.txt");
  const timing t{now() - t0, children_cpu() - c0};
  if (status != 0) {
    std::fprintf(stderr, "%s failed with status %d; see %s\n", name.c_str(), status,
                 (fs::current_path() / "console.txt").c_str());
    std::exit(1);
  }
  return t;
}

// The bare work of one position on a wave of the caller's: the probe to real space, then per
// slice a transform to reciprocal space and back; with `multiply`, the wave times the transmission
// in real space and times the propagator in reciprocal space, as plain loops. The transmission and
// propagator have unit modulus apart from the 1/N^2 of the transform pair, so the values stay in
// range. Without the multiplies the values are scaled back every few pairs, outside the time.
class bare_multislice {
 public:
  bare_multislice() : forward_(kSize, kSize, FFTW_FORWARD, 1), backward_(kSize, kSize, FFTW_BACKWARD, 1) {
    const size_t n = static_cast<size_t>(kSize) * kSize;
    for (int s = 0; s < 2; s++) {
      transmission_[s].resize(2 * n);
      for (size_t k = 0; k < n; k++) {
        const float phase = 0.3f * static_cast<float>(std::sin(0.001 * static_cast<double>(k * (s + 3))));
        transmission_[s][2 * k] = std::cos(phase), transmission_[s][2 * k + 1] = std::sin(phase);
      }
    }
    propagator_.resize(2 * n);
    for (size_t k = 0; k < n; k++) {
      const float phase = 1e-4f * static_cast<float>(k % 977);
      propagator_[2 * k] = std::cos(phase) / static_cast<float>(n);
      propagator_[2 * k + 1] = std::sin(phase) / static_cast<float>(n);
    }
  }
  // Seconds of the transforms and multiplies of one position (the rescaling left out).
  double run(fftwf_complex* w, bool multiply) {
    const size_t n = static_cast<size_t>(kSize) * kSize;
    const fftwf_complex* start = forward_.data();
    const float first = multiply ? 1.f : 0x1p-60f;
    for (size_t k = 0; k < n; k++) w[k][0] = start[k][0] * first, w[k][1] = start[k][1] * first;
    double spent = 0, t0 = now();
    for (int s = 0; s < kSlices; s++) {
      backward_.execute_on(w);
      if (multiply) times(w, transmission_[s % 2].data());
      forward_.execute_on(w);
      if (multiply) times(w, propagator_.data());
      if (!multiply && s % 6 == 5) {
        spent += now() - t0;
        float* f = &w[0][0];
        for (size_t k = 0; k < 2 * n; k++) f[k] *= 0x1p-96f;
        t0 = now();
      }
    }
    return spent + (now() - t0);
  }

 private:
  static void times(fftwf_complex* w, const float* b) {
    float* a = &w[0][0];
    for (size_t k = 0; k < static_cast<size_t>(kSize) * kSize; k++) {
      const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
      a[2 * k] = ar * br - ai * bi;
      a[2 * k + 1] = ar * bi + ai * br;
    }
  }
  bench::bare_transform forward_, backward_;
  std::vector<float> transmission_[2], propagator_;
};

// count positions over `threads` threads, each on a wave of its own: the wall time of the whole
// (multiply) or the time spent in the transforms scaled to the wall time (transforms only); cpu:
// the first thread's CPU seconds.
timing bare_positions(bare_multislice& bare, int count, int threads, bool multiply,
                      std::vector<fftwf_complex*>& waves) {
  std::atomic<int> next{0};
  std::vector<double> spent(static_cast<size_t>(threads), 0.0), busy(static_cast<size_t>(threads), 0.0);
  double cpu = 0;
  auto worker = [&](int t) {
    const double t0 = now(), c0 = thread_cpu();
    for (int i; (i = next.fetch_add(1)) < count;) spent[static_cast<size_t>(t)] += bare.run(waves[static_cast<size_t>(t)], multiply);
    busy[static_cast<size_t>(t)] = now() - t0;
    if (t == 0) cpu = thread_cpu() - c0;
  };
  const double t0 = now();
  bench::run_on_threads(threads, worker);
  const double wall = now() - t0;
  if (multiply) return {wall, cpu};
  double s = 0, b = 0;
  for (int t = 0; t < threads; t++) s += spent[static_cast<size_t>(t)], b += busy[static_cast<size_t>(t)];
  return {b > 0 ? wall * s / b : wall, cpu * (b > 0 ? s / b : 1.0)};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  const int threads = std::max(1, argc > 2 ? std::atoi(argv[2]) : bench::usable_processors());
  const int bare_count = std::max(threads, argc > 3 ? std::atoi(argv[3]) : kPositions);
  const fs::path folder = fs::temp_directory_path() / ("marvitel-bench-stemslic-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::current_path(folder);
  setenv("DOZERU", MARVITEL_SUITE_DIR, 0);
  unsetenv("MARVITEL_SUITE_THREADS");
  unsetenv("MARVITEL_FFT_PLANNER");  // measured plans, as a user's runs have them

  // Si [001]: the two atom layers of a cubic cell, each potential over 2 x 2 cells.
  put("cella1.dat", "5.43 5.43 2.715\n0\n14\n1 0 0 0.08\n1 0.5 0.5 0.08\n1 0.25 0.25 0.08\n1 0.75 0.75 0.08\n\n\n");
  put("cella2.dat", "5.43 5.43 2.715\n0\n14\n1 0 0.5 0.08\n1 0.5 0 0.08\n1 0.25 0.75 0.08\n1 0.75 0.25 0.08\n\n\n");
  for (int k : {1, 2}) {
    put("pot_answers.txt", "cella" + std::to_string(k) + ".dat\npot" + std::to_string(k) + "t.tif\n256 256\n2 2 1\nn\n");
    if (os::run_program(std::string(MARVITEL_SUITE_DIR) + "/atompot", {}, "pot_answers.txt", "console.txt") != 0) {
      std::fprintf(stderr, "atompot failed; see %s\n", (folder / "console.txt").c_str());
      return 1;
    }
  }
  put("stem_answers.txt",
      "20[2]\npot1t.tif\npot2t.tif\n200.0 0.000 0.0 0.00 25.00\n0.00 0.00\n0.00 0.00\n256 256\n0.000 0.000\nn\n"
      "5.43\n1\n70.000000 200.000000\ndetected.tif\n0 5.43 0 5.43 32 32\n");

  bare_multislice bare;
  std::vector<fftwf_complex*> waves;
  for (int t = 0; t < threads; t++) waves.push_back(fftwf_alloc_complex(static_cast<size_t>(kSize) * kSize));
  const std::string T = std::to_string(threads);

  std::printf("stemslic series: %d positions, %d slices of %d x %d, one ring; %d threads; %s\n", kPositions, kSlices,
              kSize, kSize, threads, bench::load_text().c_str());
  // Warm-up: the plans of the programs (and their wisdom) and of this process.
  program("stemslic", {});
  bare_positions(bare, threads, threads, true, waves);
  std::printf("%5s %24s %24s %10s %24s %10s %10s   %s\n", "round", "stemslic s (wall/CPU)", "stemslic3 1 s (wall/CPU)",
              ("stemslic3 " + T + " s").c_str(), "bare FFT ms/pos (wall/CPU)", "bare ms/pos", "bare T ms/pos",
              "load before");
  std::vector<double> series_ratio, series_cpu_ratio, bound_ratio, bound_cpu_ratio, gain, bare_gain;
  for (int r = 0; r < rounds; r++) {
    const std::string load = bench::load_text();
    const timing one = program("stemslic", {});
    const timing bound = bare_positions(bare, bare_count, 1, false, waves);
    const timing cube1 = program("stemslic3", {"1"});
    const timing bare1 = bare_positions(bare, bare_count, 1, true, waves);
    const timing cubeT = program("stemslic3", {T});
    const timing bareT = bare_positions(bare, bare_count, threads, true, waves);
    const double per = 1e3 / bare_count;
    std::printf("%5d %12.2f / %9.2f %12.2f / %9.2f %10.3f %12.2f / %9.2f %10.2f %10.2f   %s\n", r + 1, one.wall, one.cpu,
                cube1.wall, cube1.cpu, cubeT.wall, bound.wall * per, bound.cpu * per, bare1.wall * per,
                bareT.wall * per, load.c_str());
    std::fflush(stdout);
    series_ratio.push_back(cube1.wall / one.wall);
    series_cpu_ratio.push_back(cube1.cpu / one.cpu);
    bound_ratio.push_back((one.wall / kPositions) / (bound.wall / bare_count));
    bound_cpu_ratio.push_back((one.cpu / kPositions) / (bound.cpu / bare_count));
    gain.push_back(one.wall / cubeT.wall);
    bare_gain.push_back(bare1.wall / bareT.wall);
  }
  std::printf("medians of %d rounds:\n", rounds);
  std::printf("  stemslic3 1 / stemslic = %.3f wall, %.3f CPU (aim <= 1.10)\n", bench::median(series_ratio),
              bench::median(series_cpu_ratio));
  std::printf("  stemslic / 80 bare transforms per position = %.3f wall, %.3f CPU (aim <= 1.05)\n",
              bench::median(bound_ratio), bench::median(bound_cpu_ratio));
  std::printf("  stemslic3 %d positions per second / stemslic's = %.2f (aim >= 6 at 8); bare multislice gain %.2f\n",
              threads, bench::median(gain), bench::median(bare_gain));
  std::printf("  %s on %d processors\n", bench::load_text().c_str(), bench::usable_processors());
  for (fftwf_complex* w : waves) fftwf_free(w);
  fs::current_path(folder.parent_path());
  std::error_code ec;
  fs::remove_all(folder, ec);
  return 0;
}
