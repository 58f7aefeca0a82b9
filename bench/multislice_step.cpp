// SPDX-License-Identifier: GPL-3.0-or-later
// One multislice step on a 512 x 512 wave (transmission, forward transform, propagator, backward
// transform) against a bare forward and backward FFTW transform of that size planned with
// FFTW_MEASURE on the same number of threads, interleaved round by round. Limit: 1.3 times.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/bare_fftw.h"
#include "bench/rounds.h"
#include "image/fft_plans.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"

namespace {

constexpr int kSize = 512;

// The probe and potential print their set-up lines; keep them out of the benchmark table.
int saved_stdout = -1;
void testing_quiet_start() {
  std::fflush(stdout);
  saved_stdout = dup(1);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  close(null_fd);
}
void testing_quiet_end() {
  std::fflush(stdout);
  dup2(saved_stdout, 1);
  close(saved_stdout);
}

Param_cl step_table() {
  Param_cl p;
  p.set(54, kSize);
  p.set(55, kSize);
  p.set(52, 40);
  p.set(53, 40);
  p.set(56, kSize);
  p.set(50, 1);
  p.set(51, 1);
  return p;
}

// A probe holding a normalised wave, a transmission function of a random weak phase and the propagator.
struct step_setup {
  Param_cl table = step_table();
  probe_cl probe{table};
  potenziale pot{table};
  propagatore prop{probe, 2.0};
  step_setup() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(0.f, 1.f);
    pot.set_size(40, 40);
    for (int i = 0; i < kSize; i++)
      for (int j = 0; j < kSize; j++) pot.re[i][j] = dist(gen), pot.im[i][j] = 0.f;
    pot.transmission(probe, 1);
    probe.set_size(40, 40);
    probe.make_probe(20, 20);
    prop.make(probe);
  }
};

}  // namespace

// One step on the image class's planes against a bare forward and backward transform of the same
// size on the same threads: the FFTW engine on the machine's threads, the own radix-2 transform
// on one. Arguments: rounds (default 7).
int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  const int machine = bench::usable_processors();
  fft_plans::set_planner(fft_plans::planner::measure);
  testing_quiet_start();
  step_setup s;
  testing_quiet_end();
  for (int use_fftw : {1, 0}) {
    const int threads = use_fftw != 0 ? machine : 1;
    immagini::set_fftw(use_fftw);
    bench::bare_transform forward(kSize, kSize, FFTW_FORWARD, threads);
    bench::bare_transform backward(kSize, kSize, FFTW_BACKWARD, threads);
    fftwf_complex* data = forward.data();
    auto ours = [&] {
      return bench::seconds_of([&] {
        potenziale::transmit(s.pot, s.probe);
        s.probe.fft_inplace_plus();
        s.prop.apply(s.probe);
        s.probe.fft_inplace_minus();
      });
    };
    auto reference = [&] {
      forward.reset();  // the unscaled pair multiplies the values by n; each call starts from the same data
      return bench::seconds_of([&] {
        forward.execute();
        backward.execute_on(data);
      });
    };
    const std::string label = std::string(use_fftw != 0 ? "FFTW engine, " : "own engine, ") +
                              std::to_string(threads) + " thread(s), 512 x 512 step";
    bench::interleaved(label, ours, reference, rounds, 20, 1.3);
  }
  immagini::set_fftw(0);
  return 0;
}
