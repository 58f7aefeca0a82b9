// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and slicing a 1,000,000-atom ".krk" file, against a bare strtod loop over the same file.
// The file is made in a temporary folder; the console lines of the reader go to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sample/element_table.h"
#include "sample/slicelist.h"
#include "bench/quiet_console.h"

namespace {

constexpr int atom_count = 1000000;

std::filesystem::path folder;
std::string krk_path;

// Random atoms of a few elements in a 100 x 100 x 140 A box, written by the supercell's writer.
void make_sample_file() {
  folder = std::filesystem::temp_directory_path() / ("marvitel-bench-krk-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  krk_path = (folder / "big.krk").string();
  SliceList s;
  s.box.size[0] = 100;
  s.box.size[1] = 100;
  s.box.size[2] = 140;
  s.box.th = 1.41325;
  const char* symbols[] = {"Si", "O", "Ga", "As", "N"};
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) / 16777216.0;
  };
  s.atoms.resize(atom_count);
  for (int i = 0; i < atom_count; i++) {
    atom_& a = s.atoms[i];
    a.set_symbol(symbols[i % 5]);
    a.x = 100 * next();
    a.y = 100 * next();
    a.z = 140 * next();
    a.dw = 0.05 + 0.01 * (i % 7);
  }
  s.write_krk(krk_path);
}

void BM_ReadAndSliceKrk(benchmark::State& state) {
  int slices = 0, atoms = 0;
  {
    quiet_console quiet;
    for (auto _ : state) {
      SliceList s;
      if (s.read_krk(krk_path) != 0) std::abort();
      slices = s.n_slices();
      atoms = s.n_atoms();
      benchmark::DoNotOptimize(s.slice(0).n_atoms());
    }
  }
  state.counters["atoms"] = atoms;
  state.counters["slices"] = slices;
}

// Reference: the whole file read into memory, then strtod over every number in it.
void BM_StrtodReference(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* f = std::fopen(krk_path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long bytes = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::vector<char> text(bytes + 1);
    if (std::fread(text.data(), 1, bytes, f) != static_cast<size_t>(bytes)) std::abort();
    std::fclose(f);
    text[bytes] = '\0';
    double sum = 0;
    long numbers = 0;
    const char* p = text.data();
    const char* end = p + bytes;
    while (p < end) {
      char* q;
      const double v = std::strtod(p, &q);
      if (q == p) {
        p++;
        continue;
      }
      sum += v;
      numbers++;
      p = q;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(numbers);
  }
}

BENCHMARK(BM_ReadAndSliceKrk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StrtodReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the mean real time of each benchmark to print their ratio at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) {
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
        cpu_times[r.run_name.function_name] = r.GetAdjustedCPUTime();
      }
  }
  std::map<std::string, double> times, cpu_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  make_sample_file();
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.times["BM_ReadAndSliceKrk"];
  const double reference = reporter.times["BM_StrtodReference"];
  const double ours_cpu = reporter.cpu_times["BM_ReadAndSliceKrk"];
  const double reference_cpu = reporter.cpu_times["BM_StrtodReference"];
  if (ours > 0 && reference > 0 && ours_cpu > 0 && reference_cpu > 0)
    std::printf("read and slice / strtod loop = %.2f real time, %.2f cpu time (limit 3.00)\n", ours / reference,
                ours_cpu / reference_cpu);
  std::filesystem::remove_all(folder);
  return 0;
}
