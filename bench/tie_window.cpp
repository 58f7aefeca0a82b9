// SPDX-License-Identifier: GPL-3.0-or-later
// One Execute of the transport-of-intensity window (method "FFT Paganin", boundary "simmetric") on
// a 512 x 512 triplet, against the six bare FFTW transforms it performs on the 1024 x 1024 mirror
// extension (measured plans; one thread for the three positive-exponent transforms, two for the
// three negative ones, as the solver runs them).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "bench/bare_fftw.h"
#include "bench/quiet_console.h"
#include "mainwindow/form1.h"
#include "platform/headless/headless_backend.h"
#include "processing/windows/tie_form.h"

namespace {

constexpr int kSide = 512;

TTIEForm* window_with_triplet() {
  static TTIEForm* window = nullptr;
  if (window != nullptr) return window;
  headless::install(false);
  cmdline_image().argc = 1;
  quiet_console quiet;
  Form1 = new TForm1(&::Application);
  Form1->param_table.set(18, 200.0f);
  for (int k = 0; k < 3; k++) {
    immagini image(kSide, kSide, 1);
    for (int i = 0; i < kSide; i++)
      for (int j = 0; j < kSide; j++)
        image.re[i][j] = static_cast<float>(1.0 + 0.05 * (k - 1) * std::sin(0.03 * i) * std::cos(0.05 * j));
    image.set_size(kSide * 5.0, kSide * 5.0);
    const int index = Form1->archive.add_image(image);
    Form1->archive.arg_index[k] = index;
    Form1->archive.arg_list[k] = 1;
  }
  window = new TTIEForm(&::Application);
  window->Met->SetItemIndex(0);
  window->Bou->SetItemIndex(1);
  window->dedef->SetText("1");
  return window;
}

void BM_TieExecuteSymmetric(benchmark::State& state) {
  TTIEForm* window = window_with_triplet();
  quiet_console quiet;
  for (auto _ : state) {
    window->Button1->Click();
    state.PauseTiming();
    // Each run appends its phase; keep the archive from growing.
    Form1->archive.list1.pop_back();
    Form1->archive.count1--;
    for (int k = 0; k < 3; k++) Form1->archive.arg_index[k] = k;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TieExecuteSymmetric)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSixTransforms(benchmark::State& state) {
  static bench::bare_transform plus(2 * kSide, 2 * kSide, FFTW_BACKWARD, 1);
  static bench::bare_transform minus(2 * kSide, 2 * kSide, FFTW_FORWARD, 2);
  for (auto _ : state) {
    for (int k = 0; k < 3; k++) {
      plus.execute();
      minus.execute();
    }
    benchmark::DoNotOptimize(plus.data()[0][0]);
    benchmark::DoNotOptimize(minus.data()[0][0]);
  }
}
BENCHMARK(BM_BareSixTransforms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_TieExecuteSymmetric", "BM_BareSixTransforms", 2.0);
  return bench::run(argc, argv, reporter);
}
