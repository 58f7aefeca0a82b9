// SPDX-License-Identifier: GPL-3.0-or-later
// Transforms of 1024 x 1024 and 2048 x 2048 complex images through the image class (forward and
// backward, out of place) against a bare in-place FFTW transform of the same size and direction,
// planned with FFTW_MEASURE on the machine's thread count, interleaved round by round.
// Limit: 1.2 times. Arguments: rounds (default 7).
#include <fftw3.h>

#include <cstdlib>
#include <random>

#include "bench/bare_fftw.h"
#include "bench/rounds.h"
#include "image/fft_plans.h"
#include "image/immagini.h"

namespace {

immagini random_complex_image(int size) {
  std::mt19937 gen(42);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  immagini img(size, size, 2);
  for (int i = 0; i < size; i++)
    for (int j = 0; j < size; j++) {
      img.re[i][j] = dist(gen);
      img.im[i][j] = dist(gen);
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  const int threads = bench::usable_processors();
  fft_plans::set_planner(fft_plans::planner::measure);
  std::printf("image-class transforms against bare measured plans on %d threads\n", threads);
  for (int size : {1024, 2048}) {
    immagini source = random_complex_image(size);
    immagini result;
    for (int sign : {FFTW_FORWARD, FFTW_BACKWARD}) {
      bench::bare_transform bare(size, size, sign, threads);
      auto ours = [&] {
        return bench::seconds_of([&] {
          if ((sign == FFTW_FORWARD ? result.fft_fftw(source) : result.idft_fftw(source)) != 0) std::abort();
        });
      };
      auto reference = [&] {
        bare.reset();  // the unscaled transform grows the values; each call starts from the same data
        return bench::seconds_of([&] { bare.execute(); });
      };
      const std::string label = std::to_string(size) + (sign == FFTW_FORWARD ? " forward" : " backward");
      bench::interleaved(label, ours, reference, rounds, 5, 1.2);
    }
  }
  return 0;
}
