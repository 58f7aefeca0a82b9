// SPDX-License-Identifier: GPL-3.0-or-later
// The thickness series of a 64 MB STEM cube (16 detectors x 16 thickness steps of 256 x 256 maps)
// read into a stack, against a bare loop that reads the same file in one piece and adds each
// record's map with its band weight into one float array per thickness step. The series should
// take no more than 2 times the bare loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/quiet_console.h"
#include "image/image3D.h"
#include "profile/profili.h"
#include "simulation/stem_cube.h"

namespace {

constexpr int kRows = 256, kCols = 256, kDet = 16, kSli = 16;
const char* kPath = "/tmp/marvitel_bench_cube.cub";

void write_cube_once() {
  static bool done = false;
  if (done) return;
  done = true;
  float header[64] = {};
  header[14] = header[15] = 0.2f;
  std::vector<stem_cube::record> records;
  for (int d = 0; d < kDet; d++)
    for (int k = 0; k < kSli; k++) {
      stem_cube::record r;
      r.lo = 0.010 * d;
      r.hi = 0.010 * (d + 1);
      r.t = k + 1;
      r.values.resize(static_cast<size_t>(kRows) * kCols);
      for (size_t p = 0; p < r.values.size(); p++) r.values[p] = static_cast<float>((p * 7 + d * 3 + k) % 100) * 0.01f;
      records.push_back(std::move(r));
    }
  const std::string bytes = stem_cube::encode(kRows, kCols, header, records, kDet, kSli,
                                              std::vector<float>(static_cast<size_t>(kRows) * kCols, 1.f));
  std::FILE* f = std::fopen(kPath, "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Band 25-125 mrad: detectors 2 .. 12, the two at the edges by half.
constexpr double kLo = 0.025, kHi = 0.125;

void ThicknessSeries(benchmark::State& state) {
  write_cube_once();
  profili flat;
  flat.add_point(0, 1);
  flat.add_point(1000, 1);
  quiet_console quiet;
  for (auto _ : state) {
    image3D stack;
    stack.read_cube(kPath, kLo, kHi, 0, flat, 0, 8);
    benchmark::DoNotOptimize(stack.get_slice(1).re[0][0]);
  }
}
BENCHMARK(ThicknessSeries)->Unit(benchmark::kMillisecond);

void BareReadAndWeightedSum(benchmark::State& state) {
  write_cube_once();
  const size_t pixels = static_cast<size_t>(kRows) * kCols;
  for (auto _ : state) {
    std::FILE* f = std::fopen(kPath, "rb");
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::vector<unsigned char> bytes(static_cast<size_t>(n));
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("short read");
    std::fclose(f);
    std::vector<std::vector<float>> sums(kSli + 1, std::vector<float>(pixels, 0.f));
    size_t pos = 5 * 14 + 6 + 256 + 6 + 8 * kDet;
    for (int d = 0; d < kDet; d++)
      for (int k = 0; k < kSli; k++) {
        float range[2];
        std::memcpy(range, &bytes[pos + 14 + 6], 8);
        pos += 14 + 14 + 10 + 6;
        const double lo = std::max<double>(range[0], kLo), hi = std::min<double>(range[1], kHi);
        const float w = hi > lo ? static_cast<float>((hi - lo) / (range[1] - range[0])) : 0.f;
        const float* v = reinterpret_cast<const float*>(&bytes[pos]);
        float* s = sums[static_cast<size_t>(k)].data();
        for (size_t p = 0; p < pixels; p++) s[p] += v[p] * w;
        pos += 4 * pixels;
      }
    std::memcpy(sums[kSli].data(), &bytes[pos + 6], 4 * pixels);
    benchmark::DoNotOptimize(sums[0][0]);
  }
}
BENCHMARK(BareReadAndWeightedSum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
