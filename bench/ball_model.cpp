// SPDX-License-Identifier: GPL-3.0-or-later
// The ball model of 100,000 atoms: load, render and "modello.bmp", against a bare run of what the
// drawing must do at least: the power-of-two-gap Shell sort of 100,000 depths and 100,000 disc
// fills of the same radius into a 480 x 480 int array.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sample/modello.h"
#include "bench/quiet_console.h"

namespace {

constexpr int atom_count = 100000;
constexpr float radius_factor = 0.015f;  // the slice generator's ball size for large supercells

unsigned seed = 12345;
double next_random() {
  // Fixed-seed linear congruential generator: the top 24 bits over 2^24 give a value in [0, 1).
  // Both benchmarks draw from the shared seed, so the reference's values depend on what was drawn
  // before it.
  seed = seed * 1103515245u + 12345u;
  return (seed >> 8) / 16777216.0;
}

// Atoms spread uniformly over a 100 x 100 x 140 region, with a cubic 5.43 cell.
SliceList make_sample() {
  SliceList s;
  s.atoms.resize(atom_count);
  for (atom_& a : s.atoms) {
    a.set_symbol("Si");
    a.x = 100 * next_random();
    a.y = 100 * next_random();
    a.z = 140 * next_random();
  }
  for (int k = 0; k < 3; k++) s.box.cell.m[k][k] = 5.43;
  return s;
}

void BM_BallModelLoadRenderSave(benchmark::State& state) {
  const SliceList s = make_sample();
  // The bitmap is saved into the current folder, so the run works in a temporary folder named by
  // process id and returns to the previous folder afterwards.
  const auto folder = std::filesystem::temp_directory_path() / ("marvitel-bench-model-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  modello m;
  {
    quiet_console quiet;
    for (auto _ : state) {
      m.load(s, s.box);
      const float direction[3] = {1, 0, 1};
      m.set_axes(s.box, direction);
      m.set_radius(radius_factor, s);
      m.set_distance(6000, s);
      m.set_angles(0.3, 0.5, 0, s);
      m.render();
      // A failed save stops the benchmark instead of timing a run that wrote nothing.
      if (m.save_bitmap() != 1) std::abort();
    }
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  benchmark::DoNotOptimize(m.pixel(240, 240));
}

// Reference: the sort and the disc fills alone.
void BM_SortAndDiscsReference(benchmark::State& state) {
  std::vector<float> depths(atom_count), xs(atom_count), ys(atom_count);
  for (int i = 0; i < atom_count; i++) {
    depths[i] = static_cast<float>(140 * next_random());
    xs[i] = static_cast<float>(next_random());
    ys[i] = static_cast<float>(next_random());
  }
  std::vector<int> picture(480 * 480);
  // Disc radius in pixels on a 480-pixel picture: 0.015 * 479 / 2 + 0.5 = 4.09, truncated to 4.
  const int h = static_cast<int>(radius_factor * 479 / 2 + 0.5);
  for (auto _ : state) {
    std::vector<float> z = depths;
    int gap = 2;
    while (gap * 2 <= atom_count) gap *= 2;
    for (; gap >= 1; gap /= 2)
      for (int i = 0; i + gap < atom_count; i++)
        for (int j = i; j >= 0 && z[j] > z[j + gap]; j -= gap) std::swap(z[j], z[j + gap]);
    for (int i = 0; i < atom_count; i++) {
      const int g = static_cast<int>(ys[i] * 479 + 0.5), m = static_cast<int>(xs[i] * 479 + 0.5);
      for (int r = std::max(g - h, 0); r <= std::min(g + h, 479); r++) {
        const int dr = r - g;
        // Half the disc's width at row offset dr, e.g. 4 pixels at dr = 0 for h = 4.
        const int half = static_cast<int>(std::sqrt(static_cast<double>(h * h - dr * dr)) + 0.5);
        for (int c = std::max(m - half, 0); c <= std::min(m + half, 479); c++) {
          const int dc = c - m;
          const int d2 = dr * dr + dc * dc;
          // Shading falls from 255 at the centre; with h = 4 the outermost pixels (d2 = 15) get
          // 255 - 141 = 114.
          if (d2 < h * h) picture[r * 480 + c] = 255 - static_cast<int>(std::floor(150.0 * d2 / (h * h) + 0.5));
        }
      }
    }
    benchmark::DoNotOptimize(z.data());
    benchmark::DoNotOptimize(picture.data());
  }
}

}  // namespace

BENCHMARK(BM_BallModelLoadRenderSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortAndDiscsReference)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
