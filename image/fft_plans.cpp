// SPDX-License-Identifier: GPL-3.0-or-later
// Cache of FFTW plans: made once per key with the estimate flag, kept until cleared.
#include "image/fft_plans.h"

#include <fftw3.h>

#include <array>
#include <map>
#include <mutex>

namespace fft_plans {

namespace {

// dims (unused trailing dims 0), sign, placement, threads
using plan_key = std::array<int, 6>;

struct cache_state {
  std::mutex lock;
  std::map<plan_key, fftwf_plan> plans;
  fftwf_complex* buffer = nullptr;
  size_t buffer_size = 0;
  bool threads_ready = false;
  ~cache_state() {
    for (auto& entry : plans) fftwf_destroy_plan(entry.second);
    if (buffer != nullptr) fftwf_free(buffer);
  }
};

cache_state& cache() {
  static cache_state state;
  return state;
}

// A plan for many sizes is cheap to remake; keep the cache from growing without bound.
constexpr size_t max_plans = 64;

fftwf_plan find_or_make(const plan_key& key, int rank, const int* dims, int sign, bool in_place, int threads) {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.plans.find(key);
  if (it != c.plans.end()) return it->second;
  if (c.plans.size() >= max_plans) {
    for (auto& entry : c.plans) fftwf_destroy_plan(entry.second);
    c.plans.clear();
  }
  size_t n = 1;
  for (int d = 0; d < rank; d++) n *= static_cast<size_t>(dims[d]);
  // Planning works on buffers of its own so that it never touches the caller's data.
  fftwf_complex* in = fftwf_alloc_complex(n);
  fftwf_complex* out = in_place ? in : fftwf_alloc_complex(n);
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) fftwf_free(in);
    if (out != nullptr && out != in) fftwf_free(out);
    return nullptr;
  }
  if (!c.threads_ready) {
    fftwf_init_threads();
    c.threads_ready = true;
  }
  fftwf_plan_with_nthreads(threads < 1 ? 1 : threads);
  fftwf_plan plan = fftwf_plan_dft(rank, dims, in, out, sign, FFTW_ESTIMATE);
  fftwf_free(in);
  if (out != in) fftwf_free(out);
  if (plan != nullptr) c.plans.emplace(key, plan);
  return plan;
}

}  // namespace

fftwf_plan plan_2d(int nx, int ny, int sign, bool in_place, int threads) {
  if (nx < 1 || ny < 1) return nullptr;
  const int dims[2] = {nx, ny};
  return find_or_make(plan_key{nx, ny, 0, sign, in_place ? 1 : 0, threads}, 2, dims, sign, in_place, threads);
}

fftwf_plan plan_3d(int n0, int n1, int n2, int sign, bool in_place, int threads) {
  if (n0 < 1 || n1 < 1 || n2 < 1) return nullptr;
  const int dims[3] = {n0, n1, n2};
  return find_or_make(plan_key{n0, n1, n2, sign, in_place ? 1 : 0, threads}, 3, dims, sign, in_place, threads);
}

fftwf_complex* work_buffer(size_t n) {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  if (n <= c.buffer_size && c.buffer != nullptr) return c.buffer;
  if (c.buffer != nullptr) fftwf_free(c.buffer);
  c.buffer = fftwf_alloc_complex(n);
  c.buffer_size = c.buffer != nullptr ? n : 0;
  return c.buffer;
}

size_t cached_plan_count() {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.plans.size();
}

void clear() {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  for (auto& entry : c.plans) fftwf_destroy_plan(entry.second);
  c.plans.clear();
  if (c.buffer != nullptr) fftwf_free(c.buffer);
  c.buffer = nullptr;
  c.buffer_size = 0;
}

}  // namespace fft_plans
