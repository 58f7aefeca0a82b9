// SPDX-License-Identifier: GPL-3.0-or-later
// A scroll of the first view over a 4096 x 4096 picture, as the scroll bar's change runs it,
// against a bare copy of the 360 x 360 pixels the view shows.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/headless_backend.h"

namespace {

constexpr int kSide = 4096;
constexpr int kView = 360;

TForm1* form_with_large_image() {
  static TForm1* form = nullptr;
  if (form != nullptr) return form;
  headless::install(false);
  cmdline_image().argc = 1;
  // The window's start-up lines would mix with the report: send them away meanwhile.
  std::fflush(stdout);
  const int kept = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  Form1 = form = new TForm1(&::Application);
  immagini image(kSide, kSide, 1);
  for (int i = 0; i < kSide; i++)
    for (int j = 0; j < kSide; j++) image.re[i][j] = static_cast<float>((i * 7 + j * 13) % 251);
  form->archive.add_image(image);
  std::fflush(stdout);
  dup2(kept, 1);
  close(null);
  close(kept);
  return form;
}

void BM_ScrollRedraw(benchmark::State& state) {
  TForm1* form = form_with_large_image();
  const int top = form->scrollax->Max();
  int position = 1;
  for (auto _ : state) {
    // Alternate between two positions so that every change redraws.
    position = position == 1 ? top - 1 : 1;
    form->scrollax->SetPosition(position);
    benchmark::DoNotOptimize(form->immago1->Picture()->ScanLine(kView - 1));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScrollRedraw);

void BM_BareViewCopy(benchmark::State& state) {
  TForm1* form = form_with_large_image();
  const gfx::Bitmap& picture = *form->archive.get_arg(1).full_bitmap();
  std::vector<TColor> view(static_cast<size_t>(kView) * kView);
  int offset = 100;
  for (auto _ : state) {
    offset = offset == 100 ? 3000 : 100;
    for (int y = 0; y < kView; y++)
      std::memcpy(view.data() + static_cast<size_t>(y) * kView, picture.ScanLine(y) + offset, kView * sizeof(TColor));
    benchmark::DoNotOptimize(view.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareViewCopy);

}  // namespace

BENCHMARK_MAIN();
