// SPDX-License-Identifier: GPL-3.0-or-later
// The shared seeded generator and the two caller-state generators.
#include "foundation/random.h"

#include <cmath>
#include <ctime>
#include <random>

namespace {
// Seeded from the time when first used, so every run draws differently unless a seed is given.
std::mt19937& shared_generator() {
  static std::mt19937 gen(static_cast<unsigned>(std::time(nullptr)));
  return gen;
}

// A non-negative draw of 31 bits.
long draw() { return static_cast<long>(shared_generator()() >> 1); }
}  // namespace

void random_seed(unsigned seed) { shared_generator().seed(seed); }

void random_seed_from_time() { random_seed(static_cast<unsigned>(std::time(nullptr))); }

int rand_int(int n) { return static_cast<int>(static_cast<double>(draw() % 32767) / 32767.0 * n); }

double rand_uniform(double) { return static_cast<double>(draw() % 32767) / 32767.0; }

void random_pick(int* flags, int n, int k) {
  // rand_int(n - i) < k, written out so the loop keeps the generator at hand and takes no branch
  // on the draw.
  std::mt19937& gen = shared_generator();
  for (int i = 0; i < n; i++) {
    const long d = static_cast<long>(gen() >> 1);
    const int r = static_cast<int>(static_cast<double>(d % 32767) / 32767.0 * (n - i));
    const int take = r < k;
    flags[i] = take;
    k -= take;
  }
}

double rand_flat(unsigned* state) {
  *state = (1366u * *state + 150889u) % 714025u;
  return static_cast<double>(*state) / 714025.0;
}

double rand_gauss(unsigned* state) {
  double u1, u2;
  do {
    u1 = rand_flat(state);
    u2 = rand_flat(state);
  } while (u1 < 1e-30 || u2 < 1e-30);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185308 * u2);
}
