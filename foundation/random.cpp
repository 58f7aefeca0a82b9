// SPDX-License-Identifier: GPL-3.0-or-later
// The shared seeded generator and the two caller-state generators.
#include "foundation/random.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace {
// The 32-bit Mersenne twister (the standard MT19937 sequence), written out here so that a run of
// draws is inlined: a pick of a thousand cells takes a thousand draws.
class twister {
 public:
  explicit twister(uint32_t seed) { reseed(seed); }
  void reseed(uint32_t seed) {
    x_[0] = seed;
    for (int i = 1; i < n; i++) x_[i] = 1812433253u * (x_[i - 1] ^ (x_[i - 1] >> 30)) + static_cast<uint32_t>(i);
    next_ = n;
  }
  uint32_t operator()() {
    if (next_ >= n) twist();
    uint32_t y = x_[next_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y ^ (y >> 18);
  }

 private:
  static constexpr int n = 624, m = 397;
  static uint32_t mix(uint32_t upper, uint32_t lower, uint32_t far) {
    const uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
    return far ^ (y >> 1) ^ ((y & 1u) * 0x9908b0dfu);
  }
  void twist() {
    int k = 0;
    for (; k < n - m; k++) x_[k] = mix(x_[k], x_[k + 1], x_[k + m]);
    for (; k < n - 1; k++) x_[k] = mix(x_[k], x_[k + 1], x_[k + m - n]);
    x_[n - 1] = mix(x_[n - 1], x_[0], x_[m - 1]);
    next_ = 0;
  }
  uint32_t x_[n];
  int next_ = n;
};

// Seeded from the time when first used, so every run draws differently unless a seed is given.
twister& shared_generator() {
  static twister gen(static_cast<uint32_t>(std::time(nullptr)));
  return gen;
}

// A draw of 32 bits.
uint32_t draw() { return shared_generator()(); }
}  // namespace

void random_seed(unsigned seed) { shared_generator().reseed(seed); }

void random_seed_from_time() { random_seed(static_cast<unsigned>(std::time(nullptr))); }

int rand_int(int n) {
  if (n <= 1) return 0;
  // Rejection of the top 2^32 mod n draws leaves a whole number of copies of 0..n-1: no modulo bias.
  const uint32_t range = static_cast<uint32_t>(n);
  const uint32_t reject_below = (0u - range) % range;  // 2^32 mod n
  uint32_t r;
  do r = draw();
  while (r < reject_below);
  return static_cast<int>(r % range);
}

// 24 bits, so that the value stays below 1 in single precision too.
double rand_uniform(double) { return static_cast<double>(draw() >> 8) / 16777216.0; }

void random_pick(int* flags, int n, int k) {
  // Selection sampling: slot i is taken with probability k_left / (n - i), which marks exactly
  // min(k, n) slots, every k-subset equally likely.
  for (int i = 0; i < n; i++) {
    const int take = rand_int(n - i) < k;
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
