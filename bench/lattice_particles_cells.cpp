// SPDX-License-Identifier: GPL-3.0-or-later
// "Find particles" on a 2048 x 2048 mask holding 10^4 particles (the search with its table and the
// three histograms) against one bare pass over the mask's pixels (a sum of the plane, row by row),
// which it should not exceed fivefold; and the resampling of 10^4 lattice cells of an indexed
// lattice. The console and "stat.dat" go to /dev/null and a scratch folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "analysis/max_list.h"
#include "analysis/particle_list.h"
#include "bench/quiet_console.h"
#include "image/immagini.h"
#include "profile/profili.h"

namespace {

constexpr int kSide = 2048;

// 100 x 100 particles of 9 x 9 pixels on a pitch of 20 pixels, with the intensity of the pixel.
immagini& particle_mask() {
  static immagini mask = [] {
    immagini m(kSide, kSide, 1);
    for (int i = 0; i < kSide; i++)
      for (int j = 0; j < kSide; j++) m.re[i][j] = (i % 20 < 9 && j % 20 < 9 && i < 2000 && j < 2000) ? 1.0f : 0.0f;
    return m;
  }();
  return mask;
}

void scratch_folder() {
  static const bool made = [] {
    const auto dir = std::filesystem::temp_directory_path() / "marvitel_bench_particles";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return true;
  }();
  (void)made;
}

void FindParticles(benchmark::State& state) {
  scratch_folder();
  immagini& mask = particle_mask();
  int found = 0;
  quiet_console quiet;
  for (auto _ : state) {
    particle_list particles;
    found = particles.find(mask, mask);
    for (int k = 1; k <= 3; k++) {
      profili h;
      particles.histogram(k, h);
      benchmark::DoNotOptimize(h.get_len());
    }
  }
  state.counters["particles"] = found;
}
BENCHMARK(FindParticles)->Unit(benchmark::kMillisecond);

void BarePassOverMask(benchmark::State& state) {
  immagini& mask = particle_mask();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kSide; i++) {
      const float* row = mask.re[i];
      float s = 0;
      for (int j = 0; j < kSide; j++) s += row[j];
      sum += s;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BarePassOverMask)->Unit(benchmark::kMillisecond);

// A 100 x 100 lattice of pitch 20 on a 2048 x 2048 image, indexed in mode 1 with refined
// positions: every maximum with a right and lower neighbour spans a cell (9801 cells).
max_list& indexed_lattice() {
  static max_list l;
  static const bool made = [] {
    l.set_mode(1);
    for (int i = 0; i < 100; i++)
      for (int j = 0; j < 100; j++) {
        const int k = l.add(10 + 20 * i, 10 + 20 * j, 1.0) - 1;
        l.at(k).pos = vettore(10.3 + 20 * i, 10.6 + 20 * j);
        l.at(k).save_position();
        l.at(k).indices[0] = i;
        l.at(k).indices[1] = j;
      }
    return true;
  }();
  (void)made;
  return l;
}

const immagini& smooth_image() {
  static immagini image = [] {
    immagini m(kSide, kSide, 1);
    for (int i = 0; i < kSide; i++)
      for (int j = 0; j < kSide; j++) m.re[i][j] = static_cast<float>(std::sin(0.3 * i) * std::cos(0.2 * j));
    return m;
  }();
  return image;
}

void MakeCells(benchmark::State& state) {
  max_list& l = indexed_lattice();
  int cells = l.make_cells();  // the first run also touches the cells' memory
  for (auto _ : state) {
    cells = l.make_cells();
    benchmark::DoNotOptimize(cells);
  }
  state.counters["cells"] = cells;
}
BENCHMARK(MakeCells)->Unit(benchmark::kMillisecond);

void FillCells(benchmark::State& state) {
  max_list& l = indexed_lattice();
  const immagini& image = smooth_image();
  state.counters["cells"] = l.make_cells();
  quiet_console quiet;
  for (auto _ : state) {
    l.fill_cells(image);
    benchmark::DoNotOptimize(l.cells[0].data[5][5]);
  }
}
BENCHMARK(FillCells)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
