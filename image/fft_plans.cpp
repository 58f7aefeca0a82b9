// SPDX-License-Identifier: GPL-3.0-or-later
// Cache of FFTW plans: measured once per key, kept until cleared; wisdom shared through the
// user's settings folder.
#include "image/fft_plans.h"

#include <fftw3.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/os/environment.h"

namespace fft_plans {

namespace {

// dims (unused trailing dims 0), sign, placement, threads
using plan_key = std::array<int, 6>;

planner planner_from_environment() {
  const char* v = std::getenv("MARVITEL_FFT_PLANNER");
  return v != nullptr && std::strcmp(v, "estimate") == 0 ? planner::estimate : planner::measure;
}

struct cache_state {
  std::mutex lock;
  std::map<plan_key, fftwf_plan> plans;
  fftwf_complex* buffer = nullptr;
  size_t buffer_size = 0;
  bool threads_ready = false;
  bool wisdom_read = false;
  planner mode = planner_from_environment();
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
// Measuring an awkward size (large primes) may take long; past this FFTW settles for what it has.
constexpr double measure_time_limit_s = 10.0;

bool import_wisdom_file() {
  const std::filesystem::path file = wisdom_file();
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
  return fftwf_import_wisdom_from_filename(file.c_str()) != 0;
}

// Writes FFTW's wisdom through a temporary file and a rename, so a reader never sees half a file.
void export_wisdom_file() {
  const std::filesystem::path file = wisdom_file();
  if (file.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path part = file.string() + ".part";
  if (fftwf_export_wisdom_to_filename(part.c_str()) == 0) {
    std::filesystem::remove(part, ec);
    return;
  }
  std::filesystem::rename(part, file, ec);
  if (ec) std::filesystem::remove(part, ec);
}

// howmany > 1: that many transforms of dims, one after the other in memory (rows of an array).
fftwf_plan find_or_make(const plan_key& key, int rank, const int* dims, int sign, bool in_place, int threads,
                        int howmany = 1) {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.plans.find(key);
  if (it != c.plans.end()) return it->second;
  if (c.plans.size() >= max_plans) {
    for (auto& entry : c.plans) fftwf_destroy_plan(entry.second);
    c.plans.clear();
  }
  size_t n = static_cast<size_t>(howmany);
  for (int d = 0; d < rank; d++) n *= static_cast<size_t>(dims[d]);
  const int dist = static_cast<int>(n / static_cast<size_t>(howmany));
  // Planning works on buffers of its own: measuring overwrites them, never the caller's data.
  fftwf_complex* in = fftwf_alloc_complex(n);
  fftwf_complex* out = in_place ? in : fftwf_alloc_complex(n);
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) fftwf_free(in);
    if (out != nullptr && out != in) fftwf_free(out);
    return nullptr;
  }
  auto make = [&](unsigned flags) {
    return howmany > 1 ? fftwf_plan_many_dft(rank, dims, howmany, in, nullptr, 1, dist, out, nullptr, 1, dist, sign, flags)
                       : fftwf_plan_dft(rank, dims, in, out, sign, flags);
  };
  if (!c.threads_ready) {
    fftwf_init_threads();
    c.threads_ready = true;
  }
  const bool measure = c.mode == planner::measure;
  if (measure && !c.wisdom_read) {
    import_wisdom_file();
    c.wisdom_read = true;
  }
  fftwf_plan_with_nthreads(threads < 1 ? 1 : threads);
  fftwf_plan plan = nullptr;
  if (measure) {
    // Known sizes come from the wisdom at once; only a size new to this machine is measured.
    plan = make(FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (plan == nullptr) {
      fftwf_set_timelimit(measure_time_limit_s);
      plan = make(FFTW_MEASURE);
      fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
      if (plan != nullptr) export_wisdom_file();
    }
  } else {
    plan = make(FFTW_ESTIMATE);
  }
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

fftwf_plan plan_rows(int rows, int columns, int sign, int threads) {
  if (rows < 1 || columns < 1) return nullptr;
  const int dims[1] = {columns};
  // The third key entry is negative so that no 3-D key can equal it.
  return find_or_make(plan_key{rows, columns, -1, sign, 1, threads}, 1, dims, sign, true, threads, rows);
}

void set_planner(planner p) {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.mode = p;
}

planner current_planner() {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.mode;
}

std::filesystem::path wisdom_file() {
  const std::filesystem::path folder = os::user_settings_folder();
  return folder.empty() ? folder : folder / "fftwf_wisdom";
}

bool load_wisdom() {
  cache_state& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.wisdom_read = true;
  return import_wisdom_file();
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
  c.wisdom_read = false;
}

}  // namespace fft_plans
