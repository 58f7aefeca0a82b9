// SPDX-License-Identifier: GPL-3.0-or-later
// "Calculation" of the GPA window on two masked 512 x 512 transforms with the window's default
// results (sum of amplitudes, rotation, exx, eyy, shear) handed to the archive and drawn, against
// the two bare FFTW transforms (measured plans, in place, two threads) that it needs.
// Limit: 4 times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fftw3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "analysis/windows/gpa_window.h"
#include "bench/bare_fftw.h"
#include "mainwindow/form1.h"
#include "platform/headless/headless_backend.h"

namespace {

constexpr int kSize = 512;
int operands[2] = {0, 0};

// Console lines of the set-up and of each run are sent away while the benchmark runs.
struct quiet {
  quiet() {
    std::fflush(stdout);
    kept = dup(1);
    null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
  }
  ~quiet() {
    std::fflush(stdout);
    dup2(kept, 1);
    close(null);
    close(kept);
  }
  int kept, null;
};

// The main window with two operands (each lattice spot masked in the transform of a strained
// lattice) and the GPA window with its vectors set.
Th_form* prepared_window() {
  static Th_form* window = nullptr;
  if (window != nullptr) return window;
  headless::install(false);
  cmdline_image().argc = 1;
  quiet q;
  Form1 = new TForm1(&::Application);
  immagini lattice(kSize, kSize, 1);
  for (int i = 0; i < kSize; i++)
    for (int j = 0; j < kSize; j++)
      lattice.re[i][j] = static_cast<float>(std::cos(6.283185307 * (64.0 * i + 0.3 * i * i / kSize) / kSize) +
                                            std::cos(6.283185307 * 64.0 * j / kSize));
  immagini T;
  T.fft_fftw(lattice);
  int index[2];
  for (int k = 0; k < 2; k++) {
    immagini m(T);
    for (int i = 0; i < kSize; i++)
      for (int j = 0; j < kSize; j++) {
        const int di = k == 0 ? (i - 64) : i, dj = k == 0 ? j : (j - 64);
        const int ri = ((di % kSize) + kSize + kSize / 2) % kSize - kSize / 2;
        const int rj = ((dj % kSize) + kSize + kSize / 2) % kSize - kSize / 2;
        if (ri * ri + rj * rj > 400) m.re[i][j] = m.im[i][j] = 0.0f;
      }
    index[k] = Form1->archive.add_image(m);
  }
  for (int k = 0; k < 2; k++) {
    operands[k] = index[k];
    Form1->archive.arg_index[k] = index[k];
    Form1->archive.arg_list[k] = 1;
  }
  Form1->Quarv1Click(nullptr);
  window = h_form;
  window->gvec1[0] = 64.0f;
  window->gvec2[1] = 64.0f;
  return window;
}

void BM_GpaCalculation(benchmark::State& state) {
  Th_form* window = prepared_window();
  gestore& archive = Form1->archive;
  const int kept = archive.count1;
  quiet q;
  for (auto _ : state) {
    window->Button12Click(nullptr);
    state.PauseTiming();
    // The results of the run leave the archive again, and the operands stay.
    archive.list1.resize(static_cast<size_t>(kept));
    archive.count1 = kept;
    archive.arg_index[0] = operands[0];
    archive.arg_index[1] = operands[1];
    state.ResumeTiming();
  }
}

void BM_TwoBareTransforms(benchmark::State& state) {
  bench::bare_transform a(kSize, kSize, FFTW_FORWARD, 2), b(kSize, kSize, FFTW_FORWARD, 2);
  for (auto _ : state) {
    state.PauseTiming();
    a.reset();
    b.reset();
    state.ResumeTiming();
    a.execute();
    b.execute();
    benchmark::DoNotOptimize(a.data()[0][0]);
    benchmark::DoNotOptimize(b.data()[0][0]);
  }
}

}  // namespace

BENCHMARK(BM_TwoBareTransforms)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GpaCalculation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv) {
  bench::ratio_reporter reporter;
  reporter.add_ratio("BM_GpaCalculation", "BM_TwoBareTransforms", 4.0);
  return bench::run(argc, argv, reporter);
}
