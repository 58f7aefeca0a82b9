// SPDX-License-Identifier: GPL-3.0-or-later
// The column supercell of a layered sample (40,000 atoms: 10 layers of four sites, 1000 cells along
// the beam, one mixed layer) against a bare loop writing the same atoms into a preallocated array.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sample/fs_conversion.h"
#include "sample/sample_cl1.h"
#include "sample/slicelist.h"
#include "simulation/param_cl.h"
#include "bench/quiet_console.h"

namespace {

constexpr int layers = 10, cells = 1000;

Sample_cl1 recipe;
Param_cl params;
waller_cl dw;

void make_recipe() {
  recipe.lattice.copy_from(builtin_lattice(0));
  for (int l = 0; l < layers; ++l) recipe.set_cell_text("Ga As Ga As ", l);
  recipe.lattice.reset_layers(layers);
  for (int j = 0; j < 4; ++j) recipe.lattice.set_ezz(-1, 5, j);
  recipe.set_n_substitutions(2);
  recipe.set_substitution_text("5,0,In,0.8,0.2", 0);
  recipe.set_substitution_text("5,2,In,0.8,0.2", 1);
  params.set(7, 5.6533f);
  params.set(2, cells * 2 * 1.998743f + 0.5f);
}

void BM_ColumnSupercell(benchmark::State& state) {
  int atoms = 0;
  {
    quiet_console quiet;
    SliceList column;
    // Loaded once: a build leaves the loaded recipe as it found it but for rounded occupancies,
    // which round to themselves the next time.
    fs_load_sample(recipe, params, dw);
    for (auto _ : state) {
      atoms = fs_build_atoms_columns(recipe, column, 0);
      benchmark::DoNotOptimize(column.atoms.data());
    }
  }
  if (atoms != 4 * layers * cells) std::abort();
  state.counters["atoms"] = atoms;
}

// Reference: the same positions, symbols and Debye-Waller values written by three nested loops.
void BM_BareLoopReference(benchmark::State& state) {
  std::vector<atom_> atoms(4 * layers * cells);
  const double sx[4] = {0.5, 0, 0, 0.5}, sy[4] = {0, 0.25, 0.5, 0.75}, sz[4] = {0, 0, 0.5, 0.5};
  const char* names[2] = {"Ga", "As"};
  const double ex = 3.997487, ey = 5.6533 * layers, dz = 2 * 1.998743;
  for (auto _ : state) {
    size_t at = 0;
    for (int l = 0; l < layers; ++l)
      for (int s = 0; s < 4; ++s) {
        const double x = sx[s] * ex, y = (l + sy[s]) / layers * ey;
        for (int c = 0; c < cells; ++c) {
          atom_& a = atoms[at++];
          std::memcpy(a.symbol, names[s % 2], 3);
          a.x = x;
          a.y = y;
          a.z = (c + sz[s]) * dz;
          a.dw = 0.05;
          a.occupancy = 1.0;
        }
      }
    benchmark::DoNotOptimize(atoms.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_ColumnSupercell)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BareLoopReference)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The materials file from the data folder of the build, as the program finds it.
  if (!std::getenv("DOZERU")) setenv("DOZERU", "build/suite", 1);
  make_recipe();
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double a = reporter.times["BM_ColumnSupercell"], b = reporter.times["BM_BareLoopReference"];
  if (a > 0 && b > 0) std::printf("column builder / bare loop = %.2f\n", a / b);
  benchmark::Shutdown();
  return 0;
}
