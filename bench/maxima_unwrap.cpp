// SPDX-License-Identifier: GPL-3.0-or-later
// The maxima search on a 2048 x 2048 lattice image against a bare scan that keeps every pixel
// above the threshold that no 8-neighbour exceeds; and the reliability-sorted phase unwrapping of
// 512 x 512 and 1024 x 1024 wrapped maps against std::sort of the same maps' filled edge arrays.
// The search should take at most 2 times its reference, the unwrapping at most 3 times its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "analysis/max_list.h"
#include "bench/quiet_console.h"
#include "image/immagini.h"
#include "processing/phase_unwrap_2d.h"

namespace {

constexpr int kSearchSize = 2048;

// Gaussian peaks (sigma 2 pixels) on an oblique lattice of about 20 pixels, with a little ripple.
const immagini& lattice_image() {
  static const immagini image = [] {
    immagini im(kSearchSize, kSearchSize, 1);
    for (int i = 0; i < kSearchSize; i++)
      for (int j = 0; j < kSearchSize; j++) im.re[i][j] = static_cast<float>(0.01 * std::sin(0.37 * i + 0.11 * j));
    const double a[2] = {21.0, 0.6}, b[2] = {-10.0, 18.3};
    for (int u = -60; u < 160; u++)
      for (int v = -10; v < 130; v++) {
        const double r = 5 + u * a[0] + v * b[0], c = 5 + u * a[1] + v * b[1];
        if (r < -8 || c < -8 || r > kSearchSize + 8 || c > kSearchSize + 8) continue;
        for (int i = static_cast<int>(r) - 8; i <= static_cast<int>(r) + 8; i++)
          for (int j = static_cast<int>(c) - 8; j <= static_cast<int>(c) + 8; j++) {
            if (i < 0 || j < 0 || i >= kSearchSize || j >= kSearchSize) continue;
            im.re[i][j] += static_cast<float>(std::exp(-((i - r) * (i - r) + (j - c) * (j - c)) / 8.0));
          }
      }
    im.reset_roi();
    return im;
  }();
  return image;
}

void MaximaSearch2048(benchmark::State& state) {
  immagini image(lattice_image());
  quiet_console quiet;
  for (auto _ : state) {
    max_list list;
    list.search(image, 1, 0.1f);
    benchmark::DoNotOptimize(list.get_count());
  }
}
BENCHMARK(MaximaSearch2048)->Unit(benchmark::kMillisecond);

// Pixels above the threshold that none of their eight neighbours exceeds, over the same window.
void BareNeighbourScan2048(benchmark::State& state) {
  const immagini& image = lattice_image();
  const int n = image.nx, m = image.ny;
  for (auto _ : state) {
    std::vector<int> found;
    for (int i = 2; i < n - 1; i++) {
      const float* up = image.re[i - 1];
      const float* line = image.re[i];
      const float* down = image.re[i + 1];
      for (int j = 2; j < m - 1; j++) {
        const float v = line[j];
        if (!(v > 0.1f)) continue;
        if (up[j - 1] > v || up[j] > v || up[j + 1] > v || line[j - 1] > v || line[j + 1] > v ||
            down[j - 1] > v || down[j] > v || down[j + 1] > v)
          continue;
        found.push_back(i);
        found.push_back(j);
      }
    }
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BareNeighbourScan2048)->Unit(benchmark::kMillisecond);

// A wrapped phase: a 60-radian bump with ramps, every neighbour step below pi.
std::vector<float> wrapped_map(int n) {
  std::vector<float> map(static_cast<size_t>(n) * n);
  const double s = n / 6.0;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      const double dx = x - n / 2.0, dy = y - n / 2.3;
      const double v = 60.0 * std::exp(-(dx * dx + dy * dy) / (2 * s * s)) + 0.2 * x - 0.15 * y;
      map[x + static_cast<size_t>(n) * y] = static_cast<float>(std::remainder(v, 2 * M_PI));
    }
  return map;
}

void Unwrap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> map = wrapped_map(n);
  std::vector<float> result(map.size());
  std::srand(1);
  for (auto _ : state) {
    unwrap_phase_map(map.data(), result.data(), n, n);
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(Unwrap)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// The same map's edges, filled as the unwrapper fills them, copied and sorted by std::sort.
void StdSortOfEdges(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> map = wrapped_map(n);
  std::vector<unwrap_pixel> pixels(map.size());
  std::vector<unwrap_edge> filled(static_cast<size_t>(unwrap_edge_count(n, n)));
  std::srand(1);
  unwrap_init_pixels(map.data(), pixels.data(), n, n);
  unwrap_pixel_reliability(map.data(), pixels.data(), n, n);
  unwrap_x_edges(pixels.data(), filled.data(), n, n);
  unwrap_y_edges(pixels.data(), filled.data(), n, n);
  std::vector<unwrap_edge> edges(filled.size());
  for (auto _ : state) {
    edges = filled;
    std::sort(edges.begin(), edges.end(),
              [](const unwrap_edge& a, const unwrap_edge& b) { return a.reliability < b.reliability; });
    benchmark::DoNotOptimize(edges.data());
  }
}
BENCHMARK(StdSortOfEdges)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
