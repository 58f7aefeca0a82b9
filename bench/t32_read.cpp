// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a 4096 x 4096 T32 file into an image, against a bare read of the same file's bytes into memory.
// The file is made in a temporary folder; the console lines of the reader go to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "image/immagini.h"
#include "bench/quiet_console.h"

namespace {

constexpr int side = 4096;
std::filesystem::path folder;
std::string t32_path;
long file_bytes = 0;

void make_file() {
  folder = std::filesystem::temp_directory_path() / ("marvitel-bench-t32-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  t32_path = (folder / "big.tif").string();
  immagini image(side, side, 1);
  for (int i = 0; i < side; i++)
    for (int j = 0; j < side; j++) image.re[i][j] = static_cast<float>((i * 31 + j * 7) % 1000);
  image.write_t32(t32_path.c_str());
  file_bytes = static_cast<long>(std::filesystem::file_size(t32_path));
}

void BM_ReadT32(benchmark::State& state) {
  quiet_console quiet;
  for (auto _ : state) {
    immagini image;
    if (image.read_t32(t32_path.c_str()) != 0 || image.nx != side) std::abort();
    benchmark::DoNotOptimize(image.re[side - 1][side - 1]);
  }
  state.SetBytesProcessed(state.iterations() * file_bytes);
}

// Reference: the file's bytes read into a buffer of the same size, with no decoding. The buffer is made once
// and touched before timing, as the reader's rows come back from the allocator already mapped after the
// first pass.
void BM_BareRead(benchmark::State& state) {
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[static_cast<std::size_t>(file_bytes)]());
  for (auto _ : state) {
    std::FILE* f = std::fopen(t32_path.c_str(), "rb");
    if (f == nullptr || std::fread(buffer.get(), 1, static_cast<std::size_t>(file_bytes), f) !=
                             static_cast<std::size_t>(file_bytes))
      std::abort();
    std::fclose(f);
    benchmark::DoNotOptimize(buffer[static_cast<std::size_t>(file_bytes) - 1]);
  }
  state.SetBytesProcessed(state.iterations() * file_bytes);
}

BENCHMARK(BM_ReadT32)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  make_file();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
