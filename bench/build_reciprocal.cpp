// SPDX-License-Identifier: GPL-3.0-or-later
// The reciprocal-space slice potential of 1000 atoms on 512 x 512 (file read, structure factors,
// scattering factors, transform) against a bare separable loop over the same atoms and half
// spectrum doing one complex multiply-add per atom and frequency; prints the ratio. Limit: 2 times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bare_fftw.h"
#include "bench/quiet_console.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"

namespace {

constexpr int kSize = 512;
constexpr int kAtoms = 1000;

// Fixed seed 11, so every run and both benchmarks get the same 1000 fractional positions in [0,
// 1).
struct atoms {
  std::vector<double> x, y;
  atoms() {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> d(0.0, 1.0);
    for (int a = 0; a < kAtoms; a++) x.push_back(d(gen)), y.push_back(d(gen));
  }
};

const atoms& the_atoms() {
  static const atoms a;
  return a;
}

// The file is written only on the first call in the process, to a fixed path, from the same atoms
// the bare loop uses, so both sides work on identical positions.
const char* cell_file() {
  static bool made = false;
  const char* name = "/tmp/marvitel_bench_1000_atoms.dat";
  if (!made) {
    std::FILE* f = std::fopen(name, "w");
    std::fprintf(f, "40 40 2\n0\n14\n");
    for (int a = 0; a < kAtoms; a++) std::fprintf(f, "1 %.6f %.6f 0\n", the_atoms().x[a], the_atoms().y[a]);
    std::fprintf(f, "\n\n");
    std::fclose(f);
    made = true;
  }
  return name;
}

void BM_BuildReciprocal(benchmark::State& state) {
  Param_cl table;
  table.set(56, kSize);
  table.set(50, 1);
  table.set(51, 1);
  table.set(132, 0);
  const char* path = cell_file();
  for (auto _ : state) {
    // Both objects are made inside the timed loop, so their setup and teardown count in each
    // iteration's time.
    quiet_console quiet;
    potenziale pot(table);
    benchmark::DoNotOptimize(pot.build_reciprocal(path, 1));
  }
}

// The bare reference: per-atom tables, then one complex multiply-add per atom and frequency.
void BM_BareSeparableLoop(benchmark::State& state) {
  const atoms& at = the_atoms();
  // Half spectrum along x: for 512, half = 257 frequencies (0..256); columns keep all 512.
  const int half = kSize / 2 + 1, cols = kSize;
  const double two_pi = 8.0 * std::atan(1.0);
  std::vector<double> sr(static_cast<size_t>(half) * cols), si(sr.size());
  std::vector<double> xr(static_cast<size_t>(kAtoms) * half), xi(xr.size()), yr(static_cast<size_t>(kAtoms) * cols),
      yi(yr.size());
  for (auto _ : state) {
    for (int a = 0; a < kAtoms; a++) {
      for (int k = 0; k < half; k++) xr[a * half + k] = std::cos(two_pi * at.x[a] * k), xi[a * half + k] = std::sin(two_pi * at.x[a] * k);
      for (int j = 0; j < cols; j++) {
        // Maps column index to signed frequency: j below 256 stays, so 300 becomes 300 - 512 =
        // -212.
        const int f = j < cols / 2 ? j : j - cols;
        yr[a * cols + j] = std::cos(two_pi * at.y[a] * f), yi[a * cols + j] = std::sin(two_pi * at.y[a] * f);
      }
    }
    // The sums are accumulated with +=, so they must be cleared every iteration.
    std::fill(sr.begin(), sr.end(), 0.0);
    std::fill(si.begin(), si.end(), 0.0);
    // Column-outer, atom-inner order reuses one row of sums across all atoms: 512 x 1000 x 257,
    // about 131.6 million complex multiply-adds per iteration.
    for (int j = 0; j < cols; j++)
      for (int a = 0; a < kAtoms; a++) {
        const double wr = yr[a * cols + j], wi = yi[a * cols + j];
        // __restrict promises these rows do not overlap, letting the inner loop vectorise.
        double* __restrict r = &sr[static_cast<size_t>(j) * half];
        double* __restrict i = &si[static_cast<size_t>(j) * half];
        const double* __restrict er = &xr[a * half];
        const double* __restrict ei = &xi[a * half];
        for (int k = 0; k < half; k++) {
          r[k] += wr * er[k] - wi * ei[k];
          i[k] += wr * ei[k] + wi * er[k];
        }
      }
    benchmark::DoNotOptimize(sr.data());
    benchmark::DoNotOptimize(si.data());
  }
}

}  // namespace

// UseRealTime makes the reporter compare wall-clock times; each side runs for at least 2 seconds.
BENCHMARK(BM_BareSeparableLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BuildReciprocal)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  // Names must match the registered function names, or print_ratios finds no time and skips the
  // pair.
  reporter.add_ratio("BM_BuildReciprocal", "BM_BareSeparableLoop", 2.0);
  return bench::run(argc, argv, reporter);
}
