// SPDX-License-Identifier: GPL-3.0-or-later
// Profile tables of 1e5 and 1e6 lines ("x y" per line) read by the profile readers (the table
// series, the two-column and the table-column import) against the project's own tokenizer alone
// reading the same numbers (text_tokens and read_finite, the bare reference). Rounds alternate the
// contenders; the figures are medians of the rounds. A reader should take at most twice the
// tokenizer's time, and its 1e6 import at most 12 times its 1e5 import.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "foundation/text_utils.h"
#include "profile/profili.h"
#include "profile/proflist.h"

namespace {

std::string table_path(int lines) {
  return (std::filesystem::temp_directory_path() /
          ("marvitel-bench-" + std::to_string(getpid()) + "-" + std::to_string(lines) + ".txt"))
      .string();
}

void write_table(const std::string& path, int lines) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  for (int i = 0; i < lines; ++i) std::fprintf(f, "%.6f %.9g\n", 0.01 * i, 1000.0 + 0.37 * i + (i % 17) * 0.125);
  std::fclose(f);
}

// The bare reference: every number of the file through the tokenizer and the finite reader.
double tokenizer_only(const std::string& path) {
  return bench::seconds_of([&] {
    std::FILE* f = std::fopen(path.c_str(), "r");
    text_tokens tokens(f, 400);
    std::string token;
    std::vector<double> values;
    double v = 0;
    while (tokens.next(token))
      if (read_finite(token.c_str(), v)) values.push_back(v);
    std::fclose(f);
    benchmark::DoNotOptimize(values.data());
  });
}

double serie(const std::string& path) {
  return bench::seconds_of([&] {
    proflist list;
    list.import_serie(path.c_str());
    benchmark::DoNotOptimize(list.get_count());
  });
}

double two_columns(const std::string& path) {
  return bench::seconds_of([&] {
    profili p;
    p.import_ascii(path.c_str(), 2, ' ');
    benchmark::DoNotOptimize(p.y_data());
  });
}

double table_column(const std::string& path) {
  return bench::seconds_of([&] {
    profili p;
    p.import_column(path.c_str(), 2);
    benchmark::DoNotOptimize(p.y_data());
  });
}

struct reader {
  const char* name;
  double (*read)(const std::string&);
};
const reader readers[] = {{"import_serie", serie}, {"import_ascii", two_columns}, {"import_column", table_column}};

void GoogleBenchmarkRead(benchmark::State& state, double (*read)(const std::string&)) {
  const int lines = static_cast<int>(state.range(0));
  const std::string path = table_path(lines);
  write_table(path, lines);
  for (auto _ : state) state.SetIterationTime(read(path));
  std::filesystem::remove(path);
}
BENCHMARK_CAPTURE(GoogleBenchmarkRead, tokenizer_only, tokenizer_only)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GoogleBenchmarkRead, import_serie, serie)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GoogleBenchmarkRead, import_ascii, two_columns)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GoogleBenchmarkRead, import_column, table_column)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int rounds = 7;
  double per_reader[3][2] = {};
  const int sizes[2] = {100000, 1000000};
  for (int s = 0; s < 2; ++s) {
    const std::string path = table_path(sizes[s]);
    write_table(path, sizes[s]);
    for (int r = 0; r < 3; ++r) {
      const std::string label = std::string(readers[r].name) + " " + std::to_string(sizes[s]) + " lines";
      const bench::round_figures f = bench::interleaved(
          label, [&] { return readers[r].read(path); }, [&] { return tokenizer_only(path); }, rounds, 1, 2.0);
      per_reader[r][s] = f.ours;
    }
    std::filesystem::remove(path);
  }
  for (int r = 0; r < 3; ++r)
    std::printf("%s: 1e6 lines / 1e5 lines = %.2f (limit 12)\n", readers[r].name, per_reader[r][1] / per_reader[r][0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
