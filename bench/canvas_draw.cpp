// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of Canvas::Draw of a 1024 x 1024 bitmap onto another, against a bare memcpy of the same pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gfx/bitmap.h"

namespace {

constexpr int kSide = 1024;

gfx::Bitmap filled_source() {
  gfx::Bitmap source(kSide, kSide);
  for (int y = 0; y < kSide; ++y) {
    TColor* row = source.ScanLine(y);
    for (int x = 0; x < kSide; ++x) row[x] = gfx::RGB(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
  }
  return source;
}

void BM_CanvasDraw(benchmark::State& state) {
  const gfx::Bitmap source = filled_source();
  gfx::Bitmap target(kSide, kSide);
  for (auto _ : state) {
    target.Canvas().Draw(0, 0, source);
    benchmark::DoNotOptimize(target.ScanLine(kSide - 1));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSide * kSide * sizeof(TColor));
}
BENCHMARK(BM_CanvasDraw);

// With a transparent colour: every pixel compared before it is copied.
void BM_CanvasDrawTransparent(benchmark::State& state) {
  gfx::Bitmap source = filled_source();
  source.Transparent = true;
  gfx::Bitmap target(kSide, kSide);
  for (auto _ : state) {
    target.Canvas().Draw(0, 0, source);
    benchmark::DoNotOptimize(target.ScanLine(kSide - 1));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSide * kSide * sizeof(TColor));
}
BENCHMARK(BM_CanvasDrawTransparent);

// The reference: the same pixels copied with one memcpy.
void BM_Memcpy(benchmark::State& state) {
  const gfx::Bitmap source = filled_source();
  std::vector<TColor> target(static_cast<size_t>(kSide) * kSide);
  for (auto _ : state) {
    std::memcpy(target.data(), source.ScanLine(0), target.size() * sizeof(TColor));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSide * kSide * sizeof(TColor));
}
BENCHMARK(BM_Memcpy);

}  // namespace

BENCHMARK_MAIN();
