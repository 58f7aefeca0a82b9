// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering a 2048 x 2048 real image in the automatic window at zoom 1 into its bitmap, against a bare
// loop that computes the same window and the same 8-bit levels from the same pixels.
// The rendering should take no more than 4 times the bare loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/gfx/bitmap.h"

namespace {

constexpr int kSize = 2048;

// Builds the image on the first call and keeps it for the whole process, so both benchmarks read
// the same pixels: normal noise of mean 100 and deviation 15 from seed 11.
immagini& test_image() {
  static immagini* image = [] {
    auto* im = new immagini(kSize, kSize, 1);
    std::mt19937 gen(11);
    std::normal_distribution<float> noise(100.0f, 15.0f);
    for (int i = 0; i < kSize; i++)
      for (int j = 0; j < kSize; j++) im->re[i][j] = noise(gen);
    im->renderable = 1;
    im->contrast_mode = 1;
    im->set_zoom(1.0);
    im->roi_full();
    return im;
  }();
  return *image;
}

void RenderAuto(benchmark::State& state) {
  immagini& image = test_image();
  for (auto _ : state) {
    // Each iteration renders the whole image into its bitmap; main reads the resulting width into
    // a counter after the loop.
    image.render(nullptr, kSize, kSize);
    benchmark::DoNotOptimize(image.bitmap->ScanLine(0));
    benchmark::ClobberMemory();
  }
  state.counters["width"] = image.bitmap->Width();
}
BENCHMARK(RenderAuto)->Unit(benchmark::kMillisecond);

void BareLevels(benchmark::State& state) {
  immagini& image = test_image();
  // The output buffer is allocated once, outside the timing, so each iteration pays only for the
  // passes over the pixels.
  std::vector<unsigned char> levels(static_cast<size_t>(kSize) * kSize);
  for (auto _ : state) {
    const double n = static_cast<double>(kSize) * kSize;
    double sum = 0.0;
    // The mean takes one pass and the deviation a second. Each row is summed into its own double
    // before it is added to the total.
    for (int i = 0; i < kSize; i++) {
      const float* row = image.re[i];
      double acc = 0.0;
      for (int j = 0; j < kSize; j++) acc += row[j];
      sum += acc;
    }
    const double m = sum / n;
    double sum2 = 0.0;
    for (int i = 0; i < kSize; i++) {
      const float* row = image.re[i];
      double acc = 0.0;
      for (int j = 0; j < kSize; j++) acc += (row[j] - m) * (row[j] - m);
      sum2 += acc;
    }
    const double sigma = std::sqrt(std::fabs(sum2 / n));
    // The window runs from the mean minus three deviations to the mean plus three. With mean 100
    // and deviation 15, that is low 55 and high 145.
    const float high = static_cast<float>(m + 3 * sigma), low = static_cast<float>(m - 3 * sigma);
    for (int i = 0; i < kSize; i++) {
      const float* row = image.re[i];
      unsigned char* out = levels.data() + static_cast<size_t>(i) * kSize;
      for (int j = 0; j < kSize; j++) {
        // Example: a pixel of 100 gives (45 / 90) * 255 = 127.5, which truncates to 127. Values at
        // or below 55 give 0, and values at or above 145 give 255.
        const float x = (row[j] - low) / (high - low) * 255.0f;
        out[j] = static_cast<unsigned char>(x >= 255.0f ? 255 : x > 0.0f ? static_cast<int>(x) : 0);
      }
    }
    benchmark::DoNotOptimize(levels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BareLevels)->Unit(benchmark::kMillisecond);

// Keeps the times of each benchmark so that main can print their ratio.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  // Only iteration runs are recorded, not aggregates. A later run with the same function name
  // overwrites the earlier figures.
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
  // Every rendering writes its intermediate picture into the current folder: use a scratch one.
  const auto start = std::filesystem::current_path();
  const auto folder = std::filesystem::temp_directory_path() / "marvitel_bench_render";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // operator[] yields 0 for a benchmark that did not run, for example one left out by a filter, so
  // the ratio line is printed only when both times exist.
  const double ours = reporter.times["RenderAuto"], reference = reporter.times["BareLevels"];
  const double ours_cpu = reporter.cpu_times["RenderAuto"], reference_cpu = reporter.cpu_times["BareLevels"];
  if (ours > 0 && reference > 0 && ours_cpu > 0 && reference_cpu > 0)
    std::printf("render / bare level loop = %.2f real time, %.2f cpu time (limit 4.00)\n", ours / reference,
                ours_cpu / reference_cpu);
  // The program returns to the starting folder before it removes the scratch folder.
  std::filesystem::current_path(start);
  std::filesystem::remove_all(folder);
  return 0;
}
